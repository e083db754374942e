// The character's hook on its camera rig: the movement controller steers by this entity's
// forward direction (the rig's yaw) and eases the camera offset between its normal and aiming
// values. The offset is kept for the sniper scope and the HUD; the view itself does not use it.
#pragma once

#include "platform/engine/Component.h"

namespace gb::game {

class CameraOrbitMy : public Component {
  GB_COMPONENT(CameraOrbitMy, Component)
 public:
  float camera_PositionOffset_normal = 0;  // m, offset while not aiming
  float camera_PositionOffset_aiming = 0;  // m, offset while aiming
  float cameraPositionOffset_current = 0;  // m, eased between the two by the controller
  float speed_offsetChange = 15;           // m/s the current offset moves at most

  static void Reflect(TypeBuilder<CameraOrbitMy>& t);
};

}  // namespace gb::game
