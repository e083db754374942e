// Mathf: wrapping, angles, interpolation and the critically damped spring.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/Math.h"

namespace gb {
namespace {

// Drives the scalar helpers with tables of inputs and expected results, and the spring by stepping
// it many times. Case3 holds the rows of helpers that take two arguments; tests with more
// arguments declare their own rows. Values are compared with a tolerance, and limits such as the
// half-open range of Repeat are checked apart from it. For the spring the caller keeps position
// and velocity and hands both to the next step, so each run needs its own pair.
struct Case3 {
  float a, b, expected;
};

TEST(Mathf, RepeatWrapsIntoHalfOpenRange) {
  // Negative input wraps upwards, so -1 in a length of 3 gives 2. A length of zero or less has no
  // range to wrap into and gives 0.
  const struct {
    float t, length, expected;
  } cases[] = {
      {5, 3, 2},      {-1, 3, 2},      {3, 3, 0}, {0, 3, 0},  {-3, 3, 0},       {7.5f, 2.5f, 0},
      {370, 360, 10}, {-10, 360, 350}, {1, 0, 0}, {1, -2, 0}, {-1e-8f, 360, 0},  // would round to
                                                                                 // 360 without the
                                                                                 // guard
  };
  for (const auto& c : cases) {
    const float r = Mathf::Repeat(c.t, c.length);
    EXPECT_NEAR(r, c.expected, 1e-4f) << "Repeat(" << c.t << ", " << c.length << ")";
    if (c.length > 0) {
      // The tolerance alone would let a tiny negative result pass for 0.
      EXPECT_GE(r, 0.0f);
      EXPECT_LT(r, c.length);
    }
  }
}

TEST(Mathf, PingPongBouncesBetweenZeroAndLength) {
  // The pattern repeats every 2 * length: with length 2, 3 folds back to 4 - 3 = 1 and 5.5 wraps
  // to 1.5. Negative input mirrors, so -1 gives 1.
  const Case3 cases[] = {{0, 2, 0}, {1, 2, 1},  {2, 2, 2},      {3, 2, 1},
                         {4, 2, 0}, {-1, 2, 1}, {5.5f, 2, 1.5f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(Mathf::PingPong(c.a, c.b), c.expected, 1e-5f)
        << "PingPong(" << c.a << ", " << c.b << ")";
  }
}

TEST(Mathf, DeltaAngleIsShortestSignedDifference) {
  // The difference b - a is wrapped into (-180, 180]: 270 becomes -90 and 540 becomes 180. A half
  // turn is +180 in both directions, as 0 to 180 and 180 to 0 show.
  const Case3 cases[] = {{0, 90, 90},    {0, 270, -90},  {0, 180, 180}, {180, 0, 180},
                         {350, 10, 20},  {10, 350, -20}, {720, 0, 0},   {-10, 10, 20},
                         {0, -180, 180}, {0, 540, 180},  {45, -315, 0}, {1000, 1090, 90}};
  for (const auto& c : cases) {
    const float d = Mathf::DeltaAngle(c.a, c.b);
    EXPECT_NEAR(d, c.expected, 1e-3f) << "DeltaAngle(" << c.a << ", " << c.b << ")";
    EXPECT_GT(d, -180.0f);
    EXPECT_LE(d, 180.0f);
  }
}

TEST(Mathf, LerpAngleGoesTheShortWayAndClampsT) {
  // The result is a plus a share of the shortest difference and is not wrapped: 350 + 0.5 * 20 =
  // 360, not 0. In the same way 0 towards 270 gives -45.
  const struct {
    float a, b, t, expected;
  } cases[] = {{350, 10, 0.5f, 360}, {10, 350, 0.5f, 0},  {0, 90, 2, 90},
               {0, 90, -1, 0},       {0, 270, 0.5f, -45}, {90, 90, 0.5f, 90}};
  for (const auto& c : cases) {
    EXPECT_NEAR(Mathf::LerpAngle(c.a, c.b, c.t), c.expected, 1e-3f)
        << "LerpAngle(" << c.a << ", " << c.b << ", " << c.t << ")";
  }
}

TEST(Mathf, MoveTowardsStopsOnTarget) {
  // A negative maxDelta moves away, from 0 to -3. For angles, a step that covers the remaining
  // difference returns the target as given: 350 towards 10 by 30 yields 10, not 370.
  const struct {
    float current, target, maxDelta, expected;
  } linear[] = {{0, 10, 3, 3}, {0, 10, 20, 10}, {10, 0, 3, 7}, {0, 10, -3, -3}, {5, 5, 1, 5}},
    angular[] = {{350, 10, 5, 355}, {350, 10, 30, 10}, {0, 180, 90, 90}, {10, 350, 5, 5}};
  for (const auto& c : linear) {
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(c.current, c.target, c.maxDelta), c.expected)
        << "MoveTowards(" << c.current << ", " << c.target << ", " << c.maxDelta << ")";
  }
  for (const auto& c : angular) {
    EXPECT_NEAR(Mathf::MoveTowardsAngle(c.current, c.target, c.maxDelta), c.expected, 1e-4f)
        << "MoveTowardsAngle(" << c.current << ", " << c.target << ", " << c.maxDelta << ")";
  }
}

TEST(Mathf, InverseLerpAndApproximately) {
  // The ends may be given in falling order, values outside them clamp to 0 or 1, and equal ends
  // give 0 where the formula would divide by zero.
  const struct {
    float a, b, v, expected;
  } cases[] = {{0, 10, 5, 0.5f}, {10, 0, 5, 0.5f}, {0, 10, -1, 0},
               {0, 10, 11, 1},   {3, 3, 3, 0},     {-2, 2, 1, 0.75f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(c.a, c.b, c.v), c.expected);
  }
  EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
  EXPECT_TRUE(Mathf::Approximately(0.0f, 0.0f));
  EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));  // relative tolerance
  EXPECT_TRUE(Mathf::Approximately(0.1f + 0.2f, 0.3f));
  EXPECT_FALSE(Mathf::Approximately(1.0f, 1.0001f));
  // The tolerance shrinks with the values, so next to zero even 1e-30 counts as different.
  EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-30f));
}

