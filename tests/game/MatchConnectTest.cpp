// What the menu tells the player about the network: progress while connecting or joining, why a
// connect or a join failed, why the last match ended, and the hosting player's quit question.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/MatchRig.h"
#include "game/match/GameManager.h"
#include "game/match/MainMenu.h"
#include "game/match/MenuNotice.h"
#include "game/match/ServerList.h"
#include "platform/net/HostInfo.h"
#include "platform/net/protocol/Transport.h"
#include "platform/ui/Text.h"

namespace gb::game::match_test {
namespace {

// A link to an address where something (or nothing) answers only with the end of the attempt:
// after `polls` polls the connect ends with `reason`, as the UDP transport reports it.
class EndingTransport : public Transport {
 public:
  // Poll() counts down from `polls`, so a value of 30 gives 29 quiet polls and the end on the
  // 30th; 0 or 1 ends on the very first poll.
  EndingTransport(DisconnectReason reason, int polls) : reason_(reason), polls_(polls) {}
  bool Poll(TransportEvent& event) override {
    // The done_ test comes first, so the end is reported once and the counter stops moving after
    // it. Without it each later poll would report another disconnect.
    if (done_ || --polls_ > 0) return false;
    done_ = true;
    event = TransportEvent{};
    event.kind = TransportEvent::Kind::Disconnected;
    event.reason = reason_;
    return true;
  }
  void Send(PeerId, Channel, std::span<const uint8_t>) override {}
  // Closing marks the link as done, so a cancelled attempt never delivers its reason afterwards.
  void Close(PeerId) override { done_ = true; }
  void Flush() override {}
  std::string PeerName(PeerId) const override { return "test"; }

