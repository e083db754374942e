// Connection, lobby and room callbacks as the behaviours of a world receive them.
#include <gtest/gtest.h>

#include "NetWorlds.h"

namespace gb::test {
namespace {

using Events = std::vector<std::string>;

// Alice creates a room, bob joins it, each changes some properties, and bob leaves. Alice's events
// from room creation onwards are compared as one whole list, so an extra, missing or reordered
// callback fails the test, while bob's are mostly checked by how often each one came.
TEST(NetConnection, ConnectJoinsTheLobbyAndRoomCallbacksFollowInOrder) {
  NetWorlds w;
  NetClient& a = w.Connect("alice");
  // Connect has already brought alice into the lobby. The refused call must also leave that
  // connection as it was, which the state check after it confirms.
  EXPECT_FALSE(a->ConnectUsingSettings("1.0")) << "a second connect while connected is refused";
  EXPECT_EQ(a->state(), ConnectionState::ConnectedToLobby);
  EXPECT_TRUE(a->isConnected());

  RoomOptions options;
  options.maxPlayers = 4;
  options.props = {{"Map", "Desert"}, {"GameMode", 0}};
  // Only the keys named here are shown to clients in the lobby. Of Map and GameMode, bob's room
  // list later holds just Map = Desert, and Round, set during play, is absent from it too.
  options.lobbyKeys = {"Map"};
  ASSERT_TRUE(a->CreateRoom("R", options));
  // A true result from CreateRoom means the request was accepted, not that the room exists yet, so
  // the worlds are stepped until alice is inside.
  ASSERT_TRUE(w.StepUntil([&] { return a->inRoom(); }));
  NetClient& b = w.Join("bob");
  b->SetLocalPlayerProperties({{"Kills", 2}});
  a->SetRoomProperties({{"Round", 1}});
  // Lets both property changes arrive before bob leaves, so that Left:bob comes last in alice's
  // list.
  w.Settle();
  ASSERT_TRUE(b->LeaveRoom());
  w.Settle();

  const Events& ea = a.manager()->events;
  // Stops the test here if the list is too short, because the next two lines index into it.
  ASSERT_GE(ea.size(), 2u);
  EXPECT_EQ(ea[0], "ConnectedToMaster");
  EXPECT_EQ(ea[1], "JoinedLobby");
  // Skips whatever the lobby reported before the room was created. Without a CreatedRoom event the
  // range is empty and the comparison below fails.
  const Events roomPart(std::find(ea.begin(), ea.end(), "CreatedRoom"), ea.end());
  EXPECT_EQ(roomPart, (Events{"CreatedRoom", "JoinedRoom", "Entered:bob",
                              "PlayerProps:bob:" + ToString(NetProperties{{"Kills", 2}}),
                              "RoomProps:" + ToString(NetProperties{{"Round", 1}}), "Left:bob:1"}));

  const Events& eb = b.manager()->events;
  EXPECT_EQ(b.manager()->Count("CreatedRoom"), 0) << "only the creator hears OnCreatedRoom";
  EXPECT_EQ(b.manager()->Count("JoinedRoom"), 1);
  EXPECT_EQ(b.manager()->Count("LeftRoom"), 1);
  // Back in the lobby after leaving: joined-lobby again, but the connection is the same one.
  EXPECT_EQ(b.manager()->Count("JoinedLobby"), 2);
  EXPECT_EQ(b.manager()->Count("ConnectedToMaster"), 1);
  EXPECT_TRUE(b->inLobby());
  EXPECT_NE(std::find(eb.begin(), eb.end(), "RoomList:1"), eb.end());
  ASSERT_EQ(b->rooms().size(), 1u);
  EXPECT_EQ(b->rooms()[0].name, "R");
  EXPECT_EQ(b->rooms()[0].maxPlayers, 4);
  EXPECT_EQ(b->rooms()[0].customProperties, (NetProperties{{"Map", "Desert"}}));

  auto room = a->currentRoom();
  ASSERT_TRUE(room);
  EXPECT_EQ(room->playerCount, 1);
  EXPECT_EQ(room->customProperties.at("Round"), NetValue(1));
  EXPECT_TRUE(a->isMasterClient());
  EXPECT_EQ(a->localPlayer().actorNumber, 1);
  EXPECT_TRUE(a->localPlayer().isMasterClient);
}

TEST(NetConnection, RefusedCreateAndJoinReachTheBehaviours) {
  NetWorlds w;
  w.Host("alice", "R");
  NetClient& b = w.Connect("bob");
  // The name is already in use by alice's room, yet the call itself returns true. The refusal
  // comes back later as a callback carrying the reason, which is why the test waits for the event
  // instead of checking the result.
  ASSERT_TRUE(b->CreateRoom("R", RoomOptions{}));
  const std::string taken = std::string("CreateFailed:") + ToString(FailReason::NameTaken);
  ASSERT_TRUE(w.StepUntil([&] { return b.manager()->Count(taken) == 1; }))
      << ::testing::PrintToString(b.manager()->events);
  ASSERT_TRUE(b->JoinRoom("Nowhere"));
  const std::string missing = std::string("JoinFailed:") + ToString(FailReason::NotFound);
  ASSERT_TRUE(w.StepUntil([&] { return b.manager()->Count(missing) == 1; }))
      << ::testing::PrintToString(b.manager()->events);
  // Neither refusal moves bob out of the lobby, which is also what allowed the join request after
  // the failed create.
  EXPECT_TRUE(b->inLobby());
  EXPECT_EQ(b.manager()->Count("CreatedRoom"), 0);
  EXPECT_EQ(b.manager()->Count("JoinedRoom"), 0);
}

TEST(NetConnection, LostConnectionRaisesItsCauseAndLeavesTheRoomsEntitiesInTheWorld) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  Entity* mine = b->Instantiate("NetBox", {1, 0, 0}, Quaternion::identity);
  ASSERT_TRUE(mine);
  w.Settle();
  const int viewId = mine->GetComponent<NetworkIdentity>()->viewId();
  ASSERT_TRUE(a.Spawned(viewId));