// Runs the spring for a while and checks that it approaches monotonically and never passes.
struct DampRun {
  // velocity is only the starting value, while dt stays the same for every step of a run.
  float start, target, velocity, smoothTime, dt;
};

TEST(Mathf, SmoothDampNeverOvershootsAndConverges) {
  const DampRun runs[] = {
      {0, 10, 0, 0.3f, 0.02f},      // ordinary frame step
      {0, 10, 0, 0.3f, 1.0f},       // a hitch much longer than smoothTime
      {0, 10, 500, 0.3f, 0.02f},    // already rushing towards the target
      {10, -4, 0, 0.05f, 0.1f},     // downwards, stiff
      {0, 10, -50, 0.5f, 0.02f},    // first moving away
      {3, 3.001f, 0, 0.0f, 0.02f},  // zero smoothTime is floored, not a division by zero
  };
  for (const DampRun& r : runs) {
    float x = r.start, v = r.velocity;
    // Lets one check serve both directions. Going from 10 to -4 the sign is -1, so x = -3 gives -1
    // and passes, while x = -5 gives 1 and fails.
    const float sign = r.target > r.start ? 1.0f : -1.0f;
    for (int i = 0; i < 1000; ++i) {
      x = Mathf::SmoothDamp(x, r.target, v, r.smoothTime, r.dt);
      // There is no tolerance here: a step may end on the target but not past it by even one
      // rounding error.
      ASSERT_LE(sign * (x - r.target), 0.0f) << "overshot at step " << i << " from " << r.start;
      ASSERT_TRUE(std::isfinite(x) && std::isfinite(v));
    }
    EXPECT_NEAR(x, r.target, 1e-3f) << "from " << r.start << " dt " << r.dt;
  }
}

TEST(Mathf, SmoothDampHonoursMaxSpeedAndZeroDeltaTime) {
  float x = 0, v = 0;
  for (int i = 0; i < 500; ++i) x = Mathf::SmoothDamp(x, 100, v, 0.1f, 0.02f, 1.0f);
  // 10 s at about 1 unit/s; without the cap it would be at 100.
  EXPECT_GT(x, 8.0f);
  // The spare half unit allows for small deviations from the capped speed.
  EXPECT_LT(x, 10.5f);

  float vel = 2.5f;
  // A step of no length must keep both position and velocity. Deriving the velocity by dividing by
  // the time step would give 0 / 0 here.
  EXPECT_EQ(Mathf::SmoothDamp(4, 10, vel, 0.3f, 0.0f), 4.0f);
  EXPECT_EQ(vel, 2.5f);
}

TEST(Mathf, SmoothDampAngleGoesTheShortWay) {
  float a = 350, v = 0;
  float previous = a;
  for (int i = 0; i < 500; ++i) {
    // The angle is fed back without wrapping, so it climbs from 350 towards 370, which is 10 plus
    // a full turn.
    a = Mathf::SmoothDampAngle(a, 10, v, 0.2f, 0.02f);
    ASSERT_GE(a, previous);  // increasing through 360, never back through 180
    ASSERT_LE(a, 370.0f);
    previous = a;
  }
  // DeltaAngle removes that full turn; a plain subtraction would leave about -360.
  EXPECT_NEAR(Mathf::DeltaAngle(a, 10), 0.0f, 1e-2f);
}

}  // namespace
}  // namespace gb
