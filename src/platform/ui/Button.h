// Button: fires onClick when a pointer goes down and up on it (the left button or a finger).
//
//   button->onClick.AddListener([] { ... });
//   "onClick": [{"target": "Menu", "component": "MainMenu", "op": "Connect"}]   // in data
#pragma once

#include <nlohmann/json.hpp>

#include "platform/ui/Selectable.h"
#include "platform/ui/UiEvent.h"

namespace gb {

class Button : public Selectable {
  GB_COMPONENT(Button, Selectable)
 public:
  UiEvent<> onClick{this, "onClick"};

  // What a click does: fires onClick if the button is interactable (false otherwise).
  bool Press();

  uint32_t HandledPointerEvents() const override {
    return kPointerDown | kPointerUp | kPointerClick;
  }
  void OnPointerClick(const PointerEvent& e) override;

  static void Reflect(TypeBuilder<Button>& t) {
    t.Field("onClick", &Button::onClick).Op("Press", &Button::Press);
  }
};

}  // namespace gb
