// Props across two clients: the master creates them, the controller simulates them, explosions
// hurt by distance, push, chain and happen once, removes reach everyone, and a resting prop's
// stream goes quiet while a late joiner still sees it where it rests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/MatchRig.h"
#include "game/player/PlayerManager.h"
#include "game/sandbox/ExplodeSetup.h"
#include "game/sandbox/IsInsideObject.h"
#include "game/sandbox/Prop.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace gb::game::match_test {
namespace {

// The worked values for damage 100: up to 1 unit it stays at 100, beyond that it is 100 /
// distance, so 2 gives 50 and 4 gives 25. Distance 0 checks that nothing is divided by zero, and 5
// is the radius itself, where 100 / 5 = 20 still applies.
TEST(SandboxExplodeSetup, DamageIsFullWithinOneUnitThenFallsWithTheDistance) {
  ExplodeSetup setup;
  setup.damage = 100;
  setup.radius = 5;
  struct Case {
    float distance, damage;
  };
  for (const Case& c :
       {Case{0, 100}, Case{0.5f, 100}, Case{1, 100}, Case{2, 50}, Case{4, 25}, Case{5, 20}}) {
    EXPECT_FLOAT_EQ(setup.DamageAt(c.distance), c.damage) << "at " << c.distance;
  }
}

// Two clients share the room "Yard". The host creates it and makes the props, so it controls them
// until ownership is changed, and the guest holds copies. Messages and physics advance only while
// the rig runs, so a test has to run or step it between an action and its check.
class SandboxProps : public ::testing::Test {
 protected:
  // The order matters: a client has to be in the lobby before it creates or joins a room, and the
  // room has to exist before the guest asks for it. A failed ASSERT here keeps the test body from
  // running.
  void SetUp() override {
    for (MatchClient* c : {&host, &guest}) AddFloor(*c);
    for (MatchClient* c : {&host, &guest}) c->net->ConnectUsingSettings("props-test");
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inLobby() && guest.net->inLobby(); }));
    host.net->CreateRoom("Yard", {});
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inRoom(); }));
    guest.net->JoinRoom("Yard");
    ASSERT_TRUE(rig.RunUntil([&] { return guest.net->inRoom(); }));
  }
  // The floor is an ordinary local entity, not a network object, so each client needs its own,
  // including one added in the middle of a test. A unit box scaled to height 1 and centred at y
  // -0.5 has its top at y = 0, which the resting heights in the tests rely on.
  static void AddFloor(MatchClient& c) {
    Entity* floor = c.world->CreateEntity("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->transform().SetLocalScale({200, 1, 200});
    floor->AddComponent<BoxCollider>();
    floor->SetLayer(9);
  }
  // A scene-owned prop made by the master; returns its view id once the guest has its copy.
  int Spawn(const std::string& name, Vector3 at) {
    Entity* e = host.net->InstantiateRoomObject(name, at, Quaternion::identity);
    EXPECT_NE(e, nullptr) << name;
    if (!e) return 0;
    const int id = e->GetComponent<NetworkIdentity>()->viewId();
    // Waiting here lets the tests use guest.net->Find(id) straight away without a null check.
    EXPECT_TRUE(rig.RunUntil([&] { return guest.net->Find(id) != nullptr; }));
    return id;
  }
  // Gives null once the view is gone, so a test can ask about a prop that may have been removed.
  // Where() has no such check and may only be called while that client still has the view.
  static Prop* PropOf(MatchClient& c, int viewId) {
    NetworkIdentity* id = c.net->Find(viewId);
    return id ? id->GetComponent<Prop>() : nullptr;
  }
  static Vector3 Where(MatchClient& c, int viewId) {
    return c.net->Find(viewId)->transform().position();
  }
  // A stand-in character: a "Player"-tagged body with a health component and, optionally, a
  // second collider on a child (as a character with hit boxes has).
  static Entity* Dummy(MatchClient& c, Vector3 at, bool twoColliders) {
    Entity* e = c.world->CreateEntity("Dummy");
    e->SetTag("Player");
    e->transform().SetPosition(at);
    e->AddComponent<SphereCollider>()->SetRadius(0.3f);
    e->AddComponent<PlayerManager>();
    if (twoColliders) {
      // The head carries the tag and a collider but no PlayerManager, so a hit on it has to be
      // traced to the parent and must not count as a second character.
      Entity* head = c.world->CreateEntity("Head", e);
      head->SetTag("Player");
      head->transform().SetLocalPosition({0, 0.6f, 0});
      head->AddComponent<SphereCollider>()->SetRadius(0.2f);
    }
    return e;
  }

  // The rig has to be declared before the two references: members are initialised in declaration
  // order, and both initialisers call rig.AddClient.
  MatchRig rig;
  MatchClient& host = rig.AddClient("host");
  MatchClient& guest = rig.AddClient("guest");
};

