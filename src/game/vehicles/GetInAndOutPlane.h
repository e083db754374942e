// The aeroplane's seat extras: the engine toggle ("On/Off") and the air-brake toggle ("Break",
// with the label "BreakingText" saying "Air Breaks Enabled") of the on-screen aircraft controls,
// and what getting in and out does to the aeroplane itself: light while flown (mass 1), heavy
// while parked (mass 2000); engine sound, "Particles" and "Trails" only while flown; fresh
// aircraft controls from "MobileAircraftControls" on every getting in, destroyed on getting out,
// so their listeners never pile up.
//
//   plane->PlaneGotIn();   // after the common seat steps of getting in (canDrive set)
//   plane->PlaneGotOut();  // after the common seat steps of getting out
#pragma once

#include "platform/net/NetworkBehaviour.h"

namespace gb::game {

class AeroplaneController;
class AeroplaneAudio;

class GetInAndOutPlane : public NetworkBehaviour {
  GB_COMPONENT(GetInAndOutPlane, NetworkBehaviour)
 public:
  static constexpr float kFlownMass = 1;
  static constexpr float kParkedMass = 2000;
  static constexpr const char* kControlsTemplate = "MobileAircraftControls";
  static constexpr const char* kControlsName = "MobileAircraftControls(Clone)";
  static constexpr const char* kControlsTag = "PlaneControls";
  static constexpr const char* kBrakesOnText = "Air Breaks Enabled";

  bool canDrive = false;       // true on the driving client only
  bool planeOccupied = false;  // somebody flies it
  Handle<Entity> curPlayer;
  int playerInPlane = 0;    // the local player's actor number while flying here
  bool breakingoff = true;  // the air brakes are released
  bool on = false;          // the engine runs (as toggled by "On/Off")

  void AirBreaks();
  void EngineOnAndOff();

  // The aeroplane's own steps of getting in and getting out.
  void PlaneGotIn();
  void PlaneGotOut();

  // Until the shared seat takes these over: flying starts and stops on this client.
  void GetInPlane();
  void GetOutPlane();

  AeroplaneController* plane() const;
  AeroplaneAudio* audio() const;

  static void Reflect(TypeBuilder<GetInAndOutPlane>& t);

 private:
  void ShowEffects(bool on);
  void SetBreakingText(const std::string& text);
};

}  // namespace gb::game
