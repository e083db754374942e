// The room browser: the creation panel's selectors and limits, the room rows, entering a room.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "game/MatchRig.h"
#include "game/match/GameManager.h"
#include "game/match/MainMenu.h"
#include "game/match/ServerButton.h"
#include "game/match/ServerList.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace gb::game::match_test {
namespace {

// A bare browser, no scene: the selectors only touch its own fields.
class ServerListFieldsTest : public ::testing::Test {
 protected:
  // The members are initialised in the order of their declaration, so assets must stay above
  // world, which is built on it, and list must come last. This body runs after all three exist.
  ServerListFieldsTest() { RegisterTypesForMatch(assets.types()); }
  Assets assets{GRAVBOX_DATA_DIR};
  World world{{.name = "list"}, assets};
  // The entity belongs to the world, so the pointer is valid for as long as the fixture and is not
  // to be deleted.
  ServerList* list = world.CreateEntity("Menu")->AddComponent<ServerList>();
};

TEST_F(ServerListFieldsTest, MapSelectorTakesTheNineMapsAndIgnoresOtherIndices) {
  struct Case {
    int index;
    const char* expected;
  };
  // Each case starts from "Field" so that an ignored index shows as "Field".
  const Case cases[] = {{0, "Desert"},     {1, "Field"},       {2, "Construct"},  {3, "Builders"},
                        {4, "Alien Base"}, {5, "Underground"}, {6, "Race Track"}, {7, "Railways"},
                        {8, "Western"},    {9, "Field"},       {-1, "Field"},     {1000, "Field"}};
  for (const Case& c : cases) {
    list->map = "Field";
    // Indices 0 to 8 pick from the table. 9 is the first one past its end, and like -1 and 1000 it
    // must leave the map alone.
    list->SetMap(c.index);
    EXPECT_EQ(list->map, c.expected) << c.index;
  }
  // The overload for a name does not look into the table. A name without a scene is dealt with
  // after the room is entered, as ARoomWhoseMapIsNoSceneIsLeftInsteadOfHangingInIt shows.
  list->SetMap(std::string("Moon Base"));
  EXPECT_EQ(list->map, "Moon Base") << "a name is taken as it is";
}

TEST_F(ServerListFieldsTest, PlayerLimitSelectorTakesItsTableAndIgnoresOtherIndices) {
  EXPECT_EQ(list->max_players, 10) << "the default is not in the table";
  struct Case {
    int index;
    int expected;
  };
  const Case cases[] = {{0, 2}, {1, 4}, {2, 8}, {3, 12}, {4, 10}, {-1, 10}};
  for (const Case& c : cases) {
    // No index yields 10, so it serves as the mark of an ignored one: index 2 turns it into 8,
    // while index 4 leaves it.
    list->max_players = 10;
    list->SetMaxPlayers(c.index);
    EXPECT_EQ(list->max_players, c.expected) << c.index;
  }
}

TEST_F(ServerListFieldsTest, LimitTextsAreClampedAndNonNumbersIgnored) {
  struct Case {
    const char* text;
    int props;     // current_props after SetMaxProps (starting at 400)
    int vehicles;  // current_vehicles after SetMaxVehicles (starting at 50)
  };
  // A number is clamped, to 0..800 for props and 0..100 for vehicles, so "250" stays 250 for the
  // first and becomes 100 for the second. Blanks around it and a leading plus are accepted.
  // Whatever is not wholly one integer keeps the old value, and so does "99999999999", which does
  // not fit into 32 bits: it gives 400, not the upper limit of 800.
  const Case cases[] = {
      {"1000", 800, 100}, {"-5", 0, 0},       {"0", 0, 0},
      {"250", 250, 100},  {"800", 800, 100},  {"99", 99, 99},
      {" 12 ", 12, 12},   {"+7", 7, 7},       {"abc", 400, 50},
      {"", 400, 50},      {"12abc", 400, 50}, {"1.5", 400, 50},
      {"1e3", 400, 50},   {"- 5", 400, 50},   {"99999999999", 400, 50},
  };
  for (const Case& c : cases) {
    // Reset for each text, so that an ignored one shows as 400 and 50 and not as the result of the
    // case before.
    list->current_props = 400;
    list->current_vehicles = 50;
    list->SetMaxProps(c.text);
    list->SetMaxVehicles(c.text);
    EXPECT_EQ(list->current_props, c.props) << '"' << c.text << '"';
    EXPECT_EQ(list->current_vehicles, c.vehicles) << '"' << c.text << '"';
  }
}

// The creation panel as the player sees it: a limit field shows the limit that will be used once
// the edit ends, the chosen player limit is the highlighted button (the default 10 included and
// choosable again), and the map picture follows the map.
TEST(ServerListPanelTest, TheCreationPanelShowsWhatWillBeUsed) {
  MatchRig rig;
  MatchClient& c = rig.AddClient("a", "MainMenu");
  rig.Step();
  auto* list = c.Find<ServerList>("Menu");
  auto* props = c.Find<InputField>("Canvas/MultiplayerPage/Create/Props");
  auto* vehicles = c.Find<InputField>("Canvas/MultiplayerPage/Create/Vehicles");
  // The expected values are text, since they are compared with what the fields show.
  struct Case {
    const char* typed;
    const char* propsShown;
    const char* vehiclesShown;
  };
  // Each case starts from the previous one's values: a text that is no number keeps them.
  const Case cases[] = {{"40089", "800", "100"}, {"505555", "800", "100"}, {"250", "250", "100"},
                        {"-5", "0", "0"},        {"abc", "0", "0"},        {"37", "37", "37"}};
  for (const Case& k : cases) {
    props->SetText(k.typed);
    // The correction belongs to the end of the edit: "40089" is replaced by "800" on submitting.
    // The field is filled by SetText here, so the end of the edit has to be given separately.
    props->Submit();
    vehicles->SetText(k.typed);
    vehicles->Submit();
    // "abc" comes after "-5", which left both limits at 0, so the fields go back to "0" and not to
    // the defaults.
    EXPECT_EQ(props->text(), k.propsShown) << k.typed;
    EXPECT_EQ(vehicles->text(), k.vehiclesShown) << k.typed;
    // The field and the value behind it are checked separately: a corrected display over an
    // uncorrected limit would mislead the player.
    EXPECT_EQ(std::to_string(list->current_props), k.propsShown) << "shown is used";
    EXPECT_EQ(std::to_string(list->current_vehicles), k.vehiclesShown) << "shown is used";
  }

  const std::string row = "Canvas/MultiplayerPage/Create/PlayerLimit/";
  // Collects every button in the selected colour instead of looking for one, so that two
  // highlighted buttons, or none, fail the comparison as well.
  auto highlighted = [&] {
    std::vector<std::string> on;
    for (const char* n : {"2", "4", "8", "10", "12"})
      if (c.Find<Image>(row + n)->color == list->limit_selected_color) on.push_back(n);
    return on;
  };
  EXPECT_EQ(highlighted(), std::vector<std::string>{"10"}) << "the default shows as chosen";
  // Clicks need a visible button, so the pages are switched by hand here; the lobby connection
  // that normally does it is not needed.
  c.world->FindIncludingInactive("Canvas/MultiplayerPage")->SetActive(true);
  c.world->FindIncludingInactive("Canvas/MainPage")->SetActive(false);
  rig.Step();
  // The limit starts at 10, so each click is a real change. 10 comes third to show that it can be
  // chosen again after another limit, although the index table of SetMaxPlayers does not hold it.
  for (const char* n : {"4", "12", "10", "2"}) {
    ASSERT_TRUE(c.ui->Click(row + n)) << n;
    EXPECT_EQ(list->max_players, std::stoi(n));
    EXPECT_EQ(highlighted(), std::vector<std::string>{n});
  }

  auto* picture = c.Find<Image>("Canvas/MultiplayerPage/Create/MapPicture");
  EXPECT_EQ(picture->sprite, "maps/Desert");
  for (int i = 0; i < ServerList::kMapCount; ++i) {
    list->SetMap(i);
    EXPECT_EQ(picture->sprite, std::string("maps/") + ServerList::kMaps[i]);
    // The sprite name doubles as a path below the textures folder: "maps/Alien Base" needs the
    // file "textures/maps/Alien Base.png". A renamed map without its picture fails here.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(GRAVBOX_DATA_DIR) /
                                                 "textures" / (picture->sprite + ".png")))
        << picture->sprite;
  }
}