  // The service goes away under both clients, so each must report ServerShutdown exactly once, and
  // not ClientLeft as after a disconnect of its own.
  w.service->Shutdown();
  w.Settle();
  for (NetClient* c : {&a, &b}) {
    EXPECT_EQ(c->manager()->Count(std::string("Disconnected:") +
                                  ToString(DisconnectReason::ServerShutdown)),
              1)
        << c->name;
    EXPECT_EQ(c->net->state(), ConnectionState::Disconnected);
    EXPECT_FALSE(c->net->inRoom());
    EXPECT_TRUE(c->net->playerList().empty());
  }
  // The entity stays until the game loads another scene, but it is no longer networked.
  Handle<Entity> kept = mine;
  ASSERT_TRUE(kept);
  auto* id = kept->GetComponent<NetworkIdentity>();
  EXPECT_FALSE(id->isMine());
  EXPECT_FALSE(id->isNetworked());
  EXPECT_EQ(b->Find(viewId), nullptr);
  // With no room the call is refused through its return value.
  EXPECT_FALSE(id->Rpc("Ping", RpcTarget::All));
  EXPECT_EQ(b.manager()->pings, 0);
  // Outside a room a network destroy is a local one.
  b->Destroy(kept.Get());
  // The destroy is complete once a frame has run, and the handle then tests false.
  w.Step();
  EXPECT_FALSE(kept);
}

TEST(NetConnection, DisconnectIsReportedAsTheClientsOwnAndAReconnectWorks) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  a->Disconnect();
  w.Settle(5);
  EXPECT_EQ(
      a.manager()->Count(std::string("Disconnected:") + ToString(DisconnectReason::ClientLeft)), 1);
  // Accepted this time because the client is disconnected; the same call on a live connection
  // returns false.
  ASSERT_TRUE(a->ConnectUsingSettings("1.0"));
  ASSERT_TRUE(w.StepUntil([&] { return a->inLobby(); }));
  EXPECT_EQ(a.manager()->Count("ConnectedToMaster"), 2) << "a new connection announces itself";
}

// A behaviour that destroys another entity's behaviour when a player enters.
class Destroyer : public NetworkBehaviour {
  GB_COMPONENT(Destroyer, NetworkBehaviour)
 public:
  // A handle instead of a raw pointer: once the victim is gone Get returns null, so a further
  // player entering would not destroy it twice.
  Handle<Entity> victim;
  int entered = 0;
  void OnPlayerEnteredRoom(const NetPlayer&) override {
    ++entered;
    if (Entity* v = victim.Get()) world().Destroy(v);
  }
};

// Bob's arrival raises one callback in alice's world, and the first behaviour to hear it destroys
// an entity whose own turn is still to come. Delivery has to go on past the destroyed probe and
// also pass over inactive entities and disabled behaviours.
TEST(NetConnection, CallbacksReachActiveEnabledBehavioursInTreeOrderAndSurviveDestroys) {
  NetWorlds w;
  w.assets.types().Add<Destroyer>();
  NetClient& a = w.Host("alice");
  World& world = *a.world;
  // roots: [Manager (scene)], First{Destroyer, child Inner{Probe}}, Victim{Probe}, Off{Probe}
  Entity* first = world.CreateEntity("First");
  auto* destroyer = first->AddComponent<Destroyer>();
  Entity* inner = world.CreateEntity("Inner", first);
  auto* innerProbe = inner->AddComponent<Probe>();
  Entity* victim = world.CreateEntity("Victim");
  auto* victimProbe = victim->AddComponent<Probe>();
  // The label prefixes this probe's journal entries, which lets the test search for them after the
  // probe itself no longer exists.
  victimProbe->label = "victim";
  Entity* off = world.CreateEntity("Off");
  auto* offProbe = off->AddComponent<Probe>();
  // Off is an inactive entity with an enabled probe, while Disabled is an active entity with a
  // disabled probe, so each condition is tested alone.
  off->SetActive(false);
  Entity* disabled = world.CreateEntity("Disabled");
  auto* disabledProbe = disabled->AddComponent<Probe>();
  disabledProbe->SetEnabled(false);
  destroyer->victim = victim;
  Handle<Probe> victimHandle = victimProbe;

  w.Join("bob");
  EXPECT_EQ(destroyer->entered, 1);
  EXPECT_EQ(innerProbe->Count("Entered:bob"), 1) << "children of the destroyer still get it";
  EXPECT_EQ(a.manager()->Count("Entered:bob"), 1);
  EXPECT_FALSE(victimHandle) << "destroyed by an earlier callback";
  const auto& journal = Probe::Journal();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "victim:Entered:bob"), 0)
      << "a behaviour destroyed by an earlier callback is not called";
  EXPECT_EQ(offProbe->Count("Entered:bob"), 0);
  EXPECT_EQ(disabledProbe->Count("Entered:bob"), 0);
}

}  // namespace
}  // namespace gb::test
