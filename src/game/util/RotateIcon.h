// The loading spinner: turns its entity clockwise, 50 degrees a second about the negative
// local z axis.
#pragma once

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb::game {

class RotateIcon : public Component {
  GB_COMPONENT(RotateIcon, Component)
 public:
  static constexpr float kDegreesPerSecond = 50;

  void Update() override;

  static void Reflect(TypeBuilder<RotateIcon>&) {}
};

}  // namespace gb::game
