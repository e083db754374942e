// The room browser and creation panel of the menu's multiplayer page.
//
// UpdateServerList rebuilds one row (a clone of the row template server_button, under
// button_parent) per lobby room; the creation panel's controls call SetMap (map selector index or
// a scene name), SetMaxPlayers (player-limit index: 2, 4, 8, 12), SetMode, SetMaxProps,
// SetMaxVehicles and CreateServer. ResetMaxPlayers goes back to the default of 10; the
// player-limit buttons (player_limit_buttons, named by their count) show the chosen one
// highlighted. The limit fields show the value that will be used once an edit ends. Joins,
// creates and their refusals are told on the menu's status panel (the MainMenu of this entity).
// Once the client is in a room (joined or created) a loaded interstitial is shown and the room's
// "Map" scene is loaded with incoming messages held.
#pragma once

#include <string>
#include <vector>

#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkService.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace gb::game {

class MainMenu;
class ServerCreateSetup;

class ServerList : public NetworkBehaviour {
  GB_COMPONENT(ServerList, NetworkBehaviour)
 public:
  // Scene names of the map selector, by index.
  static constexpr const char* kMaps[] = {"Desert",     "Field",      "Construct",
                                          "Builders",   "Alien Base", "Underground",
                                          "Race Track", "Railways",   "Western"};
  static constexpr int kMapCount = 9;
  // Maximum players of the player-limit selector, by index.
  static constexpr int kPlayerLimits[] = {2, 4, 8, 12};
  static constexpr int kPlayerLimitCount = 4;
  static constexpr int kDefaultMaxPlayers = 10;
  // Bots the hosting process fills a new room with, by index of the "Bots" selector; the
  // number goes to the room property "Bots" (docs/bots.md).
  static constexpr int kBotCounts[] = {0, 1, 3, 5};
  static constexpr int kBotCountCount = 4;
  static constexpr const char* kBotsProperty = "Bots";

  Handle<Entity> button_parent;
  TemplateRef server_button;  // the row template; its root carries a ServerButton
  Handle<ServerCreateSetup> server_create_setup;
  std::vector<Handle<Entity>> buttons_list;
  std::string map = "Desert";
  int max_players = kDefaultMaxPlayers;
  int gamemode = 0;
  int bots = 0;  // bots for a new room
  int max_props = 800;
  int max_vehicles = 100;
  int current_props = 400;
  int current_vehicles = 50;
  // Optional read-out of the player limit a new room gets ("Up to 10 players").
  Handle<Text> max_players_text;
  // Optional note shown while the last refresh found no rooms.
  Handle<Entity> empty_list_hint;
  // Optional: a picture of the chosen map, the sprite "maps/<map>" (data/textures/maps/<map>.png,
  // drawn from the map's overview camera; see docs/maps.md).
  Handle<Image> map_picture;
  // Optional: the player-limit buttons; the one named after max_players is highlighted.
  std::vector<Handle<Image>> player_limit_buttons;
  // Optional: the "Bots" selector's buttons; the one named after bots is highlighted.
  std::vector<Handle<Image>> bot_count_buttons;
  Color limit_selected_color = Color(0.949f, 0.639f, 0.227f, 1);  // #F2A33A
  Color limit_normal_color = Color(0.133f, 0.188f, 0.278f, 1);    // #223047

  void Start() override;

  void UpdateServerList();
  void ConnectRoom(std::string name);
  // The room-creation page's Create: the typed name (or a made-up one) with the page's choices.
  void CreateServer();
  // A room of that name with the page's choices (map, mode, limits, bots).
  void CreateRoom(const std::string& name);
  void SetMap(int index);
  void SetMap(std::string name);
  void SetMode(int mode);
  void SetMaxPlayers(int index);
  void ResetMaxPlayers();
  void SetBots(int index);
  void SetMaxProps(std::string text);
  void SetMaxVehicles(std::string text);

  void OnJoinedRoom() override;
  void OnJoinRoomFailed(FailReason reason, const std::string& message) override;
  void OnCreateRoomFailed(FailReason reason, const std::string& message) override;

  static void Reflect(TypeBuilder<ServerList>& t);

 private:
  void ShowMaxPlayers();
  void ShowBots();
  void ShowMap();
  void ShowLimit(InputField* field, int value);
  MainMenu* Menu();
  std::string pendingRoom_;  // the room last asked to join or create, for messages
};

// The room property "Map" as a string; empty when absent or not a string.
std::string MapOf(const NetProperties& props);
// text as a whole decimal integer (surrounding blanks allowed); false when it is none.
bool ParseDecimal(const std::string& text, int& out);
// The limit rule of the creation panel: n above max gives max, n <= 0 gives 0.
int ClampLimit(int n, int max);

}  // namespace gb::game
