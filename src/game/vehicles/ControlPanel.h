// The helicopter keys of the HUD panel "Heli Controls": six flags shared by every helicopter of
// the process, set while a key is held and cleared when it is let go. The keys call the twelve
// operations from their pointer-down and pointer-up bindings:
//
//   {"type": "EventTrigger",
//    "onPointerDown": [{"target": "Heli Controls", "component": "ControlPanel", "op": "UpTrue"}],
//    "onPointerUp": [{"target": "Heli Controls", "component": "ControlPanel", "op": "UpFalse"}]}
//
// The flags belong to the keys, not to a helicopter: a flag left set stays set for the next flight.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb::game {

class ControlPanel : public Component {
  GB_COMPONENT(ControlPanel, Component)
 public:
  static inline bool up = false;
  static inline bool down = false;
  static inline bool forward = false;
  static inline bool back = false;
  static inline bool left = false;
  static inline bool right = false;

  void UpTrue() { up = true; }
  void UpFalse() { up = false; }
  void DownTrue() { down = true; }
  void DownFalse() { down = false; }
  void ForwardTrue() { forward = true; }
  void ForwardFalse() { forward = false; }
  void BackTrue() { back = true; }
  void BackFalse() { back = false; }
  void RightTrue() { right = true; }
  void RightFalse() { right = false; }
  void LeftTrue() { left = true; }
  void LeftFalse() { left = false; }

  // All six released (tests and a fresh process).
  static void ReleaseAll() { up = down = forward = back = left = right = false; }

  static void Reflect(TypeBuilder<ControlPanel>& t);
};

}  // namespace gb::game
