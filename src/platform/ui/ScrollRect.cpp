/*
 * Turns drags and wheel notches into a content offset in canvas units and keeps it within the
 * content's overhang. Both handlers go through ScrollBy to SetScrollOffset, which measures the
 * viewport and content in pixels and lets ClampedOffset limit the result.
 */
#include "platform/ui/ScrollRect.h"

#include <algorithm>

#include "platform/engine/World.h"
#include "platform/ui/UiLayout.h"
#include "platform/ui/UiSystem.h"

namespace gb {

Vector2 ScrollRect::ClampedOffset(const Rect& viewport, const Rect& contentRect,
                                  float scale) const {
  if (scale <= 0) return {};
  // Overhang in pixels over scale gives units: content 500 high in a viewport of 300 at scale 2
  // scrolls up to 100. Content that fits gives 0.
  const float maxX = Mathf::Max(0.0f, contentRect.width - viewport.width) / scale;
  const float maxY = Mathf::Max(0.0f, contentRect.height - viewport.height) / scale;
  return {horizontal ? Mathf::Clamp(scrollOffset.x, 0.0f, maxX) : 0.0f,
          vertical ? Mathf::Clamp(scrollOffset.y, 0.0f, maxY) : 0.0f};
}

void ScrollRect::SetScrollOffset(Vector2 units) {
  scrollOffset = units;
  Entity* c = content.Get();
  // Without a direct child as content there is nothing to measure, so the offset stays as given,
  // unclamped.
  if (!c || c->parent() != &entity()) return;
  const UiSystem* ui = world().tryUi();
  const UiPlacement view =
      UiLayout::ComputePlacement(entity(), ui ? ui->screenSize() : UiSystem::kDefaultScreenSize);
  thread_local std::vector<Rect> rects;  // drags come many per second: no allocation each
  rects.clear();
  // Measured with scrolling off, so the rects don't depend on the offset being clamped. They are
  // looked up by child index.
  UiLayout::PlaceChildren(entity(), view.rect, view.scale, rects, /*scroll=*/false);
  const auto& kids = entity().children();
  const size_t i = static_cast<size_t>(std::find(kids.begin(), kids.end(), c) - kids.begin());
  if (i < rects.size()) scrollOffset = ClampedOffset(view.rect, rects[i], view.scale);
}

void ScrollRect::ScrollBy(Vector2 units) {
  SetScrollOffset(scrollOffset + units);
}

void ScrollRect::OnDrag(const PointerEvent& e) {
  const UiSystem* ui = world().tryUi();
  const float scale =
      UiLayout::ComputePlacement(entity(), ui ? ui->screenSize() : UiSystem::kDefaultScreenSize)
          .scale;
  if (scale <= 0) return;
  // The content follows the finger.
  ScrollBy({-e.delta.x / scale, e.delta.y / scale});
}

void ScrollRect::OnScroll(const PointerEvent& e) {
  // Wheel up shows earlier rows.
  ScrollBy({e.scrollDelta.x * scrollSensitivity, -e.scrollDelta.y * scrollSensitivity});
}

}  // namespace gb