TEST_F(SandboxProps, TheControllerSimulatesAndTheOtherCopyIsKinematic) {
  const int id = Spawn("Box", {0, 3, 0});
  rig.Run(0.5f);
  EXPECT_FALSE(PropOf(host, id)->rigidbody->isKinematic());
  EXPECT_TRUE(PropOf(guest, id)->rigidbody->isKinematic());
  EXPECT_EQ(PropOf(host, id)->from_player_id, "Explosion");
  rig.Run(3);
  EXPECT_NEAR(Where(host, id).y, 0.5f, 0.05f) << "the box lies on the floor";
  EXPECT_LT(Vector3::Distance(Where(host, id), Where(guest, id)), 0.05f);
}

TEST_F(SandboxProps, ExplosionTargetsEachCharacterOnceByItsNearestColliderAndNeverItself) {
  const int barrel = Spawn("Explosive Barrel", {0, 0.56f, 0});
  rig.Run(1);
  PropOf(host, barrel)->SetKinematic(true);  // the dummies must not shove it
  // Read after the barrel has settled and been frozen, so the offsets below are exact distances
  // from where it really is.
  const Vector3 at = Where(host, barrel);
  Entity* near = Dummy(host, at + Vector3{0.5f, 0, 0}, true);
  Entity* edge = Dummy(host, at + Vector3{0, 0, 1}, false);
  // The far body's centre is 4 away, giving 100 / 4 = 25. Its head, 0.6 higher, is about 4.04 away
  // and would give about 24.7, which the 1e-3 tolerance rejects, so the head's distance must not
  // be the one used.
  Entity* far = Dummy(host, at + Vector3{-4, 0, 0}, true);
  Dummy(host, at + Vector3{7, 0, 0}, false);  // outside the 5-unit sphere
  rig.Step();
  const Prop::Targets t = PropOf(host, barrel)->FindTargets();
  ASSERT_EQ(t.players.size(), 3u) << "one entry per character, none outside the radius";
  for (const Prop::Victim& v : t.players) {
    Entity* who = &v.health->entity();
    const float expected = who == near ? 100 : who == edge ? 100 : who == far ? 25 : -1;
    EXPECT_NEAR(v.damage, expected, 1e-3f) << who->name() << " at " << v.distance;
  }
  EXPECT_TRUE(t.props.empty()) << "the barrel's own collider is not a target";
}

