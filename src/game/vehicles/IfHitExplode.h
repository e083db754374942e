// A hazard that blows up the vehicles crashing into it: a body tagged "Vehicle" that touches it
// sets off an explosion ("CrashExplosion": "Explosion1" networked, so everybody sees it) at the
// contact, and 2.5 s later the
// vehicle is removed for everybody and its pilot is put back on foot at a random spawn point,
// with the on-foot HUD back (helicopter and aeroplane controls taken away). One crash at a time:
// further vehicles touching it during the wait are ignored.
//
// It runs on every client that sees the collision, but only the driving client simulates the
// driven vehicle's body, so only that client's engine reports the crash; a parked vehicle pushed
// into the hazard (no driver here) is removed, and nobody is put back on foot.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"
#include "platform/physics/PhysicsTypes.h"

namespace gb::game {

class IfHitExplode : public Component {
  GB_COMPONENT(IfHitExplode, Component)
 public:
  static constexpr float kExplodeDelay = 2.5f;

  bool doOnce = true;

  void OnCollisionEnter(const Collision& collision) override;
  Routine Delay(Collision collision);
  void Explode(const Collision& collision);

  static void Reflect(TypeBuilder<IfHitExplode>& t);
};

}  // namespace gb::game
