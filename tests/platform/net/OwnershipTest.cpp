// Ownership: requests by option, transfers, and control falling to the master client.
#include <gtest/gtest.h>

#include "NetWorlds.h"

namespace gb::test {
namespace {

// Each row builds its own NetWorlds, so one case leaves nothing for the next and the join order
// fixes the actor numbers: alice 1, bob 2, carol 3.
TEST(NetOwnership, RequestsAreGrantedByTheEntitysOwnershipOption) {
  struct Case {
    const char* templateName;
    bool ownerPresent;  // alice (the owner) still in the room when bob asks
    bool granted;
  };
  const Case cases[] = {
      {"NetBox", true, false},       // Fixed: never
      {"Grabbable", true, true},     // Takeover: at once, without the owner's consent
      {"Requestable", true, false},  // Request: not while the owner is there
      {"Requestable", false, true},  // ... but once it has gone
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.templateName) + (k.ownerPresent ? " owner present" : " owner gone"));
    NetWorlds w;
    NetClient& a = w.Host("alice");
    NetClient& b = w.Join("bob");
    NetClient& c = w.Join("carol");
    Entity* e = c->InstantiateRoomObject(k.templateName, {}, Quaternion::identity);
    EXPECT_EQ(e, nullptr) << "carol is not the master";
    e = a->InstantiateRoomObject(k.templateName, {}, Quaternion::identity);
    ASSERT_TRUE(e);
    const int viewId = IdOf(e)->viewId();
    // Alice takes the room object as her own first.
    if (std::string(k.templateName) != "NetBox") {
      // NetBox is left out because its fixed option would refuse this request as well. In that row
      // the object stays owned by the room, and alice controls it as master.
      ASSERT_TRUE(IdOf(e)->RequestOwnership());
    }
    w.Settle();
    if (!k.ownerPresent) {
      // Nobody here has actor number 9, so the owner counts as gone although alice never leaves
      // the room.
      ASSERT_TRUE(IdOf(e)->TransferOwnership(9));  // an actor that is not here
      w.Settle();
    }
    NetworkIdentity* bobs = IdOf(b.Spawned(viewId));
    ASSERT_TRUE(bobs);
    ASSERT_FALSE(bobs->isMine());
    // The setup differs by row and may already have changed the owner, so only the growth from
    // here on is compared.
    const std::size_t changesBefore = bobs->GetComponent<Probe>()->ownerChanges.size();
    bobs->RequestOwnership();
    EXPECT_FALSE(bobs->isMine()) << "nothing changes before the service answers";
    w.Settle();
    EXPECT_EQ(bobs->isMine(), k.granted);
    // In a refused row this only says that carol does not see bob as the owner.
    EXPECT_EQ(IdOf(c.Spawned(viewId))->ownerActorNr() == 2, k.granted) << "everyone agrees";
    EXPECT_EQ(IdOf(e)->isMine(), !k.granted);
    // The bool adds as a number: a granted request gives exactly one more owner change, a refused
    // one none.
    EXPECT_EQ(bobs->GetComponent<Probe>()->ownerChanges.size(), changesBefore + k.granted);
  }
}

TEST(NetOwnership, TransferTakesEffectAtOnceForTheSenderAndOnlyTheControllerMayTransfer) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  Entity* e = a->Instantiate("NetBox", {}, Quaternion::identity);
  const int viewId = IdOf(e)->viewId();
  w.Settle();
  NetworkIdentity* theirs = IdOf(b.Spawned(viewId));
  // No frame is stepped before the two checks, so the refusal and its log line come from bob's own
  // client.
  EXPECT_FALSE(theirs->TransferOwnership(2));
  EXPECT_TRUE(b.Logged("refused: actor 1 controls it"));

  ASSERT_TRUE(IdOf(e)->TransferOwnership(2));
  EXPECT_FALSE(IdOf(e)->isMine()) << "the old owner lets go at once";
  // The probe notes the owner before the change: going from actor 1 to actor 2 records 1.
  EXPECT_EQ(e->GetComponent<Probe>()->ownerChanges, (std::vector<int>{1}));
  // Until the next frames carry the transfer over, neither side controls the entity.
  EXPECT_FALSE(theirs->isMine());
  w.Settle();
  EXPECT_TRUE(theirs->isMine());
  EXPECT_EQ(theirs->GetComponent<Probe>()->ownerChanges, (std::vector<int>{1}));
  EXPECT_EQ(e->GetComponent<Probe>()->ownerChanges.size(), 1u) << "the echo is not a change";
  // The new owner's stream is the one that counts now.
  theirs->GetComponent<Probe>()->value = 77;
  w.Settle();
  EXPECT_EQ(e->GetComponent<Probe>()->value, 77);
}

TEST(NetOwnership, WhenTheMasterLeavesTheLowestActorTakesOverRoomAndOrphanedEntities) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  NetClient& c = w.Join("carol");
  NetClient& d = w.Join("dave");
  Entity* room = a->InstantiateRoomObject("NetBox", {}, Quaternion::identity);
  Entity* held = a->InstantiateRoomObject("Grabbable", {}, Quaternion::identity);
  const int roomId = IdOf(room)->viewId(), heldId = IdOf(held)->viewId();
  w.Settle();
  IdOf(d.Spawned(heldId))->RequestOwnership();  // dave holds it, then leaves
  w.Settle();
  ASSERT_TRUE(IdOf(d.Spawned(heldId))->isMine());

  // The order matters: alice goes first, so bob is already master when dave leaves and his entity
  // is orphaned.
  ASSERT_TRUE(a->LeaveRoom());
  w.Settle();
  ASSERT_TRUE(d->LeaveRoom());
  w.Settle();
  for (NetClient* k : {&b, &c}) {
    SCOPED_TRACE(k->name);
    EXPECT_EQ(k->net->masterClient()->actorNumber, 2);
    EXPECT_EQ(k->manager()->Count("Master:bob"), 1);
    // The last number matches the players still in the room: 4 - 1 = 3 after alice, then 2 after
    // dave.
    EXPECT_EQ(k->manager()->Count("Left:alice:3"), 1);
    EXPECT_EQ(k->manager()->Count("Left:dave:2"), 1);
    ASSERT_TRUE(k->Spawned(roomId));
    ASSERT_TRUE(k->Spawned(heldId));
    EXPECT_EQ(IdOf(k->Spawned(roomId))->isMine(), k == &b) << "scene-owned: the new master";
    EXPECT_EQ(IdOf(k->Spawned(heldId))->isMine(), k == &b) << "orphaned: the new master";
    // Control and ownership are separate: bob's isMine() is true, yet the owner stays 0 and is not
    // set to his number 2.
    EXPECT_EQ(IdOf(k->Spawned(heldId))->ownerActorNr(), 0);
  }
  EXPECT_TRUE(b->isMasterClient());
  // Only the last entry is checked, since dave's takeover came before it. The 4 is dave's actor
  // number, the owner that was lost.
  EXPECT_EQ(b.Spawned(heldId)->GetComponent<Probe>()->ownerChanges.back(), 4);
}

}  // namespace
}  // namespace gb::test
