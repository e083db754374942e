/*
 * Publishes twelve named operations that set or clear six process-wide flags. HUD bindings look
 * them up by these strings, so renaming one here breaks the bindings;
 * HelicopterController::ReadKeys later reads the flags directly, needing no panel instance.
 */
#include "game/vehicles/ControlPanel.h"

#include "platform/engine/Json.h"

namespace gb::game {

void ControlPanel::Reflect(TypeBuilder<ControlPanel>& t) {
  t.Op("UpTrue", &ControlPanel::UpTrue)
      .Op("UpFalse", &ControlPanel::UpFalse)
      .Op("DownTrue", &ControlPanel::DownTrue)
      .Op("DownFalse", &ControlPanel::DownFalse)
      .Op("ForwardTrue", &ControlPanel::ForwardTrue)
      .Op("ForwardFalse", &ControlPanel::ForwardFalse)
      .Op("BackTrue", &ControlPanel::BackTrue)
      .Op("BackFalse", &ControlPanel::BackFalse)
      .Op("RightTrue", &ControlPanel::RightTrue)
      .Op("RightFalse", &ControlPanel::RightFalse)
      .Op("LeftTrue", &ControlPanel::LeftTrue)
      .Op("LeftFalse", &ControlPanel::LeftFalse);
}

}  // namespace gb::game
