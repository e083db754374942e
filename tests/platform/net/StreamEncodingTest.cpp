// The compact wire forms of the pose and animation synchronisers: values come back within half
// a step, the blocks are as small as the format promises, and plain float blocks still read.
#include <gtest/gtest.h>

#include "NetWorlds.h"
#include "platform/engine/Animator.h"
#include "platform/net/AnimatorSync.h"
#include "platform/net/StreamQuantize.h"
#include "platform/net/TransformSync.h"
#include "platform/net/protocol/Protocol.h"

namespace gb::test {
namespace {

std::size_t BlockBytes(const NetValue::Array& block) {
  std::size_t n = 0;
  for (const NetValue& v : block) n += EncodedSize(v);
  return n;
}

TEST(StreamQuantize, StepsRoundToTheNearestAndTakeTheSmallestInteger) {
  struct Case {
    float value, step;
    int32_t steps;
    std::size_t bytes;  // msgpack: fixint, int8, int16
  } cases[] = {
      {0.0f, 0.01f, 0, 1},        {1.0f, 0.01f, 100, 1},        {-0.31f, 0.01f, -31, 1},
      {-1.0f, 0.01f, -100, 2},    {2.0f, 0.01f, 200, 2},        {4.4f, 0.01f, 440, 3},
      {-50.0f, 0.01f, -5000, 3},  {0.0049f, 0.01f, 0, 1},       {0.0051f, 0.01f, 1, 1},
      {163.8f, 0.005f, 32760, 3}, {-400.0f, 0.005f, -80000, 5},
  };
  for (const Case& c : cases) {
    const NetValue v = QuantizeFloat(c.value, c.step);
    ASSERT_TRUE(v.Is(NetValue::Type::Int)) << c.value;
    EXPECT_EQ(v.AsInt(), c.steps) << c.value;
    EXPECT_EQ(EncodedSize(v), c.bytes) << c.value;
    EXPECT_NEAR(ReadQuantizedFloat(v, c.step, 99), c.value, c.step / 2 + 1e-6f) << c.value;
  }
  EXPECT_EQ(QuantizeFloat(std::nanf(""), 0.01f).AsInt(), 0) << "a NaN never reaches the wire";
  EXPECT_FLOAT_EQ(ReadQuantizedFloat(NetValue(0.25f), 0.01f, 9), 0.25f) << "a float is itself";
  EXPECT_FLOAT_EQ(ReadQuantizedFloat(NetValue("x"), 0.01f, 9), 9) << "anything else: fallback";
}

// The owner puts the box at poses across a map; once settled the copy shows each within half a
// step: 2.5 mm of position, 0.005 degrees of yaw.
TEST(NetTransformSyncCompact, PosesComeBackWithinHalfAStep) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  Entity* box = a->Instantiate("SlimBox", {}, Quaternion::identity);
  w.Settle();
  Entity* copy = b.Spawned(IdOf(box)->viewId());
  ASSERT_NE(copy, nullptr);
  struct Pose {
    Vector3 position;
    float yaw;
  } poses[] = {{{0, 0, 0}, 0},
               {{12.3456f, -0.0031f, -150.0024f}, 37.123f},
               {{-160.001f, 45.5f, 160.0049f}, -179.99f},
               {{300.0f, 1.0f, -400.0f}, 270.0f}};  // beyond int16 steps: int32
  for (const Pose& p : poses) {
    box->transform().SetPositionAndRotation(p.position, Quaternion::Euler(0, p.yaw, 0));
    w.Settle(40);
    const Vector3 shown = copy->transform().position();
    EXPECT_NEAR(shown.x, p.position.x, 0.0025f + 1e-4f);
    EXPECT_NEAR(shown.y, p.position.y, 0.0025f + 1e-4f);
    EXPECT_NEAR(shown.z, p.position.z, 0.0025f + 1e-4f);
    EXPECT_LT(Quaternion::Angle(copy->transform().rotation(), Quaternion::Euler(0, p.yaw, 0)),
              0.005f + 0.01f)
        << "yaw " << p.yaw;
  }
}

// What a walking character writes each tick: plain, 48 bytes of values; compact, 15.
TEST(NetTransformSyncCompact, AWalkingCharactersBlockIsAboutAThirdOfThePlainOne) {
  Assets assets(GRAVBOX_TEST_DIR "/platform/net/data");
  RegisterEngineTypes(assets.types());
  RegisterNetTypes(assets.types());
  World world({.name = "solo"}, assets);
  Entity* e = world.CreateEntity("Walker");
  auto* sync = e->AddComponent<TransformSync>();
  sync->syncVelocity = true;
  auto write = [&](double t, Vector3 at) {
    e->transform().SetPositionAndRotation(at, Quaternion::Euler(0, 33, 0));
    NetValue::Array block;
    NetStream s = NetStream::ForWriting(block, t, 1);
    sync->OnStreamWrite(s);
    return block;
  };
  write(1.0, {-12.7f, 0, 17.1f});
  EXPECT_EQ(BlockBytes(write(1.05, {-12.632f, 0, 17.205f})), 15u + 18u + 15u);
  sync->yawOnly = true;
  sync->positionStep = 0.005f;
  sync->velocityStep = 0.01f;
  sync->angleStep = 0.01f;
  const NetValue::Array block = write(1.1, {-12.564f, 0, 17.31f});
  ASSERT_EQ(block.size(), 7u) << "three position steps, the yaw, three velocity steps";
  EXPECT_EQ(block[3], NetValue(int32_t{3300})) << "33 degrees in 0.01 degree steps";
  EXPECT_EQ(block[4], NetValue(int32_t{136})) << "1.36 m/s in x";
  EXPECT_EQ(block[6], NetValue(int32_t{210})) << "2.1 m/s in z";
  // 136 and 210 are msgpack uint8 (2 bytes); -2513, 3462 and 3300 int16 / uint16 (3).
  EXPECT_EQ(BlockBytes(block), 3u + 1u + 3u + 3u + 2u + 1u + 2u);
}

// A tumbling prop's full rotation as four components in 0.001 steps: every orientation (turns
// past 180 degrees, w < 0 on the wire side, near-half-turns where w is about 0) comes back within
// a tenth of a degree, in 12 bytes at most instead of the Quaternion's 18.
TEST(NetTransformSyncCompact, AFullRotationInStepsComesBackWithinATenthOfADegree) {
  Assets assets(GRAVBOX_TEST_DIR "/platform/net/data");
  RegisterEngineTypes(assets.types());
  RegisterNetTypes(assets.types());
  World world({.name = "solo"}, assets);
  auto* sync = world.CreateEntity("Crate")->AddComponent<TransformSync>();
  sync->syncPosition = false;
  sync->rotationStep = 0.001f;
  const Quaternion rotations[] = {
      Quaternion::identity,
      Quaternion::Euler(37, -120, 81),
      Quaternion::Euler(-89.9f, 179.9f, 45),
      Quaternion::AngleAxis(180, {1, 2, 3}),     // w = 0
      Quaternion::AngleAxis(359.5f, {0, 1, 0}),  // close to identity the long way round
      Quaternion(-0.5f, -0.5f, -0.5f, -0.5f),    // w < 0: sent as its twin with w > 0
      Quaternion::AngleAxis(0.05f, {1, 0, 0}),
  };
  for (const Quaternion& q : rotations) {
    sync->transform().SetRotation(q);
    NetValue::Array block;
    NetStream w = NetStream::ForWriting(block, 1, 1);
    sync->OnStreamWrite(w);
    ASSERT_EQ(block.size(), 4u) << "four rotation steps, nothing else";
    for (const NetValue& v : block) EXPECT_TRUE(v.Is(NetValue::Type::Int));
    EXPECT_GE(block[3].AsInt(), 0) << "w is kept >= 0";
    EXPECT_LE(BlockBytes(block), 12u);
    const float n = 0.001f;
    const Quaternion back =
        Quaternion(ReadQuantizedFloat(block[0], n, 0), ReadQuantizedFloat(block[1], n, 0),
                   ReadQuantizedFloat(block[2], n, 0), ReadQuantizedFloat(block[3], n, 0))
            .normalized();
    EXPECT_LT(Quaternion::Angle(back, q), 0.1f) << q.x << " " << q.y << " " << q.z << " " << q.w;
  }
}

// Through a room: the copy of a box turned every which way shows each rotation within 0.1 degrees.
TEST(NetTransformSyncCompact, ACopyShowsFullRotationsSentInSteps) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  Entity* box = a->Instantiate("NetBox", {}, Quaternion::identity);
  box->GetComponent<TransformSync>()->rotationStep = 0.001f;
  const int viewId = IdOf(box)->viewId();
  ASSERT_TRUE(w.StepUntil([&] { return b.Spawned(viewId) != nullptr; }));
  Entity* copy = b.Spawned(viewId);
  copy->GetComponent<TransformSync>()->rotationStep = 0.001f;
  for (const Quaternion& q :
       {Quaternion::Euler(37, -120, 81), Quaternion::AngleAxis(180, {1, 2, 3}),
        Quaternion(-0.5f, -0.5f, -0.5f, -0.5f)}) {
    box->transform().SetRotation(q);
    w.Settle(40);
    EXPECT_LT(Quaternion::Angle(copy->transform().rotation(), q), 0.1f);
  }
}