// Two clients in the menu; "host" makes rooms, "guest" browses them.
class ServerListRoomsTest : public ::testing::Test {
 protected:
  // The client must be on the main page of the menu. Being void, the helper may use ASSERT, but a
  // failure ends just the helper and the calling test goes on.
  void ConnectFromMenu(MatchClient& c) {
    ASSERT_TRUE(c.ui->Click("Canvas/MainPage/Connect"));
    ASSERT_TRUE(rig.RunUntil([&] { return c.net->inLobby(); }));
  }
  // Rows that were replaced but not yet removed are inactive and left out here. The pointers hold
  // until the next refresh, which builds new rows, so callers fetch them again after it.
  std::vector<ServerButton*> Rows(MatchClient& c) {
    std::vector<ServerButton*> rows;
    Entity* content = c.world->FindIncludingInactive("Canvas/MultiplayerPage/Rooms/List/Content");
    for (Entity* row : content->children())
      if (row->activeInHierarchy())
        if (auto* b = row->GetComponent<ServerButton>()) rows.push_back(b);
    return rows;
  }
  MatchRig rig;
};

TEST_F(ServerListRoomsTest, ConnectPressedTwiceSwitchesPagesOnceOnTheLobbyEvent) {
  MatchClient& c = rig.AddClient("a", "MainMenu");
  auto* menu = c.Find<MainMenu>("Menu");
  ASSERT_TRUE(c.ui->Click("Canvas/MainPage/Connect"));
  EXPECT_FALSE(c.ui->Click("Canvas/MainPage/Connect")) << "covered by the progress panel";
  // Called directly because the progress panel already stops the second click; Connect itself has
  // to cope with being asked twice.
  menu->Connect();  // the operation itself, pressed again
  EXPECT_TRUE(menu->connecting);
  EXPECT_TRUE(c.world->FindIncludingInactive("Canvas/MainPage")->activeSelf())
      << "not before the lobby";
  ASSERT_TRUE(rig.RunUntil([&] { return c.net->inLobby(); }));
  // One frame after the lobby is reached, so that the menu has had its turn to switch the pages.
  rig.Step();
  EXPECT_FALSE(c.world->FindIncludingInactive("Canvas/MainPage")->activeSelf());
  EXPECT_TRUE(c.world->FindIncludingInactive("Canvas/MultiplayerPage")->activeSelf());
  EXPECT_EQ(c.net->nickName(), c.store->GetString("Nickname"));
  EXPECT_EQ(c.net->logLevel(), NetLogLevel::Full);
  Entity* hint = c.world->FindIncludingInactive("Canvas/MultiplayerPage/Rooms/List/EmptyHint");
  EXPECT_FALSE(hint->activeSelf()) << "the list is built 0.2 s after the page switch";
  // 0.25 s is 15 frames, just beyond the 0.2 s after which the list is built.
  rig.Run(0.25f);
  EXPECT_TRUE(hint->activeSelf()) << "no rooms: the hint shows";
}

