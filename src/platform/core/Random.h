// A seeded random generator that gives the same sequence on every platform and standard library.
//
//   Random random(seed);                    // one per world
//   int slot = random.Range(0, 4);          // 0, 1, 2 or 3
//   float spread = random.Range(-t, t);     // both ends possible
//   Vector3 dir = random.OnUnitSphere();
//
// xoshiro128** seeded through splitmix64. Everything is built from integer steps and exactly
// rounded float operations (no std:: distributions, no sin/cos), so a seed reproduces a match.
#pragma once

#include <cstdint>

#include "platform/core/Math.h"

namespace gb {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { Seed(seed); }
  void Seed(uint64_t seed);

  uint32_t NextU32();
  // Uniform in [minInclusive, maxExclusive); minInclusive when maxExclusive <= minInclusive.
  int Range(int minInclusive, int maxExclusive);
  // Uniform in [minInclusive, maxInclusive], both ends reachable; reversed bounds work too.
  float Range(float minInclusive, float maxInclusive);
  // Uniform in [0, 1], both ends reachable (24-bit steps).
  float Value();
  // Uniform over the solid ball / disc of radius 1.
  Vector3 InsideUnitSphere();
  Vector2 InsideUnitCircle();
  // Uniform unit direction.
  Vector3 OnUnitSphere();
  // Uniform rotation.
  Quaternion Rotation();

 private:
  uint32_t s[4] = {};
};

}  // namespace gb
