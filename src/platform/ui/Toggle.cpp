/*
 * A click with button 0 on an interactable toggle flips its value, and a real change updates the
 * graphic before onValueChanged fires.
 */
#include "platform/ui/Toggle.h"

namespace gb {

void Toggle::SetIsOn(bool on) {
  if (on == isOn_) return;
  SetIsOnWithoutNotify(on);
  onValueChanged.Invoke(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  isOn_ = on;
  UpdateGraphic();
}

void Toggle::UpdateGraphic() {
  if (Graphic* g = graphic.Get()) g->SetEnabled(isOn_);
}

void Toggle::OnPointerClick(const PointerEvent& e) {
  if (e.button == 0 && IsInteractable()) SetIsOn(!isOn_);
}

}  // namespace gb
