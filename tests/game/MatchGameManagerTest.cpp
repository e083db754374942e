// The match manager: entering the match, respawning, spawning through the master client, and
// the way back to the menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/MatchRig.h"
#include "game/match/GameManager.h"
#include "game/match/ServerList.h"
#include "platform/net/NetworkIdentity.h"

namespace gb::game::match_test {
namespace {

// Each test gets a fresh rig with its own room service, so the room "Arena" of one test cannot be
// met by the next.
class GameManagerTest : public ::testing::Test {
 protected:
  // A client in the Desert match of room "Arena" (created by the first one to enter).
  MatchClient& Enter(const std::string& name) {
    // Takes the player's road: connect, wait for the lobby, create or join the room, then wait for
    // the map and the character. The checks are EXPECT because the fatal ASSERT macros return
    // without a value, which a function returning a reference cannot do; after a failure here the
    // test runs on.
    MatchClient& c = rig.AddClient(name, "MainMenu");
    EXPECT_TRUE(c.ui->Click("Canvas/MainPage/Connect"));
    EXPECT_TRUE(rig.RunUntil([&] { return c.net->inLobby(); }));
    if (!created_) {
      // The name has to be in the field before CreateServer is called, since later clients join by
      // exactly this name.
      c.Find<InputField>("Canvas/MultiplayerPage/Create/RoomName")->SetText("Arena");
      c.Find<ServerList>("Menu")->CreateServer();
      created_ = true;
    } else {
      c.Find<ServerList>("Menu")->ConnectRoom("Arena");
    }
    EXPECT_TRUE(rig.RunUntil([&] { return c.world->activeSceneName() == "Desert"; }));
    // Instance gives null while no match scene is loaded, so the manager is tested before its
    // player is read.
    EXPECT_TRUE(rig.RunUntil([&] { return Manager(c) && Manager(c)->player.Get() != nullptr; }));
    // Three more frames, 3/60 = 0.05 s, run for the whole rig, clients that entered earlier
    // included.
    rig.Step(3);
    return c;
  }
  static GameManager* Manager(MatchClient& c) { return GameManager::Instance(*c.world); }
  // Distance in the ground plane: a character may settle onto the ground after it spawns.
  static float Flat(Vector3 d) { return Vector2(d.x, d.z).magnitude(); }
  // Looks at root entities only, so a child of the same name is not counted. An entity already
  // marked destroyed is skipped even while the root list still holds it.
  static std::vector<Entity*> Named(MatchClient& c, const std::string& name) {
    std::vector<Entity*> out;
    for (Entity* e : c.world->roots())
      if (e->name() == name && !e->destroyed()) out.push_back(e);
    return out;
  }
  MatchRig rig;

 private:
  // The first Enter of a test creates the room and the later ones join it, so a test that needs a
  // particular client as master must enter that one first.
  bool created_ = false;
};

TEST_F(GameManagerTest, EnteringTheMatchMakesTheHudAndACharacterAtASpawnPointNextFrame) {
  MatchClient& a = Enter("a");
  GameManager* gm = Manager(a);
  EXPECT_EQ(gm->entity().name(), "GameManager");
  EXPECT_EQ(a.world->FindAllWithTag("PlayerCanvas").size(), 1u);
  Entity* player = gm->player.Get();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->GetComponent<NetworkIdentity>()->isMine());
  // The test does not know which spawn point was picked, so one hit among them is enough; the |=
  // keeps a hit found early in the loop.
  bool atSpawn = false;
  for (const Handle<Entity>& p : gm->spawn_points)
    atSpawn |= Flat(p->transform().position() - player->transform().position()) < 1e-2f;
  EXPECT_TRUE(atSpawn);
  EXPECT_FALSE(gm->scene_camera->activeSelf());
  // at throws when the key is missing, so this also shows that the property was set on the way
  // into the match.
  EXPECT_EQ(a.net->localPlayer().customProperties.at("curVehicleViewId"), NetValue(int32_t{0}));
}

TEST_F(GameManagerTest, InstanceIsPerWorld) {
  MatchClient& a = Enter("a");
  MatchClient& b = Enter("b");
  ASSERT_NE(Manager(a), nullptr);
  ASSERT_NE(Manager(b), nullptr);
  EXPECT_NE(Manager(a), Manager(b));
  // Two different pointers would also pass if the worlds were mixed up; this ties the manager to
  // the world it was asked for.
  EXPECT_EQ(&Manager(a)->world(), a.world.get());
  a.world->LoadScene("MainMenu");
  rig.Step();
  EXPECT_EQ(Manager(a), nullptr) << "gone with its scene";
  EXPECT_NE(Manager(b), nullptr);
}

TEST_F(GameManagerTest, EveryClientSeesTheOthersCharacter) {
  MatchClient& a = Enter("a");
  MatchClient& b = Enter("b");
  // Runs both ways round: first b watches a's character, then a watches b's. The view id is what
  // identifies the same character in both worlds.
  for (auto [owner, viewer] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
    Entity* mine = Manager(*owner)->player.Get();
    NetworkIdentity* copy = viewer->net->Find(mine->GetComponent<NetworkIdentity>()->viewId());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isMine());
    // The viewer has a character of its own, which must not be mistaken for the copy.
    EXPECT_NE(&copy->entity(), Manager(*viewer)->player.Get());
    // Moved by its owner, the copy follows.
    mine->transform().SetPosition(mine->transform().position() + Vector3(3, 0, 0));
    // 0.5 s is 30 frames. The owner jumped 3 units, so a copy that stayed behind would miss the
    // 0.1 limit by far.
    rig.Run(0.5f);
    EXPECT_LT(Flat(mine->transform().position() - copy->transform().position()), 0.1f);
  }
}

