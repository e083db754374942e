// The 3D sound model: distance rolloff, stereo pan and Doppler shift, as pure functions of the
// source's and the listener's poses and velocities. AudioSystem applies them every frame.
#pragma once

#include "platform/core/Math.h"

namespace gb {

enum class AudioRolloff { Logarithmic = 0, Linear = 1 };

inline constexpr float kSpeedOfSound = 343.0f;  // m/s

// Gain (0..1) at distance d (m). Logarithmic: full up to minDistance, then minDistance / d (the
// inverse-distance law) until maxDistance, where it stays. Linear: full up to minDistance, then
// falling in a straight line to 0 at maxDistance.
float DistanceGain(AudioRolloff rolloff, float distance, float minDistance, float maxDistance);

// Equal-power stereo gains for pan -1 (left) .. 1 (right), 1 on both channels at the centre.
void PanGains(float pan, float& left, float& right);

// Playback-rate factor for a moving source heard by a moving listener (velocities in m/s):
// above 1 while they close in, below 1 while they part. dopplerLevel scales the effect (0 = off).
// Clamped to [0.25, 4] so a near-sonic pass cannot blow up.
float DopplerFactor(Vector3 listenerPosition, Vector3 listenerVelocity, Vector3 sourcePosition,
                    Vector3 sourceVelocity, float dopplerLevel, float speedOfSound = kSpeedOfSound);

}  // namespace gb
