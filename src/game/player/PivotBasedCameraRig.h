// A rig of three levels: this entity follows the target and turns left and right, the pivot
// (the camera's parent) tilts up and down, and the camera sits below the pivot.
#pragma once

#include "game/player/AbstractTargetFollower.h"

namespace gb::game {

class PivotBasedCameraRig : public AbstractTargetFollower {
  GB_COMPONENT(PivotBasedCameraRig, AbstractTargetFollower)
 public:
  Handle<Entity> cam;    // the first camera in the rig's tree
  Handle<Entity> pivot;  // the camera's parent
  Vector3 lastTargetPosition;
  bool followTargetInEditMode = true;  // kept for data; nothing in play uses it

  void Awake() override;

  static void Reflect(TypeBuilder<PivotBasedCameraRig>& t);
};

}  // namespace gb::game
