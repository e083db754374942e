// State streams: blocks per observed component, the pose and animation synchronisers, rates.
#include <gtest/gtest.h>

#include "NetWorlds.h"
#include "platform/engine/Animator.h"
#include "platform/net/PacedTransport.h"
#include "platform/net/TransformSync.h"

namespace gb::test {
namespace {

// Send on the writing side appends straight to the caller's array, so `block` can be checked and
// then given to the reader with no closing call in between. On the reading side count() stays at 2
// after two reads past the end: it tells how many values the block holds, not how far reading has
// come.
TEST(NetStreamBlock, ReadingPastTheEndGivesNilAndEachSideIgnoresTheOthersCalls) {
  NetValue::Array block;
  NetStream out = NetStream::ForWriting(block, 1.5, 2);
  EXPECT_TRUE(out.isWriting());
  EXPECT_FALSE(out.isReading());
  out.Send(3);
  out.Send("x");
  EXPECT_TRUE(out.Receive().IsNil()) << "a writing stream has nothing to read";
  EXPECT_EQ(block, (NetValue::Array{3, "x"}));

  NetStream in = NetStream::ForReading(block, 1.5, 2);
  EXPECT_TRUE(in.isReading());
  in.Send(99);  // ignored
  EXPECT_EQ(in.Receive(), NetValue(3));
  EXPECT_EQ(in.Receive(), NetValue("x"));
  EXPECT_TRUE(in.Receive().IsNil());
  EXPECT_TRUE(in.Receive().IsNil());
  EXPECT_EQ(in.count(), 2u);
  EXPECT_DOUBLE_EQ(in.sentTime(), 1.5);
  EXPECT_EQ(in.senderActorNr(), 2);
}

TEST(NetStreams, EachObservedComponentReadsItsOwnBlockAtTheSerializationRate) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  Entity* box = a->Instantiate("NetBox", {}, Quaternion::identity);
  Entity* picky = a->Instantiate("Picky", {}, Quaternion::identity);
  box->GetComponent<Probe>()->value = 5;
  // Picky's Probe gets a value other than the default, so if its block were sent by mistake the
  // copy would show 6 instead of 0.
  picky->GetComponent<Probe>()->value = 6;
  box->transform().SetPosition({1, 2, 3});
  picky->transform().SetPosition({4, 5, 6});
  // The copies are looked up only after this, because Spawned's result is used below without a
  // null check.
  w.Settle();
  Entity* boxCopy = b.Spawned(IdOf(box)->viewId());
  Entity* pickyCopy = b.Spawned(IdOf(picky)->viewId());
  Probe* probe = boxCopy->GetComponent<Probe>();
  EXPECT_EQ(probe->value, 5);
  EXPECT_TRUE(probe->extra.IsNil()) << "reading more than was written gives Nil";
  EXPECT_LT(Vector3::Distance(boxCopy->transform().position(), {1, 2, 3}), 1e-4f)
      << "the next block is not disturbed by the over-read";
  EXPECT_EQ(pickyCopy->GetComponent<Probe>()->value, 0) << "not in Picky's observed list";
  EXPECT_EQ(pickyCopy->GetComponent<Probe>()->reads, 0);
  EXPECT_LT(Vector3::Distance(pickyCopy->transform().position(), {4, 5, 6}), 1e-4f);
  EXPECT_EQ(box->GetComponent<Probe>()->reads, 0) << "the owner only writes";

