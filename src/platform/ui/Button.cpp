/*
 * Turns a left-button click into Press, which invokes onClick only while the button is
 * interactable.
 */
#include "platform/ui/Button.h"

namespace gb {

bool Button::Press() {
  if (!IsInteractable()) return false;
  onClick.Invoke();
  return true;
}

void Button::OnPointerClick(const PointerEvent& e) {
  if (e.button == 0) Press();
}

}  // namespace gb
