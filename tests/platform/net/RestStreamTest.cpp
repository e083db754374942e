// Streams at rest: an entity whose body rests sends its unchanged state a couple of times more
// and then nothing; a change, waking or a new controller starts it again; the room service keeps
// the newest block for players who join later. And a per-entity stream interval.
#include <gtest/gtest.h>

#include "NetWorlds.h"

namespace gb::test {
namespace {

Sleeper* SleeperOf(Entity* e) {
  return e ? e->GetComponent<Sleeper>() : nullptr;
}

TEST(NetRestStream, AnUnchangedRestingStateGoesQuietAfterItsRepeats) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  Entity* e = a->Instantiate("Sleeper", {}, Quaternion::identity);
  NetworkIdentity* id = IdOf(e);
  SleeperOf(e)->value = 4;
  w.Settle();
  Sleeper* copy = SleeperOf(b.Spawned(id->viewId()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->value, 4);

  // Awake: every tick (20 a second over 50 frames a second).
  id->ResetStreamCount();
  w.Settle(50);
  EXPECT_NEAR(id->streamsSent(), 20, 1);
  EXPECT_FALSE(id->streamQuiet());

  // At rest: the first resting block, then kRestRepeats copies kRestRepeatInterval apart.
  SleeperOf(e)->resting = true;
  id->ResetStreamCount();
  w.Settle(50);
  EXPECT_EQ(id->streamsSent(), 1 + NetworkIdentity::kRestRepeats);
  EXPECT_TRUE(id->streamQuiet());
  const int reads = copy->reads;
  id->ResetStreamCount();
  w.Settle(100);
  EXPECT_EQ(id->streamsSent(), 0) << "nothing while it rests unchanged";
  EXPECT_EQ(copy->reads, reads);

  // A change while resting goes out (and is repeated), then it is quiet again.
  SleeperOf(e)->value = 9;
  w.Settle(50);
  EXPECT_EQ(copy->value, 9);
  EXPECT_EQ(id->streamsSent(), 1 + NetworkIdentity::kRestRepeats);
  EXPECT_TRUE(id->streamQuiet());

  // Waking streams every tick again.
  SleeperOf(e)->resting = false;
  id->ResetStreamCount();
  w.Settle(50);
  EXPECT_NEAR(id->streamsSent(), 20, 1);
}

TEST(NetRestStream, AJoinerGetsTheNewestStateOfAQuietEntityFromTheService) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  Entity* e = a->Instantiate("Sleeper", {}, Quaternion::identity);
  NetworkIdentity* id = IdOf(e);
  SleeperOf(e)->value = 3;
  w.Settle();
  SleeperOf(e)->value = 12;
  SleeperOf(e)->resting = true;
  w.Settle(50);
  ASSERT_TRUE(id->streamQuiet());
  id->ResetStreamCount();

  NetClient& c = w.Join("cat");
  Sleeper* copy = SleeperOf(c.Spawned(id->viewId()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->value, 12) << "the newest block, though the owner sends nothing";
  EXPECT_EQ(copy->reads, 1);
  EXPECT_EQ(id->streamsSent(), 0);

  // The joiner's copy still takes the owner's next live block.
  SleeperOf(e)->value = 13;
  w.Settle(20);
  EXPECT_EQ(copy->value, 13);
}

TEST(NetRestStream, TheServiceKeepsOnlySmallBlocks) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  Entity* e = a->Instantiate("Sleeper", {}, Quaternion::identity);
  NetworkIdentity* id = IdOf(e);
  SleeperOf(e)->value = 8;
  SleeperOf(e)->payload = std::string(600, 'x');  // a block over what the service keeps
  SleeperOf(e)->resting = true;
  w.Settle(50);
  ASSERT_TRUE(id->streamQuiet());
  NetClient& c = w.Join("cat");
  Sleeper* copy = SleeperOf(c.Spawned(id->viewId()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->reads, 0) << "a large block is relayed but not kept";
  SleeperOf(e)->payload.clear();  // a change: sent, kept, and read by the joiner
  w.Settle(20);
  EXPECT_EQ(copy->value, 8);
}

TEST(NetRestStream, TheNewestStateOutlivesItsWriterLeaving) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  Entity* e = a->InstantiateRoomObject("Sleeper", {}, Quaternion::identity);
  const int view = IdOf(e)->viewId();
  w.Settle();
  // Bob takes it over, sets a state, rests and leaves: the room keeps it, alice controls it.
  Entity* mine = b.Spawned(view);
  ASSERT_TRUE(IdOf(mine)->RequestOwnership());
  ASSERT_TRUE(w.StepUntil([&] { return IdOf(mine)->isMine(); }));
  SleeperOf(mine)->value = 21;
  SleeperOf(mine)->resting = true;
  w.Settle(50);
  EXPECT_EQ(SleeperOf(e)->value, 21);
  b->LeaveRoom();
  ASSERT_TRUE(w.StepUntil([&] { return IdOf(e)->isMine(); }));
  SleeperOf(e)->resting = true;

  NetClient& c = w.Join("cat");
  Sleeper* copy = SleeperOf(c.Spawned(view));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->value, 21);
}

TEST(NetRestStream, AStreamIntervalSpacesTheBlocks) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  Entity* e = a->Instantiate("Sleeper", {}, Quaternion::identity);
  NetworkIdentity* id = IdOf(e);
  id->streamInterval = 0.1f;
  w.Settle();
  Sleeper* copy = SleeperOf(b.Spawned(id->viewId()));
  ASSERT_NE(copy, nullptr);
  const int before = copy->reads;
  id->ResetStreamCount();
  w.Settle(100);  // 2 s
  EXPECT_NEAR(id->streamsSent(), 20, 1);
  EXPECT_NEAR(copy->reads - before, 20, 1);
}

}  // namespace
}  // namespace gb::test
