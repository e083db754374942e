// Poses from the network are checked where they enter and before they leave: one entity with a
// pose nobody can use (not finite, or absurdly far out) is refused alone, and the entities
// beside it in the same stream batch go on as before. Also: a flood of malformed remote calls
// costs one log line per cause and sender, plus a count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NetWorlds.h"
#include "platform/net/PoseLimits.h"
#include "platform/net/TransformSync.h"

namespace gb::test {
namespace {

// Counts log lines, not occurrences: a line that holds the needle twice adds one. Nothing is
// cleared between calls, so later counts in a test include the earlier lines.
int CountLogged(const NetClient& c, const std::string& needle) {
  int n = 0;
  for (const LogLine& l : c.world->log().Capture())
    if (l.text.find(needle) != std::string::npos) ++n;
  return n;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(NetPoses, AnOwnersUnusablePoseStaysHomeAndTheRestOfTheBatchGoesOn) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  Entity* faulty = a->Instantiate("NetBox", {1, 0, 0}, Quaternion::identity);
  Entity* fine = a->Instantiate("NetBox", {}, Quaternion::identity);
  w.Settle();
  Entity* faultyCopy = b.Spawned(IdOf(faulty)->viewId());
  Entity* fineCopy = b.Spawned(IdOf(fine)->viewId());
  ASSERT_NE(faultyCopy, nullptr);
  ASSERT_NE(fineCopy, nullptr);

  // The values fail in different ways. 3e38 is finite, but its square overflows a float; NaN makes
  // every ordered comparison false; 2e6 is an ordinary number that is merely too far out.
  const Vector3 bad[] = {
      {3e38f, 0, 0}, {-3e38f, 3e38f, 0}, {kNaN, 0, 0}, {0, kInf, 0}, {0, 0, 2e6f}};
  // Kept outside the loop so that the good box never jumps back: it moves 30 * 0.05 = 1.5 units
  // per bad pose, 7.5 in all.
  float x = 0;
  for (const Vector3& pose : bad) {
    SCOPED_TRACE(testing::Message() << pose.x << ", " << pose.y << ", " << pose.z);
    faulty->transform().SetPosition(pose);
    for (int i = 0; i < 30; ++i) {
      x += 0.05f;
      fine->transform().SetPosition({x, 0, 0});
      w.Step();
    }
    // The copy trails its owner, so it gets some frames with the target standing still before the
    // tight comparison.
    w.Settle(20);
    EXPECT_LT(Vector3::Distance(fineCopy->transform().position(), {x, 0, 0}), 1e-3f)
        << "the other entity of the batch still arrives";
    // The expected place is the spawn pose in all five rounds, because no usable pose is set in
    // between.
    EXPECT_LT(Vector3::Distance(faultyCopy->transform().position(), {1, 0, 0}), 1e-3f)
        << "the copy keeps the last usable pose";
  }
  // One line covers all five bad poses, since the entity never became usable again between them.
  EXPECT_EQ(CountLogged(a, "not streamed until it is"), 1) << "logged once";
  faulty->transform().SetPosition({4, 0, 0});
  w.Settle(30);
  EXPECT_LT(Vector3::Distance(faultyCopy->transform().position(), {4, 0, 0}), 1e-3f)
      << "a usable pose goes out again";
}

TEST(NetPoses, AStreamedPoseBeyondTheBoundIsRefusedForItsEntityOnly) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  // This peer writes its stream blocks by hand, with no TransformSync on its side, so the refusal
  // has to come from the receiving clients.
  RawPeer& raw = w.Raw("mallory");
  raw.client->JoinRoom("R");
  ASSERT_TRUE(w.StepUntil([&] { return raw.client->InRoom(); }));
  const int32_t view = raw.client->Instantiate("NetBox", {2, 0, 0}, Quaternion::identity);
  ASSERT_NE(view, 0);
  // Both clients need their copy before the bad blocks start, as those copies are what is checked
  // below.
  ASSERT_TRUE(w.StepUntil([&] { return a.Spawned(view) && b.Spawned(view); }));

