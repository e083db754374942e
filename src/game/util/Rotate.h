// Turns its entity by (speed_x, speed_y, speed_z) degrees about its own axes every frame: a
// decorative spinner whose speed is per frame, not per second.
#pragma once

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb::game {

class Rotate : public Component {
  GB_COMPONENT(Rotate, Component)
 public:
  float speed_x = 0;  // degrees per frame about the local x axis
  float speed_y = 0;  // degrees per frame about the local y axis
  float speed_z = 0;  // degrees per frame about the local z axis

  void Update() override;

  static void Reflect(TypeBuilder<Rotate>& t) {
    t.Field("speed_x", &Rotate::speed_x)
        .Field("speed_y", &Rotate::speed_y)
        .Field("speed_z", &Rotate::speed_z);
  }
};

}  // namespace gb::game
