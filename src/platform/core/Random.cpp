// xoshiro128** with splitmix64 seeding; the shapes come from rejection sampling, which needs
// nothing but exactly rounded arithmetic and so stays identical across platforms.
#include "platform/core/Random.h"

namespace gb {

namespace {

uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint32_t Rotl(uint32_t v, int k) {
  return (v << k) | (v >> (32 - k));
}

// Sums of squares as separate statements so no compiler fuses them into an FMA, which would
// change the rounding on some targets.
float SquaredLength(float a, float b) {
  const float aa = a * a;
  const float bb = b * b;
  return aa + bb;
}

float SquaredLength(float a, float b, float c) {
  const float ab = SquaredLength(a, b);
  const float cc = c * c;
  return ab + cc;
}

}  // namespace

void Random::Seed(uint64_t seed) {
  uint64_t state = seed;
  const uint64_t a = SplitMix64(state);
  const uint64_t b = SplitMix64(state);
  s[0] = static_cast<uint32_t>(a);
  s[1] = static_cast<uint32_t>(a >> 32);
  s[2] = static_cast<uint32_t>(b);
  s[3] = static_cast<uint32_t>(b >> 32);
  if ((s[0] | s[1] | s[2] | s[3]) == 0) s[0] = 1;  // the all-zero state never leaves zero
}

uint32_t Random::NextU32() {
  const uint32_t result = Rotl(s[1] * 5, 7) * 9;
  const uint32_t t = s[1] << 9;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = Rotl(s[3], 11);
  return result;
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) -
                                              static_cast<int64_t>(minInclusive));
  // Lemire's multiply-and-reject: unbiased, usually one draw.
  uint64_t product = static_cast<uint64_t>(NextU32()) * span;
  uint32_t low = static_cast<uint32_t>(product);
  if (low < span) {
    const uint32_t threshold = (0u - span) % span;
    while (low < threshold) {
      product = static_cast<uint64_t>(NextU32()) * span;
      low = static_cast<uint32_t>(product);
    }
  }
  return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(product >> 32));
}

float Random::Value() {
  // 24 bits fit a float exactly; dividing by 2^24 - 1 makes both 0 and 1 reachable.
  return static_cast<float>(NextU32() >> 8) / 16777215.0f;
}

float Random::Range(float minInclusive, float maxInclusive) {
  const float t = Value();
  const float span = maxInclusive - minInclusive;
  const float scaled = span * t;
  const float v = minInclusive + scaled;
  // Rounding must not step outside the bounds.
  const float lo = minInclusive < maxInclusive ? minInclusive : maxInclusive;
  const float hi = minInclusive < maxInclusive ? maxInclusive : minInclusive;
  if (t == 0.0f) return minInclusive;
  if (t == 1.0f) return maxInclusive;
  return v < lo ? lo : (v > hi ? hi : v);
}

Vector2 Random::InsideUnitCircle() {
  for (;;) {
    const float x = Range(-1.0f, 1.0f);
    const float y = Range(-1.0f, 1.0f);
    if (SquaredLength(x, y) <= 1.0f) return {x, y};
  }
}

Vector3 Random::InsideUnitSphere() {
  for (;;) {
    const float x = Range(-1.0f, 1.0f);
    const float y = Range(-1.0f, 1.0f);
    const float z = Range(-1.0f, 1.0f);
    if (SquaredLength(x, y, z) <= 1.0f) return {x, y, z};
  }
}

Vector3 Random::OnUnitSphere() {
  for (;;) {
    const float x = Range(-1.0f, 1.0f);
    const float y = Range(-1.0f, 1.0f);
    const float z = Range(-1.0f, 1.0f);
    const float sq = SquaredLength(x, y, z);
    // Points very near the centre have a poorly defined direction; draw again.
    if (sq <= 1.0f && sq > 1e-4f) {
      const float len = std::sqrt(sq);
      return {x / len, y / len, z / len};
    }
  }
}

Quaternion Random::Rotation() {
  // A uniform point of the 4-ball, pushed onto the 3-sphere, is a uniform rotation.
  for (;;) {
    const float x = Range(-1.0f, 1.0f);
    const float y = Range(-1.0f, 1.0f);
    const float z = Range(-1.0f, 1.0f);
    const float w = Range(-1.0f, 1.0f);
    const float xyz = SquaredLength(x, y, z);
    const float ww = w * w;
    const float sq = xyz + ww;
    if (sq <= 1.0f && sq > 1e-4f) {
      const float len = std::sqrt(sq);
      return {x / len, y / len, z / len, w / len};
    }
  }
}

}  // namespace gb
