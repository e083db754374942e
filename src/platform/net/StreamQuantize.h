// Small integers for stream values: a float sent as round(value / step) costs msgpack 1 byte
// (-32..127 steps), 2 (-128..255), 3 (-32768..65535) or 5 instead of 5 for every float32.
//
//   stream.Send(QuantizeFloat(V_LookAngle, 0.01f));            // degrees, 0.01 degree steps
//   angle = ReadQuantizedFloat(stream.Receive(), 0.01f, angle);
//
// A reader takes a Float as the value itself and an Int as a count of steps, so a block written
// with plain floats still reads the same. Values beyond the int32 range of steps are clamped.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/net/protocol/NetValue.h"

namespace gb {

// Steps of `step` (> 0) nearest to value; a value that is not finite sends 0.
inline NetValue QuantizeFloat(float value, float step) {
  if (!std::isfinite(value)) return NetValue(int32_t{0});
  const double steps = std::round(static_cast<double>(value) / step);
  constexpr double kMax = 2147483647.0;
  return NetValue(static_cast<int32_t>(steps > kMax ? kMax : steps < -kMax ? -kMax : steps));
}

// The value written by QuantizeFloat (an Int), or a plain Float; fallback for anything else.
inline float ReadQuantizedFloat(const NetValue& v, float step, float fallback) {
  if (v.Is(NetValue::Type::Int)) return static_cast<float>(v.AsInt() * static_cast<double>(step));
  if (v.Is(NetValue::Type::Float)) return v.AsFloat();
  return fallback;
}

// True when the stream value is a number (a quantised Int or a plain Float).
inline bool IsStreamNumber(const NetValue& v) {
  return v.Is(NetValue::Type::Int) || v.Is(NetValue::Type::Float);
}

}  // namespace gb
