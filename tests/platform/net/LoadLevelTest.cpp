// Level loading holds the room's messages so that none of them reaches the scene being left.
#include <gtest/gtest.h>

#include "NetWorlds.h"

namespace gb::test {
namespace {

int JournalCount(const std::string& entry) {
  const auto& j = Probe::Journal();
  return static_cast<int>(std::count(j.begin(), j.end(), entry));
}

TEST(NetLoadLevel, MessagesThatArriveWithTheRoomWaitUntilTheNewSceneIsLoaded) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  Entity* box = a->Instantiate("NetBox", {1, 0, 0}, Quaternion::identity, {5});
  const int boxId = box->GetComponent<NetworkIdentity>()->viewId();
  NetClient& b = w.Connect("bob");
  b.manager()->loadOnJoin = "Arena";
  b.manager()->label = "old";  // alice's scene probe is "lobby" too
  b->sendRate = 0;             // every frame: the join leaves with this one
  ASSERT_TRUE(b->JoinRoom("R"));
  b.world->Tick(NetWorlds::kFrame);

  // Bob's world sleeps while the room welcomes him and alice talks to him at once, so that
  // everything lands in his next frame together with the room itself.
  bool pinged = false;
  for (int i = 0; i < 20; ++i) {
    w.now += NetWorlds::kFrame;
    w.service->Poll(w.now);
    a.world->Tick(NetWorlds::kFrame);
    if (!pinged && a.manager()->Count("Entered:bob") == 1) {
      pinged = a->Find(1)->Rpc("Ping", RpcTarget::Others);
      a->SetRoomProperties({{"Round", 2}});
    }
  }
  ASSERT_TRUE(pinged);
  w.service->Poll(w.now);

  b.world->Tick(NetWorlds::kFrame);  // joins, loads Arena at the end of this frame
  EXPECT_EQ(JournalCount("old:QueueHeld"), 1) << "held from the moment the load starts";
  EXPECT_EQ(b.world->activeSceneName(), "Arena");
  EXPECT_EQ(JournalCount("old:Ping"), 0) << "nothing reached the old scene";
  EXPECT_EQ(JournalCount("old:RoomProps:" + ToString(NetProperties{{"Round", 2}})), 0);

  w.Settle(5);
  EXPECT_TRUE(b->isMessageQueueRunning());
  ASSERT_TRUE(b.manager());
  EXPECT_EQ(b.manager()->label, "arena");
  EXPECT_EQ(b.manager()->pings, 1) << "the call waited for the new scene";
  EXPECT_EQ(JournalCount("arena:RoomProps:" + ToString(NetProperties{{"Round", 2}})), 1);
  Entity* copy = b.Spawned(boxId);
  ASSERT_TRUE(copy) << "built into the new scene, not into the one that was unloaded";
  EXPECT_EQ(copy->GetComponent<NetworkIdentity>()->instantiationData(), (NetValue::Array{5}));
}

TEST(NetLoadLevel, ABadSceneNeverHoldsTheQueueForever) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  b->LoadLevel("Nowhere");
  EXPECT_TRUE(b.Logged("LoadLevel: no scene named 'Nowhere'"));
  EXPECT_TRUE(b->isMessageQueueRunning()) << "an unknown scene does not start a load";

  b->LoadLevel("Broken");  // listed, but its data is bad: the load fails at the end of the frame
  EXPECT_FALSE(b->isMessageQueueRunning());
  a->Find(1)->Rpc("Ping", RpcTarget::Others);
  w.Settle(10);
  EXPECT_TRUE(b.Logged("LoadLevel Broken: the scene did not load"));
  EXPECT_TRUE(b->isMessageQueueRunning());
  EXPECT_EQ(b.manager()->pings, 1) << "the old scene stayed, and gets its messages again";
}

TEST(NetLoadLevel, TheGameCanHoldAndReleaseTheQueueItself) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  b->SetMessageQueueRunning(false);
  a->Find(1)->Rpc("Ping", RpcTarget::Others);
  w.Settle(10);
  EXPECT_EQ(b.manager()->pings, 0);
  b->SetMessageQueueRunning(true);
  w.Step();
  EXPECT_EQ(b.manager()->pings, 1);
}

}  // namespace
}  // namespace gb::test
