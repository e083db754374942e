// Toggle: an on/off switch; a click flips it and fires onValueChanged(isOn).
#pragma once

#include <nlohmann/json.hpp>

#include "platform/engine/Handle.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiEvent.h"

namespace gb {

class Toggle : public Selectable {
  GB_COMPONENT(Toggle, Selectable)
 public:
  bool isOn() const { return isOn_; }
  // Fires onValueChanged when the value changes.
  void SetIsOn(bool on);
  // Data and field writes use this one: no listener runs.
  void SetIsOnWithoutNotify(bool on);

  Handle<Graphic> graphic;  // the check mark: enabled while on
  UiEvent<bool> onValueChanged{this, "onValueChanged"};

  uint32_t HandledPointerEvents() const override {
    return kPointerDown | kPointerUp | kPointerClick;
  }
  void OnPointerClick(const PointerEvent& e) override;
  void OnEnable() override { UpdateGraphic(); }

  static void Reflect(TypeBuilder<Toggle>& t) {
    t.Field("graphic", &Toggle::graphic)
        .Property("isOn", &Toggle::isOn, &Toggle::SetIsOnWithoutNotify)
        .Field("onValueChanged", &Toggle::onValueChanged)
        .Op("SetIsOn", &Toggle::SetIsOn)
        .Op("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify);
  }

 private:
  void UpdateGraphic();
  bool isOn_ = false;
};

}  // namespace gb