TEST_F(ServerListRoomsTest, UntouchedSelectorsCreateADesertRoomForTenWithAMadeUpName) {
  MatchClient& host = rig.AddClient("host", "MainMenu");
  ConnectFromMenu(host);
  ASSERT_TRUE(host.ui->Click("Canvas/MultiplayerPage/Create/CreateButton"));
  ASSERT_TRUE(rig.RunUntil([&] { return host.net->inRoom(); }));
  // Seen from inside the room, where all properties are visible, not just those shown in the
  // lobby.
  const std::optional<NetRoom> room = host.net->currentRoom();
  ASSERT_TRUE(room);
  EXPECT_EQ(room->maxPlayers, 10);
  EXPECT_EQ(room->customProperties.at("Map"), NetValue("Desert"));
  EXPECT_EQ(room->customProperties.at("GameMode"), NetValue(int32_t{0}));
  ASSERT_EQ(room->name.rfind("Room ", 0), 0u) << room->name;
  // "Room " is 5 characters long; the rest must be a number from 1 to 9999.
  const int n = std::stoi(room->name.substr(5));
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 9999);
  ASSERT_TRUE(rig.RunUntil([&] { return host.world->activeSceneName() == "Desert"; }));
}

TEST_F(ServerListRoomsTest, SelectorsAndNameReachTheRoomAndOnlyMapIsLobbyVisible) {
  MatchClient& host = rig.AddClient("host", "MainMenu");
  MatchClient& guest = rig.AddClient("guest", "MainMenu");
  ConnectFromMenu(host);
  ConnectFromMenu(guest);
  auto* list = host.Find<ServerList>("Menu");
  // Two blanks are not an empty name, so no name is made up in their place.
  ASSERT_TRUE(host.ui->TypeText("Canvas/MultiplayerPage/Create/RoomName", "  "));
  // The options follow the order of the map table: 2 is "Construct" and 8 is "Western".
  ASSERT_TRUE(host.ui->ChooseOption("Canvas/MultiplayerPage/Create/Map", 2));
  EXPECT_EQ(list->map, "Construct");
  ASSERT_TRUE(host.ui->ChooseOption("Canvas/MultiplayerPage/Create/Map", 8));
  EXPECT_EQ(list->map, "Western");
  // Back to the one map of this build that has a scene, so that the host stays in the room.
  list->SetMap(std::string("Desert"));
  ASSERT_TRUE(host.ui->ChooseOption("Canvas/MultiplayerPage/Create/Mode", 1));
  // The button named 4 stands for four players; it is not the index 4, which SetMaxPlayers would
  // ignore.
  ASSERT_TRUE(host.ui->Click("Canvas/MultiplayerPage/Create/PlayerLimit/4"));
  EXPECT_EQ(host.Find<Text>("Canvas/MultiplayerPage/Create/MaxPlayers")->text(), "Up to 4 players");
  ASSERT_TRUE(host.ui->Click("Canvas/MultiplayerPage/Create/CreateButton"));
  ASSERT_TRUE(rig.RunUntil([&] { return host.net->inRoom(); }));
  const NetRoom room = *host.net->currentRoom();
  EXPECT_EQ(room.name, "  ") << "a name of blanks is used as typed";
  EXPECT_EQ(room.maxPlayers, 4);
  EXPECT_EQ(room.customProperties.at("Map"), NetValue("Desert"));
  EXPECT_EQ(room.customProperties.at("GameMode"), NetValue(int32_t{1}));

  // The guest stays in the lobby, so what it reads is the public entry of the room and not the
  // room itself.
  ASSERT_TRUE(rig.RunUntil([&] { return guest.net->rooms().size() == 1; }));
  const NetRoom& listed = guest.net->rooms()[0];
  EXPECT_EQ(listed.customProperties.count("Map"), 1u);
  EXPECT_EQ(listed.customProperties.count("GameMode"), 0u) << "not lobby-visible";
}