// A writer and a reader without a network: the block goes from one to the other by hand.
class AnimatorSyncWire : public testing::Test {
 protected:
  void SetUp() override {
    RegisterEngineTypes(assets.types());
    RegisterNetTypes(assets.types());
    for (Entity** e : {&owner, &copy}) {
      *e = world.CreateEntity("Avatar");
      (*e)->AddComponent<Animator>();
      auto* sync = (*e)->AddComponent<AnimatorSync>();
      sync->floatParameters = {"h", "v", "bSpeed", "MType_Move", "MType_Attack", "MType_Reload"};
      sync->boolParameters = {"aiming", "crouching", "death"};
      sync->floatStep = 0.01f;
    }
  }
  NetValue::Array Write() {
    NetValue::Array block;
    NetStream s = NetStream::ForWriting(block, 1, 1);
    owner->GetComponent<AnimatorSync>()->OnStreamWrite(s);
    return block;
  }
  void Read(const NetValue::Array& block) {
    NetStream s = NetStream::ForReading(block, 1, 1);
    copy->GetComponent<AnimatorSync>()->OnStreamRead(s);
  }
  Assets assets{GRAVBOX_TEST_DIR "/platform/net/data"};
  World world{{.name = "anim"}, assets};
  Entity* owner = nullptr;
  Entity* copy = nullptr;
};

