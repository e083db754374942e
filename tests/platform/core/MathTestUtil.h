// Tolerant comparisons for the math tests.
#pragma once

#include <gtest/gtest.h>

#include "platform/core/Math.h"

namespace gb::test {

inline ::testing::AssertionResult Near(Vector3 a, Vector3 b, float tol = 1e-5f) {
  if ((a - b).magnitude() <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

// Same rotation: q and -q count as equal.
inline ::testing::AssertionResult SameRotation(Quaternion a, Quaternion b, float degrees = 0.02f) {
  // Independent of Quaternion::Angle, which is itself under test. For unit quaternions half a
  // 4-D angle phi apart, |a - b| = 2 sin(phi / 2) and |a + b| = 2 cos(phi / 2); the rotation angle
  // is 2 phi. Done in double so float noise in the inputs is all that is measured.
  const double qa[4] = {a.x, a.y, a.z, a.w}, qb[4] = {b.x, b.y, b.z, b.w};
  double na = 0, nb = 0, dot = 0;
  for (int i = 0; i < 4; ++i) na += qa[i] * qa[i], nb += qb[i] * qb[i], dot += qa[i] * qb[i];
  const double sign = dot < 0 ? -1.0 : 1.0;
  double diff = 0, sum = 0;
  for (int i = 0; i < 4; ++i) {
    const double u = qa[i] / std::sqrt(na), v = sign * qb[i] / std::sqrt(nb);
    diff += (u - v) * (u - v), sum += (u + v) * (u + v);
  }
  const double angle = 4.0 * std::atan2(std::sqrt(diff), std::sqrt(sum)) * 180.0 / 3.14159265358979;
  if (angle <= degrees) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "rotations " << angle << " degrees apart: (" << a.x << ", " << a.y << ", " << a.z
         << ", " << a.w << ") vs (" << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

inline bool IsUnit(Quaternion q, float tol = 1e-5f) {
  return std::fabs(Quaternion::Dot(q, q) - 1.0f) <= tol;
}

}  // namespace gb::test
