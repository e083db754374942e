// Quaternion conventions, Euler round trips and the look / turn helpers.
#include <gtest/gtest.h>

#include "MathTestUtil.h"
#include "platform/core/Math.h"
#include "platform/core/Random.h"

namespace gb {
namespace {

using test::IsUnit;
using test::Near;
using test::SameRotation;

// Pins rotations by what they do to vectors and by comparing them with rotations built another
// way. The first test fixes the direction of AngleAxis and Euler turns, and the later ones lean on
// it: Euler is held against AngleAxis products, eulerAngles against Euler, and the look and turn
// helpers against both. SameRotation is used for most comparisons because q and -q turn vectors
// alike. Input without a usable direction is expected to give the identity. The random loops use
// fixed seeds, so failures repeat.
TEST(Quaternion, ConventionsAreLeftHandedDegrees) {
  EXPECT_TRUE(Near(Quaternion::AngleAxis(90, Vector3::up) * Vector3::forward, Vector3::right));
  EXPECT_TRUE(Near(Quaternion::Euler(0, 90, 0) * Vector3::forward, Vector3::right));
  EXPECT_TRUE(Near(Quaternion::Euler(90, 0, 0) * Vector3::forward, Vector3::down));  // pitch down
  EXPECT_TRUE(Near(Quaternion::Euler(0, 0, 90) * Vector3::right, Vector3::up));      // roll left
  // The axis length must not matter; used as it is, an axis of length 7 would give a quaternion
  // that is not a unit.
  EXPECT_TRUE(Near(Quaternion::AngleAxis(90, Vector3::up * 7) * Vector3::forward, Vector3::right));
  // A zero axis names no direction, so the 45 degrees are dropped.
  EXPECT_EQ(Quaternion::AngleAxis(45, Vector3::zero), Quaternion::identity);
}

TEST(Quaternion, EulerAppliesZThenXThenY) {
  Random random(7);
  for (int i = 0; i < 200; ++i) {
    // Angles beyond half a turn in both directions also reach quaternions of either sign.
    const float x = random.Range(-360.0f, 360.0f), y = random.Range(-360.0f, 360.0f),
                z = random.Range(-360.0f, 360.0f);
    // The rightmost factor acts first, so the roll z comes before the pitch x and the heading y.
    const Quaternion composed = Quaternion::AngleAxis(y, Vector3::up) *
                                Quaternion::AngleAxis(x, Vector3::right) *
                                Quaternion::AngleAxis(z, Vector3::forward);
    ASSERT_TRUE(SameRotation(Quaternion::Euler(x, y, z), composed, 0.01f))
        << x << " " << y << " " << z;
  }
}

TEST(Quaternion, EulerAnglesKnownValues) {
  // Angles come back in [0, 360), so -30 reads as 330 and 400 as 40. At a pitch of 90 or -90, y
  // and z turn about the same line and the whole turn is reported in y with z = 0. At 90 their
  // difference counts: 0 - 30 gives 330. At -90 their sum counts: 0 + 30 gives 30.
  const struct {
    Vector3 in, out;
  } cases[] = {
      {{30, 45, 60}, {30, 45, 60}}, {{-30, 0, 0}, {330, 0, 0}},      {{0, -90, 0}, {0, 270, 0}},
      {{0, 0, 360}, {0, 0, 0}},     {{90, 30, 0}, {90, 30, 0}},      {{90, 0, 30}, {90, 330, 0}},
      {{-90, 0, 30}, {270, 30, 0}}, {{10, 400, -20}, {10, 40, 340}},
  };
  for (const auto& c : cases) {
    const Vector3 e = Quaternion::Euler(c.in).eulerAngles();
    // Near compares plain numbers, so 359.99 where 0 is expected fails although the rotation is
    // almost the same.
    EXPECT_TRUE(Near(e, c.out, 2e-3f)) << c.in.x << " " << c.in.y << " " << c.in.z;
  }
}

// Compares rotations, not angles, because several angle triples can describe q. A failed ASSERT
// returns from this function only, so the calling loop goes on with its next rotation. ASSERT also
// needs the return type to be void.
void ExpectRoundTrip(Quaternion q, const char* what, int i) {
  const Vector3 e = q.eulerAngles();
  for (int k = 0; k < 3; ++k) {
    ASSERT_GE(e[k], 0.0f) << what << " " << i;
    // The upper bound is strict, which wrapping by adding 360 can break: -1e-6f + 360 rounds to
    // exactly 360 in float.
    ASSERT_LT(e[k], 360.0f) << what << " " << i;
  }
  ASSERT_TRUE(SameRotation(Quaternion::Euler(e), q, 0.01f)) << what << " " << i;
}

TEST(Quaternion, EulerRoundTripsRandomRotationsAndPoles) {
  Random random(2024);
  for (int i = 0; i < 5000; ++i) ExpectRoundTrip(random.Rotation(), "random", i);
  // Gimbal lock and its neighbourhood, where y and z nearly share an axis.
  const float poles[] = {90, -90, 270, 89.99f, 90.01f, -89.999f, 89.9999f};
  for (int i = 0; i < 2000; ++i) {
    // The 7 is the length of poles, so change both together. Cycling by index gives each pitch at
    // least 285 random pairs of heading and roll.
    const float x = poles[i % 7];
    const Quaternion q =
        Quaternion::Euler(x, random.Range(0.0f, 360.0f), random.Range(0.0f, 360.0f));
    ExpectRoundTrip(q, "pole", i);
  }
  ExpectRoundTrip(Quaternion::identity, "identity", 0);
  // With w = -1 the half angle is 180 degrees and the full turn 360, yet the angles must still
  // stay below 360.
  ExpectRoundTrip(Quaternion(0, 0, 0, -1), "negated identity", 0);
}

// A look rotation must point forward along the request, with no roll and the up as asked.
TEST(Quaternion, LookRotationEdgeCases) {
  EXPECT_EQ(Quaternion::LookRotation(Vector3::zero), Quaternion::identity);
  // This forward is not zero but too short to give a reliable direction, so it is treated like
  // zero.
  EXPECT_EQ(Quaternion::LookRotation(Vector3(1e-7f, 0, 0)), Quaternion::identity);
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::right), Quaternion::Euler(0, 90, 0)));
  // Facing backwards is a turn about up and not a flip over the top, which would leave the up axis
  // pointing down.
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::back), Quaternion::Euler(0, 180, 0)));
  // Up not perpendicular to forward: the nearest perpendicular up is used.
  const Quaternion slanted = Quaternion::LookRotation(Vector3::forward, Vector3(0, 1, 1));
  // Taking the forward part (0, 0, 1) out of (0, 1, 1) leaves (0, 1, 0).
  EXPECT_TRUE(Near(slanted * Vector3::up, Vector3::up));

  // Forward parallel to up, or a zero up: still a unit rotation whose forward is forward.
  const struct {
    // In these pairs the cross product of up and forward is zero, so it yields no right axis. Roll
    // is then a free choice, and only unit length and the forward direction are checked.
    Vector3 forward, up;
  } degenerate[] = {{Vector3::up, Vector3::up},
                    {Vector3::down, Vector3::up},
                    {Vector3::up * 3, Vector3::down},
                    {Vector3::right, Vector3::zero},
                    {Vector3(1, 2, 3), Vector3(2, 4, 6)}};
  for (const auto& c : degenerate) {
    const Quaternion q = Quaternion::LookRotation(c.forward, c.up);
    EXPECT_TRUE(IsUnit(q));
    EXPECT_TRUE(Near(q * Vector3::forward, c.forward.normalized()));
  }

  Random random(11);
  for (int i = 0; i < 1000; ++i) {
    // Lengths from 0.01 to 100 show that only the direction of forward counts.
    const Vector3 f = random.OnUnitSphere() * random.Range(0.01f, 100.0f);
    const Quaternion q = Quaternion::LookRotation(f);
    ASSERT_TRUE(IsUnit(q));
    ASSERT_TRUE(Near(q * Vector3::forward, f.normalized(), 1e-5f)) << i;
    // A right axis without a y part means a level horizon. That also holds for a view turned
    // upside down, so the next check looks at up as well. Its small slack is for steep directions,
    // where the y of up comes close to 0.
    ASSERT_NEAR((q * Vector3::right).y, 0.0f, 1e-5f) << "rolled " << i;
    ASSERT_GE((q * Vector3::up).y, -1e-6f) << "upside down " << i;
  }
  // Any up, including upside down: up lands on its part perpendicular to forward.
  for (int i = 0; i < 1000; ++i) {
    const Vector3 f = random.OnUnitSphere(), u = random.OnUnitSphere();
    // For unit vectors this length is the sine of the angle between them, so pairs within about 3
    // degrees of parallel are skipped. The part of u perpendicular to f would be so short there
    // that rounding could swing its direction.
    if (Vector3::Cross(f, u).magnitude() < 0.05f) continue;
    const Quaternion q = Quaternion::LookRotation(f, u);
    ASSERT_TRUE(IsUnit(q));
    ASSERT_TRUE(Near(q * Vector3::forward, f, 1e-5f)) << i;
    ASSERT_TRUE(Near(q * Vector3::up, Vector3::ProjectOnPlane(u, f).normalized(), 1e-4f)) << i;
  }
  // The reversed up is honoured as a half roll about forward.
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::forward, Vector3::down),
                           Quaternion::Euler(0, 0, 180)));
  // Nearly parallel to up stays exact.
  const Vector3 steep = Vector3(1e-5f, 1, 0).normalized();
  EXPECT_TRUE(Near(Quaternion::LookRotation(steep) * Vector3::forward, steep));
}

