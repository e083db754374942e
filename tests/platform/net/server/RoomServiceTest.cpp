// The room service and room clients through every operation and event, over in-process queues and
// over UDP on loopback (the same suite, parametrised on the wire).
#include <gtest/gtest.h>

#include "NetHarness.h"

namespace gb {
namespace {

// The fixture holds nothing itself. Each test builds its own NetHarness from GetParam(), so no
// room, actor number or drop count carries over from one test to the next. Tests wait with
// PumpUntil for something that must happen and use Settle before checking that something did not,
// because an absence gives no condition to wait for.
class RoomServiceTest : public testing::TestWithParam<Wire> {};

// Two properties but only one lobby key: Map shows in the lobby list while GameMode is known to
// members only, so a test can tell the two views of a room apart.
RoomOptions MatchOptions(int maxPlayers = 10) {
  RoomOptions o;
  o.maxPlayers = maxPlayers;
  o.props = {{"Map", "Desert"}, {"GameMode", 0}};
  o.lobbyKeys = {"Map"};
  return o;
}

TEST_P(RoomServiceTest, LobbyListsRoomsAndJoinNumbersActorsInOrder) {
  NetHarness h(GetParam());
  TestPeer& watcher = h.Connect("watcher");
  TestPeer& a = h.CreateRoom("alice", "R", MatchOptions(4));
  // This must be an ASSERT: the next line indexes the list, which is empty until the service's
  // update has been pumped through to the watcher.
  ASSERT_TRUE(h.PumpUntil([&] { return watcher->RoomList().size() == 1; }));
  RoomInfo info = watcher->RoomList()[0];
  EXPECT_EQ(info.name, "R");
  EXPECT_EQ(info.playerCount, 1);
  EXPECT_EQ(info.maxPlayers, 4);
  EXPECT_EQ(info.props, (NetProperties{{"Map", "Desert"}}));  // GameMode is not lobby-visible
  EXPECT_TRUE(info.open);

  TestPeer& b = h.JoinRoom("bob", "R");
  TestPeer& c = h.JoinRoom("carol", "R");
  h.Settle();
  EXPECT_EQ(a->LocalActor(), 1);
  EXPECT_EQ(b->LocalActor(), 2);
  EXPECT_EQ(c->LocalActor(), 3);
  // Alice saw the others arrive and carol found them there, yet all three must hold the same
  // picture. Index 1 is bob because the players come in actor order: alice 1, bob 2, carol 3.
  for (TestPeer* p : {&a, &b, &c}) {
    EXPECT_EQ(p->client->MasterActor(), 1);
    ASSERT_EQ(p->client->Players().size(), 3u);
    EXPECT_EQ(p->client->Players()[1].nickname, "bob");
    EXPECT_EQ(p->client->RoomProperties().at("GameMode"), NetValue(0));
  }
  EXPECT_TRUE(a->IsMasterClient());
  EXPECT_FALSE(b->IsMasterClient());
  ASSERT_EQ(a.Of(RoomEventKind::PlayerEntered).size(), 2u);
  EXPECT_EQ(a.Of(RoomEventKind::PlayerEntered)[1].actor, 3);
  // Bob is told of carol alone. Alice was there before him and reaches him as part of the room's
  // state, and his own entry raises no such event.
  EXPECT_EQ(b.Count(RoomEventKind::PlayerEntered), 1);
  EXPECT_TRUE(h.PumpUntil([&] { return watcher->RoomList()[0].playerCount == 3; }));
}

TEST_P(RoomServiceTest, CreateAndJoinRefusalsCarryTheirReason) {
  NetHarness h(GetParam());
  h.CreateRoom("alice", "R", MatchOptions(2));
  RoomOptions closed = MatchOptions();
  closed.open = false;
  h.CreateRoom("dora", "Closed", closed);
  h.JoinRoom("bob", "R");
  TestPeer& c = h.Connect("carol");
  // All the cases run on carol's one client, one after the other, so each refusal has to leave her
  // in the lobby for the next case to mean anything.
  struct Case {
    std::function<void()> act;
    RoomEventKind kind;
    FailReason reason;
  };
  // Kept outside the table because the lambdas capture by reference and run later, in the loop. A
  // temporary made inside the table would be gone by then.
  RoomOptions tooBig = MatchOptions(256);
  const Case cases[] = {
      {[&] { c->JoinRoom("R"); }, RoomEventKind::JoinFailed, FailReason::Full},
      {[&] { c->JoinRoom("nowhere"); }, RoomEventKind::JoinFailed, FailReason::NotFound},
      {[&] { c->JoinRoom("Closed"); }, RoomEventKind::JoinFailed, FailReason::Closed},
      {[&] { c->CreateRoom("R", MatchOptions()); }, RoomEventKind::CreateFailed,
       FailReason::NameTaken},
      {[&] { c->CreateRoom("X", tooBig); }, RoomEventKind::CreateFailed,
       FailReason::InvalidMaxPlayers},
      {[&] { c->CreateRoom(std::string(100, 'n'), MatchOptions()); }, RoomEventKind::CreateFailed,
       FailReason::InvalidName},
  };
  for (const Case& k : cases) {
    // The same kind of failure comes up several times, so the wait compares with the count before
    // the act. The second join starts at 1 and waits for 2; a plain wait for one JoinFailed would
    // be met by the first case's event.
    const int before = c.Count(k.kind);
    k.act();
    ASSERT_TRUE(h.PumpUntil([&] { return c.Count(k.kind) > before; }));
    EXPECT_EQ(c.Last(k.kind)->failReason, k.reason);
    EXPECT_EQ(c->State(), ClientState::ConnectedToLobby);  // still in the lobby, may try again
  }
  c->CreateRoom("", MatchOptions());  // the service names it
  ASSERT_TRUE(h.PumpUntil([&] { return c->InRoom(); }));
  EXPECT_FALSE(c->RoomName().empty());
  EXPECT_NE(c->RoomName(), "R");
}

TEST_P(RoomServiceTest, PropertiesReachEveryMemberAndLobbyKeysReachTheList) {
  NetHarness h(GetParam());
  TestPeer& watcher = h.Connect("watcher");
  TestPeer& a = h.CreateRoom("alice", "R", MatchOptions());
  TestPeer& b = h.JoinRoom("bob", "R");
  // The 0 is a real value and stays in the map. Only the nil sent further down removes the key, so
  // a property set to 0 and an absent one are different states.
  EXPECT_TRUE(b->SetLocalPlayerProperties({{"Kills", 2}, {"curVehicleViewId", 0}}));
  EXPECT_EQ(b->LocalPlayer()->props.at("Kills"), NetValue(2));  // at once, locally
  ASSERT_TRUE(h.PumpUntil([&] { return a->FindPlayer(2)->props.count("Kills") == 1; }));
  b->SetLocalPlayerProperties({{"curVehicleViewId", NetValue()}});  // nil removes
  a->SetRoomProperties({{"Map", "Field"}, {"extra", 1.5f}});
  // The two halves wait for different senders: the room property is alice's change reaching bob,
  // the removed key is bob's change reaching alice. Neither one's arrival says anything about the
  // other's.
  ASSERT_TRUE(h.PumpUntil([&] {
    return b->RoomProperties().count("extra") && !a->FindPlayer(2)->props.count("curVehicleViewId");
  }));
  EXPECT_EQ(b->RoomProperties().at("Map"), NetValue("Field"));
  const RoomEvent* ev = b.Last(RoomEventKind::RoomPropertiesChanged);
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->sender, 1);
  ASSERT_TRUE(h.PumpUntil([&] {
    return !watcher->RoomList().empty() &&
           watcher->RoomList()[0].props.at("Map") == NetValue("Field");
  }));
  // Checked only after the new Map value has shown up in the list. Both keys were set in one call,
  // so by then extra would be there too if it were listed; any earlier its absence would prove
  // nothing.
  EXPECT_FALSE(watcher->RoomList()[0].props.count("extra"));
  // Both members, the setter included, got the player-property event from the service.
  EXPECT_GE(a.Count(RoomEventKind::PlayerPropertiesChanged), 2);
  EXPECT_GE(b.Count(RoomEventKind::PlayerPropertiesChanged), 2);
  b->SetNickname("robert");
  ASSERT_TRUE(h.PumpUntil([&] { return a->FindPlayer(2)->nickname == "robert"; }));
}

TEST_P(RoomServiceTest, RemoteCallsReachTheirTargetsStampedWithTheSender) {
  NetHarness h(GetParam());
  TestPeer& a = h.CreateRoom("alice", "R", MatchOptions());
  TestPeer& b = h.JoinRoom("bob", "R");
  TestPeer& c = h.JoinRoom("carol", "R");
  const NetValue::Array args{NetValue(25.0f), NetValue("bob")};
  // Rpc returns whether the caller has to run the call itself: true when the target includes the
  // caller, false otherwise. The service sends no echo, so a caller that ignored a true would lose
  // its own run. View 1 belongs to no entity made in this test, and the calls are delivered all
  // the same.
  EXPECT_TRUE(b->Rpc(1, "TakeDamage", args, RpcTarget::All));  // the sender runs its own now
  EXPECT_FALSE(b->Rpc(1, "Others", {}, RpcTarget::Others));
  EXPECT_FALSE(c->Rpc(1, "SpawnObjectMaster", {NetValue("Crate"), NetValue(Vector3(1, 2, 3))},
                      RpcTarget::Master));
  EXPECT_TRUE(a->Rpc(1, "MasterSelf", {}, RpcTarget::Master));  // the master runs it itself
  h.Settle();
  // Calls from one sender keep their order; calls from different senders interleave freely.
  auto from = [](const TestPeer& p, int32_t sender) {
    std::vector<std::string> out;
    for (const RoomEvent& e : p.Of(RoomEventKind::RpcReceived)) {
      if (e.sender == sender) out.push_back(e.text);
    }
    return out;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(from(a, 2), (Names{"TakeDamage", "Others"}));
  EXPECT_EQ(from(a, 3), (Names{"SpawnObjectMaster"}));
  // Two calls from bob and one from carol.
  EXPECT_EQ(a.Count(RoomEventKind::RpcReceived), 3);  // not its own master call
  EXPECT_EQ(b.Count(RoomEventKind::RpcReceived), 0);  // no echo of its own calls
  EXPECT_EQ(from(c, 2), (Names{"TakeDamage", "Others"}));
  EXPECT_EQ(c.Count(RoomEventKind::RpcReceived), 2);  // not the call to the master
  const RoomEvent rpc = a.Of(RoomEventKind::RpcReceived)[0];
  EXPECT_EQ(rpc.viewId, 1);
  EXPECT_EQ(rpc.values, args);
  EXPECT_EQ(from(c, 3).size(), 0u);
}

TEST_P(RoomServiceTest, LateJoinerGetsEveryEntityInCreationOrderWithDataAndOwners) {
  NetHarness h(GetParam());
  TestPeer& a = h.CreateRoom("alice", "R", MatchOptions());
  TestPeer& b = h.JoinRoom("bob", "R");
  const int32_t player = a->Instantiate("MyPlayer", Vector3(1, 0, 0), Quaternion());
  const int32_t bonus = a->Instantiate("Bonus", Vector3(2, 0, 0), Quaternion(),
                                       {NetValue(3), NetValue(1)}, OwnershipOption::Fixed, true);
  const int32_t gone = a->Instantiate("Rocket", Vector3(), Quaternion());
  const int32_t car = a->Instantiate("Car", Vector3(5, 0, 5), Quaternion(0, 1, 0, 0), {},
                                     OwnershipOption::Takeover, true);
  // Each actor numbers its own entities in a block of its own: actor 1 starts at 1 *
  // kViewIdsPerActor + 1 and actor 2 at 2 * kViewIdsPerActor + 1. Two clients can therefore hand
  // out ids at once, without asking the service and without a clash. Entities made with the last
  // argument true take their ids from the scene range instead, which is why the bonus gets that
  // range's first id.
  EXPECT_EQ(player, 1 * kViewIdsPerActor + 1);
  EXPECT_EQ(bonus, kFirstSceneViewId);
  EXPECT_TRUE(a->IsControlledLocally(player));  // usable at once
  // The car was made last and creations arrive in order, so once bob has it he has the earlier
  // ones too.
  ASSERT_TRUE(h.PumpUntil([&] { return b->FindEntity(car) != nullptr; }));
  const int32_t bobs = b->Instantiate("MyPlayer", Vector3(3, 0, 0), Quaternion());
  EXPECT_EQ(bobs, 2 * kViewIdsPerActor + 1);
  // The destroy and the transfer happen before carol joins, so that her picture shows whether she
  // is given the room's present state or a replay of its history.
  EXPECT_TRUE(a->Destroy(gone));
  EXPECT_TRUE(a->TransferOwnership(car, 2));
  a->Rpc(player, "BeforeCarol", {}, RpcTarget::Others);
  ASSERT_TRUE(h.PumpUntil(
      [&] { return b->FindEntity(gone) == nullptr && a.Count(RoomEventKind::OwnerChanged) == 1; }));

  TestPeer& c = h.JoinRoom("carol", "R");
  h.Settle();
  std::vector<RoomEvent> created = c.Of(RoomEventKind::EntityCreated);
  // Five were made, four by alice and one by bob, and the rocket was destroyed. Carol gets no
  // creation for the rocket at all, rather than a creation followed by a destroy.
  ASSERT_EQ(created.size(), 4u);
  EXPECT_EQ(created[0].viewId, player);
  EXPECT_EQ(created[1].viewId, bonus);
  EXPECT_EQ(created[2].viewId, car);
  EXPECT_EQ(created[3].viewId, bobs);
  EXPECT_EQ(created[1].entity.data, (NetValue::Array{NetValue(3), NetValue(1)}));
  EXPECT_EQ(created[1].entity.templateName, "Bonus");
  EXPECT_TRUE(created[1].entity.sceneOwned);
  EXPECT_EQ(created[2].entity.owner, 2);  // the current owner, not the creator
  EXPECT_EQ(created[2].entity.creator, 1);
  EXPECT_EQ(created[3].entity.position, Vector3(3, 0, 0));
  // Room and players come before the entities; remote calls are not replayed.
  EXPECT_EQ(c.events.front().kind, RoomEventKind::LobbyJoined);
  const auto joined = std::find_if(c.events.begin(), c.events.end(), [](const RoomEvent& e) {
    return e.kind == RoomEventKind::RoomJoined;
  });
  ASSERT_NE(joined, c.events.end());
  // The very next event must be a creation, so nothing may slip in between, such as an
  // OwnerChanged for the car. Its new owner is already in its creation event.
  EXPECT_EQ((joined + 1)->kind, RoomEventKind::EntityCreated);
  EXPECT_EQ(c.Count(RoomEventKind::RpcReceived), 0);
  EXPECT_EQ(c->EntitiesInCreationOrder().size(), 4u);
}

TEST_P(RoomServiceTest, MasterLeavingHandsSceneAndOrphanedEntitiesToTheLowestActor) {
  NetHarness h(GetParam());
  TestPeer& a = h.CreateRoom("alice", "R", MatchOptions());
  TestPeer& b = h.JoinRoom("bob", "R");
  TestPeer& c = h.JoinRoom("carol", "R");
  const int32_t own = a->Instantiate("MyPlayer", Vector3(), Quaternion());
  const int32_t prop =
      a->Instantiate("Crate", Vector3(), Quaternion(), {}, OwnershipOption::Takeover, true);
  const int32_t carried =
      a->Instantiate("Barrel", Vector3(), Quaternion(), {}, OwnershipOption::Takeover, true);
  const int32_t cars = c->Instantiate("MyPlayer", Vector3(), Quaternion());
  ASSERT_TRUE(h.PumpUntil(
      [&] { return b->FindEntity(carried) && b->FindEntity(cars) && a->FindEntity(cars); }));
  // The true means only that the request went out. The service decides, so the proof is that carol
  // still controls her entity once things have settled.
  EXPECT_TRUE(a->TransferOwnership(cars, 5));  // not allowed: alice does not control it
  h.Settle();
  EXPECT_EQ(c->ControllerOf(cars), 3);
  // The barrel was made with the Takeover option, so the request is granted although alice is
  // present. From here on the two scene entities differ: alice controls the crate, carol the
  // barrel.
  ASSERT_TRUE(c->RequestOwnership(carried));  // carol grabs the barrel
  ASSERT_TRUE(h.PumpUntil([&] { return b->ControllerOf(carried) == 3; }));
  EXPECT_EQ(b->ControllerOf(prop), 1);

  // Leaving is a round trip. The client stays in Leaving until the service has answered, and only
  // then is it back in the lobby, which is waited for further down.
  ASSERT_TRUE(a->LeaveRoom());
  EXPECT_EQ(a->State(), ClientState::Leaving);
  ASSERT_TRUE(h.PumpUntil([&] { return b->Players().size() == 2 && c->Players().size() == 2; }));
  // Three outcomes are checked on both remaining clients. What alice made for herself goes with
  // her, the scene entity she controlled passes to the new master (2 is the lower of 2 and 3), and
  // what carol controls stays with carol.
  for (TestPeer* p : {&b, &c}) {
    EXPECT_EQ(p->client->MasterActor(), 2);
    EXPECT_EQ(p->client->FindEntity(own), nullptr);   // alice's own character is gone
    ASSERT_NE(p->client->FindEntity(prop), nullptr);  // the room's entities stay
    EXPECT_EQ(p->client->ControllerOf(prop), 2);
    EXPECT_EQ(p->client->ControllerOf(carried), 3);
    EXPECT_EQ(p->client->ControllerOf(cars), 3);
    // The master switch comes before the player-left event.
    const auto& ev = p->events;
    auto sw = std::find_if(ev.begin(), ev.end(), [](const RoomEvent& e) {
      return e.kind == RoomEventKind::MasterSwitched;
    });
    auto left = std::find_if(ev.begin(), ev.end(), [](const RoomEvent& e) {
      return e.kind == RoomEventKind::PlayerLeft;
    });
    ASSERT_NE(sw, ev.end());
    ASSERT_NE(left, ev.end());
    // Code that handles PlayerLeft can therefore rely on the new master being known already.
    EXPECT_LT(sw - ev.begin(), left - ev.begin());
    EXPECT_EQ(sw->actor, 2);
    EXPECT_EQ(left->actor, 1);
  }
  EXPECT_TRUE(b->IsMasterClient());
  ASSERT_TRUE(h.PumpUntil([&] { return a->State() == ClientState::ConnectedToLobby; }));
  EXPECT_EQ(a.Count(RoomEventKind::LeftRoom), 1);
  // The new master allocates scene ids after the ones in use.
  const int32_t next =
      b->Instantiate("Crate", Vector3(), Quaternion(), {}, OwnershipOption::Takeover, true);
  // Alice allocated both scene ids in use, so bob has to work out the next one from the entities
  // he was told about. Starting again at kFirstSceneViewId would give two entities the same id.
  EXPECT_GT(next, carried);
}

TEST_P(RoomServiceTest, ConnectionDyingWithoutGoodbyeRemovesThePlayerEverywhere) {
  ServiceLimits limits;
  // Five keep-alive intervals of 0.1 s fit into this timeout, so a client that is quiet but alive
  // is not dropped and only a frozen one runs out of time.
  limits.idleTimeoutSeconds = 0.5;  // s: the local wire has no transport timeout
  EnetOptions enet;
  enet.lostPeerTimeoutMs = 400;
  NetHarness h(GetParam(), limits, enet);
  // AddPeer is used here instead of the CreateRoom and JoinRoom helpers so that the keep-alive
  // interval is set before the first wait, hence the spelled-out steps.
  TestPeer& a = h.AddPeer("alice");
  a->SetKeepAliveInterval(0.1);
  ASSERT_TRUE(h.PumpUntil([&] { return a->State() == ClientState::ConnectedToLobby; }));
  a->CreateRoom("R", MatchOptions());
  TestPeer& b = h.AddPeer("bob");
  b->SetKeepAliveInterval(0.1);
  ASSERT_TRUE(
      h.PumpUntil([&] { return a->InRoom() && b->State() == ClientState::ConnectedToLobby; }));
  b->JoinRoom("R");
  ASSERT_TRUE(h.PumpUntil([&] { return b->InRoom(); }));
  const int32_t bobs = b->Instantiate("MyPlayer", Vector3(), Quaternion());
  ASSERT_TRUE(h.PumpUntil([&] { return a->FindEntity(bobs) != nullptr; }));
  // Bob's process freezes: its client is never pumped again and sends nothing, not even a
  // disconnect. Alice goes on talking to him.
  std::unique_ptr<RoomClient> dead = std::move(b.client);
  // The old client stays owned by dead until the test ends, so it is not destroyed, and has no
  // chance to say goodbye, while alice is waiting.
  b.client = std::make_unique<RoomClient>(*b.log);  // a stand-in that is never connected
  const bool gone = h.PumpUntil(
      [&] {
        a->Rpc(0, "Ping", {}, RpcTarget::Others);
        return a->Players().size() == 1;
      },
      2500);
  ASSERT_TRUE(gone);
  EXPECT_EQ(a->FindEntity(bobs), nullptr);
  EXPECT_EQ(a.Last(RoomEventKind::PlayerLeft)->actor, 2);
  EXPECT_EQ(a.Last(RoomEventKind::EntityDestroyed)->viewId, bobs);
}

TEST_P(RoomServiceTest, TwoRoomsNeverSeeEachOthersTraffic) {
  NetHarness h(GetParam());
  TestPeer& a = h.CreateRoom("alice", "One", MatchOptions());
  TestPeer& b = h.JoinRoom("bob", "One");
  TestPeer& c = h.CreateRoom("carol", "Two", MatchOptions());
  TestPeer& d = h.JoinRoom("dave", "Two");
  // Actors are numbered 1 and 2 in both rooms, so alice's view id and actor number would look
  // valid in the other room as well. Only the service's separation of rooms keeps this traffic
  // apart.
  const int32_t e = a->Instantiate("MyPlayer", Vector3(), Quaternion());
  a->Rpc(e, "Hello", {}, RpcTarget::All);
  a->SendStream(e, {NetValue(1.0f)});
  a->SetRoomProperties({{"k", 1}});
  a->SetLocalPlayerProperties({{"Kills", 1}});
  ASSERT_TRUE(h.PumpUntil(
      [&] { return b.Count(RoomEventKind::RpcReceived) == 1 && b->RoomProperties().count("k"); }));
  // Bob has his copies by now. The extra rounds give a stray copy time to reach the other room
  // before the zero counts are checked.
  h.Settle();
  for (TestPeer* p : {&c, &d}) {
    EXPECT_EQ(p->Count(RoomEventKind::RpcReceived), 0);
    EXPECT_EQ(p->Count(RoomEventKind::StreamReceived), 0);
    EXPECT_EQ(p->Count(RoomEventKind::EntityCreated), 0);
    EXPECT_EQ(p->Count(RoomEventKind::RoomPropertiesChanged), 0);
    EXPECT_EQ(p->Count(RoomEventKind::PlayerPropertiesChanged), 0);
    EXPECT_EQ(p->client->Players().size(), 2u);
  }
  EXPECT_EQ(d->MasterActor(), 1);  // actor numbers are per room
  EXPECT_EQ(d->LocalActor(), 2);
}

TEST_P(RoomServiceTest, TwoGameVersionsNeverMeet) {
  NetHarness h(GetParam());
  TestPeer& old1 = h.Connect("old", "1.0");
  TestPeer& new1 = h.Connect("new", "2.0");
  h.CreateRoom("alice", "R", MatchOptions(), "1.0");
  // Once a client of the same version has the room in its list, the update has gone out, so the
  // other version's empty list is not just a matter of being early.
  ASSERT_TRUE(h.PumpUntil([&] { return old1->RoomList().size() == 1; }));
  h.Settle();
  EXPECT_TRUE(new1->RoomList().empty());
  new1->JoinRoom("R");
  ASSERT_TRUE(h.PumpUntil([&] { return new1.Count(RoomEventKind::JoinFailed) == 1; }));
  // NotFound, the same answer as for a name nobody uses: the refusal does not reveal that another
  // version has such a room.
  EXPECT_EQ(new1.Last(RoomEventKind::JoinFailed)->failReason, FailReason::NotFound);
  new1->CreateRoom("R", MatchOptions());  // the same name is free in another version
  ASSERT_TRUE(h.PumpUntil([&] { return new1->InRoom(); }));
  EXPECT_EQ(new1->Players().size(), 1u);
}

TEST_P(RoomServiceTest, OwnershipRequestsFollowTheEntitysOption) {
  NetHarness h(GetParam());
  TestPeer& a = h.CreateRoom("alice", "R", MatchOptions());
  TestPeer& b = h.JoinRoom("bob", "R");
  const int32_t takeover =
      a->Instantiate("Crate", Vector3(), Quaternion(), {}, OwnershipOption::Takeover);
  const int32_t fixed =
      a->Instantiate("MyPlayer", Vector3(), Quaternion(), {}, OwnershipOption::Fixed);
  const int32_t request =
      a->Instantiate("Car", Vector3(), Quaternion(), {}, OwnershipOption::Request);
  // Same option as the car above, but made as a scene entity and so without an owner. That one
  // difference decides whether a Request is granted at once.
  const int32_t orphan =
      a->Instantiate("Heli", Vector3(), Quaternion(), {}, OwnershipOption::Request, true);
  ASSERT_TRUE(h.PumpUntil([&] { return b->FindEntity(orphan) != nullptr; }));
  for (int32_t id : {takeover, fixed, request, orphan}) b->RequestOwnership(id);
  h.Settle();
  EXPECT_EQ(b->ControllerOf(takeover), 2);  // granted at once
  EXPECT_EQ(b->ControllerOf(fixed), 1);
  EXPECT_EQ(b->ControllerOf(request), 1);  // its owner is present
  EXPECT_EQ(b->ControllerOf(orphan), 2);   // nobody owned it: granted
  EXPECT_EQ(a->ControllerOf(takeover), 2);
  // The two refusals are the Fixed entity and the Request entity whose owner is present.
  EXPECT_EQ(h.service.DropCount(DropCause::OwnershipRefused), 2u);
  // Transfer to an actor number nobody has: the master controls it.
  EXPECT_TRUE(b->TransferOwnership(takeover, 5));
  h.Settle();
  // Owner and controller are separate. The absent actor 5 is recorded as the owner, while control
  // falls to the master for as long as nobody with that number is there.
  EXPECT_EQ(a->FindEntity(takeover)->owner, 5);
  EXPECT_EQ(a->ControllerOf(takeover), 1);
  EXPECT_TRUE(a->IsControlledLocally(takeover));
}

TEST_P(RoomServiceTest, ARefusedInstantiateTakesTheLocalCopyBack) {
  ServiceLimits limits;
  limits.maxEntitiesPerRoom = 2;
  limits.reservedEntitiesPerActor = 0;  // the room's cap alone
  NetHarness h(GetParam(), limits);
  TestPeer& a = h.CreateRoom("alice", "R", MatchOptions());
  TestPeer& b = h.JoinRoom("bob", "R");
  // The two places are filled by different actors, which shows that the cap counts the room's
  // entities and not one member's.
  const int32_t first = a->Instantiate("Crate", Vector3(), Quaternion());
  const int32_t second = b->Instantiate("Crate", Vector3(), Quaternion());
  ASSERT_TRUE(h.PumpUntil([&] { return a->FindEntity(second) && b->FindEntity(first); }));
  const int32_t third = a->Instantiate("Crate", Vector3(), Quaternion());
  // An id other than 0 means the entity exists on this client, not that the service has accepted
  // it. Callers must be ready for an EntityDestroyed for something they have just made.
  ASSERT_NE(third, 0);
  EXPECT_NE(a->FindEntity(third), nullptr);  // exists locally at once...
  ASSERT_TRUE(h.PumpUntil([&] { return a->FindEntity(third) == nullptr; }));  // ...until refused
  EXPECT_EQ(a.Last(RoomEventKind::EntityDestroyed)->viewId, third);
  h.Settle();
  EXPECT_EQ(b->FindEntity(third), nullptr);
  // The one creation is alice's first crate. Bob's own crate raises no event for him, and the
  // refused one was not relayed.
  EXPECT_EQ(b.Count(RoomEventKind::EntityCreated), 1);
  EXPECT_EQ(h.service.DropCount(DropCause::TooManyEntities), 1u);
}

TEST_P(RoomServiceTest, StreamsReachOthersAndOnlyTheNewestCounts) {
  NetHarness h(GetParam());
  TestPeer& a = h.CreateRoom("alice", "R", MatchOptions());
  TestPeer& b = h.JoinRoom("bob", "R");
  const int32_t e = a->Instantiate("MyPlayer", Vector3(), Quaternion());
  ASSERT_TRUE(h.PumpUntil([&] { return b->FindEntity(e) != nullptr; }));
  for (int i = 1; i <= 5; ++i) {
    a->SendStream(e, {NetValue(true), NetValue(static_cast<float>(i))});
    h.Pump();
  }
  h.Settle();
  const auto got = b.Of(RoomEventKind::StreamReceived);
  // Streams may be lost or overtaken, so the test does not ask for all five. It asks that
  // something arrives, that the last one is the newest (5.0 from the final round), and that the
  // seq values rise strictly, which rules out both duplicates and late arrivals.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().values[1].AsFloat(), 5.0f);
  EXPECT_EQ(got.back().sender, 1);
  for (std::size_t i = 1; i < got.size(); ++i) EXPECT_GT(got[i].seq, got[i - 1].seq);
  EXPECT_EQ(a.Count(RoomEventKind::StreamReceived), 0);  // not echoed to the owner
}

TEST_P(RoomServiceTest, ManyViewsInOneTickTravelInAFewDatagrams) {
  NetHarness h(GetParam());
  TestPeer& a = h.CreateRoom("alice", "R", MatchOptions());
  TestPeer& b = h.JoinRoom("bob", "R");
  std::vector<int32_t> props;
  for (int i = 0; i < 200; ++i) {
    props.push_back(
        a->Instantiate("Crate", Vector3(), Quaternion(), {}, OwnershipOption::Takeover, true));
  }
  ASSERT_TRUE(h.PumpUntil([&] { return b->FindEntity(props.back()) != nullptr; }));
  h.Settle(3);
  // The 200 creations were messages too. Settling first and then taking a difference keeps them
  // out of the count.
  const uint64_t before = h.service.GetStats().messagesIn;
  for (int32_t id : props) {
    a->SendStream(id, {NetValue(Vector3(static_cast<float>(id), 0, 0)), NetValue(Quaternion())});
  }
  // SendStream gathers poses into batches, as the count below shows. Flush sends what is still
  // gathered, so that everything falls within the measured rounds.
  a->Flush();
  h.Settle(10);
  const uint64_t messages = h.service.GetStats().messagesIn - before;
  // 200 * 45 is 9000 bytes, which makes 9 batches of 1100 and leaves 3 messages for keep-alives.
  // Sending each view by itself would make 200.
  EXPECT_LE(messages, 12u);  // 200 poses of ~45 bytes in ~1100-byte batches, plus keep-alives
  const auto got = b.Of(RoomEventKind::StreamReceived);
  ASSERT_EQ(got.size(), props.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Each pose carries its own view id as x, so a block unpacked under the wrong view or out of
    // order shows up here.
    EXPECT_EQ(got[i].viewId, props[i]);
    EXPECT_EQ(got[i].values[0].AsVector3().x, static_cast<float>(props[i]));
  }
}

TEST_P(RoomServiceTest, HeldQueueDeliversInOrderOnceReleased) {
  NetHarness h(GetParam());
  TestPeer& a = h.CreateRoom("alice", "R", MatchOptions());
  const int32_t e =
      a->Instantiate("Crate", Vector3(), Quaternion(), {}, OwnershipOption::Fixed, true);
  h.Settle(5);
  TestPeer& b = h.Connect("bob");
  // With draining left to the harness, a pump could take the events behind RoomJoined before the
  // hold is set. From here on the test takes bob's events itself.
  b.autoDrain = false;
  b->JoinRoom("R");
  RoomEvent ev;
  ASSERT_TRUE(h.PumpUntil([&] {
    while (b->NextEvent(ev)) {
      b.events.push_back(ev);
      if (ev.kind == RoomEventKind::RoomJoined) {
        b->SetQueueHeld(true);  // as a level load does
        // Returning at once matters: another turn of the loop could take the entity's creation,
        // which has to stay queued behind the hold.
        return true;
      }
    }
    return false;
  }));
  // A client's state changes when an event is taken from the queue, not when its message arrives.
  // What the service has already sent is therefore invisible to bob while the queue is held.
  EXPECT_EQ(b->FindEntity(e), nullptr);  // its creation is behind the hold
  a->Rpc(e, "First", {}, RpcTarget::Others);
  a->SetRoomProperties({{"k", 1}});
  a->Rpc(e, "Second", {}, RpcTarget::Others);
  h.Settle();
  EXPECT_FALSE(b->NextEvent(ev));
  EXPECT_FALSE(b->RoomProperties().count("k"));
  b->SetQueueHeld(false);
  std::vector<std::string> order;
  while (b->NextEvent(ev)) {
    // Remote calls are listed by name and other events by kind, so that one list shows how the two
    // are interleaved.
    order.push_back(ev.kind == RoomEventKind::RpcReceived ? ev.text : ToString(ev.kind));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"EntityCreated", "First", "RoomPropertiesChanged",
                                             "Second"}));
  EXPECT_NE(b->FindEntity(e), nullptr);
}

