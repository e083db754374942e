// ScrollRect: a viewport (its own entity's rect) over a content child that is taller (or wider)
// than it. Dragging or the mouse wheel moves the content; what lies outside the viewport is
// neither drawn nor hit. The content must be a direct child, laid out so that offset 0 shows its
// top (or left) edge, e.g. anchored at the top with a fitting VerticalLayoutGroup.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/Rect.h"

namespace gb {

class ScrollRect : public Component, public PointerHandler {
  GB_COMPONENT(ScrollRect, Component)
 public:
  Handle<Entity> content;
  bool horizontal = false;
  bool vertical = true;
  float scrollSensitivity = 30;  // canvas units per wheel notch
  // Canvas units the content is moved by: y up (towards later rows), x left. Kept within the
  // content's overhang when used; writing it directly is allowed.
  Vector2 scrollOffset;

  // The offset kept within [0, overhang] on each scrolling axis, for a viewport and content
  // rect in pixels at a scale (pixels per canvas unit).
  Vector2 ClampedOffset(const Rect& viewport, const Rect& contentRect, float scale) const;
  // Moves the content by canvas units (y up, x left), clamped.
  void ScrollBy(Vector2 units);
  void SetScrollOffset(Vector2 units);

  uint32_t HandledPointerEvents() const override { return kDrag | kScroll; }
  void OnDrag(const PointerEvent& e) override;
  void OnScroll(const PointerEvent& e) override;

  static void Reflect(TypeBuilder<ScrollRect>& t) {
    t.Field("content", &ScrollRect::content)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
        .Field("scrollOffset", &ScrollRect::scrollOffset)
        .Op("SetScrollOffset", &ScrollRect::SetScrollOffset);
  }
};

}  // namespace gb