TEST_F(GameManagerTest, RespawnReplacesTheCharacterEverywhereAndKeepsTheHud) {
  MatchClient& a = Enter("a");
  MatchClient& b = Enter("b");
  Entity* before = Manager(a)->player.Get();
  // The id is read now because the old character is gone after the respawn; from then on before
  // serves as an address to compare and is not dereferenced.
  const int oldView = before->GetComponent<NetworkIdentity>()->viewId();
  // Even a wait of 0 does not replace the character inside the call: the old one is still there on
  // return and the new one is in place two frames later.
  Manager(a)->RespawnIE(0);
  EXPECT_EQ(Manager(a)->player.Get(), before) << "not before the next frame";
  rig.Step(2);
  Entity* after = Manager(a)->player.Get();
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  // The other client has to lose the old view and gain the new one. Both take network time, hence
  // the waiting instead of a plain check.
  ASSERT_TRUE(rig.RunUntil([&] { return b.net->Find(oldView) == nullptr; }));
  ASSERT_TRUE(rig.RunUntil(
      [&] { return b.net->Find(after->GetComponent<NetworkIdentity>()->viewId()) != nullptr; }));
  EXPECT_EQ(a.world->FindAllWithTag("PlayerCanvas").size(), 1u);
}

TEST_F(GameManagerTest, RespawnWithoutACharacterStillCreatesOne) {
  MatchClient& a = Enter("a");
  // Destroyed through the network service, after which one frame is run; the assertion below
  // confirms that the respawn really starts with no character.
  a.net->Destroy(Manager(a)->player.Get());
  rig.Step();
  ASSERT_EQ(Manager(a)->player.Get(), nullptr);
  Manager(a)->Respawn(0.5f);
  // 0.4 s is 24 frames, short of the 0.5 s wait; the 12 frames of the next Run bring the total to
  // 0.6 s, past it.
  rig.Run(0.4f);
  EXPECT_EQ(Manager(a)->player.Get(), nullptr);
  rig.Run(0.2f);
  EXPECT_NE(Manager(a)->player.Get(), nullptr);
}

TEST_F(GameManagerTest, ASingleSpawnPointIsUsedForEverySpawn) {
  MatchClient& a = Enter("a");
  GameManager* gm = Manager(a);
  // Shortens only the list of choices; the other spawn point entities stay in the scene.
  gm->spawn_points.resize(1);
  const Vector3 only = gm->spawn_points[0]->transform().position();
  // Four rounds, so that a spawn at some other place has several chances to show.
  for (int i = 0; i < 4; ++i) {
    gm->RespawnIE(0);
    rig.Step(2);
    EXPECT_LT(Flat(gm->player->transform().position() - only), 1e-2f);
  }
}