  // 20 ticks a second over 50 frames a second: a second brings 20 blocks.
  const int before = probe->reads;
  // 50 frames at 50 a second are one second, so 20 reads are expected. The window may open
  // anywhere between two ticks, which is why one read more or less is accepted.
  for (int i = 0; i < 50; ++i) w.Step();
  EXPECT_NEAR(probe->reads - before, 20, 1);
  // The rate is changed on a running client and must hold from the next frames on: one second at 5
  // ticks a second gives 5 reads, with neither side rejoining.
  a->serializationRate = 5;
  const int slower = probe->reads;
  for (int i = 0; i < 50; ++i) w.Step();
  EXPECT_NEAR(probe->reads - slower, 5, 1);
}

struct LinkCase {
  const char* name;
  FaultSettings faults;
};

// The fixture holds no state. Each case builds its own worlds, and GetParam() only picks the
// faults on the joining client's link.
class NetTransformSync : public testing::TestWithParam<LinkCase> {};

// The owner drives the box along x at 2 units/s for 2 s, then stops; the copy trails smoothly
// and settles exactly where the owner stopped.
TEST_P(NetTransformSync, RemoteCopiesFollowSmoothlyAndConvergeWhenTheOwnerStops) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob", "R", GetParam().faults, 11);
  Entity* box = a->Instantiate("NetBox", {}, Quaternion::identity);
  const int viewId = IdOf(box)->viewId();
  // The wait ends as soon as the copy exists, however long the faulty link takes. It is an ASSERT
  // because the copy is dereferenced on every frame that follows.
  ASSERT_TRUE(w.StepUntil([&] { return b.Spawned(viewId) != nullptr; }));
  Entity* copy = b.Spawned(viewId);
  const float speed = 2;  // units/s
  float x = 0, lastCopyX = 0, maxStep = 0, maxLag = 0;
  int backwards = 0;
  for (int i = 0; i < 100; ++i) {
    // The owner moves before the step, so the lag is measured against the newest position. After
    // 100 frames of 0.02 s x is 4 units and the yaw x * 10 is 40 degrees.
    x += speed * NetWorlds::kFrame;
    box->transform().SetPositionAndRotation({x, 0, 0}, Quaternion::Euler(0, x * 10, 0));
    w.Step();
    const float copyX = copy->transform().position().x;
    if (i > 30) {  // once the first samples are in
      maxLag = std::max(maxLag, x - copyX);
      maxStep = std::max(maxStep, std::abs(copyX - lastCopyX));
      if (copyX < lastCopyX - 1e-4f) ++backwards;
    }
    // Kept up to date during the skipped frames too, so the first measured step, at i = 31, is
    // compared with frame 30 and not with 0.
    lastCopyX = copyX;
  }
  if (GetParam().faults.lossPercent > 0) {
    ASSERT_TRUE(b.faults);
    EXPECT_GE(b.faults->DroppedPackets(), 5u) << "the link really was lossy";
  }
  // Delay + buffer, plus a few ticks of loss, at 2 units/s.
  EXPECT_LT(maxLag, speed * 0.5f) << GetParam().name;
  std::printf("[ %s ] max lag %.3f units, max step %.3f units\n", GetParam().name, maxLag, maxStep);
  // At 0.02 s a frame this allows 2 * 0.02 * 4 = 0.16 units in one frame, four times the owner's
  // own step. The copy may catch up after a loss but may not leap.
  EXPECT_LT(maxStep, speed * NetWorlds::kFrame * 4) << "no jumps";
  EXPECT_EQ(backwards, 0) << "never moves back";
  // The box is not moved in these frames, so the trailing distance has to shrink to nothing. A
  // copy that kept a constant lag would pass the loop above and fail here.
  w.Settle(60);
  EXPECT_LT(Vector3::Distance(copy->transform().position(), box->transform().position()), 1e-3f);
  EXPECT_LT(Quaternion::Angle(copy->transform().rotation(), box->transform().rotation()), 0.1f);
}