TEST_F(AnimatorSyncWire, FloatsComeBackWithinHalfAStepAndBoolsInOneByte) {
  Animator* a = owner->GetComponent<Animator>();
  const float floats[] = {-0.737f, 1.0f, 0.5f, 3.0f, 0.004f, -2.5f};
  const char* names[] = {"h", "v", "bSpeed", "MType_Move", "MType_Attack", "MType_Reload"};
  for (int i = 0; i < 6; ++i) a->SetFloat(names[i], floats[i]);
  for (int bits = 0; bits < 8; ++bits) {
    a->SetBool("aiming", bits & 1);
    a->SetBool("crouching", bits & 2);
    a->SetBool("death", bits & 4);
    const NetValue::Array block = Write();
    ASSERT_EQ(block.size(), 7u) << "six floats, then one int for the three bools";
    EXPECT_EQ(block[6], NetValue(int32_t{bits}));
    Read(block);
    Animator* c = copy->GetComponent<Animator>();
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(c->GetFloat(names[i]), floats[i], 0.005f) << names[i];
    EXPECT_EQ(c->GetBool("aiming"), (bits & 1) != 0);
    EXPECT_EQ(c->GetBool("crouching"), (bits & 2) != 0);
    EXPECT_EQ(c->GetBool("death"), (bits & 4) != 0);
    // -74 steps is int8 (2 bytes), 300 and -250 are 16-bit (3), the others fixints (1); the
    // bools 1.
    EXPECT_EQ(BlockBytes(block), 2u + 1u + 1u + 3u + 1u + 3u + 1u);
  }
}

