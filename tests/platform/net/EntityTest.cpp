// Networked instantiation, destruction and the late joiner's replay, across worlds.
#include <gtest/gtest.h>

#include "NetWorlds.h"

namespace gb::test {
namespace {

// Networked identities of a world in the world's own order (roots in creation order).
std::vector<int> SpawnedViews(const NetClient& c) {
  std::vector<int> ids;
  for (NetworkIdentity* id : c.world->FindObjectsOfType<NetworkIdentity>(true)) {
    // Ids below kFirstSceneViewId are left out, so a scene's own identity, such as the one with
    // view id 1, does not mix with what was instantiated during the test.
    if (id->viewId() >= kFirstSceneViewId && id->isNetworked()) ids.push_back(id->viewId());
  }
  return ids;
}

TEST(NetEntities, InstantiateIsSeenEverywhereWithItsCreationData) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  NetClient& c = w.Join("carol");
  const Vector3 at{3, 0, -2};
  const Quaternion turn = Quaternion::Euler(0, 90, 0);
  // The last argument is the creation data, here two values. It travels with the instantiation, so
  // each copy must report the same array.
  Entity* e = b->Instantiate("Early", at, turn, {7, "red"});
  ASSERT_TRUE(e);
  // At once on the creator, and already inside Awake of a component before the identity.
  auto* early = e->GetComponent<EarlyReader>();
  // Bob joined second, so he is actor 2, and his first entity takes the first id of his block: 2 *
  // kViewIdsPerActor + 1.
  EXPECT_EQ(early->viewId, 2 * kViewIdsPerActor + 1);
  EXPECT_TRUE(early->isMine);
  EXPECT_EQ(early->owner, 2);
  EXPECT_EQ(early->dataSize, 2u);
  const int viewId = IdOf(e)->viewId();
  // Until here no world has been stepped since the call, so the checks above saw only what bob's
  // own world did. These frames carry the entity to alice and carol.
  w.Settle();

  // The creator is in the list too: his entity has to pass the same checks as the copies, with
  // isMine() as the one difference.
  for (NetClient* k : {&a, &b, &c}) {
    Entity* copy = k->Spawned(viewId);
    ASSERT_TRUE(copy) << k->name;
    NetworkIdentity* id = IdOf(copy);
    EXPECT_EQ(id->ownerActorNr(), 2) << k->name;
    EXPECT_EQ(id->creatorActorNr(), 2);
    EXPECT_FALSE(id->isSceneOwned());
    EXPECT_EQ(id->isMine(), k == &b) << k->name;
    EXPECT_EQ(id->instantiationData(), (NetValue::Array{7, "red"})) << k->name;
    EXPECT_LT(Vector3::Distance(copy->transform().position(), at), 1e-4f);
    EXPECT_LT(Quaternion::Angle(copy->transform().rotation(), turn), 0.01f);
    if (k != &b) {
      auto* r = copy->GetComponent<EarlyReader>();
      EXPECT_EQ(r->viewId, viewId) << "remote copies are bound before Awake too";
      EXPECT_FALSE(r->isMine);
      EXPECT_EQ(r->dataSize, 2u);
    }
  }
}

TEST(NetEntities, RoomObjectsAreTheMastersToCreateAndBelongToTheRoom) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  // Bob is not the master, so the call fails in his own world at once, with null and a log line
  // and no round trip to wait for.
  EXPECT_EQ(b->InstantiateRoomObject("NetBox", {}, Quaternion::identity), nullptr);
  EXPECT_TRUE(b.Logged("only the master client creates room objects"));
  Entity* r = a->InstantiateRoomObject("NetBox", {0, 2, 0}, Quaternion::identity, {1});
  ASSERT_TRUE(r);
  const int viewId = IdOf(r)->viewId();
  // Room objects take ids from the block below kViewIdsPerActor, which would be that of actor 0.
  // That fits the owner number 0 they report, and keeps them clear of players' ids, which start at
  // kViewIdsPerActor + 1 for actor 1.
  EXPECT_GE(viewId, kFirstSceneViewId);
  EXPECT_LT(viewId, kViewIdsPerActor);
  w.Settle();
  ASSERT_TRUE(b.Spawned(viewId));
  for (NetClient* k : {&a, &b}) {
    NetworkIdentity* id = IdOf(k->Spawned(viewId));
    EXPECT_TRUE(id->isSceneOwned());
    EXPECT_EQ(id->ownerActorNr(), 0);
    // Owner and controller differ here: nobody owns the object, so the master, actor 1, controls
    // it. That is why isMine() holds in alice's world alone.
    EXPECT_EQ(id->controllerActorNr(), 1);
    EXPECT_EQ(id->isMine(), k == &a);
  }
  // A nested template whose root identity comes from the template it builds on works too.
  Entity* avatar = b->Instantiate("Avatar", {}, Quaternion::identity);
  ASSERT_TRUE(avatar);
  w.Settle();
  EXPECT_TRUE(a.Spawned(IdOf(avatar)->viewId()));
}