TEST_P(RoomServiceTest, EmptyRoomCloses) {
  NetHarness h(GetParam());
  TestPeer& watcher = h.Connect("watcher");
  TestPeer& a = h.CreateRoom("alice", "R", MatchOptions());
  // Without this wait the later one for an empty list could be met before the room had ever been
  // listed.
  ASSERT_TRUE(h.PumpUntil([&] { return watcher->RoomList().size() == 1; }));
  a->LeaveRoom();
  ASSERT_TRUE(h.PumpUntil(
      [&] { return watcher->RoomList().empty() && a->State() == ClientState::ConnectedToLobby; }));
  EXPECT_EQ(h.service.GetStats().rooms, 0);
  a->CreateRoom("R", MatchOptions());  // the name is free again, and numbering restarts
  ASSERT_TRUE(h.PumpUntil([&] { return a->InRoom(); }));
  EXPECT_EQ(a->LocalActor(), 1);
}

TEST_P(RoomServiceTest, DisconnectLeavesTheRoomAtOnceAndIsReportedLocally) {
  NetHarness h(GetParam());
  TestPeer& a = h.CreateRoom("alice", "R", MatchOptions());
  TestPeer& b = h.JoinRoom("bob", "R");
  const int32_t bobs = b->Instantiate("MyPlayer", Vector3(), Quaternion());
  ASSERT_TRUE(h.PumpUntil([&] { return a->FindEntity(bobs) != nullptr; }));
  b->Disconnect();
  // No pump lies between the call and these checks: the client clears its own state inside
  // Disconnect, without waiting for the service.
  EXPECT_EQ(b->State(), ClientState::Disconnected);
  EXPECT_FALSE(b->InRoom());
  EXPECT_TRUE(b->Players().empty());
  ASSERT_TRUE(h.PumpUntil([&] { return a->Players().size() == 1; }, 500));
  EXPECT_EQ(a->FindEntity(bobs), nullptr);
  ASSERT_EQ(b.Count(RoomEventKind::Disconnected), 1);
  // ClientLeft marks a leave this side asked for. A connection that dies is reported as
  // ConnectionLost instead, as the next test shows.
  EXPECT_EQ(b.Last(RoomEventKind::Disconnected)->disconnectReason, DisconnectReason::ClientLeft);
  EXPECT_FALSE(b->Connect(nullptr, "1.0", "bob"));  // needs a transport
}

// UDP only, because the loss is noticed by the transport's own timeout, which the local wire does
// not have.
TEST(RoomClientUdp, AServiceThatVanishesIsReportedAsConnectionLost) {
  EnetOptions enet;
  enet.lostPeerTimeoutMs = 300;
  NetHarness h(Wire::Udp, {}, enet);
  TestPeer& a = h.CreateRoom("alice", "R", MatchOptions());
  h.udp->Abandon();  // the service process dies: no goodbye
  ASSERT_TRUE(h.PumpUntil([&] { return a->State() == ClientState::Disconnected; }, 3000));
  EXPECT_EQ(a.Last(RoomEventKind::Disconnected)->disconnectReason,
            DisconnectReason::ConnectionLost);
  // Losing the connection clears the room state as well, although no answer to a leave ever came.
  EXPECT_TRUE(a->RoomName().empty());
}

// WireName supplies the suffix of each test's name, so a failure names the wire it happened on
// instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Wires, RoomServiceTest, testing::Values(Wire::Local, Wire::Udp), WireName);

}  // namespace
}  // namespace gb