TEST_F(ServerListRoomsTest, ARoomOnAnotherMapLoadsThatMap) {
  MatchClient& host = rig.AddClient("host", "MainMenu");
  ConnectFromMenu(host);
  ASSERT_TRUE(host.ui->ChooseOption("Canvas/MultiplayerPage/Create/Map", 2));
  ASSERT_TRUE(host.ui->Click("Canvas/MultiplayerPage/Create/CreateButton"));
  ASSERT_TRUE(rig.RunUntil([&] { return host.world->activeSceneName() == "Construct"; }));
  // The scene's name can be active before the manager answers, so the manager gets a wait of its
  // own.
  EXPECT_TRUE(rig.RunUntil([&] { return GameManager::Instance(*host.world) != nullptr; }));
}

TEST_F(ServerListRoomsTest, RefreshingTwiceLeavesOneRowPerRoomShowingItsEntry) {
  MatchClient& guest = rig.AddClient("guest", "MainMenu");
  ConnectFromMenu(guest);
  const char* rooms[][2] = {{"Alpha", "Desert"}, {"Beta", "Desert"}};
  std::vector<MatchClient*> hosts;
  for (auto& r : rooms) {
    // Each room has its own host, who stays in it, so both rooms remain listed with one player.
    MatchClient& h = rig.AddClient(r[0], "MainMenu");
    ConnectFromMenu(h);
    auto* list = h.Find<ServerList>("Menu");
    list->SetMap(std::string(r[1]));
    // Index 1 of the limit table is 4 players, hence the "1/4" in the rows below.
    list->SetMaxPlayers(1);
    h.Find<InputField>("Canvas/MultiplayerPage/Create/RoomName")->SetText(r[0]);
    list->CreateServer();
    hosts.push_back(&h);
  }
  ASSERT_TRUE(rig.RunUntil([&] { return guest.net->rooms().size() == 2; }));
  ASSERT_TRUE(guest.ui->Click("Canvas/MultiplayerPage/Rooms/Refresh"));
  // No frame passes between the two clicks, so the second rebuild starts while the rows of the
  // first are still children of the list. They must not be counted or shown twice.
  ASSERT_TRUE(guest.ui->Click("Canvas/MultiplayerPage/Rooms/Refresh"));
  EXPECT_TRUE(guest.LogHas("UpdateServerList"));
  std::vector<ServerButton*> rows = Rows(guest);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(guest.world->FindIncludingInactive("Canvas/MultiplayerPage/Rooms/List/EmptyHint")
                   ->activeSelf());
  // A set, because the order in which the rooms are listed does not matter here.
  std::set<std::string> shown;
  for (ServerButton* b : rows) {
    shown.insert(b->room_name_text->text() + "|" + b->map_name_text->text() + "|" +
                 b->players_text->text());
    // The row joins through this reference, so it has to lead to the list of its own world.
    EXPECT_EQ(b->server_list.Get(), guest.Find<ServerList>("Menu"));
  }
  EXPECT_EQ(shown, (std::set<std::string>{"Alpha|Desert|1/4", "Beta|Desert|1/4"}));
  rig.Step();  // the replaced rows are gone for good at the end of the frame
  // Counts all children, inactive ones too, unlike Rows; replaced rows that were merely hidden
  // would show here.
  EXPECT_EQ(guest.world->FindIncludingInactive("Canvas/MultiplayerPage/Rooms/List/Content")
                ->children()
                .size(),
            2u);
}

