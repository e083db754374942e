// Selectable: the shared part of controls (Button, Toggle, InputField, Dropdown): the
// interactable switch and the normal/hovered/pressed/disabled state the renderer shows. The
// renderer tints the element's Image with stateColor().
#pragma once

#include <nlohmann/json.hpp>

#include <vector>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"
#include "platform/ui/PointerHandler.h"

namespace gb {

enum class SelectionState { Normal, Hovered, Pressed, Disabled };

class Selectable : public Component, public PointerHandler {
  GB_COMPONENT(Selectable, Component)
 public:
  bool interactable() const { return interactable_; }
  void SetInteractable(bool on);
  // Interactable, active and enabled: whether a pointer can use it now.
  bool IsInteractable() const { return interactable_ && isActiveAndEnabled(); }

  Color normalColor = Color::white;
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  // Pressed while a pointer that went down on it is held over it; hovered while any pointer is
  // over it.
  SelectionState state() const;
  Color stateColor() const;
  bool isHovered() const { return !hovering_.empty(); }
  bool isPressed() const { return !pressing_.empty(); }

  uint32_t HandledPointerEvents() const override { return kPointerDown | kPointerUp; }
  void OnPointerEnter(const PointerEvent& e) override;
  void OnPointerExit(const PointerEvent& e) override;
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  void OnDisable() override;

  static void Reflect(TypeBuilder<Selectable>& t) {
    t.Property("interactable", &Selectable::interactable, &Selectable::SetInteractable)
        .Field("normalColor", &Selectable::normalColor)
        .Field("highlightedColor", &Selectable::highlightedColor)
        .Field("pressedColor", &Selectable::pressedColor)
        .Field("disabledColor", &Selectable::disabledColor)
        .Op("SetInteractable", &Selectable::SetInteractable);
  }

 private:
  bool interactable_ = true;
  std::vector<int> hovering_;  // pointer ids over it
  std::vector<int> pressing_;  // pointer ids that went down on it and are still held
};

}  // namespace gb