TEST_F(GameManagerTest, SpawnGuiPlacesTheObjectTwoUpAndFourAheadOfTheCharacter) {
  MatchClient& a = Enter("a");
  Entity* player = Manager(a)->player.Get();
  // A yaw of 90 degrees turns forward from +Z to +X. Four ahead of (3, 1, -2) is (7, 1, -2), and
  // two up makes the (7, 3, -2) expected below.
  player->transform().SetPositionAndRotation({3, 1, -2}, Quaternion::Euler({0, 90, 0}));
  Manager(a)->SpawnOjectGui("Box");
  // No frame is run in between: this client is alone in its room and therefore the master, whose
  // spawns exist when the call returns.
  ASSERT_EQ(Named(a, "Box").size(), 1u);
  EXPECT_LT((Named(a, "Box")[0]->transform().position() - Vector3(7, 3, -2)).magnitude(), 1e-3f);

  // Clears the manager's handle; the character entity itself is not destroyed.
  Manager(a)->player = nullptr;
  // 0.7 s outlasts the 0.6 s gate closed by the first press, so the missing character is the one
  // thing left to stop the second.
  rig.Run(0.7f);
  Manager(a)->SpawnOjectGui("Box");
  EXPECT_EQ(Named(a, "Box").size(), 1u) << "no character, no request";
  EXPECT_FALSE(Manager(a)->spawn_process) << "nor a closed gate";
}

TEST_F(GameManagerTest, SpawnPressesInsideTheGateAreDroppedAndLaterOnesPass) {
  MatchClient& master = Enter("master");
  MatchClient& guest = Enter("guest");
  // The guest is used because its presses have to travel to the master, so both worlds can be
  // counted.
  GameManager* gm = Manager(guest);
  const Vector3 at{0, 5, 0};
  gm->SpawnObject("Box", at);
  EXPECT_TRUE(gm->spawn_process);
  rig.Run(0.3f);
  gm->SpawnObject("Box", at);  // 0.3 s after the first: dropped
  rig.Run(0.4f);               // 0.7 s after the first
  EXPECT_FALSE(gm->spawn_process);
  gm->SpawnObject("Box", at);
  // Time for the request to reach the master and for the copy to come back. The first and third
  // presses count, the second does not: two boxes in each world.
  rig.Run(0.5f);
  EXPECT_EQ(Named(master, "Box").size(), 2u);
  EXPECT_EQ(Named(guest, "Box").size(), 2u);
}

TEST_F(GameManagerTest, AGuestsSpawnIsARoomObjectThatOutlivesTheGuest) {
  MatchClient& master = Enter("master");
  MatchClient& guest = Enter("guest");
  Manager(guest)->SpawnObject("Big Box", {4, 3, 4});
  ASSERT_TRUE(rig.RunUntil([&] { return Named(guest, "Big Box").size() == 1; }));
  // Needs no wait of its own: the guest's copy comes from the master's object, so the master has
  // it by now.
  ASSERT_EQ(Named(master, "Big Box").size(), 1u);
  auto* id = Named(master, "Big Box")[0]->GetComponent<NetworkIdentity>();
  EXPECT_TRUE(id->isSceneOwned());
  EXPECT_TRUE(id->isMine()) << "the master simulates it";
  // The creator on record is the master that carried out the request, not the guest that asked for
  // it.
  EXPECT_EQ(id->creatorActorNr(), master.net->localPlayer().actorNumber);
  // Read while the guest still has a character. Its disappearance from the master's world is the
  // sign that the master has learned of the leaving.
  const int guestCharacter = Manager(guest)->player->GetComponent<NetworkIdentity>()->viewId();

  guest.net->LeaveRoom();
  ASSERT_TRUE(rig.RunUntil([&] { return master.net->Find(guestCharacter) == nullptr; }));
  // Another 30 frames, so that a removal arriving late would still be noticed.
  rig.Run(0.5f);
  EXPECT_EQ(Named(master, "Big Box").size(), 1u) << "room objects stay";
}

TEST_F(GameManagerTest, TheMastersSpawnIsMadeAtOnceWithoutARemoteCall) {
  MatchClient& master = Enter("master");
  MatchClient& guest = Enter("guest");
  int calls = 0;
  // Any "SpawnObjectMaster" call reaching the guest (it is no master) would show here.
  Manager(guest)->identity()->AddRpcHandler(
      Manager(guest), "SpawnObjectMaster",
      [&calls](Component&, const NetValue::Array&, const RpcInfo&, std::string&) {
        ++calls;
        return true;
      });
  Manager(master)->SpawnObject("Box", {0, 4, 0});
  EXPECT_EQ(Named(master, "Box").size(), 1u) << "created before SpawnObject returns";
  ASSERT_TRUE(rig.RunUntil([&] { return Named(guest, "Box").size() == 1; }));
  // Read after the guest has its copy of the box. Directly after SpawnObject the count would be 0
  // in any case, as nothing would have been delivered yet.
  EXPECT_EQ(calls, 0);
}