TEST_F(ServerListRoomsTest, AFullRoomsRowDoesNothingAndAnOpenOneJoins) {
  MatchClient& host = rig.AddClient("host", "MainMenu");
  MatchClient& guest = rig.AddClient("guest", "MainMenu");
  ConnectFromMenu(host);
  ConnectFromMenu(guest);
  auto* list = host.Find<ServerList>("Menu");
  list->SetMaxPlayers(0);  // 2 players
  list->CreateServer();
  ASSERT_TRUE(rig.RunUntil([&] { return host.net->inRoom(); }));
  ASSERT_TRUE(rig.RunUntil([&] { return guest.net->rooms().size() == 1; }));
  // Rebuilds the rows at once instead of waiting for the list's own update.
  guest.Find<ServerList>("Menu")->UpdateServerList();
  ASSERT_EQ(Rows(guest).size(), 1u);

  // The same row as if the room were full: nothing is asked of the service.
  ServerButton* row = Rows(guest)[0];
  // Changes a copy: the real room still has 1 of 2 players and would accept the guest. If the row
  // did not compare the counts itself, the join below would succeed and the test would notice.
  NetRoom full = row->room_info;
  full.playerCount = full.maxPlayers;
  row->SetupInfo(full, row->server_list.Get());
  row->JoinRoom();
  // Checked right after the call, as a join that had started would already have changed the state;
  // the half second that follows catches one that comes later.
  EXPECT_EQ(guest.net->state(), ConnectionState::ConnectedToLobby);
  rig.Run(0.5f);
  EXPECT_FALSE(guest.net->inRoom());

  // The rebuild puts the real entry, 1 of 2, back into the row, so the same kind of row now joins.
  guest.Find<ServerList>("Menu")->UpdateServerList();
  ASSERT_TRUE(guest.ui->Click(EntityPath(&Rows(guest)[0]->entity())));
  ASSERT_TRUE(rig.RunUntil([&] { return guest.world->activeSceneName() == "Desert"; }));
  EXPECT_TRUE(guest.net->inRoom());
}

