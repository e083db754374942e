/*
 * Turns the network service's rooms into browser rows and the creation panel's choices into a new
 * room. The panel's setters store a choice, and those with something to show redraw it;
 * CreateServer picks a name and CreateRoom packs the choices into room options. Joining and
 * creating only start a request: the outcome arrives in OnJoinedRoom, which loads the map's scene,
 * or in a failure callback, which reports it with the name kept in pendingRoom_.
 */
#include "game/match/ServerList.h"

#include "platform/engine/Json.h"

#include <cctype>
#include <charconv>

#include "game/match/MainMenu.h"
#include "game/match/MenuNotice.h"
#include "game/match/ServerButton.h"
#include "game/match/ServerCreateSetup.h"
#include "platform/ads/Ads.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"

namespace gb::game {

void ServerList::Reflect(TypeBuilder<ServerList>& t) {
  t.Field("button_parent", &ServerList::button_parent)
      .Field("server_button", &ServerList::server_button)
      .Field("server_create_setup", &ServerList::server_create_setup)
      .Field("buttons_list", &ServerList::buttons_list)
      .Field("map", &ServerList::map)
      .Field("max_players", &ServerList::max_players)
      .Field("gamemode", &ServerList::gamemode)
      .Field("bots", &ServerList::bots)
      .Field("max_props", &ServerList::max_props)
      .Field("max_vehicles", &ServerList::max_vehicles)
      .Field("current_props", &ServerList::current_props)
      .Field("current_vehicles", &ServerList::current_vehicles)
      .Field("max_players_text", &ServerList::max_players_text)
      .Field("empty_list_hint", &ServerList::empty_list_hint)
      .Field("map_picture", &ServerList::map_picture)
      .Field("player_limit_buttons", &ServerList::player_limit_buttons)
      .Field("bot_count_buttons", &ServerList::bot_count_buttons)
      .Field("limit_selected_color", &ServerList::limit_selected_color)
      .Field("limit_normal_color", &ServerList::limit_normal_color)
      .Op("SetBots", &ServerList::SetBots)
      .Op("UpdateServerList", &ServerList::UpdateServerList)
      .Op("ConnectRoom", &ServerList::ConnectRoom)
      .Op("CreateServer", &ServerList::CreateServer)
      // The selector's index first: bindings try same-named operations in this order.
      .Op("SetMap", static_cast<void (ServerList::*)(int)>(&ServerList::SetMap))
      .Op("SetMap", static_cast<void (ServerList::*)(std::string)>(&ServerList::SetMap))
      .Op("SetMode", &ServerList::SetMode)
      .Op("SetMaxPlayers", &ServerList::SetMaxPlayers)
      .Op("ResetMaxPlayers", &ServerList::ResetMaxPlayers)
      .Op("SetMaxProps", &ServerList::SetMaxProps)
      .Op("SetMaxVehicles", &ServerList::SetMaxVehicles);
}

// Trims blanks, drops one leading plus and wants the rest to be one number: " +12 " gives 12,
// while "12a", "+" and "" give false. out is written only on success, so a caller's value survives
// bad text.
bool ParseDecimal(const std::string& text, int& out) {
  // The casts to unsigned char matter: std::isspace is undefined for negative values, which bytes
  // of non-ASCII text can have.
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  if (begin < end && text[begin] == '+') ++begin;  // from_chars takes '-' but not '+'
  if (begin == end) return false;
  int value = 0;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last) return false;  // not a number, trailing junk, overflow
  out = value;
  return true;
}

std::string MapOf(const NetProperties& props) {
  const auto it = props.find("Map");
  return it == props.end() ? std::string() : it->second.AsString();
}

// Values from 1 up to max pass unchanged: with max 800, 40089 gives 800, 250 stays 250 and -3
// gives 0.
int ClampLimit(int n, int max) {
  if (n > max) return max;
  if (n <= 0) return 0;
  return n;
}