TEST(Quaternion, FromToRotationIncludingOpposites) {
  // A zero vector has no direction to turn from.
  EXPECT_EQ(Quaternion::FromToRotation(Vector3::zero, Vector3::up), Quaternion::identity);
  EXPECT_TRUE(
      SameRotation(Quaternion::FromToRotation(Vector3::up, Vector3::up * 2), Quaternion::identity));
  // Opposite vectors have a zero cross product, so the axis must be picked in some other way.
  EXPECT_TRUE(Near(Quaternion::FromToRotation(Vector3::forward, Vector3::back) * Vector3::forward,
                   Vector3::back));
  // A level half turn stays level: it turns about up.
  EXPECT_TRUE(
      Near(Quaternion::FromToRotation(Vector3::forward, Vector3::back) * Vector3::up, Vector3::up));
  // A turn about up would leave up where it is, so the vertical case needs a different axis.
  EXPECT_TRUE(
      Near(Quaternion::FromToRotation(Vector3::up, Vector3::down) * Vector3::up, Vector3::down));
  Random random(5);
  for (int i = 0; i < 500; ++i) {
    // The length of 3 shows that b only supplies a direction.
    const Vector3 a = random.OnUnitSphere(), b = random.OnUnitSphere() * 3;
    ASSERT_TRUE(Near(Quaternion::FromToRotation(a, b) * a, b.normalized(), 1e-5f)) << i;
  }
}