// The faults are loss in percent, delay in milliseconds and jitter. The last two cases differ only
// in the jitter, so a failure in "jittery" alone points to uneven arrival rather than to loss.
INSTANTIATE_TEST_SUITE_P(Links, NetTransformSync,
                         testing::Values(LinkCase{"clean", {}}, LinkCase{"lossy", {20, 100, 0}},
                                         LinkCase{"jittery", {20, 100, 30}}),
                         [](const testing::TestParamInfo<LinkCase>& info) {
                           // The name becomes the suffix of the test's name, so googletest needs
                           // it unique and made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST(NetTransformSyncTeleport, AJumpLongerThanTheSnapDistanceIsNeverInterpolated) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  Entity* box = a->Instantiate("NetBox", {}, Quaternion::identity);
  w.Settle();
  Entity* copy = b.Spawned(IdOf(box)->viewId());
  // Guards the premise: with a snap distance of 50 or more the jump below would rightly be
  // smoothed, and the loop's failures would mislead.
  ASSERT_LT(copy->GetComponent<TransformSync>()->snapDistance, 50);
  box->transform().SetPosition({50, 0, 0});
  for (int i = 0; i < 40; ++i) {
    w.Step();
    const float cx = copy->transform().position().x;
    // Exact comparison is intended. An interpolated frame would show some x between 0 and 50,
    // while a snap shows only the two positions the owner really had.
    EXPECT_TRUE(cx == 0 || cx == 50) << "at step " << i << " the copy shows x = " << cx;
  }
  EXPECT_EQ(copy->transform().position().x, 50);
}

TEST(NetAnimatorSync, BoolsArriveAsTheyAreAndFloatsAreDamped) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  Entity* avatar = a->Instantiate("Avatar", {}, Quaternion::identity);
  auto* anim = avatar->GetComponent<Animator>();
  // Set before the first Settle, so 0.5 is the first value the copy receives and there is nothing
  // earlier to damp from.
  anim->SetFloat("bSpeed", 0.5f);
  w.Settle();
  Animator* copy = b.Spawned(IdOf(avatar)->viewId())->GetComponent<Animator>();
  EXPECT_FLOAT_EQ(copy->GetFloat("bSpeed"), 0.5f) << "the first value is taken as it is";
  anim->SetFloat("bSpeed", 1);
  anim->SetBool("death", true);
  // Stops at the first step that shows the bool, which catches the float on its way. With more
  // steps it would reach 1 and the check for less than 1 would fail.
  ASSERT_TRUE(w.StepUntil([&] { return copy->GetBool("death"); }, 50));
  // The float moves towards 1 over ~0.1 s instead of stepping there with the bool.
  const float first = copy->GetFloat("bSpeed");
  EXPECT_GT(first, 0.5f);
  EXPECT_LT(first, 1.0f);
  w.Settle(30);
  EXPECT_NEAR(copy->GetFloat("bSpeed"), 1.0f, 1e-3f);
}

TEST(NetPacing, MessagesWaitForTheSendRateAndACloseLetsThemOut) {
  auto listener = LocalTransport::Listen();
  auto raw = LocalTransport::Connect(*listener);
  PacedTransport paced(std::move(raw));
  TransportEvent ev;
  // Takes the connect event off the listener, so the polls below see only what the paced side lets
  // out.
  while (listener->Poll(ev)) {
  }
  const std::vector<uint8_t> one{1}, two{2};
  paced.Send(kServerPeer, Channel::Reliable, one);
  paced.Send(kServerPeer, Channel::Unreliable, two);
  paced.Flush();  // the room client's own flushes do not let anything out
  EXPECT_FALSE(listener->Poll(ev));
  EXPECT_EQ(paced.queued(), 2u);
  // One Release lets out everything queued, in the order of the Send calls even across the two
  // channels.
  paced.Release();
  ASSERT_TRUE(listener->Poll(ev));
  EXPECT_EQ(ev.data, one);
  ASSERT_TRUE(listener->Poll(ev));
  EXPECT_EQ(ev.data, two);
  EXPECT_EQ(ev.channel, Channel::Unreliable);
  paced.Send(kServerPeer, Channel::Reliable, one);
  paced.Close(kServerPeer);
  ASSERT_TRUE(listener->Poll(ev));
  EXPECT_EQ(ev.kind, TransportEvent::Kind::Received) << "what was queued goes before the close";
}

TEST(NetPacing, AWorldSendsAtItsSendRate) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  a->sendRate = 10;  // every 5th frame at 50 frames a second
  w.Settle(10);
  // Every frame sends one Ping, but `arrivals` counts the frames in which the counter grew, not
  // the messages. With a send every 5th frame, 50 pings arrive 5 at a time in 10 such frames.
  const int start = b.manager()->pings;
  int arrivals = 0;
  for (int i = 0; i < 50; ++i) {
    a->Find(1)->Rpc("Ping", RpcTarget::Others);
    const int before = b.manager()->pings;
    w.Step();
    arrivals += b.manager()->pings > before;
  }
  // Brings in a batch that was still queued when the loop ended. The total can then be checked
  // exactly, while `arrivals` keeps a tolerance of one.
  w.Settle(10);
  EXPECT_EQ(b.manager()->pings - start, 50) << "nothing is lost by pacing";
  EXPECT_NEAR(arrivals, 10, 1) << "they arrive in 10 batches";
}

}  // namespace
}  // namespace gb::test
