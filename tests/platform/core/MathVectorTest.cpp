// Vector2 / Vector3 operations and their edge cases.
#include <gtest/gtest.h>

#include "MathTestUtil.h"
#include "platform/core/Math.h"

namespace gb {
namespace {

using test::Near;

// Covers vector operations for ordinary input and for the places where a formula has no answer,
// such as zero vectors, opposite directions and steps longer than the way left. The axes are fixed
// first, since later expectations are written in terms of them. Where a result is not unique, as
// for a turn between opposite vectors, the tests check its length and angle but not its direction.
// The damping tests feed position and velocity from one step into the next, as a frame loop would.
TEST(Vector3, AxesAreLeftHanded) {
  EXPECT_EQ(Vector3::forward, Vector3(0, 0, 1));
  EXPECT_EQ(Vector3::right, Vector3(1, 0, 0));
  EXPECT_EQ(Vector3::up, Vector3(0, 1, 0));
  EXPECT_EQ(Vector3::back, -Vector3::forward);
  EXPECT_EQ(Vector3::left, -Vector3::right);
  EXPECT_EQ(Vector3::down, -Vector3::up);
  // Fixes the argument order of Cross; swapped arguments would give back.
  EXPECT_EQ(Vector3::Cross(Vector3::right, Vector3::up), Vector3::forward);
  EXPECT_EQ(Vector2::up, Vector2(0, 1));
  EXPECT_EQ(Vector2::left, Vector2(-1, 0));
}

TEST(Vector3, NormalizedUsesTheShortVectorThreshold) {
  // The cut lies between lengths 1e-6 and 1e-4. Below it the result is zero, since dividing by so
  // small a length would mostly amplify noise; above it the result has length 1. Vector2 follows
  // the same rule.
  EXPECT_EQ(Vector3(1e-6f, 0, 0).normalized(), Vector3::zero);
  EXPECT_EQ(Vector3::zero.normalized(), Vector3::zero);
  EXPECT_TRUE(Near(Vector3(1e-4f, 0, 0).normalized(), Vector3::right));
  EXPECT_TRUE(Near(Vector3(3, 0, 4).normalized(), Vector3(0.6f, 0, 0.8f)));
  EXPECT_EQ(Vector2(0, 1e-6f).normalized(), Vector2::zero);
  EXPECT_FLOAT_EQ(Vector2(0, 1e-4f).normalized().y, 1.0f);
}

TEST(Vector3, MoveTowardsLandsExactlyOnTarget) {
  const Vector3 target(1, 2, 3);
  // The distance is about 3.74, so a step of 100 returns the target and does not overshoot.
  EXPECT_EQ(Vector3::MoveTowards(Vector3::zero, target, 100), target);
  EXPECT_TRUE(Near(Vector3::MoveTowards(Vector3::zero, Vector3(0, 0, 10), 4), Vector3(0, 0, 4)));
  EXPECT_TRUE(Near(Vector3::MoveTowards(Vector3::zero, Vector3(0, 0, 10), -1), Vector3(0, 0, -1)));
  // With no distance left there is no direction to divide out, so the target must come straight
  // back.
  EXPECT_EQ(Vector3::MoveTowards(target, target, 1), target);
  // The step equals the distance of 5, the border case between moving and landing.
  EXPECT_EQ(Vector2::MoveTowards(Vector2::zero, Vector2(3, 4), 5), Vector2(3, 4));
  EXPECT_FLOAT_EQ(Vector2::MoveTowards(Vector2::zero, Vector2(3, 4), 1).magnitude(), 1.0f);
}

TEST(Vector3, RotateTowardsEdgeCases) {
  const float quarter = Mathf::PI / 2;
  // Turn and length have separate limits: from forward to right * 3 with a limit of 10 radians and
  // 1 unit, the turn completes but the length only grows from 1 to 2. A zero vector has no
  // direction, so those rows move in a straight line by maxMagnitude. The text in what names the
  // row when it fails.
  const struct {
    const char* what;
    Vector3 current, target;
    float maxRadians, maxMagnitude;
    Vector3 expected;
  } cases[] = {
      {"partial turn", Vector3::forward, Vector3::right, quarter / 2, 0,
       Vector3(std::sqrt(0.5f), 0, std::sqrt(0.5f))},
      {"overshooting turn lands on target", Vector3::forward, Vector3::right, 10, 0,
       Vector3::right},
      {"length moves by at most maxMagnitude", Vector3::forward, Vector3::right * 3, 10, 1,
       Vector3::right * 2},
      {"length reaches target when allowed", Vector3::forward * 2, Vector3::right * 3, 10, 5,
       Vector3::right * 3},
      {"negative maxMagnitude grows away", Vector3::forward * 2, Vector3::forward, 1, -1,
       Vector3::forward * 3},
      {"zero current moves linearly", Vector3::zero, Vector3(0, 0, 2), 1, 0.5f,
       Vector3(0, 0, 0.5f)},
      {"zero target shrinks linearly", Vector3(0, 0, 2), Vector3::zero, 1, 0.5f,
       Vector3(0, 0, 1.5f)},
      {"parallel only changes length", Vector3::up, Vector3::up * 5, 1, 1, Vector3::up * 2},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(
        Near(Vector3::RotateTowards(c.current, c.target, c.maxRadians, c.maxMagnitude), c.expected))
        << c.what;
  }

  // Opposite directions: turns by the step about some perpendicular axis.
  const Vector3 half = Vector3::RotateTowards(Vector3::forward, Vector3::back, quarter, 0);
  // The axis is a free choice here, so the test asks only for unit length and a right angle to
  // forward.
  EXPECT_NEAR(half.magnitude(), 1.0f, 1e-5f);
  EXPECT_NEAR(Vector3::Dot(half, Vector3::forward), 0.0f, 1e-5f);
  // 4 radians is more than the half turn needed, so the result stops at the target.
  EXPECT_TRUE(Near(Vector3::RotateTowards(Vector3::forward, Vector3::back, 4, 0), Vector3::back));

  // A negative angle turns away from the target.
  const Vector3 away = Vector3::RotateTowards(Vector3::forward, Vector3::right, -0.5f, 0);
  // The vectors start 90 degrees apart, and 0.5 radians adds about 28.6.
  EXPECT_NEAR(Vector3::Angle(away, Vector3::right), 90 + 0.5f * Mathf::Rad2Deg, 1e-3f);
}

TEST(Vector3, SlerpInterpolatesDirectionAndLength) {
  EXPECT_TRUE(
      Near(Vector3::Slerp(Vector3::forward, Vector3::right, 0.5f), Vector3(1, 0, 1).normalized()));
  // Length is interpolated apart from direction: 2 and 4 give 3. A straight blend would give (2,
  // 0, 1), whose length is only about 2.24.
  EXPECT_NEAR(Vector3::Slerp(Vector3::forward * 2, Vector3::right * 4, 0.5f).magnitude(), 3, 1e-5f);
  EXPECT_TRUE(Near(Vector3::Slerp(Vector3::forward, Vector3::right, 2), Vector3::right));
  EXPECT_TRUE(Near(Vector3::Slerp(Vector3::forward, Vector3::right, -1), Vector3::forward));
  // A straight blend of opposite vectors would pass through zero, while this one must keep its
  // length.
  const Vector3 mid = Vector3::Slerp(Vector3::forward, Vector3::back, 0.5f);
  EXPECT_NEAR(mid.magnitude(), 1, 1e-5f);
  EXPECT_NEAR(Vector3::Dot(mid, Vector3::forward), 0, 1e-5f);
  // From a zero vector there is nothing to turn, so the result just grows: 0.25 * 2 = 0.5.
  EXPECT_TRUE(Near(Vector3::Slerp(Vector3::zero, Vector3::up * 2, 0.25f), Vector3::up * 0.5f));
}

TEST(Vector3, SmoothDampNeverPassesTheTarget) {
  const Vector3 target(4, -2, 7);
  Vector3 p = Vector3::zero, v(0, 30, 0);  // a sideways start, so the path curves
  for (int i = 0; i < 1000; ++i) {
    // Kept so the step can be judged along its own line to the target. The dot product turns
    // positive once p lies beyond it: in one dimension, going from 0 towards 4, a step to 5 gives
    // 4 * 1 = 4 and a step to 3 gives 4 * -1 = -4.
    const Vector3 previous = p;
    p = Vector3::SmoothDamp(p, target, v, 0.25f, 0.02f);
    // No step ends beyond the target as seen from where it started.
    ASSERT_LE(Vector3::Dot(target - previous, p - target), 1e-6f) << "step " << i;
  }
  EXPECT_TRUE(Near(p, target, 1e-3f));

  // A hitch far longer than smoothTime lands on the target instead of flying past.
  Vector3 q = Vector3::zero, w = Vector3::zero;
  q = Vector3::SmoothDamp(q, target, w, 0.1f, 2.0f);
  // The step began at the origin, so target itself is the direction of travel.
  EXPECT_LE(Vector3::Dot(q - target, target), 0.0f);

  Vector3 capped = Vector3::zero, cv = Vector3::zero;
  for (int i = 0; i < 500; ++i)
    capped = Vector3::SmoothDamp(capped, Vector3(100, 0, 0), cv, 0.1f, 0.02f, 2);
  EXPECT_LT(capped.x, 21.0f);  // 10 s at about 2 units/s
  // The lower bound shows that the cap slows the motion without stalling it.
  EXPECT_GT(capped.x, 16.0f);
}

TEST(Vector3, ProjectReflectClamp) {
  const Vector3 v(3, 4, 5);
  // The axis has length 10, which must cancel out. The plane normal of length 0.5 below tests the
  // same.
  EXPECT_TRUE(Near(Vector3::Project(v, Vector3::up * 10), Vector3(0, 4, 0)));
  // A zero axis would mean 0 / 0, so the projection is defined as zero.
  EXPECT_EQ(Vector3::Project(v, Vector3::zero), Vector3::zero);
  EXPECT_TRUE(Near(Vector3::ProjectOnPlane(v, Vector3::up * 0.5f), Vector3(3, 0, 5)));
  EXPECT_TRUE(Near(Vector3::Reflect(Vector3(1, -1, 0), Vector3::up), Vector3(1, 1, 0)));
  EXPECT_TRUE(Near(Vector3::ClampMagnitude(Vector3(0, 0, 10), 2), Vector3(0, 0, 2)));
  // A vector shorter than the limit is left as it is and not stretched to it.
  EXPECT_EQ(Vector3::ClampMagnitude(Vector3(0, 1, 0), 2), Vector3(0, 1, 0));
  EXPECT_FLOAT_EQ(Vector2::ClampMagnitude(Vector2(30, 40), 5).magnitude(), 5);
  // Min and Max work on each component, so the result can mix both inputs.
  EXPECT_EQ(Vector3::Min(Vector3(1, 5, -2), Vector3(3, 2, -1)), Vector3(1, 2, -2));
  EXPECT_EQ(Vector3::Max(Vector3(1, 5, -2), Vector3(3, 2, -1)), Vector3(3, 5, -1));
  // Lerp clamps t = 3 to the end point, while LerpUnclamped goes on to three times the distance.
  EXPECT_EQ(Vector3::Lerp(Vector3::zero, Vector3::one, 3), Vector3::one);
  EXPECT_EQ(Vector3::LerpUnclamped(Vector3::zero, Vector3::one, 3), Vector3::one * 3);
}

TEST(Vector2, AnglesMinMaxAndSmoothDamp) {
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::right, Vector2::up), 90, 1e-4f);  // counter-clockwise
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::up, Vector2::right), -90, 1e-4f);
  EXPECT_NEAR(Vector2::Angle(Vector2::right, Vector2::left), 180, 1e-4f);
  // A zero vector has no direction, and its angle counts as 0.
  EXPECT_EQ(Vector2::Angle(Vector2::zero, Vector2::up), 0.0f);
  EXPECT_EQ(Vector2::Min(Vector2(1, 5), Vector2(3, 2)), Vector2(1, 2));
  EXPECT_EQ(Vector2::Max(Vector2(1, 5), Vector2(3, 2)), Vector2(3, 5));
  Vector2 p(0, 0), v(0, 0);
  for (int i = 0; i < 300; ++i) {
    p = Vector2::SmoothDamp(p, Vector2(3, 4), v, 0.2f, 0.02f);
    // Starting at rest, the path is the straight line towards (3, 4), so a distance from the
    // origin above 5 would mean an overshoot.
    ASSERT_LE(p.magnitude(), 5.0f + 1e-5f);
  }
  EXPECT_NEAR(p.x, 3, 1e-3f);
  EXPECT_NEAR(p.y, 4, 1e-3f);
}

