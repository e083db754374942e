/*
 * Converts between a UI element's anchor settings in canvas units and its rect in screen pixels.
 * Nothing is cached: a screen query has UiLayout compute the entity's placement, a rect and a
 * scale, for the current screen size. PlaceIn holds the anchor arithmetic for one parent rect, and
 * the setters write the fields it reads.
 */
#include "platform/ui/RectTransform.h"

#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/ui/UiLayout.h"
#include "platform/ui/UiSystem.h"

namespace gb {

static Vector2 ScreenSizeOf(const Component& c) {
  if (const UiSystem* ui = c.world().tryUi()) return ui->screenSize();
  return UiSystem::kDefaultScreenSize;
}

Rect RectTransform::screenRect() const {
  return UiLayout::ComputePlacement(entity(), ScreenSizeOf(*this)).rect;
}

Vector2 RectTransform::screenPosition() const {
  const Rect r = screenRect();
  return {r.x + r.width * pivot.x, r.y + r.height * pivot.y};
}

void RectTransform::SetScreenPosition(Vector2 pixels) {
  const Vector2 now = screenPosition();
  const float scale = UiLayout::ComputePlacement(entity(), ScreenSizeOf(*this)).scale;
  // The scale divides the pixel distance below, so zero or less leaves the position alone. At
  // scale 2, a move of 30 pixels adds 15 units.
  if (scale <= 0) return;
  anchoredPosition += (pixels - now) / scale;
}

void RectTransform::SetFixedRect(float x, float y, float width, float height) {
  SetAnchoredRect({0, 0}, {0, 0}, {x, y}, {width, height});
}

void RectTransform::SetAnchoredRect(Vector2 anchor, Vector2 pivotPoint, Vector2 position,
                                    Vector2 size) {
  anchorMin = anchorMax = anchor;
  pivot = pivotPoint;
  anchoredPosition = position;
  sizeDelta = size;
}

// Works from the current pivot, so set that first. With left 10, right 30 and pivot 0.5,
// sizeDelta.x is -40 and anchoredPosition.x is -10; in a parent 200 wide at scale 1, PlaceIn gives
// width 160 and a left edge at 10.
void RectTransform::Stretch(float left, float right, float top, float bottom) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  sizeDelta = {-(left + right), -(top + bottom)};
  // The pivot sits where it would in the unshrunk rect, moved by the margins it is between.
  anchoredPosition = {left * (1 - pivot.x) - right * pivot.x,
                      bottom * (1 - pivot.y) - top * pivot.y};
}

Rect RectTransform::PlaceIn(const Rect& parent, float scale) const {
  const Vector2 a0{parent.x + anchorMin.x * parent.width, parent.y + anchorMin.y * parent.height};
  const Vector2 a1{parent.x + anchorMax.x * parent.width, parent.y + anchorMax.y * parent.height};
  const float width = (a1.x - a0.x) + sizeDelta.x * scale;
  const float height = (a1.y - a0.y) + sizeDelta.y * scale;
  const Vector2 reference{a0.x + (a1.x - a0.x) * pivot.x, a0.y + (a1.y - a0.y) * pivot.y};
  const Vector2 pivotAt = reference + anchoredPosition * scale;
  return {pivotAt.x - width * pivot.x, pivotAt.y - height * pivot.y, width, height};
}

}  // namespace gb
