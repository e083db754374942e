// RectTransform: where a UI element sits inside its parent's rect (the classic anchor model).
//
// The anchors are fractions of the parent rect (0..1, from its bottom-left). With both anchors at
// one point the element has the size sizeDelta; with them apart it stretches with the parent and
// sizeDelta is added to the anchors' span. Its pivot (a fraction of its own rect) sits at
// anchoredPosition from the anchors' reference point. Canvas units throughout; the canvas scale
// turns them into pixels. An entity under a canvas without a RectTransform fills its parent.
//
//   rt->SetFixedRect(20, 20, 200, 60);    // 20 units in from the parent's bottom-left corner
//   rt->Stretch(10, 10, 10, 10);          // fill the parent, 10 units in on every side
//   Rect r = rt->screenRect();            // pixels, computed from the canvas down on each call
//
// Under an enabled layout group the group places the element instead (see LayoutGroup), unless
// ignoreLayout is set. The entity's Transform plays no part in UI layout.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"
#include "platform/ui/Rect.h"

namespace gb {

class RectTransform : public Component {
  GB_COMPONENT(RectTransform, Component)
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 sizeDelta{100, 100};  // canvas units
  Vector2 anchoredPosition;     // canvas units
  bool ignoreLayout = false;

  // Pixels on the current screen (UiSystem's screen size, 1280x720 without one). An element that
  // is not under a canvas gives an empty rect at the origin.
  Rect screenRect() const;
  // The pivot's position, pixels.
  Vector2 screenPosition() const;
  // Moves anchoredPosition so that the pivot lands on a screen point (pixels). No effect while a
  // layout group places the element.
  void SetScreenPosition(Vector2 pixels);

  // Anchors and pivot at the parent's bottom-left; x, y, width, height in canvas units.
  void SetFixedRect(float x, float y, float width, float height);
  // Anchors at one point of the parent (0..1), pivot, position and size (canvas units).
  void SetAnchoredRect(Vector2 anchor, Vector2 pivotPoint, Vector2 position, Vector2 size);
  // Fills the parent, each edge moved in by a margin (canvas units).
  void Stretch(float left = 0, float right = 0, float top = 0, float bottom = 0);

  // Placement by the anchors in a parent rect (pixels) at a scale (pixels per canvas unit).
  Rect PlaceIn(const Rect& parent, float scale) const;

  static void Reflect(TypeBuilder<RectTransform>& t) {
    t.Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("sizeDelta", &RectTransform::sizeDelta)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("ignoreLayout", &RectTransform::ignoreLayout)
        .Op("SetFixedRect", &RectTransform::SetFixedRect)
        .Op("SetScreenPosition", &RectTransform::SetScreenPosition);
  }
};

}  // namespace gb
