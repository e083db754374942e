// The 3D sound model's pure functions: rolloff curves, pan law and Doppler.
#include <gtest/gtest.h>

#include "platform/audio/Spatial.h"

namespace gb {
namespace {

TEST(DistanceGain, FollowsEachRolloffBetweenMinAndMax) {
  struct Case {
    AudioRolloff rolloff;
    float distance, minD, maxD, expected;
  };
  const Case cases[] = {
      {AudioRolloff::Logarithmic, 0, 1, 100, 1},
      {AudioRolloff::Logarithmic, 1, 1, 100, 1},
      {AudioRolloff::Logarithmic, 4, 1, 100, 0.25f},
      {AudioRolloff::Logarithmic, 100, 1, 100, 0.01f},
      {AudioRolloff::Logarithmic, 1e6f, 1, 100, 0.01f},
      {AudioRolloff::Linear, 0, 10, 20, 1},
      {AudioRolloff::Linear, 15, 10, 20, 0.5f},
      {AudioRolloff::Linear, 20, 10, 20, 0},
      {AudioRolloff::Linear, 25, 10, 20, 0},
      // max below min: treated as max == min (log has no room to fall, linear cuts off)
      {AudioRolloff::Logarithmic, 50, 10, 5, 1},
      {AudioRolloff::Linear, 50, 10, 5, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(DistanceGain(c.rolloff, c.distance, c.minD, c.maxD), c.expected, 1e-6f)
        << static_cast<int>(c.rolloff) << " d=" << c.distance;
}

TEST(DistanceGain, NeverRisesWithDistance) {
  for (AudioRolloff r : {AudioRolloff::Logarithmic, AudioRolloff::Linear}) {
    float last = 2;
    for (float d = 0; d < 300; d += 0.5f) {
      const float g = DistanceGain(r, d, 3, 200);
      EXPECT_LE(g, last) << d;
      EXPECT_GE(g, 0.0f);
      last = g;
    }
  }
}

TEST(PanGains, CentreKeepsLevelAndEdgesSilenceTheOtherSide) {
  float l, r;
  PanGains(0, l, r);
  EXPECT_NEAR(l, 1, 1e-6f);
  EXPECT_NEAR(r, 1, 1e-6f);
  PanGains(1, l, r);
  EXPECT_NEAR(l, 0, 1e-6f);
  PanGains(-3, l, r);  // clamped
  EXPECT_NEAR(r, 0, 1e-6f);
  for (float p = -1; p <= 1; p += 0.125f) {
    PanGains(p, l, r);
    EXPECT_NEAR(l * l + r * r, 2, 1e-5f) << "equal power at " << p;
  }
}

TEST(DopplerFactor, MatchesTheMovingSourceAndListenerFormula) {
  const Vector3 origin{0, 0, 0}, ahead{0, 0, 100};
  struct Case {
    Vector3 listenerVel, sourceVel;
    float level, expected;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, -50}, 1, 343.0f / 293},  // source closing
      {{0, 0, 0}, {0, 0, 50}, 1, 343.0f / 393},   // source leaving
      {{0, 0, 50}, {0, 0, 0}, 1, 393.0f / 343},   // listener closing
      {{0, 0, -50}, {0, 0, 0}, 1, 293.0f / 343},  // listener leaving
      {{0, 0, 0}, {50, 0, 0}, 1, 1},              // crossing: no radial speed
      {{0, 0, 0}, {0, 0, -50}, 0, 1},             // switched off
      {{0, 0, 0}, {0, 0, -340}, 1, 4},            // near the sound barrier: clamped
      {{0, 0, 0}, {0, 0, -5000}, 1, 4},           // faster than sound: still finite
  };
  for (const Case& c : cases)
    EXPECT_NEAR(DopplerFactor(origin, c.listenerVel, ahead, c.sourceVel, c.level), c.expected,
                1e-4f);
  EXPECT_FLOAT_EQ(DopplerFactor(origin, {}, origin, {0, 0, 10}, 1), 1.0f) << "same point";
}

}  // namespace
}  // namespace gb
