// A slow decorative spin: 3 degrees a second about its entity's own z axis.
#pragma once

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb::game {

class Rotate1 : public Component {
  GB_COMPONENT(Rotate1, Component)
 public:
  static constexpr float kDegreesPerSecond = 3;

  void Update() override;

  static void Reflect(TypeBuilder<Rotate1>&) {}
};

}  // namespace gb::game
