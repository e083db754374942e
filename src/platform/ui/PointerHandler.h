// Pointer events (mouse buttons and touch fingers) as UiSystem delivers them to components.
//
//   class Joystick : public Component, public PointerHandler {
//     GB_COMPONENT(Joystick, Component)
//    public:
//     uint32_t HandledPointerEvents() const override { return kPointerDown | kPointerUp | kDrag; }
//     void OnPointerDown(const PointerEvent& e) override { ... e.position ... }
//     void OnDrag(const PointerEvent& e) override { ... e.delta ... }
//   };
//
// Down, up, click, drag and scroll bubble: they go to the nearest entity, from the topmost
// raycast target under the pointer up through its ancestors, that has an active, enabled handler
// taking that kind (HandledPointerEvents). Enter and exit go to every handler on the entities the
// pointer came into or left, ancestors included, like hover in a browser.
#pragma once

#include <cstdint>

#include "platform/core/Math.h"

namespace gb {

class Entity;

// Pointer ids: the mouse buttons are -1 (left), -2 (right), -3 (middle) and share the mouse's
// hover; each touch finger is its own id from 0 up and leaves (exit events) when lifted.
inline constexpr int kMouseLeftPointer = -1;

struct PointerEvent {
  int pointerId = 0;
  Vector2 position;       // pixels, bottom-left origin, y up
  Vector2 delta;          // pixels moved since this pointer's previous event
  Vector2 pressPosition;  // where it went down (pixels); its position when not pressed
  int button = 0;         // 0 left (and touch), 1 right, 2 middle
  Vector2 scrollDelta;    // wheel notches, for OnScroll; y > 0 scrolls up
  bool dragging = false;  // moved past the drag threshold since it went down
  Entity* hit = nullptr;  // topmost raycast target under the pointer now (null: none)
};

enum PointerEventKind : uint32_t {
  kPointerDown = 1u << 0,
  kPointerUp = 1u << 1,
  kPointerClick = 1u << 2,
  kDrag = 1u << 3,
  kScroll = 1u << 4,
  kAllPointerEvents = kPointerDown | kPointerUp | kPointerClick | kDrag | kScroll,
};

class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  // The bubbling kinds this handler takes; the others pass it by to an ancestor. Say exactly
  // what you handle: a button that claimed kDrag would keep a scroll list from scrolling.
  virtual uint32_t HandledPointerEvents() const { return kAllPointerEvents; }
  virtual void OnPointerEnter(const PointerEvent&) {}
  virtual void OnPointerExit(const PointerEvent&) {}
  virtual void OnPointerDown(const PointerEvent&) {}
  // To the entity that took the down, wherever the pointer is now.
  virtual void OnPointerUp(const PointerEvent&) {}
  // Down and up over the same entity (and no drag of another entity in between).
  virtual void OnPointerClick(const PointerEvent&) {}
  // Every movement of a held pointer, to the entity that took the drag at the down, even when the
  // pointer has left it.
  virtual void OnDrag(const PointerEvent&) {}
  virtual void OnScroll(const PointerEvent&) {}
};

}  // namespace gb