  // [sent time, Probe block, TransformSync block], as an engine would write it.
  double t = 1;
  for (const Vector3 pose : {Vector3{3e38f, 0, 0}, Vector3{0, -3e38f, 0}, Vector3{0, 0, 5e6f}}) {
    for (int i = 0; i < 5; ++i) {
      // Sent time advances by 0.05 s per block, from 1.05 to 1.75 over the 15 blocks.
      t += 0.05;
      raw.client->SendStream(
          view, {NetValue(t), NetValue::Array{7}, NetValue::Array{pose, Quaternion::identity}});
      raw.client->Flush();
      w.Step();
    }
  }
  w.Settle(20);
  for (NetClient* c : {&a, &b}) {
    SCOPED_TRACE(c->name);
    Entity* copy = c->Spawned(view);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(PoseUsable(copy->transform().position()));
    EXPECT_LT(Vector3::Distance(copy->transform().position(), {2, 0, 0}), 1e-3f);
    EXPECT_EQ(copy->GetComponent<Probe>()->value, 7) << "the entity's other block is read";
    // All 15 blocks carry a bad position, yet each receiver writes a single line.
    EXPECT_EQ(CountLogged(*c, "was refused"), 1) << "logged once";
  }
}

TEST(NetPoses, ASpawnAtAnUnusablePoseIsNotBuiltAndTheOthersAre) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  EXPECT_EQ(a->Instantiate("NetBox", {2e6f, 0, 0}, Quaternion::identity), nullptr)
      << "refused before it is sent";
  // The position is fine here; a NaN in the rotation alone is enough to refuse the spawn.
  EXPECT_EQ(a->Instantiate("NetBox", {}, Quaternion{kNaN, 0, 0, 1}), nullptr);
  RawPeer& raw = w.Raw("mallory");
  raw.client->JoinRoom("R");
  ASSERT_TRUE(w.StepUntil([&] { return raw.client->InRoom(); }));
  const int32_t far = raw.client->Instantiate("NetBox", {3e38f, 0, -3e38f}, Quaternion::identity);
  // Sent after the bad spawn, so its arrival shows that the refusal did not hold up what came
  // behind it.
  const int32_t near = raw.client->Instantiate("NetBox", {1, 2, 3}, Quaternion::identity);
  ASSERT_TRUE(w.StepUntil([&] { return a.Spawned(near) && b.Spawned(near); }));
  w.Settle();
  for (NetClient* c : {&a, &b}) {
    SCOPED_TRACE(c->name);
    EXPECT_EQ(c->Spawned(far), nullptr);
    EXPECT_LT(Vector3::Distance(c->Spawned(near)->transform().position(), {1, 2, 3}), 1e-3f);
    EXPECT_EQ(CountLogged(*c, "not created here"), 1);
  }
  // The master goes on streaming what it controls.
  Entity* box = a->Instantiate("NetBox", {}, Quaternion::identity);
  // Moved away from the pose given at the spawn, so bob's copy must follow a later update to reach
  // x = 5.
  box->transform().SetPosition({5, 0, 0});
  w.Settle();
  EXPECT_LT(Vector3::Distance(b.Spawned(IdOf(box)->viewId())->transform().position(), {5, 0, 0}),
            1e-3f);
}

TEST(NetPoses, ARemoteCallWithAValueThatIsNotFiniteIsNotSentNorRunHere) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  NetworkIdentity* id = b->Find(1);
  EXPECT_FALSE(id->Rpc("TakeDamage", RpcTarget::All, {kNaN, "bob"}));
  // The first argument is finite and the infinity sits in a vector inside an array, so the check
  // has to descend into nested values.
  EXPECT_FALSE(id->Rpc("TakeDamage", RpcTarget::All, {1.0f, NetValue::Array{Vector3{0, kInf, 0}}}));
  EXPECT_TRUE(b.Logged("not sent: an argument is not finite"));
  // RpcTarget::All includes the caller, so bob's own damage also shows whether a refused call
  // still ran locally.
  ASSERT_TRUE(id->Rpc("TakeDamage", RpcTarget::All, {10.0f, "bob"}));
  w.Settle(10);
  EXPECT_FLOAT_EQ(a.manager()->damage, 10) << "only the finite call arrives";
  EXPECT_FLOAT_EQ(b.manager()->damage, 10) << "and only it ran on the sender";
}

TEST(NetRpcFlood, EachCauseAndSenderIsLoggedOnceWithACountAfterTheInterval) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  RawPeer& raw = w.Raw("mallory");
  raw.client->JoinRoom("R");
  ASSERT_TRUE(w.StepUntil([&] { return raw.client->InRoom(); }));
  constexpr int kCalls = 150;  // 450 calls: within the service's burst of remote calls
  for (int i = 0; i < kCalls; ++i) {
    // Three causes per round: a wrong argument type, a view that does not exist and an unknown
    // method name.
    raw.client->Rpc(1, "TakeDamage", {"ten", "x"}, RpcTarget::All);
    raw.client->Rpc(4242, "Ping", {}, RpcTarget::All);
    // The name differs in every call, Nope0 to Nope149, but they must count as one cause.
    // Otherwise new names would get around the limit on log lines.
    raw.client->Rpc(1, "Nope" + std::to_string(i), {}, RpcTarget::All);
  }
  raw.client->Flush();
  w.Settle(20);
  EXPECT_EQ(CountLogged(a, "argument 1 is string, expected float"), 1);
  EXPECT_EQ(CountLogged(a, "no such view here"), 1);
  EXPECT_EQ(CountLogged(a, "unknown remote call Nope"), 1);
  EXPECT_EQ(CountLogged(a, "more in the last 10 s"), 0) << "not before the interval is over";
  w.Settle(500);  // 10 s
  // Of 150 calls per cause the first was logged in full, which leaves 149. This text has to change
  // along with kCalls.
  EXPECT_EQ(CountLogged(a, "(149 more in the last 10 s)"), 3) << "one count per cause";
  // The summary line repeats the text of its cause, so it matches too: one original plus one
  // summary.
  EXPECT_EQ(CountLogged(a, "argument 1 is string, expected float"), 2);

  // A new window: the next fault is logged at once again.
  raw.client->Rpc(1, "TakeDamage", {"ten", "x"}, RpcTarget::All);
  raw.client->Flush();
  w.Settle(5);
  // The two earlier matches plus the new fault, which did not wait for another interval.
  EXPECT_EQ(CountLogged(a, "argument 1 is string, expected float"), 3);
  // A call with a wrong argument type is dropped before the method runs, so none of the 151
  // TakeDamage calls has any effect.
  EXPECT_FLOAT_EQ(a.manager()->damage, 0);
}

}  // namespace
}  // namespace gb::test
