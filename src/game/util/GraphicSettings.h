// The graphics-quality selector: fills its dropdown with the engine's quality levels, in order,
// shows the current one, and sets (and so saves) the level chosen in it.
#pragma once

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb {
class Dropdown;
}

namespace gb::game {

class GraphicSettings : public Component {
  GB_COMPONENT(GraphicSettings, Component)
 public:
  Handle<Dropdown> dropDown;

  void Start() override;
  // Bound to the dropdown's value change.
  void SetQuality();

  static void Reflect(TypeBuilder<GraphicSettings>& t);
};

}  // namespace gb::game
