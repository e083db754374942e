// Dresses one of the local player's weapons in the camouflage chosen for it in the shop (the
// settings string "CurCamo" + the weapon entity's name), the first time the weapon is active.
// The weapon manager streams `curCamo` of the selected weapon; on a copy it writes the received
// name here; the copy then dresses itself in the material of that name (SendCamoOverNetwork), so
// every client sees the owner's camouflage.
//
//   {"type": "Weapon", "relayView": ".:NetworkIdentity"}, {"type": "ApplyCamoInGame"}
#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Json.h"

namespace gb::game {

class ApplyCamoInGame : public Component {
  GB_COMPONENT(ApplyCamoInGame, Component)
 public:
  // The camouflage name this weapon wears (a string); null while it shows its template look.
  Json curCamo;
  bool doOnce = false;  // the stored camouflage has been applied

  void Start() override;
  // On a copy: dresses the weapon once a new camouflage name has arrived from the owner's stream.
  void Update() override;
  // On a copy: dresses the weapon in the material named by curCamo.
  void SendCamoOverNetwork();

  static void Reflect(TypeBuilder<ApplyCamoInGame>& t);

 private:
  bool IsOwners() const;
  Json dressedIn_;  // the name the copy was last dressed in
};

}  // namespace gb::game