// Brings the controls in line with the starting values, since otherwise they are drawn only when a
// setter runs.
void ServerList::Start() {
  ShowMaxPlayers();
  ShowBots();
  ShowMap();
}

void ServerList::ShowMap() {
  if (Image* picture = map_picture.Get()) picture->sprite = "maps/" + map;
}

void ServerList::UpdateServerList() {
  world().log().Info("UpdateServerList");
  NetworkService* net = world().tryNetwork();
  // Old rows go first; a handle whose row is already gone gives null and is skipped.
  for (const Handle<Entity>& row : buttons_list)
    if (Entity* e = row.Get()) world().Destroy(e);
  buttons_list.clear();
  // A copy: SetupInfo must not see the list change under it.
  const std::vector<NetRoom> rooms = net ? net->rooms() : std::vector<NetRoom>();
  // Without a network service the list is empty too, so the hint shows then as well.
  if (Entity* hint = empty_list_hint.Get()) hint->SetActive(rooms.empty());
  for (const NetRoom& room : rooms) {
    Entity* row = nullptr;
    try {
      row = world().Instantiate(server_button.name, button_parent.Get());
    } catch (const DataError& e) {
      // The rooms share one template, so the rest are not tried; rows already built stay listed.
      world().log().Error("UpdateServerList: cannot build the row: {}", e.what());
      return;
    }
    // Recorded before it is set up, so the next refresh destroys even a row whose template has no
    // ServerButton.
    buttons_list.push_back(row);
    row->transform().SetLocalScale(Vector3::one);
    row->transform().SetLocalPosition(Vector3::zero);
    if (ServerButton* button = row->GetComponent<ServerButton>())
      button->SetupInfo(room, this);
    else
      world().log().Error("UpdateServerList: row template {} has no ServerButton",
                          server_button.name);
  }
}

MainMenu* ServerList::Menu() {
  return GetComponent<MainMenu>();
}

void ServerList::ConnectRoom(std::string name) {
  NetworkService* net = world().tryNetwork();
  // A request the service turns down at once leaves pendingRoom_ and the status panel untouched.
  if (!net || !net->JoinRoom(name)) return;
  pendingRoom_ = name;
  if (MainMenu* menu = Menu()) menu->ShowJoining("Joining \"" + name + "\"");
}

// With no panel or no name field, name stays empty and a made-up one is used.
void ServerList::CreateServer() {
  std::string name;
  if (ServerCreateSetup* setup = server_create_setup.Get())
    if (InputField* field = setup->server_name_input_field.Get()) name = field->text();
  // Only an exactly empty name is made up; a name of blanks is used as typed.
  if (name.empty()) name = "Room " + std::to_string(world().random().Range(1, 10000));
  CreateRoom(name);
}

void ServerList::CreateRoom(const std::string& name) {
  NetworkService* net = world().tryNetwork();
  if (!net) return;
  RoomOptions options;
  options.maxPlayers = max_players;
  options.props["Map"] = map;
  options.props["GameMode"] = static_cast<int32_t>(gamemode);
  // The browser's rows read "Map" from the lobby's entry for the room, so this key is listed for
  // the lobby.
  options.lobbyKeys = {"Map"};
  // A room without bots does not carry this property at all.
  if (bots > 0) options.props[kBotsProperty] = static_cast<int32_t>(bots);
  if (!net->CreateRoom(name, options)) return;
  pendingRoom_ = name;
  if (MainMenu* menu = Menu()) menu->ShowJoining("Creating \"" + name + "\"");
}

void ServerList::SetMap(int index) {
  if (index < 0 || index >= kMapCount) return;
  map = kMaps[index];
  ShowMap();
}

// Takes any name, unlike the index form; whether the scene exists is checked in OnJoinedRoom.
void ServerList::SetMap(std::string name) {
  map = std::move(name);
  ShowMap();
}

void ServerList::SetMode(int mode) {
  gamemode = mode;
}

