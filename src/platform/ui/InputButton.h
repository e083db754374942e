// InputButton: holds a virtual input button (VirtualInput::SetButton) while a pointer presses
// this element: the HUD's "Fire", "Jump" and friends. Several fingers on it hold it once; it
// lets go when the last one lifts or the element is hidden.
//
//   {"type": "InputButton", "buttonName": "Jump"}
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/PointerHandler.h"

namespace gb {

class InputButton : public Component, public PointerHandler {
  GB_COMPONENT(InputButton, Component)
 public:
  std::string buttonName;
  bool held() const { return !pressing_.empty(); }

  uint32_t HandledPointerEvents() const override { return kPointerDown | kPointerUp; }
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  void OnEnable() override;
  void OnDisable() override;

  static void Reflect(TypeBuilder<InputButton>& t) {
    t.Field("buttonName", &InputButton::buttonName);
  }

 private:
  std::vector<int> pressing_;  // pointer ids holding it
  std::string heldName_;       // the name pressed, released even if buttonName changed since
};

}  // namespace gb