TEST_F(ServerListRoomsTest, EnteringARoomShowsALoadedInterstitialThenLoadsItsMap) {
  MatchClient& host = rig.AddClient("host", "MainMenu");
  ConnectFromMenu(host);
  ASSERT_TRUE(host.ads->IsInitialized()) << "the menu starts the advert service";
  // The advert has to be loaded before the room is made, otherwise there would be nothing to show
  // on entering. The rig's frames drive the advert service as well.
  ASSERT_TRUE(rig.RunUntil([&] { return host.ads->IsLoaded(); }));
  host.Find<ServerList>("Menu")->CreateServer();
  ASSERT_TRUE(rig.RunUntil([&] { return host.net->inRoom(); }));
  // RunUntil returns after the first frame in which the client is in the room, so the advert is
  // seen before the wait for the map begins.
  EXPECT_TRUE(host.ads->IsShowing());
  EXPECT_EQ(host.ads->ShownCount(), 1);
  ASSERT_TRUE(rig.RunUntil([&] { return host.world->activeSceneName() == "Desert"; }));
}

TEST_F(ServerListRoomsTest, ARoomWhoseMapIsNoSceneIsLeftInsteadOfHangingInIt) {
  MatchClient& host = rig.AddClient("host", "MainMenu");
  ConnectFromMenu(host);
  auto* list = host.Find<ServerList>("Menu");
  list->SetMap(std::string("Moon Base"));
  list->CreateServer();
  // Waiting for the log line first proves that the missing map was noticed. inLobby alone could be
  // met before the room was even entered.
  ASSERT_TRUE(rig.RunUntil([&] { return host.LogHas("Moon Base"); }));
  ASSERT_TRUE(rig.RunUntil([&] { return host.net->inLobby(); }));
  EXPECT_EQ(host.world->activeSceneName(), "MainMenu");
  rig.Run(0.3f);
  auto* menu = host.Find<MainMenu>("Menu");
  // The progress display must have given way to a message; otherwise the player would be back in
  // the lobby behind a panel that never closes.
  EXPECT_EQ(menu->status(), MainMenu::Status::Message) << "no endless \"Creating ...\"";
  EXPECT_NE(menu->statusText().find("no map named \"Moon Base\""), std::string::npos)
      << menu->statusText();
}

TEST_F(ServerListRoomsTest, NicknameEditedBackInTheLobbyKeepsTheRoomNameOfTheLastJoin) {
  auto store = SettingsStore::OpenInMemory();
  store->SetString("Nickname", "Alice");
  MatchClient& c = rig.AddClient("a", "MainMenu", std::move(store));
  // This is the connect that takes "Alice" to the service; the later click does not repeat it.
  ConnectFromMenu(c);
  c.Find<ServerList>("Menu")->CreateServer();
  ASSERT_TRUE(rig.RunUntil([&] { return c.world->activeSceneName() == "Desert"; }));
  // Leave the match: back in the menu, still connected.
  c.net->LeaveRoom();
  c.world->LoadScene("MainMenu");
  ASSERT_TRUE(rig.RunUntil([&] { return c.net->inLobby(); }));
  rig.Step();
  ASSERT_TRUE(c.ui->TypeText("Canvas/MainPage/Nickname", "Bob"));
  // Already in the lobby, the button turns straight to the room browser: connecting stays false
  // and the page is active without another frame.
  ASSERT_TRUE(c.ui->Click("Canvas/MainPage/Connect"));
  EXPECT_FALSE(c.Find<MainMenu>("Menu")->connecting) << "no new connect";
  EXPECT_TRUE(c.world->FindIncludingInactive("Canvas/MultiplayerPage")->activeSelf());
  c.Find<ServerList>("Menu")->CreateServer();
  ASSERT_TRUE(rig.RunUntil([&] { return c.net->inRoom(); }));
  EXPECT_EQ(c.store->GetString("Nickname"), "Bob");
  // The edit has reached the settings, but the player in the new room still carries the name given
  // at the connect.
  EXPECT_EQ(c.net->localPlayer().nickname, "Alice");
}

}  // namespace
}  // namespace gb::game::match_test
