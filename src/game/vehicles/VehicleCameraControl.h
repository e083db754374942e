// The chase camera of a driven vehicle, on the vehicle's camera entity (active only on the
// driving client). It follows playerCar from behind at distance and height, turns after it with
// rotationDamping along the shorter arc, swings to the front when the vehicle rolls backwards,
// looks a little ahead of a moving vehicle and widens its field of view with speed. A ball swept
// from the vehicle towards the camera's place pulls the camera in front of level geometry.
//
//   {"type": "VehicleCameraControl", "playerCar": "..", "distance": 7, "height": 2.5}
#pragma once

#include "platform/engine/Component.h"

namespace gb {
class Rigidbody;
}

namespace gb::game {

class VehicleCameraControl : public Component {
  GB_COMPONENT(VehicleCameraControl, Component)
 public:
  Handle<Entity> playerCar;
  Handle<Rigidbody> playerRigid;
  float distance = 10;
  float height = 5;
  float heightDamping = 2;
  float rotationDamping = 3;
  float defaultFOV = 60;
  float zoomMultiplier = 0.3f;
  float lookAhead = 0.15f;   // s of the vehicle's motion the camera looks ahead
  float maxLookAhead = 3;    // m at most
  float probeRadius = 0.3f;  // m, the ball swept towards the camera
  float targetHeight = 1;    // m above the vehicle's origin the probe and the look start

  void Start() override;
  void Update() override;
  void LateUpdate() override;
  // One follow step of dt seconds (the frame's).
  void Follow(float dt);

  static void Reflect(TypeBuilder<VehicleCameraControl>& t);

 private:
  bool placed_ = false;  // has a pose of its own (the first step jumps there)
  float yaw_ = 0;
  float height_ = 0;
};

}  // namespace gb::game
