/*
 * Keeps two lists of pointer ids, those over the control and those pressing it, and derives the
 * state and tint from them on each call. The pointer events edit the lists, and disabling the
 * component empties both.
 */
#include "platform/ui/Selectable.h"

#include <algorithm>

namespace gb {

static void AddId(std::vector<int>& ids, int id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}
static void RemoveId(std::vector<int>& ids, int id) {
  ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

void Selectable::SetInteractable(bool on) {
  interactable_ = on;
  if (!on) pressing_.clear();  // a press in progress does not survive being switched off
}

SelectionState Selectable::state() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  // One pointer must be in both lists: if finger 0 presses and slides off while finger 1 hovers,
  // the state is Hovered.
  for (int id : pressing_)
    if (std::find(hovering_.begin(), hovering_.end(), id) != hovering_.end())
      return SelectionState::Pressed;
  return hovering_.empty() ? SelectionState::Normal : SelectionState::Hovered;
}

Color Selectable::stateColor() const {
  switch (state()) {
    case SelectionState::Hovered:
      return highlightedColor;
    case SelectionState::Pressed:
      return pressedColor;
    case SelectionState::Disabled:
      return disabledColor;
    case SelectionState::Normal:
      break;
  }
  return normalColor;
}

void Selectable::OnPointerEnter(const PointerEvent& e) {
  AddId(hovering_, e.pointerId);
}
void Selectable::OnPointerExit(const PointerEvent& e) {
  RemoveId(hovering_, e.pointerId);
}
void Selectable::OnPointerDown(const PointerEvent& e) {
  if (IsInteractable()) AddId(pressing_, e.pointerId);
}
void Selectable::OnPointerUp(const PointerEvent& e) {
  // Removal does not check interactability, so a release is recorded even on a switched-off
  // control.
  RemoveId(pressing_, e.pointerId);
}

void Selectable::OnDisable() {
  hovering_.clear();
  pressing_.clear();
}

}  // namespace gb