TEST(Quaternion, RotateTowardsStepsAndLands) {
  const Quaternion from = Quaternion::identity, to = Quaternion::Euler(0, 90, 0);
  EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(from, to, 30), Quaternion::Euler(0, 30, 0)));
  // A step of 500 exceeds the 90 degrees left, so the result is the target and not a turn past it.
  EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(from, to, 500), to, 1e-3f));
  EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(to, to, 5), to));
  // A negative step moves away from the target.
  EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(from, to, -10), Quaternion::Euler(0, -10, 0)));
  // The short way even when the target is given as -q.
  const Quaternion negated{-to.x, -to.y, -to.z, -to.w};
  // The dot product with this target is about -0.71. Without a sign change the step would follow
  // the 270 degree way round.
  EXPECT_TRUE(
      SameRotation(Quaternion::RotateTowards(from, negated, 30), Quaternion::Euler(0, 30, 0)));
}

TEST(Quaternion, AngleSlerpLerpInverse) {
  const Quaternion a = Quaternion::Euler(10, 20, 30), b = Quaternion::Euler(0, 90, 0);
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, b), 90, 1e-3f);
  // Ignoring the sign of the dot product would report 360 here.
  EXPECT_NEAR(Quaternion::Angle(a, Quaternion(-a.x, -a.y, -a.z, -a.w)), 0, 1e-3f);
  // The cosine of half this angle differs from 1 by about 4e-9, which float cannot hold. An acos
  // of the dot product would give 0, and the tolerance is tight enough to reject that.
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, Quaternion::AngleAxis(0.01f, Vector3::up)),
              0.01f, 1e-4f);
  // The angle is the shorter way round: 360 - 200 = 160.
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, Quaternion::Euler(0, 200, 0)), 160, 1e-3f);

  EXPECT_TRUE(
      SameRotation(Quaternion::Slerp(Quaternion::identity, b, 0.5f), Quaternion::Euler(0, 45, 0)));
  // Slerp clamps t = 7 to 1, while SlerpUnclamped carries on past the end: t = 2 turns 90 into
  // 180.
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(Quaternion::identity, b, 7), b));
  EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(Quaternion::identity, b, 2),
                           Quaternion::Euler(0, 180, 0)));
  const Quaternion farWay = Quaternion::Euler(0, 270, 0);  // the short way is -90
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(Quaternion::identity, farWay, 0.5f),
                           Quaternion::Euler(0, -45, 0)));
  const Quaternion lerped = Quaternion::Lerp(a, b, 0.3f);
  // Blending components shortens a quaternion, so Lerp has to normalize its result.
  EXPECT_TRUE(IsUnit(lerped));
  // Lerp and Slerp agree at the halfway point by symmetry, so an exact angle can be expected.
  EXPECT_TRUE(SameRotation(Quaternion::Lerp(Quaternion::identity, farWay, 0.5f),
                           Quaternion::Euler(0, -45, 0)));

  EXPECT_TRUE(SameRotation(Quaternion::Inverse(a) * a, Quaternion::identity));
  EXPECT_TRUE(Near(Quaternion::Inverse(a) * (a * Vector3(1, 2, 3)), Vector3(1, 2, 3)));
  // A zero quaternion cannot be scaled to unit length, so the identity takes its place.
  EXPECT_EQ(Quaternion::Normalize(Quaternion(0, 0, 0, 0)), Quaternion::identity);
  EXPECT_TRUE(IsUnit(Quaternion(1, 2, 3, 4).normalized()));
}

TEST(Quaternion, ToAngleAxisInvertsAngleAxis) {
  // The axis comes back normalized even when it went in as (1, 1, 0). A turn of 270 stays 270 and
  // is not turned into 90 about the opposite axis.
  const struct {
    float degrees;
    Vector3 axis;
  } cases[] = {
      {90, Vector3::up}, {30, Vector3(1, 1, 0)}, {179, Vector3::forward}, {270, Vector3::right}};
  for (const auto& c : cases) {
    float degrees = 0;
    Vector3 axis;
    Quaternion::AngleAxis(c.degrees, c.axis).ToAngleAxis(degrees, axis);
    EXPECT_NEAR(degrees, c.degrees, 1e-3f);
    EXPECT_TRUE(Near(axis, c.axis.normalized()));
  }
  // The starting 5 shows that the angle is really written.
  float degrees = 5;
  Vector3 axis;
  Quaternion::identity.ToAngleAxis(degrees, axis);
  EXPECT_EQ(degrees, 0.0f);
  // No turn has no axis of its own, so right is the agreed answer.
  EXPECT_EQ(axis, Vector3::right);
}

}  // namespace
}  // namespace gb
