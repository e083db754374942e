/*
 * Registers the offsets and their rate of change by name; with no update method here,
 * cameraPositionOffset_current changes only when other code writes it.
 */
#include "game/player/CameraOrbitMy.h"

#include "platform/engine/Json.h"

namespace gb::game {

void CameraOrbitMy::Reflect(TypeBuilder<CameraOrbitMy>& t) {
  t.Field("camera_PositionOffset_normal", &CameraOrbitMy::camera_PositionOffset_normal)
      .Field("camera_PositionOffset_aiming", &CameraOrbitMy::camera_PositionOffset_aiming)
      .Field("cameraPositionOffset_current", &CameraOrbitMy::cameraPositionOffset_current)
      .Field("speed_offsetChange", &CameraOrbitMy::speed_offsetChange);
}

}  // namespace gb::game