TEST_F(SandboxProps, AHitOnTheOwnerExplodesOnceEverywhereAndRemovesTheProp) {
  const int barrel = Spawn("Explosive Barrel", {0, 0.56f, 0});
  rig.Run(1);
  // The weapon's hit arrives twice in quick succession, from the guest.
  NetworkIdentity* fromGuest = guest.net->Find(barrel);
  fromGuest->Rpc("TakeDamageProp", RpcTarget::All);
  rig.Step(2);
  fromGuest->Rpc("TakeDamageProp", RpcTarget::All);
  rig.Step(3);
  // Two separate states: `explode` is set as soon as a hit is accepted, while `explosions` counts
  // the blasts carried out after the delay. The exact count of 1 below shows that the second hit
  // adds no blast.
  EXPECT_TRUE(PropOf(host, barrel)->explode_setup.explode);
  EXPECT_TRUE(PropOf(guest, barrel)->explode_setup.explode);
  EXPECT_EQ(PropOf(host, barrel)->explosions, 0) << "the damage waits 0.5 s";
  rig.Run(0.45f);
  EXPECT_EQ(PropOf(host, barrel)->explosions, 1);
  // The guest heard of it a few frames later and counts its own 0.5 s.
  ASSERT_TRUE(rig.RunUntil([&] { return PropOf(guest, barrel)->explosions == 1; }, 0.1f));
  EXPECT_NE(host.world->Find("Explosion1"), nullptr) << "the effect is made locally";
  // After this the view is gone on both clients and PropOf would give null, so the counters have
  // to be read before it.
  rig.Run(0.3f);
  EXPECT_EQ(host.net->Find(barrel), nullptr);
  EXPECT_EQ(guest.net->Find(barrel), nullptr);
  rig.Run(5);
  EXPECT_EQ(host.world->Find("Explosion1"), nullptr) << "the effect removes itself";
}

TEST_F(SandboxProps, AChainedNeighbourGoesOffHalfASecondLaterAnUnchainedOneIsOnlyPushed) {
  // The gas cylinder chains; the barrel does not.
  const int gas = Spawn("Gas Cylinder", {0, 0.62f, 0});
  // Two mirrored pairs, each 2 units apart and about 20 units from the other: in the first the
  // chaining cylinder is hit, in the second the barrel that does not chain. The distance keeps one
  // pair's result from being taken for the other's.
  const int barrel = Spawn("Explosive Barrel", {2, 0.56f, 0});
  const int far = Spawn("Explosive Barrel", {20, 0.56f, 0});
  const int gas2 = Spawn("Gas Cylinder", {22, 0.62f, 0});
  // Everything comes to rest first, so that a later change in the second cylinder's position comes
  // from the blast and not from settling.
  rig.Run(3);
  const Vector3 gas2Before = Where(host, gas2);

  guest.net->Find(gas)->Rpc("TakeDamageProp", RpcTarget::All);
  guest.net->Find(far)->Rpc("TakeDamageProp", RpcTarget::All);
  ASSERT_TRUE(rig.RunUntil([&] { return PropOf(host, gas)->explosions == 1; }, 1));
  const double first = rig.now();
  EXPECT_TRUE(PropOf(host, barrel)->explode_setup.explode) << "set off by the chain";
  // The prop is looked up again on each try and checked for null, because an exploded prop is
  // removed soon afterwards.
  ASSERT_TRUE(rig.RunUntil(
      [&] { return PropOf(host, barrel) && PropOf(host, barrel)->explosions == 1; }, 1));
  EXPECT_NEAR(rig.now() - first, 0.5, 0.05);
  EXPECT_NE(PropOf(host, gas2), nullptr);
  EXPECT_FALSE(PropOf(host, gas2)->explode_setup.explode) << "the unchained barrel only pushes";
  EXPECT_GT(Vector3::Distance(Where(host, gas2), gas2Before), 0.01f) << "it was pushed";
  rig.Run(0.3f);
  EXPECT_EQ(guest.net->Find(barrel), nullptr);
  EXPECT_NE(guest.net->Find(gas2), nullptr);
}

