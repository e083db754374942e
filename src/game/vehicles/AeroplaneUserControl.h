// Feeds the aeroplane's flight model from the virtual input every physics step while the local
// player flies it: roll from "Horizontal", pitch from "Vertical", yaw from the buttons "YawRight"
// / "YawLeft", throttle from "FlyUp" / "FlyDown" (the keyboard, or the on-screen aircraft
// controls, which hold the same names), and the air brakes as toggled by "AirBrake" or the
// "Break" button. The propeller spins with the throttle. A game component rather than an engine
// one: which input names fly an aeroplane, and that it flies only while the seat's canDrive is set,
// are the game's rules.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb::game {

class HeliRotorController;

class AeroplaneUserControl : public Component {
  GB_COMPONENT(AeroplaneUserControl, Component)
 public:
  static constexpr float kPropellerFullSpeed = 2400;  // degrees/s at full throttle

  Handle<HeliRotorController> propeller;  // spins with the throttle while flown here

  void FixedUpdate() override;
  void Update() override;

  static void Reflect(TypeBuilder<AeroplaneUserControl>& t);
};

}  // namespace gb::game
