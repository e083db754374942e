// EventTrigger: pointer events of an area bound to operations in data, for areas that are not
// buttons (a turntable's touch area calling TouchArea on enter and NotTouchArea on exit).
//
//   {"type": "EventTrigger",
//    "onPointerEnter": [{"target": "Turntable", "component": "RotateObjectOnTouch", "op":
//    "TouchArea"}], "onPointerExit": [{"target": "Turntable", "component": "RotateObjectOnTouch",
//    "op": "NotTouchArea"}]}
//
// It takes only the kinds it has bindings or listeners for (up needs the down too, and takes it),
// so the rest still bubble to its ancestors.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/engine/Component.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/UiEvent.h"

namespace gb {

class EventTrigger : public Component, public PointerHandler {
  GB_COMPONENT(EventTrigger, Component)
 public:
  UiEvent<> onPointerEnter{this, "onPointerEnter"};
  UiEvent<> onPointerExit{this, "onPointerExit"};
  UiEvent<> onPointerDown{this, "onPointerDown"};
  UiEvent<> onPointerUp{this, "onPointerUp"};
  UiEvent<> onPointerClick{this, "onPointerClick"};

  uint32_t HandledPointerEvents() const override;
  void OnPointerEnter(const PointerEvent&) override { onPointerEnter.Invoke(); }
  void OnPointerExit(const PointerEvent&) override { onPointerExit.Invoke(); }
  void OnPointerDown(const PointerEvent&) override { onPointerDown.Invoke(); }
  void OnPointerUp(const PointerEvent&) override { onPointerUp.Invoke(); }
  void OnPointerClick(const PointerEvent&) override { onPointerClick.Invoke(); }

  static void Reflect(TypeBuilder<EventTrigger>& t) {
    t.Field("onPointerEnter", &EventTrigger::onPointerEnter)
        .Field("onPointerExit", &EventTrigger::onPointerExit)
        .Field("onPointerDown", &EventTrigger::onPointerDown)
        .Field("onPointerUp", &EventTrigger::onPointerUp)
        .Field("onPointerClick", &EventTrigger::onPointerClick);
  }
};

}  // namespace gb
