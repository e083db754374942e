// The weapon's own read-outs on the HUD, made under "PlayerCanvas" for the local player: the
// held weapon's name beside the ammunition text, and a hit marker on the crosshair that shows
// for a moment when a shot hurts another player.
//
//   hud->SetWeaponName("AK47");
//   hud->ShowHit();   // the marker for show_seconds
#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Json.h"

namespace gb {
class Text;
}

namespace gb::game {

class WeaponHud : public Component {
  GB_COMPONENT(WeaponHud, Component)
 public:
  Handle<Text> weapon_name;    // the label
  Handle<Entity> hit_marker;   // hidden until a hit
  float show_seconds = 0.25f;  // s the marker stays
  int hits = 0;                // markers shown so far

  void SetWeaponName(std::string name);
  void ShowHit();
  // Puts the label in the ammunition read-out's box in place of its caption (or, for a bare
  // read-out, just above it).
  void PlaceBeside(Text* bullets);

  static void Reflect(TypeBuilder<WeaponHud>& t);

 private:
  Routine HideMarker(float seconds);
  RoutineId hideRoutine_ = 0;
};

}  // namespace gb::game