TEST(NetEntities, TemplatesThatCannotBeNetworkedAreRefusedWithALogLine) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  // The count is taken before both refused calls, so an entity created and then abandoned by
  // either of them would show up in the comparison below.
  const std::size_t before = a.world->entityCount();
  EXPECT_EQ(a->Instantiate("Plain", {}, Quaternion::identity), nullptr);
  EXPECT_TRUE(a.Logged("Instantiate Plain: the template has no NetworkIdentity on its root"));
  EXPECT_EQ(a->Instantiate("Nope", {}, Quaternion::identity), nullptr);
  EXPECT_TRUE(a.Logged("no template named 'Nope'"));
  EXPECT_EQ(a.world->entityCount(), before) << "nothing is left half-built";

  // The same names from a peer that bypasses the engine are dropped on arrival.
  RawPeer& raw = w.Raw("mallory");
  // Raw() only brings the peer as far as the lobby. It has to be in the room, as actor 3, before
  // its instantiations can reach bob.
  raw.client->JoinRoom("R");
  ASSERT_TRUE(w.StepUntil([&] { return raw.client->InRoom(); }));
  const std::size_t bobBefore = b.world->entityCount();
  raw.client->Instantiate("Nope", {}, Quaternion::identity);
  raw.client->Instantiate("Plain", {}, Quaternion::identity);
  // All four components are zero, which is no rotation at all. Unlike the two calls before it,
  // this one is not dropped: the rotation is swapped for identity and the box is built.
  raw.client->Instantiate("NetBox", {5, 0, 0}, Quaternion(0, 0, 0, 0));
  w.Settle();
  EXPECT_TRUE(b.Logged("no template named 'Nope'; dropped"));
  EXPECT_TRUE(b.Logged("template Plain has no NetworkIdentity on its root; dropped"));
  EXPECT_EQ(b.world->entityCount(), bobBefore + 1) << "only the NetBox is built";
  // The peer used up an id for each of its three calls, including the two bob dropped, so the
  // NetBox has the third id of actor 3's block.
  Entity* box = b.Spawned(3 * kViewIdsPerActor + 3);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->transform().rotation(), Quaternion::identity) << "a zero rotation is replaced";
}

TEST(NetEntities, OnlyTheControllerDestroysAndTheDestroyReachesEveryone) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  Entity* e = a->Instantiate("NetBox", {}, Quaternion::identity);
  const int viewId = IdOf(e)->viewId();
  w.Settle();
  Entity* copy = b.Spawned(viewId);
  ASSERT_TRUE(copy);
  // Bob holds only a copy of alice's entity. His own world turns the call down, naming actor 1 as
  // the controller.
  b->Destroy(copy);
  w.Settle();
  EXPECT_TRUE(b.Logged("refused: actor 1 controls it"));
  ASSERT_TRUE(b.Spawned(viewId)) << "a refused destroy leaves the copy alone";

  // The raw pointers must not be used once the entities are gone. A handle can still be tested
  // then, and turns false when its entity has been destroyed.
  Handle<Entity> mine = e, theirs = copy;
  a->Destroy(e);
  EXPECT_EQ(a->Find(viewId), nullptr) << "gone from the view table at once";
  w.Settle();
  EXPECT_FALSE(mine);
  EXPECT_FALSE(theirs);
  // A scene's own identity is never destroyed over the network.
  a->Destroy(&a.manager()->entity());
  EXPECT_TRUE(a.Logged("identities placed in a scene stay"));
  // manager() looks up view id 1 afresh and records a failure by itself if the scene's identity is
  // no longer there.
  EXPECT_TRUE(a.manager());
}