// A member that floods the master with spawn requests (past its own 0.6 s gate) gets a burst and
// then two per second; the master logs that once, and other members are not held back by it.
TEST_F(GameManagerTest, TheMasterLimitsEachMembersSpawnRequests) {
  MatchClient& master = Enter("master");
  MatchClient& guest = Enter("guest");
  MatchClient& other = Enter("other");
  const int burst = static_cast<int>(GameManager::kSpawnRequestBurst);
  const double rate = GameManager::kSpawnRequestsPerSecond;
  // Takes out what was logged while the clients entered, so that the warnings counted at the end
  // come from the floods.
  master.world->log().TakeCaptured();
  // Sends the remote call directly, which goes around SpawnObject and its gate. The x of each box
  // grows by one per request, so no two are asked for at the same place.
  for (int i = 0; i < 40; ++i)
    Manager(guest)->identity()->Rpc("SpawnObjectMaster", RpcTarget::Master, std::string("Box"),
                                    Vector3(static_cast<float>(i), 6, 0));
  // Sent behind the flood on purpose: with a shared limit, the 40 requests before it would have
  // used up the allowance.
  Manager(other)->SpawnObject("Big Box", {0, 6, 8});
  rig.Run(0.3f);
  // Exact, because 0.3 s at two per second refills 0.6 of a request, which is not yet a whole one.
  EXPECT_EQ(Named(master, "Box").size(), static_cast<size_t>(burst));
  EXPECT_EQ(Named(master, "Big Box").size(), 1u) << "another member has a bucket of its own";

  // A second later the bucket has refilled by `rate`; a new flood gets that many more.
  rig.Run(1.0f);
  for (int i = 0; i < 40; ++i)
    Manager(guest)->identity()->Rpc("SpawnObjectMaster", RpcTarget::Master, std::string("Box"),
                                    Vector3(static_cast<float>(i), 9, 0));
  rig.Run(0.3f);
  // At two per second this is 1.6 * 2 = 3.2, so the upper bound is burst + 4 after the cast cuts
  // 4.2 down. The lower bound of burst + 2 rests on the full second alone.
  const double refilled = (1.0 + 0.3 + 0.3) * rate;  // s since the first flood, at most
  EXPECT_GE(Named(master, "Box").size(), static_cast<size_t>(burst + 2));
  EXPECT_LE(Named(master, "Box").size(), static_cast<size_t>(burst + refilled + 1));
  int warnings = 0;
  for (const LogLine& line : master.world->log().TakeCaptured())
    if (line.text.find("asks faster than") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1) << "once per requester";

  // The master's own spawns are not limited.
  for (int i = 0; i < 3; ++i) {
    Manager(master)->SpawnObjectMaster("Big Box", {static_cast<float>(i) * 3, 6, -8});
  }
  // One from the other member plus the three just made. They are counted without a frame in
  // between, as the master creates at once.
  EXPECT_EQ(Named(master, "Big Box").size(), 4u);
}

TEST_F(GameManagerTest, AnUnknownTemplateMakesNothing) {
  MatchClient& master = Enter("master");
  const size_t before = master.world->entityCount();
  Manager(master)->SpawnObjectMaster("NoSuchThing", {0, 4, 0});
  rig.Step();
  // Compares the count of the whole world, so a half-built entity under any name would show too.
  EXPECT_EQ(master.world->entityCount(), before);
}

TEST_F(GameManagerTest, ALostConnectionLoadsTheMenu) {
  MatchClient& a = Enter("a");
  a.net->Disconnect();
  // One second at most, where RunUntil would otherwise allow five.
  ASSERT_TRUE(rig.RunUntil([&] { return a.world->activeSceneName() == "MainMenu"; }, 1));
  EXPECT_EQ(Manager(a), nullptr);
}

}  // namespace
}  // namespace gb::game::match_test