 private:
  DisconnectReason reason_;
  int polls_;
  bool done_ = false;
};

std::string StatusText(MatchClient& c) {
  return c.Find<Text>("Canvas/Status/Box/Message")->text();
}
// Hierarchy activity is what counts, so a box under a hidden parent is reported as hidden too. The
// lookup has to include inactive entities because the box is hidden for much of each test.
bool StatusShown(MatchClient& c) {
  return c.world->FindIncludingInactive("Canvas/Status")->activeInHierarchy();
}
std::string PrimaryLabel(MatchClient& c) {
  return c.Find<Text>("Canvas/Status/Box/Primary/Label")->text();
}

// A client whose connects go to 10.0.0.5:27951 and end after `polls` polls with `reason`.
MatchClient& Unreachable(MatchRig& rig, DisconnectReason reason, int polls) {
  // The client is added without a scene, so the address and the transport factory are in place
  // before the menu loads and can connect.
  MatchClient& c = rig.AddClient("a");
  c.net->SetServer(ServerAddress{.host = "10.0.0.5", .port = 27951});
  // The captures are copies because the factory is called after this function has returned. Each
  // call builds a fresh transport with the full poll count, so a second attempt does not inherit
  // an ended link.
  c.net->SetTransportFactory(
      [reason, polls] { return std::make_unique<EndingTransport>(reason, polls); });
  c.world->LoadSceneNow("MainMenu");
  return c;
}

TEST(MatchConnectTest, ConnectingShowsTheAddressWithProgressAndCancel) {
  MatchRig rig;
  // A million polls is far more than this test runs through, so the attempt can only end by the
  // Cancel click.
  MatchClient& c = Unreachable(rig, DisconnectReason::ConnectFailed, 1000000);
  EXPECT_FALSE(StatusShown(c));
  ASSERT_TRUE(c.ui->Click("Canvas/MainPage/Connect"));
  rig.Step();
  ASSERT_TRUE(StatusShown(c));
  EXPECT_EQ(PrimaryLabel(c), "CANCEL");
  EXPECT_FALSE(c.world->FindIncludingInactive("Canvas/Status/Box/Secondary")->activeInHierarchy());
  // The dots move, so a long wait does not look frozen.
  const std::string first = StatusText(c);
  // A search pinned to position 0 is a prefix test. It fixes the address and the first dot and
  // leaves the number of further dots open.
  EXPECT_EQ(first.rfind("Connecting to 10.0.0.5:27951.", 0), 0u) << first;
  // The wait has to be long enough for the dots to change, yet must not land on the same dots
  // again, since the text is compared with a single earlier sample.
  rig.Run(0.45f);
  EXPECT_NE(StatusText(c), first);

  ASSERT_TRUE(c.ui->Click("Canvas/Status/Box/Primary"));
  // Stepping on after the click gives a late failure message the chance to show up, which the next
  // check would catch.
  rig.Step(2);
  EXPECT_FALSE(StatusShown(c)) << "a cancelled attempt says nothing more";
  EXPECT_EQ(c.net->state(), ConnectionState::Disconnected);
  EXPECT_TRUE(c.world->FindIncludingInactive("Canvas/MainPage")->activeInHierarchy());
  // And it can be tried again.
  ASSERT_TRUE(c.ui->Click("Canvas/MainPage/Connect"));
  EXPECT_EQ(c.net->state(), ConnectionState::Connecting);
}

TEST(MatchConnectTest, AFailedConnectSaysWhyAndOkClosesTheMessage) {
  struct Case {
    DisconnectReason reason;
    const char* says;
  };
  const Case cases[] = {
      {DisconnectReason::ConnectFailed, "Nothing answered at 10.0.0.5:27951."},
      {DisconnectReason::ProtocolMismatch, "another version of Gravbox"},
      {DisconnectReason::TooManyConnections, "too many connections"},
      {DisconnectReason::Flood, "turned us away: this game sent too many messages"},
      {DisconnectReason::ServerShutdown, "is shutting down"},
  };
  for (const Case& k : cases) {
    // A new rig for each reason keeps the message and connection state of one case out of the
    // next.
    MatchRig rig;
    // Thirty polls must outlast the five steps below, where the text still has to say
    // "Connecting", and run out within the second that follows.
    MatchClient& c = Unreachable(rig, k.reason, 30);
    ASSERT_TRUE(c.ui->Click("Canvas/MainPage/Connect"));
    rig.Step(5);
    EXPECT_EQ(StatusText(c).rfind("Connecting", 0), 0u);
    rig.Run(1);
    ASSERT_TRUE(StatusShown(c)) << ToString(k.reason);
    // The fragment may stand anywhere in the message, so the wording round it can change without
    // breaking the case.
    EXPECT_NE(StatusText(c).find(k.says), std::string::npos)
        << ToString(k.reason) << ": " << StatusText(c);
    EXPECT_EQ(PrimaryLabel(c), "OK");
    EXPECT_FALSE(c.world->FindIncludingInactive("Canvas/MultiplayerPage")->activeInHierarchy());
    ASSERT_TRUE(c.ui->Click("Canvas/Status/Box/Primary"));
    EXPECT_FALSE(StatusShown(c));
  }
}

TEST(MatchConnectTest, AJoinTheServiceRefusesSaysWhyAndTheBrowserStays) {
  MatchRig rig;
  MatchClient& host = rig.AddClient("host", "MainMenu");
  MatchClient& third = rig.AddClient("third", "MainMenu");
  MatchClient& guest = rig.AddClient("guest", "MainMenu");
  // All three must be in the lobby before the room is made, as creating and joining both start
  // from there.
  for (MatchClient* c : {&host, &third, &guest}) {
    ASSERT_TRUE(c->ui->Click("Canvas/MainPage/Connect"));
    ASSERT_TRUE(rig.RunUntil([&] { return c->net->inLobby(); }));
  }
  RoomOptions options;
  // The host and the third client fill both places, so the guest would be player 3 of 2 and is
  // refused.
  options.maxPlayers = 2;
  options.props["Map"] = std::string("Desert");
  host.net->CreateRoom("Duo", options);
  ASSERT_TRUE(rig.RunUntil([&] { return host.net->inRoom(); }));
  third.net->JoinRoom("Duo");
  ASSERT_TRUE(rig.RunUntil([&] { return third.net->inRoom(); }));
  rig.Run(0.3f);

  guest.Find<ServerList>("Menu")->ConnectRoom("Duo");
  ASSERT_TRUE(StatusShown(guest));
  EXPECT_EQ(StatusText(guest).rfind("Joining \"Duo\".", 0), 0u) << StatusText(guest);
  EXPECT_FALSE(guest.world->FindIncludingInactive("Canvas/Status/Box/Primary")->activeInHierarchy())
      << "a join cannot be called back";
  // The pointer serves both joins below: a refused join leaves the menu scene loaded, so the
  // component stays alive.
  MainMenu* menu = guest.Find<MainMenu>("Menu");
  // The status is polled rather than the box, because the box is already visible while joining and
  // would end the wait at once.
  ASSERT_TRUE(rig.RunUntil([&] { return menu->status() == MainMenu::Status::Message; }));
  EXPECT_TRUE(guest.world->FindIncludingInactive("Canvas/Status/Box/Primary")->activeInHierarchy());
  EXPECT_EQ(StatusText(guest), "The room \"Duo\" is full.");
  EXPECT_TRUE(guest.world->FindIncludingInactive("Canvas/MultiplayerPage")->activeInHierarchy());

  ASSERT_TRUE(guest.ui->Click("Canvas/Status/Box/Primary"));
  guest.Find<ServerList>("Menu")->ConnectRoom("Nowhere");
  // This also guards the wait below: were the status still Message from the first refusal, the
  // wait would return immediately and read the old text.
  EXPECT_EQ(menu->status(), MainMenu::Status::Joining);
  ASSERT_TRUE(rig.RunUntil([&] { return menu->status() == MainMenu::Status::Message; }));
  EXPECT_EQ(StatusText(guest), "The room \"Nowhere\" is gone.");
}

TEST(MatchConnectTest, BackAndEscapeReturnFromTheBrowserToTheNicknamePage) {
  MatchRig rig;
  MatchClient& c = rig.AddClient("a", "MainMenu");
  Entity* first = c.world->FindIncludingInactive("Canvas/MainPage");
  Entity* browser = c.world->FindIncludingInactive("Canvas/MultiplayerPage");
  ASSERT_TRUE(c.ui->Click("Canvas/MainPage/Connect"));
  // Waiting for the page itself, not just the lobby state, proves that the menu opens the browser
  // by itself on arrival.
  ASSERT_TRUE(rig.RunUntil([&] { return browser->activeInHierarchy(); }));
  EXPECT_FALSE(StatusShown(c)) << "the progress goes once the lobby is reached";

  ASSERT_TRUE(c.ui->Click("Canvas/MultiplayerPage/Back"));
  EXPECT_TRUE(first->activeInHierarchy());
  EXPECT_FALSE(browser->activeInHierarchy());
  EXPECT_TRUE(c.net->inLobby()) << "the connection stays";

  ASSERT_TRUE(c.ui->Click("Canvas/MainPage/Connect"));
  // No step runs between the click and this check, so the page has to switch within the click,
  // without a new connect.
  EXPECT_TRUE(browser->activeInHierarchy()) << "already in the lobby: straight back";
  // The key is held for one step and then released with a step of its own, so the press is seen
  // once and not left down.
  c.world->input().SetKey(KeyCode::Escape, true);
  rig.Step();
  c.world->input().SetKey(KeyCode::Escape, false);
  rig.Step();
  EXPECT_TRUE(first->activeInHierarchy());
  EXPECT_FALSE(browser->activeInHierarchy());
}

TEST(MatchConnectTest, TheMenuSaysWhyTheMatchEnded) {
  MatchRig rig;
  MatchClient& c = rig.AddClient("a", "MainMenu");
  ASSERT_TRUE(c.ui->Click("Canvas/MainPage/Connect"));
  ASSERT_TRUE(rig.RunUntil([&] { return c.net->inLobby(); }));
  c.Find<ServerList>("Menu")->CreateServer();
  // A GameManager instance shows that the match scene is up; shutting the service down earlier
  // would test a failed join instead.
  ASSERT_TRUE(rig.RunUntil([&] { return GameManager::Instance(*c.world) != nullptr; }));
  rig.Run(0.2f);

  rig.service().Shutdown();
  ASSERT_TRUE(rig.RunUntil([&] { return c.world->activeSceneName() == "MainMenu"; }, 1));
  rig.Step();
  ASSERT_TRUE(StatusShown(c));
  EXPECT_EQ(StatusText(c), "The host quit the game, so the match ended.");
  ASSERT_TRUE(c.ui->Click("Canvas/Status/Box/Primary"));
  EXPECT_FALSE(StatusShown(c));
  // Showing the notice empties it, which is why loading the menu again below brings up no message.
  EXPECT_TRUE(MenuNotice::Of(*c.world).text.empty()) << "told once";
  c.world->LoadSceneNow("MainMenu");
  EXPECT_FALSE(StatusShown(c));
}

TEST(MatchConnectTest, LeavingTheMatchOneselfLeavesNoMessage) {
  MatchRig rig;
  MatchClient& c = rig.AddClient("a", "MainMenu");
  ASSERT_TRUE(c.ui->Click("Canvas/MainPage/Connect"));
  ASSERT_TRUE(rig.RunUntil([&] { return c.net->inLobby(); }));
  c.Find<ServerList>("Menu")->CreateServer();
  ASSERT_TRUE(rig.RunUntil([&] { return GameManager::Instance(*c.world) != nullptr; }));
  // The same return to the menu as after a shutdown, but started by the player, so no reason is
  // left for the menu to show.
  c.net->Disconnect();
  ASSERT_TRUE(rig.RunUntil([&] { return c.world->activeSceneName() == "MainMenu"; }, 1));
  rig.Step();
  EXPECT_FALSE(StatusShown(c));
}

TEST(MatchConnectTest, AHostWithOthersConnectedIsAskedBeforeQuitting) {
  struct Case {
    int others;
    bool asks;
  };
  for (const Case k : {Case{0, false}, Case{2, true}}) {
    MatchRig rig;
    MatchClient& c = rig.AddClient("a");
    // The callback supplies the number of other players: with 0 the Exit click quits at once, with
    // 2 it only raises the question.
    HostInfo host{"192.168.1.20:27950", [&k] { return k.others; }};
    c.world->SetService<HostInfo>(&host);
    c.world->LoadSceneNow("MainMenu");
    ASSERT_TRUE(c.ui->Click("Canvas/MainPage/Exit"));
    // Expected to be the opposite of `asks`: a quit request made while the question is still open
    // would be a failure.
    EXPECT_EQ(c.world->application().quitRequested(), !k.asks) << k.others;
    if (!k.asks) continue;
    ASSERT_TRUE(StatusShown(c));
    EXPECT_EQ(StatusText(c), MainMenu::kQuitWhileHostingText);
    EXPECT_EQ(PrimaryLabel(c), "QUIT");
    ASSERT_TRUE(c.ui->Click("Canvas/Status/Box/Secondary"));  // Stay
    EXPECT_FALSE(StatusShown(c));
    EXPECT_FALSE(c.world->application().quitRequested());

    // Asking a second time shows that Stay only closed the question and did not use it up.
    ASSERT_TRUE(c.ui->Click("Canvas/MainPage/Exit"));
    ASSERT_TRUE(c.ui->Click("Canvas/Status/Box/Primary"));  // Quit
    EXPECT_TRUE(c.world->application().quitRequested());
  }
}

}  // namespace
}  // namespace gb::game::match_test