TEST_F(SandboxProps, AFrozenPropStaysPutAFreeOneIsPushed) {
  const int barrel = Spawn("Explosive Barrel", {0, 0.56f, 0});
  // Starts in the air and is frozen after 0.3 s, so staying put shows that it resists gravity as
  // well as the blast. The free box stands equally far to the other side of the barrel.
  const int frozen = Spawn("Box", {1.5f, 2, 0});
  const int free = Spawn("Box", {-1.5f, 0.5f, 0});
  rig.Run(0.3f);
  PropOf(host, frozen)->SetKinematic(true);
  rig.Run(2);
  const Vector3 frozenAt = Where(host, frozen);
  const Vector3 freeAt = Where(host, free);
  EXPECT_TRUE(PropOf(guest, frozen)->is_kinematic) << "the flag reaches the others";
  guest.net->Find(barrel)->Rpc("TakeDamageProp", RpcTarget::All);
  rig.Run(1.5f);
  EXPECT_LT(Vector3::Distance(Where(host, frozen), frozenAt), 1e-4f);
  EXPECT_GT(Vector3::Distance(Where(host, free), freeAt), 0.05f);
}

TEST_F(SandboxProps, ANonExplosivePropIgnoresHitsAndExplosionCalls) {
  const int box = Spawn("Box", {0, 0.5f, 0});
  rig.Run(0.5f);
  guest.net->Find(box)->Rpc("TakeDamageProp", RpcTarget::All);
  // RpcTarget::Others leaves out the sender, so this call runs on the host's copy and not on the
  // guest's.
  guest.net->Find(box)->Rpc("PropExplode", RpcTarget::Others);  // as a forged call would
  rig.Run(1);
  ASSERT_NE(PropOf(host, box), nullptr);
  EXPECT_FALSE(PropOf(host, box)->explode_setup.explode);
  EXPECT_NE(guest.net->Find(box), nullptr);
}

TEST_F(SandboxProps, ARemoveFromANonOwnerIsCarriedOutByTheOwner) {
  const int box = Spawn("Box", {0, 0.5f, 0});
  rig.Run(0.5f);
  PropOf(guest, box)->Remove();  // the guest's own call does nothing: it does not own it
  rig.Run(0.2f);
  EXPECT_NE(host.net->Find(box), nullptr);
  // The same method now runs on the host, which owns the box, so the removal takes effect there
  // and reaches the guest as well.
  guest.net->Find(box)->Rpc("Remove", RpcTarget::Others);
  rig.Run(0.3f);
  EXPECT_EQ(host.net->Find(box), nullptr);
  EXPECT_EQ(guest.net->Find(box), nullptr);
}

TEST_F(SandboxProps, ARestingPropGoesQuietAndALateJoinerSeesItWhereItRests) {
  const int box = Spawn("Box", {0.3f, 4, 0.2f});
  const int rolling = Spawn("Football", {3, 2, 0});
  ASSERT_TRUE(rig.RunUntil([&] { return host.net->Find(box)->streamQuiet(); }, 8));
  NetworkIdentity* id = host.net->Find(box);
  // Counting starts again after the box has settled. At 10 streams a second, a box still sending
  // would reach about 20 in the next 2 s.
  id->ResetStreamCount();
  rig.Run(2);
  EXPECT_EQ(id->streamsSent(), 0) << "a resting prop sends nothing";
  EXPECT_LT(Vector3::Distance(Where(host, box), Where(guest, box)), 0.05f);

  // Kicked: it wakes and streams again, then settles somewhere else.
  PropOf(host, box)->rigidbody->AddForce({0, 0, 60}, ForceMode::Impulse);
  rig.Run(0.5f);
  // Half a second at 10 a second is about 5 streams; asking for 4 leaves room for where the
  // interval happens to start.
  EXPECT_GE(id->streamsSent(), 4) << "props stream 10 times a second while they move";
  ASSERT_TRUE(rig.RunUntil([&] { return id->streamQuiet(); }, 10));
  const Vector3 rest = Where(host, box);
  EXPECT_GT(rest.z, 0.5f) << "it moved";

  MatchClient& late = rig.AddClient("late");
  AddFloor(late);
  late.net->ConnectUsingSettings("props-test");
  ASSERT_TRUE(rig.RunUntil([&] { return late.net->inLobby(); }));
  late.net->JoinRoom("Yard");
  ASSERT_TRUE(rig.RunUntil([&] { return late.net->Find(box) != nullptr; }));
  rig.Run(0.5f);
  EXPECT_LT(Vector3::Distance(Where(late, box), rest), 0.05f)
      << "not where it was made, but where it rests";
  // The ball may still be rolling, so it is compared with the host's current position and not with
  // a stored one.
  EXPECT_LT(Vector3::Distance(Where(late, rolling), Where(host, rolling)), 0.05f);
  EXPECT_TRUE(id->streamQuiet()) << "the joiner did not cost the owner a stream";
}