TEST(Vector3, AnglesAndTheirSigns) {
  const struct {
    Vector3 from, to;
    // The first number is unsigned and the second takes its sign from a turn about up, so left
    // differs from right only there. Opposite vectors count as +180, although their cross product
    // gives no sign.
    float angle, signedAboutUp;
  } cases[] = {
      {Vector3::forward, Vector3::right, 90, 90},  {Vector3::forward, Vector3::left, 90, -90},
      {Vector3::forward, Vector3::back, 180, 180}, {Vector3::forward, Vector3::forward * 3, 0, 0},
      {Vector3::zero, Vector3::forward, 0, 0},     {Vector3(1, 0, 1), Vector3::right * 5, 45, 45},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.angle, 1e-3f);
    EXPECT_NEAR(Vector3::SignedAngle(c.from, c.to, Vector3::up), c.signedAboutUp, 1e-3f);
  }
  // Tiny angles keep their precision (acos of a float dot would say 0).
  EXPECT_NEAR(Vector3::Angle(Vector3::forward, Vector3(1e-4f, 0, 1)), 1e-4f * Mathf::Rad2Deg,
              1e-6f);
  // The sign agrees with AngleAxis.
  const Vector3 turned = Quaternion::AngleAxis(-37, Vector3::up) * Vector3::forward;
  // Handing the turn's own axis to SignedAngle must return the angle given to AngleAxis, sign
  // included.
  EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward, turned, Vector3::up), -37, 1e-3f);
}

}  // namespace
}  // namespace gb
