// Keeps the rig's camera out of walls and the ground: every late update it sweeps a small ball
// from the camera's parent (the pivot) towards the camera's place on the rig and, when level
// geometry or a prop is in the way, brings the camera in front of it at once; once the way is
// clear it eases back out. Characters (tag "Player") never push the camera in.
#pragma once

#include "platform/engine/Component.h"

namespace gb::game {

class CameraClipGuard : public Component {
  GB_COMPONENT(CameraClipGuard, Component)
 public:
  float radius = 0.2f;           // m, the ball swept from the pivot
  float closestDistance = 0.3f;  // m from the pivot the camera comes in to at most
  float returnSpeed = 4;         // m/s at which it goes back out
  float currentDistance = 0;     // m from the pivot now

  void Awake() override;
  void LateUpdate() override;

  static void Reflect(TypeBuilder<CameraClipGuard>& t);

 private:
  Vector3 restPosition_;  // local to the pivot, as the rig was built
};

}  // namespace gb::game
