// The firing range of the "Rocket Range" scene, where rockets and grenades are tried out away
// from the maps: scenarios launch projectiles and place the local character through its
// operations and read the character's pose and speed from its read-out fields; when the scene
// is only looked at (`gravbox play --scene "Rocket Range"`, not connected) it fires a
// demonstration rocket from `demo_point` every `demo_interval` seconds.
//
//   {"do": "call", "entity": "Range", "component": "RocketRange", "op": "Launch",
//    "args": ["Rocket", [0, 1.5, -10], [0, 0, 0], "Ann"]}
#pragma once

#include <string>

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb::game {

class RocketRange : public Component {
  GB_COMPONENT(RocketRange, Component)
 public:
  float demo_interval = 0;  // s between demonstration shots; 0: none
  std::string demo_template = "Rocket";
  Handle<Entity> demo_point;  // where demonstration shots start, along its forward
  int shots = 0;              // projectiles launched here
  // Read-out of the local player's character, refreshed every frame (zero without one).
  Vector3 character_position;  // m
  Vector3 character_velocity;  // m/s
  float character_hp = 0;      // its health component's hit points

  // Creates a projectile on this client, as a launcher does: the template at the position,
  // turned by the Euler angles (degrees), carrying the shooter's nickname.
  void Launch(std::string templateName, Vector3 position, Vector3 angles, std::string shooter);
  // Moves the local player's character to the position, at rest.
  void PlaceCharacter(Vector3 position);

  void Update() override;
  void LateUpdate() override;

  static void Reflect(TypeBuilder<RocketRange>& t) {
    t.Field("demo_interval", &RocketRange::demo_interval)
        .Field("demo_template", &RocketRange::demo_template)
        .Field("demo_point", &RocketRange::demo_point)
        .Field("shots", &RocketRange::shots)
        .Field("character_position", &RocketRange::character_position)
        .Field("character_velocity", &RocketRange::character_velocity)
        .Field("character_hp", &RocketRange::character_hp)
        .Op("Launch", &RocketRange::Launch)
        .Op("PlaceCharacter", &RocketRange::PlaceCharacter);
  }

 private:
  float nextDemo_ = 0;  // s, frame clock of the next demonstration shot
};

}  // namespace gb::game
