// The aeroplane's seat extras: the engine toggle ("On/Off") and the air-brake toggle ("Break",
// with the label "BreakingText" saying "Air Breaks Enabled") of the on-screen aircraft controls,
// and what getting in and out does to the aeroplane itself: light while flown (mass 1), heavy
// while parked (mass 2000); engine sound, "Particles" and "Trails" only while flown; fresh
// aircraft controls from "MobileAircraftControls" on every getting in, destroyed on getting out,
// so their listeners never pile up.
//
// It is the aeroplane's seat too (VehicleSeat: "PlaneKeys", "Leave Plane", "Plane Camera"); its
// own steps run after the common ones of getting in and out (PlaneGotIn, PlaneGotOut).
#pragma once

#include "game/vehicles/VehicleSeat.h"

namespace gb::game {

class AeroplaneController;
class AeroplaneAudio;

class GetInAndOutPlane : public VehicleSeat {
  GB_COMPONENT(GetInAndOutPlane, VehicleSeat)
 public:
  static constexpr float kFlownMass = 1;
  static constexpr float kParkedMass = 2000;
  static constexpr const char* kControlsTemplate = "MobileAircraftControls";
  static constexpr const char* kControlsName = "MobileAircraftControls(Clone)";
  static constexpr const char* kControlsTag = "PlaneControls";
  static constexpr const char* kBrakesOnText = "Air Breaks Enabled";

  bool breakingoff = true;  // the air brakes are released
  bool on = false;          // the engine runs (as toggled by "On/Off")

  void AirBreaks();
  void EngineOnAndOff();

  // The aeroplane's own steps of getting in and getting out.
  void PlaneGotIn();
  void PlaneGotOut();

  const VehicleSeatKind& kind() const override { return VehicleSeatKind::Plane(); }
  void GetInPlane() { GetIn(); }
  void GetOutPlane() { GetOut(); }

  AeroplaneController* plane() const;
  AeroplaneAudio* audio() const;

  static void Reflect(TypeBuilder<GetInAndOutPlane>& t);

 protected:
  void OnGotIn() override { PlaneGotIn(); }
  void OnGotOut() override { PlaneGotOut(); }

 private:
  int DriverActorForFields() const { return driverActor; }
  void SetDriverActor(int actor) { driverActor = actor; }
  void ShowEffects(bool on);
  void SetBreakingText(const std::string& text);
};

}  // namespace gb::game
