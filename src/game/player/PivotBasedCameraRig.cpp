#include "game/player/PivotBasedCameraRig.h"

#include "platform/engine/Json.h"

#include "platform/render/Camera.h"

namespace gb::game {

void PivotBasedCameraRig::Reflect(TypeBuilder<PivotBasedCameraRig>& t) {
  t.Field("cam", &PivotBasedCameraRig::cam)
      .Field("pivot", &PivotBasedCameraRig::pivot)
      .Field("lastTargetPosition", &PivotBasedCameraRig::lastTargetPosition)
      .Field("followTargetInEditMode", &PivotBasedCameraRig::followTargetInEditMode);
}

void PivotBasedCameraRig::Awake() {
  // The rig is usually switched off in its template, so look at inactive parts too.
  if (Camera* camera = entity().GetComponentInChildren<Camera>(true)) {
    cam = &camera->entity();
    pivot = camera->entity().parent();
  }
}

}  // namespace gb::game
