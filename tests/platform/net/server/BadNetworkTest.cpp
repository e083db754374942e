// State streams and reliable traffic through a seeded bad network (loss, delay, jitter).
#include <gtest/gtest.h>

#include "NetHarness.h"

namespace gb {
namespace {

TEST(BadNetwork, StreamsConvergeUnderLossAndDelayAndReliableStaysComplete) {
  NetHarness h(Wire::Local);
  const FaultSettings bad{20, 100, 30};  // % loss, ms delay, ms jitter, each way on each link
  TestPeer& a = h.AddPeer("alice", "1.0", bad, 11);
  TestPeer& b = h.AddPeer("bob", "1.0", bad, 12);
  ASSERT_TRUE(h.PumpUntil([&] { return a->State() == ClientState::ConnectedToLobby; }));
  a->CreateRoom("R", {});
  ASSERT_TRUE(
      h.PumpUntil([&] { return a->InRoom() && b->State() == ClientState::ConnectedToLobby; }));
  b->JoinRoom("R");
  ASSERT_TRUE(h.PumpUntil([&] { return b->InRoom(); }));
  const int32_t e = a->Instantiate("MyPlayer", Vector3(), Quaternion());
  ASSERT_TRUE(h.PumpUntil([&] { return b->FindEntity(e) != nullptr; }));

  // 20 ticks/s for 3 s of movement, then 1 s standing still (the owner keeps sending, as the
  // sync components do), with a remote call every half second.
  int sent = 0, calls = 0;
  for (int round = 0; round < 400; ++round) {
    const float x = std::min(round, 300) * 0.01f;
    if (round % 5 == 0) {
      a->SendStream(e, {NetValue(Vector3(x, 0, 0))});
      ++sent;
    }
    if (round % 50 == 0) a->Rpc(e, "Tick", {NetValue(calls++)}, RpcTarget::Others);
    h.Pump();
  }
  h.Settle(50);
  const auto got = b.Of(RoomEventKind::StreamReceived);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().values[0].AsVector3(), Vector3(3, 0, 0));  // converged on the last state
  for (std::size_t i = 1; i < got.size(); ++i) {
    EXPECT_GT(got[i].seq, got[i - 1].seq);  // never an older state after a newer one
    EXPECT_GE(got[i].values[0].AsVector3().x, got[i - 1].values[0].AsVector3().x);
  }
  // About 0.8 * 0.8 of them get through both links.
  EXPECT_GT(got.size(), sent * 50u / 100);
  EXPECT_LT(got.size(), sent * 80u / 100);
  const auto ticks = b.Of(RoomEventKind::RpcReceived);
  ASSERT_EQ(ticks.size(), static_cast<std::size_t>(calls));  // the reliable channel loses nothing
  for (int i = 0; i < calls; ++i) EXPECT_EQ(ticks[i].values[0].AsInt(), i);
}

}  // namespace
}  // namespace gb
