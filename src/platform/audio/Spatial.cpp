/*
 * Turns distance, pan and relative motion into plain multipliers for level, stereo balance and
 * playback rate. The functions share no state, so they can be called in any order.
 */
#include "platform/audio/Spatial.h"

#include <algorithm>
#include <cmath>

namespace gb {

float DistanceGain(AudioRolloff rolloff, float distance, float minDistance, float maxDistance) {
  const float minD = std::max(minDistance, 0.01f);
  const float maxD = std::max(maxDistance, minD);
  if (!(distance > minD)) return 1.0f;  // also catches NaN
  if (rolloff == AudioRolloff::Linear) {
    if (maxD <= minD) return 0.0f;
    return Mathf::Clamp01(1.0f - (distance - minD) / (maxD - minD));
  }
  // With minD 1 and maxD 50, distance 4 gives 0.25, and from 50 on the gain stays at 0.02.
  return minD / std::min(distance, maxD);
}

void PanGains(float pan, float& left, float& right) {
  const float p = Mathf::Clamp(pan, -1.0f, 1.0f);
  const float angle = (p + 1.0f) * (Mathf::PI / 4.0f);  // 0 .. pi/2
  // Scaled by sqrt(2) so a centred sound keeps its level on each channel.
  left = std::cos(angle) * 1.41421356f;
  right = std::sin(angle) * 1.41421356f;
}

float DopplerFactor(Vector3 listenerPosition, Vector3 listenerVelocity, Vector3 sourcePosition,
                    Vector3 sourceVelocity, float dopplerLevel, float speedOfSound) {
  if (dopplerLevel <= 0) return 1.0f;
  const Vector3 toListener = listenerPosition - sourcePosition;
  const float distance = toListener.magnitude();
  if (distance < 1e-4f) return 1.0f;
  const Vector3 dir = toListener / distance;
  // Speeds along the source-to-listener line, kept below the speed of sound.
  const float limit = speedOfSound / dopplerLevel * 0.99f;
  // The cap keeps both terms of the ratio at 1% of speedOfSound or more, so neither reaches zero.
  // At level 1, a source closing at 34.3 m/s on a still listener gives 343 / 308.7, about 1.11.
  const float listenerSpeed = std::min(Vector3::Dot(listenerVelocity, dir), limit);
  const float sourceSpeed = std::min(Vector3::Dot(sourceVelocity, dir), limit);
  const float factor =
      (speedOfSound - dopplerLevel * listenerSpeed) / (speedOfSound - dopplerLevel * sourceSpeed);
  return Mathf::Clamp(factor, 0.25f, 4.0f);
}

}  // namespace gb