TEST_F(SandboxProps, WhenTheOwnerLeavesTheMasterControlsItsPropAndAnyoneMayTakeIt) {
  const int box = Spawn("Box", {0, 0.5f, 0});
  rig.Run(0.5f);
  PropOf(guest, box)->ChangeOwner();  // as the gravity gun does
  // Ownership changes over the network, not within the call, so the guest must see itself as owner
  // before it marks the box as held.
  ASSERT_TRUE(rig.RunUntil([&] { return guest.net->Find(box)->isMine(); }));
  PropOf(guest, box)->local_take = true;
  rig.Run(0.3f);
  EXPECT_TRUE(PropOf(host, box)->take) << "the holder's stream marks it held";
  EXPECT_FALSE(PropOf(host, box)->CanGet());
  // The rig hands over the client, and reset() destroys it. From then on the fixture's `guest`
  // reference dangles, so the rest of the test uses only the host.
  std::unique_ptr<MatchClient> gone = rig.Remove(guest);
  gone->net->LeaveRoom();
  gone.reset();
  ASSERT_TRUE(rig.RunUntil([&] { return host.net->Find(box)->isMine(); }, 15));
  rig.Run(0.1f);
  EXPECT_TRUE(PropOf(host, box)->CanGet()) << "the carrier left, so it is free";
  EXPECT_FALSE(PropOf(host, box)->rigidbody->isKinematic()) << "the master simulates it";
}

// Each case gets a world of its own, so no overlap carries over. The tags "Prop" and "Car" count
// on layer 0, and layer 9, which the floors here use, counts without a tag; a "Player" or an
// untagged body on layer 0 does not.
TEST(SandboxIsInsideObject, ReportsPropsCarsAndLevelGeometry) {
  struct Case {
    const char* tag;
    int layer;
    bool inside;
  };
  for (const Case& c : {Case{"Prop", 0, true}, Case{"Car", 0, true}, Case{"", 9, true},
                        Case{"Player", 0, false}, Case{"", 0, false}}) {
    Assets assets(GRAVBOX_DATA_DIR);
    RegisterTypesForMatch(assets.types());
    World world(WorldOptions{.name = "probe"}, assets);
    InstallPhysics(world);
    Entity* probe = world.CreateEntity("Exit Point");
    probe->AddComponent<BoxCollider>()->SetIsTrigger(true);
    auto* body = probe->AddComponent<Rigidbody>();
    // Kinematic, so the probe neither falls nor is pushed away. Neither entity is given a
    // position, so their boxes overlap from the start.
    body->SetIsKinematic(true);
    auto* inside = probe->AddComponent<IsInsideObject>();
    Entity* other = world.CreateEntity("Other");
    other->SetTag(c.tag);
    other->SetLayer(c.layer);
    other->AddComponent<BoxCollider>();
    for (int i = 0; i < 5; ++i) world.Tick(0.02f);
    EXPECT_EQ(inside->InsideObject, c.inside) << "tag '" << c.tag << "' layer " << c.layer;
    // Moving the other box 50 units up ends the overlap, and the flag has to clear within the next
    // five ticks (0.1 s).
    other->transform().SetPosition({0, 50, 0});
    for (int i = 0; i < 5; ++i) world.Tick(0.02f);
    EXPECT_FALSE(inside->InsideObject) << "cleared when it leaves, tag '" << c.tag << "'";
  }
}

}  // namespace
}  // namespace gb::game::match_test
