// The world generator: reproducible sequences, inclusive/exclusive bounds and sane distributions.
#include "platform/core/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace gb {
namespace {

TEST(Random, GoldenSequence) {
  // xoshiro128** seeded by splitmix64; these values must never change (saved matches rely on it).
  const struct {
    uint64_t seed;
    std::vector<uint32_t> first;
  } cases[] = {
      {1, {0x650941ba, 0x54d30301, 0x25d2f321, 0x3fabdca9, 0x2ab8e0a6, 0xf9890067}},
      {0, {0xdec9045d, 0x9a089d75, 0xab77d362, 0xc3e16405, 0x5c95a8da, 0x60dea056}},
      {12345678901234, {0x0ee431ec, 0xd7de024b, 0x9468e1ce, 0xc016ab79, 0x44b24356, 0x52f07896}},
  };
  for (const auto& c : cases) {
    Random random(c.seed);
    for (uint32_t expected : c.first) EXPECT_EQ(random.NextU32(), expected) << "seed " << c.seed;
  }
  // A separate generator pins how a raw draw is reduced to a range, so a change in that reduction
  // fails here even when the raw sequence above still matches.
  Random ranged(42);
  const int expectedRange[] = {4, 9, 0, 5, 6, 5, 6, 5, 8, 6};
  for (int expected : expectedRange) EXPECT_EQ(ranged.Range(0, 10), expected);
}

TEST(Random, SameSeedSameSequenceAndReseedRestarts) {
  Random a(99), b(99), c(100);
  std::vector<uint32_t> first;
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const uint32_t v = a.NextU32();
    first.push_back(v);
    EXPECT_EQ(v, b.NextU32());
    // Two seeds may agree on a single draw by chance, so the flag gathers over 100 draws and one
    // difference is enough.
    differs |= v != c.NextU32();
  }
  EXPECT_TRUE(differs);
  // By now the generator is 100 draws in, so the replay below passes only if seeding discards all
  // earlier state.
  a.Seed(99);
  for (uint32_t v : first) EXPECT_EQ(a.NextU32(), v);
  Random defaulted;
  EXPECT_EQ(defaulted.NextU32(), 0x650941bau);  // the default seed is 1
}

TEST(Random, IntRangeExcludesTheTop) {
  // {0, 1} and {-5, -4} leave one possible result, the minimum. INT_MIN to INT_MAX is 2^32 - 1
  // wide, which does not fit in an int, so the width has to be computed without signed overflow.
  const struct {
    int min, max;
  } cases[] = {{0, 1}, {-3, 3}, {10, 13}, {-5, -4}, {INT_MIN, INT_MAX}, {0, INT_MAX}};
  Random random(8);
  for (const auto& c : cases) {
    for (int i = 0; i < 2000; ++i) {
      const int v = random.Range(c.min, c.max);
      ASSERT_GE(v, c.min);
      ASSERT_LT(v, c.max);
    }
  }
  // Empty and reversed ranges give the minimum without consuming anything odd.
  EXPECT_EQ(random.Range(5, 5), 5);
  EXPECT_EQ(random.Range(7, 3), 7);
  // Every value of a small range appears.
  std::vector<int> seen(6, 0);
  // Adding 3 maps -3..2 to slots 0..5, with about 100 draws expected in each.
  for (int i = 0; i < 600; ++i) ++seen[random.Range(-3, 3) + 3];
  for (int n : seen) EXPECT_GT(n, 0);
}

TEST(Random, FloatRangeIncludesBothEnds) {
  Random random(1);
  bool sawZero = false, sawOne = false;
  // Value() steps in 1 / (2^24 - 1); within 2^27 draws both ends turn up for this seed.
  for (int i = 0; i < (1 << 27) && !(sawZero && sawOne); ++i) {
    const float v = random.Value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    sawZero |= v == 0.0f;
    sawOne |= v == 1.0f;
  }
  EXPECT_TRUE(sawZero);
  EXPECT_TRUE(sawOne);

  for (int i = 0; i < 10000; ++i) {
    // Float arguments select the overload whose upper bound can be returned, hence LE here where
    // the integer test uses LT.
    const float v = random.Range(-0.3f, 0.7f);
    ASSERT_GE(v, -0.3f);
    ASSERT_LE(v, 0.7f);
    const float r = random.Range(5.0f, 2.0f);  // reversed bounds stay inside
    ASSERT_GE(r, 2.0f);
    ASSERT_LE(r, 5.0f);
  }
  EXPECT_EQ(random.Range(3.5f, 3.5f), 3.5f);
}

TEST(Random, DistributionsAreUniform) {
  Random random(77);
  constexpr int n = 100000;
  int buckets[10] = {};
  double valueSum = 0;
  for (int i = 0; i < n; ++i) {
    ++buckets[random.Range(0, 10)];
    valueSum += random.Value();
  }
  // Each bucket expects 10000 with a tolerance of 500, about five standard deviations (one is
  // roughly 95).
  for (int b : buckets) EXPECT_NEAR(b, n / 10, n / 10 * 0.05);
  EXPECT_NEAR(valueSum / n, 0.5, 0.01);

  int innerSphere = 0, innerCircle = 0, octant = 0, smallTurns = 0;
  Vector3 sphereSum, directionSum, turnedSum;
  for (int i = 0; i < n; ++i) {
    const Vector3 s = random.InsideUnitSphere();
    ASSERT_LE(s.sqrMagnitude(), 1.0f);
    sphereSum += s;
    // Half the radius holds (1/2)^3 = 1/8 of the volume. Picking the radius uniformly would put
    // half of the points here instead.
    innerSphere += s.magnitude() < 0.5f;
    const Vector2 c = random.InsideUnitCircle();
    ASSERT_LE(c.sqrMagnitude(), 1.0f);
    innerCircle += c.magnitude() < 0.5f;
    const Vector3 d = random.OnUnitSphere();
    ASSERT_NEAR(d.magnitude(), 1.0f, 1e-5f);
    directionSum += d;
    // The three signs split the sphere into eight equal parts, so one octant should get 1/8 of the
    // directions.
    octant += d.x > 0 && d.y > 0 && d.z > 0;
    const Quaternion q = random.Rotation();
    ASSERT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
    // Turning one fixed vector by uniform rotations spreads it evenly over the sphere, so the mean
    // of the results tends to zero.
    turnedSum += q * Vector3::forward;
    // A uniform rotation turns by at most 90 degrees with probability (pi/2 - 1) / pi.
    smallTurns += std::fabs(q.w) >= std::sqrt(0.5f);
  }
  EXPECT_NEAR(innerSphere / double(n), 1.0 / 8, 0.01);  // volume ratio
  EXPECT_NEAR(innerCircle / double(n), 1.0 / 4, 0.01);  // area ratio
  EXPECT_NEAR(octant / double(n), 1.0 / 8, 0.01);
  EXPECT_NEAR(smallTurns / double(n), (Mathf::PI / 2 - 1) / Mathf::PI, 0.01);
  EXPECT_LT((sphereSum / n).magnitude(), 0.01f);
  EXPECT_LT((directionSum / n).magnitude(), 0.01f);
  EXPECT_LT((turnedSum / n).magnitude(), 0.01f);
}

}  // namespace
}  // namespace gb