TEST(NetEntities, ALeavingPlayersOwnEntitiesVanishEverywhereRoomObjectsStay) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  NetClient& c = w.Join("carol");
  Entity* own = b->Instantiate("NetBox", {}, Quaternion::identity);
  const int ownId = IdOf(own)->viewId();
  Entity* room = a->InstantiateRoomObject("Grabbable", {}, Quaternion::identity);
  const int roomId = IdOf(room)->viewId();
  w.Settle();
  // Bob takes the room object over, then leaves: it stays and falls back to the room.
  IdOf(b.Spawned(roomId))->RequestOwnership();
  w.Settle();
  // Carol took no part in the handover, so seeing owner 2 in her world shows that the change
  // reached everyone. The rest of the test means nothing without it.
  ASSERT_EQ(IdOf(c.Spawned(roomId))->ownerActorNr(), 2);
  ASSERT_TRUE(b->LeaveRoom());
  w.Settle();
  // Bob is left out because he is no longer in the room; only those who stayed can show what his
  // leaving did.
  for (NetClient* k : {&a, &c}) {
    EXPECT_EQ(k->Spawned(ownId), nullptr) << k->name;
    ASSERT_TRUE(k->Spawned(roomId)) << k->name;
    EXPECT_EQ(IdOf(k->Spawned(roomId))->ownerActorNr(), 0) << k->name;
  }
  // With owner 0 again, control goes back to the master, so alice can move the object without
  // asking for it.
  EXPECT_TRUE(IdOf(a.Spawned(roomId))->isMine());
}

TEST(NetEntities, ALateJoinerGetsEveryLiveEntityInCreationOrderWithCurrentOwners) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  Entity* p1 = a->Instantiate("NetBox", {1, 0, 0}, Quaternion::identity, {1});
  Entity* r1 = a->InstantiateRoomObject("Grabbable", {2, 0, 0}, Quaternion::identity, {2});
  Entity* p2 = a->Instantiate("NetBox", {3, 0, 0}, Quaternion::identity, {3});
  w.Settle();  // so that the room's creation order is the order of these calls
  Entity* b1 = b->Instantiate("NetBox", {4, 0, 0}, Quaternion::identity, {4});
  // The ids are read now because p1 is destroyed below and its pointer cannot be followed
  // afterwards.
  const int p1Id = IdOf(p1)->viewId(), r1Id = IdOf(r1)->viewId(), p2Id = IdOf(p2)->viewId(),
            b1Id = IdOf(b1)->viewId();
  w.Settle();
  a->Destroy(p1);
  ASSERT_TRUE(IdOf(p2)->TransferOwnership(2));
  w.Settle();
  NetClient& c = w.Join("carol");
  // Creation order was p1, r1, p2, b1. With p1 destroyed before carol joined, r1, p2, b1 must
  // remain, in that order.
  EXPECT_EQ(SpawnedViews(c), (std::vector<int>{r1Id, p2Id, b1Id}));
  EXPECT_EQ(c.Spawned(p1Id), nullptr);
  EXPECT_EQ(IdOf(c.Spawned(p2Id))->ownerActorNr(), 2) << "the current owner, not the creator";
  EXPECT_EQ(IdOf(c.Spawned(p2Id))->creatorActorNr(), 1);
  EXPECT_EQ(IdOf(c.Spawned(r1Id))->instantiationData(), (NetValue::Array{2}));
  EXPECT_EQ(IdOf(c.Spawned(b1Id))->instantiationData(), (NetValue::Array{4}));
  EXPECT_LT(Vector3::Distance(c.Spawned(b1Id)->transform().position(), {4, 0, 0}), 1e-4f);
}

}  // namespace
}  // namespace gb::test
