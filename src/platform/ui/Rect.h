// Screen rectangles of the UI. Every UI position is in screen pixels from the bottom-left corner of
// the window, y up (the same as VirtualInput's mouse position); a Rect's (x, y) is its bottom-left.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/core/Math.h"
#include "platform/engine/Reflection.h"

namespace gb {

struct Rect {
  float x = 0, y = 0;           // bottom-left corner, pixels
  float width = 0, height = 0;  // pixels
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}

  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vector2 min() const { return {x, y}; }
  Vector2 max() const { return {x + width, y + height}; }
  Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  Vector2 size() const { return {width, height}; }
  // Left and bottom edges inside, right and top outside, so neighbours never share a point.
  bool Contains(Vector2 p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }
  // The overlap of two rects (zero-sized when they do not overlap).
  static Rect Intersect(const Rect& a, const Rect& b) {
    const float x0 = Mathf::Max(a.x, b.x), y0 = Mathf::Max(a.y, b.y);
    const float x1 = Mathf::Min(a.xMax(), b.xMax()), y1 = Mathf::Min(a.yMax(), b.yMax());
    return {x0, y0, Mathf::Max(0.0f, x1 - x0), Mathf::Max(0.0f, y1 - y0)};
  }
  bool operator==(const Rect& o) const = default;
};

// Padding of a layout group, in canvas units.
struct RectOffset {
  float left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const RectOffset& o) const = default;
};

// Reading and writing [x, y, width, height] and [left, right, top, bottom] in data files.
template <>
struct FieldCodec<Rect> {
  static const char* TypeName() { return "Rect"; }
  static Json Save(const Rect& r) { return Json::array({r.x, r.y, r.width, r.height}); }
  static void Load(Rect& r, const Json& j, const LoadContext&) {
    if (!j.is_array() || j.size() != 4)
      throw std::invalid_argument("expected [x, y, width, height]");
    r = {detail::JsonNumber(j[0]), detail::JsonNumber(j[1]), detail::JsonNumber(j[2]),
         detail::JsonNumber(j[3])};
  }
};
template <>
struct FieldCodec<RectOffset> {
  static const char* TypeName() { return "RectOffset"; }
  static Json Save(const RectOffset& r) { return Json::array({r.left, r.right, r.top, r.bottom}); }
  static void Load(RectOffset& r, const Json& j, const LoadContext&) {
    if (!j.is_array() || j.size() != 4)
      throw std::invalid_argument("expected [left, right, top, bottom]");
    r = {detail::JsonNumber(j[0]), detail::JsonNumber(j[1]), detail::JsonNumber(j[2]),
         detail::JsonNumber(j[3])};
  }
};

// Where text and children sit inside a rect.
enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};
inline const std::vector<std::string>& TextAnchorNames() {
  static const std::vector<std::string> names = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                                 "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                 "LowerLeft",  "LowerCenter",  "LowerRight"};
  return names;
}
// 0 left, 0.5 centre, 1 right.
inline float AnchorX(TextAnchor a) {
  return static_cast<int>(a) % 3 * 0.5f;
}
// 0 bottom, 0.5 middle, 1 top.
inline float AnchorY(TextAnchor a) {
  return 1.0f - static_cast<int>(a) / 3 * 0.5f;
}

}  // namespace gb