TEST_F(AnimatorSyncWire, APlainBlockOfFloatsAndBoolsStillReads) {
  NetValue::Array block{NetValue(0.25f), NetValue(-1.0f), NetValue(1.0f),
                        NetValue(2.0f),  NetValue(0.0f),  NetValue(0.0f),
                        NetValue(true),  NetValue(false), NetValue(true)};
  Read(block);
  Animator* c = copy->GetComponent<Animator>();
  EXPECT_FLOAT_EQ(c->GetFloat("h"), 0.25f);
  EXPECT_FLOAT_EQ(c->GetFloat("v"), -1.0f);
  EXPECT_FLOAT_EQ(c->GetFloat("MType_Move"), 2.0f);
  EXPECT_TRUE(c->GetBool("aiming"));
  EXPECT_FALSE(c->GetBool("crouching"));
  EXPECT_TRUE(c->GetBool("death"));
}

// The owner stops while its stream pauses for 0.25 s: the copy runs on along the last velocity
// (it cannot know), then the next samples show where the owner stopped. Blended, the way back
// takes several frames; unblended it is one jump of the whole guess.
TEST(NetTransformSyncCorrection, AWrongGuessIsBlendedOutInsteadOfJumpingBack) {
  struct Case {
    float correctionTime;
    float maxBackStep;  // units per 0.02 s frame
  };
  float unblended = 0;
  for (const Case& c : {Case{0, 0}, Case{0.1f, 0}}) {
    NetWorlds w;
    NetClient& a = w.Host("alice");
    NetClient& b = w.Join("bob");
    Entity* box = a->Instantiate("NetBox", {}, Quaternion::identity);
    box->GetComponent<TransformSync>()->syncVelocity = true;
    const int viewId = IdOf(box)->viewId();
    ASSERT_TRUE(w.StepUntil([&] { return b.Spawned(viewId) != nullptr; }));
    Entity* copy = b.Spawned(viewId);
    copy->GetComponent<TransformSync>()->syncVelocity = true;
    copy->GetComponent<TransformSync>()->correctionTime = c.correctionTime;
    float x = 0;
    for (int i = 0; i < 60; ++i) {
      x += 2 * NetWorlds::kFrame;
      box->transform().SetPosition({x, 0, 0});
      w.Step();
    }
    a->serializationRate = 0;  // nothing goes out for a while
    float furthest = 0, maxBack = 0, last = copy->transform().position().x;
    for (int i = 0; i < 60; ++i) {
      if (i == 12) a->serializationRate = 20;
      w.Step();
      const float cx = copy->transform().position().x;
      furthest = std::max(furthest, cx);
      maxBack = std::max(maxBack, last - cx);
      last = cx;
    }
    EXPECT_GT(furthest, x + 0.15f) << "the copy guessed on past the stop";
    EXPECT_NEAR(copy->transform().position().x, x, 1e-3f) << "and settled where the owner is";
    if (c.correctionTime == 0) {
      unblended = maxBack;
      EXPECT_GT(maxBack, 0.15f) << "unblended, the guess is taken back at once";
    } else {
      // An exponential over 0.1 s takes back at most 1 - e^-0.2 = 18 % of it per frame.
      EXPECT_LT(maxBack, unblended * 0.25f) << "blended over several frames";
    }
  }
}

}  // namespace
}  // namespace gb::test
