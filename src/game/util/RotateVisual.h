// Turns its entity about its own up axis at speed degrees a second (bonus visuals, decoration).
#pragma once

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb::game {

class RotateVisual : public Component {
  GB_COMPONENT(RotateVisual, Component)
 public:
  float speed = 0;  // degrees per second about the local y axis

  void Update() override;

  static void Reflect(TypeBuilder<RotateVisual>& t) { t.Field("speed", &RotateVisual::speed); }
};

}  // namespace gb::game