// Index 3 gives 12 players; an index outside the table changes nothing.
void ServerList::SetMaxPlayers(int index) {
  if (index < 0 || index >= kPlayerLimitCount) return;
  max_players = kPlayerLimits[index];
  ShowMaxPlayers();
}

void ServerList::SetBots(int index) {
  if (index < 0 || index >= kBotCountCount) return;
  bots = kBotCounts[index];
  ShowBots();
}

// Buttons are matched by entity name: with bots at 3 the one named "3" is highlighted and the
// others go back to normal.
void ServerList::ShowBots() {
  const std::string chosen = std::to_string(bots);
  for (const Handle<Image>& button : bot_count_buttons)
    if (Image* image = button.Get())
      image->color = image->entity().name() == chosen ? limit_selected_color : limit_normal_color;
}

// The default of 10 is not in kPlayerLimits, so buttons named after that table all turn normal.
void ServerList::ResetMaxPlayers() {
  max_players = kDefaultMaxPlayers;
  ShowMaxPlayers();
}

void ServerList::ShowMaxPlayers() {
  if (Text* t = max_players_text.Get())
    t->SetText("Up to " + std::to_string(max_players) + " players");
  const std::string chosen = std::to_string(max_players);
  for (const Handle<Image>& button : player_limit_buttons)
    if (Image* image = button.Get())
      image->color = image->entity().name() == chosen ? limit_selected_color : limit_normal_color;
}

void ServerList::ShowLimit(InputField* field, int value) {
  // The field says what will be used, not what was typed (40089 shows as 800).
  if (field) field->SetTextWithoutNotify(std::to_string(value));
}

// Text that is no number keeps the old limit, and the field is rewritten either way: with the
// default values "abc" turns back into 400 and "900" into 800.
void ServerList::SetMaxProps(std::string text) {
  int n = 0;
  ServerCreateSetup* setup = server_create_setup.Get();
  InputField* field = setup ? setup->props_input_field.Get() : nullptr;
  if (ParseDecimal(text, n)) current_props = ClampLimit(n, max_props);
  ShowLimit(field, current_props);
}

void ServerList::SetMaxVehicles(std::string text) {
  int n = 0;
  ServerCreateSetup* setup = server_create_setup.Get();
  InputField* field = setup ? setup->vehicles_input_field.Get() : nullptr;
  if (ParseDecimal(text, n)) current_vehicles = ClampLimit(n, max_vehicles);
  ShowLimit(field, current_vehicles);
}

void ServerList::OnJoinedRoom() {
  if (InterstitialService* ads = world().GetService<InterstitialService>())
    if (ads->IsLoaded()) ads->Show();
  NetworkService* net = world().tryNetwork();
  if (!net) return;
  const std::optional<NetRoom> room = net->currentRoom();
  // With no room or no "Map" property the name is empty and goes through the same scene check.
  const std::string mapName = room ? MapOf(room->customProperties) : std::string();
  if (!world().assets().HasScene(mapName)) {
    // Loading nothing would leave us in the room with its messages held for good.
    world().log().Warn("ServerList: the room's map '{}' is not a scene of this build; leaving",
                       mapName);
    net->LeaveRoom();
    if (MainMenu* menu = Menu())
      menu->ShowMessage("This game has no map named \"" + mapName +
                        "\", so it left the room. The host may run another version of Gravbox.");
    return;
  }
  net->LoadLevel(mapName);
}

// pendingRoom_ supplies the name for the message; the last argument is false here for a join and
// true in OnCreateRoomFailed for a create.
void ServerList::OnJoinRoomFailed(FailReason reason, const std::string&) {
  // The browser stays as it is; the status panel says why.
  if (MainMenu* menu = Menu()) menu->ShowMessage(JoinFailedMessage(reason, pendingRoom_, false));
}

void ServerList::OnCreateRoomFailed(FailReason reason, const std::string&) {
  if (MainMenu* menu = Menu()) menu->ShowMessage(JoinFailedMessage(reason, pendingRoom_, true));
}

}  // namespace gb::game
