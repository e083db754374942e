/*
 * Places a camera behind a vehicle and aims it, using the vehicle's velocity for view width,
 * direction and look-ahead. Update keeps the body handle current and sets the field of view;
 * LateUpdate then runs Follow, which smooths yaw and height separately, shortens the distance if
 * something blocks the way, and finally turns the camera. The smoothed values live in private
 * fields, apart from the actual transform, so a camera pulled in by an obstacle does not disturb
 * them.
 */
#include "game/vehicles/VehicleCameraControl.h"

#include <algorithm>

#include "game/sandbox/IsInsideObject.h"
#include "platform/engine/World.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"

namespace gb::game {

void VehicleCameraControl::Reflect(TypeBuilder<VehicleCameraControl>& t) {
  t.Field("playerCar", &VehicleCameraControl::playerCar)
      .Field("playerRigid", &VehicleCameraControl::playerRigid)
      .Field("distance", &VehicleCameraControl::distance)
      .Field("height", &VehicleCameraControl::height)
      .Field("heightDamping", &VehicleCameraControl::heightDamping)
      .Field("rotationDamping", &VehicleCameraControl::rotationDamping)
      .Field("defaultFOV", &VehicleCameraControl::defaultFOV)
      .Field("zoomMultiplier", &VehicleCameraControl::zoomMultiplier)
      .Field("lookAhead", &VehicleCameraControl::lookAhead)
      .Field("maxLookAhead", &VehicleCameraControl::maxLookAhead)
      .Field("probeRadius", &VehicleCameraControl::probeRadius)
      .Field("targetHeight", &VehicleCameraControl::targetHeight);
}

void VehicleCameraControl::Start() {
  if (Entity* car = playerCar.Get()) playerRigid = car->GetComponent<Rigidbody>();
}

void VehicleCameraControl::Update() {
  Rigidbody* body = playerRigid.Get();
  if (!body) return;
  Entity* car = playerCar.Get();
  // Catches playerCar being switched to another vehicle after Start, so the speed comes from the
  // new one's body.
  if (car && car->GetComponent<Rigidbody>() != body) {
    playerRigid = car->GetComponent<Rigidbody>();
    body = playerRigid.Get();
    if (!body) return;
  }
  // With the defaults, 20 m/s widens the view from 60 to 66 degrees.
  if (Camera* cam = entity().GetComponent<Camera>())
    cam->fieldOfView = defaultFOV + body->velocity().magnitude() * zoomMultiplier;
}

void VehicleCameraControl::LateUpdate() {
  // The camera is a child of the vehicle, which moves every frame: it follows per frame so the
  // picture does not beat against the physics steps.
  Follow(world().time().deltaTime);
}

void VehicleCameraControl::Follow(float dt) {
  Entity* car = playerCar.Get();
  Rigidbody* body = playerRigid.Get();
  if (!car || !body) return;
  const Transform& target = car->transform();
  Transform& self = entity().transform();
  const Vector3 v = body->velocity();
  const Vector3 local = target.InverseTransformDirection(v);
  float wantedYaw = target.eulerAngles().y;
  // Reversing must exceed about 1.67 m/s before the camera swings round, so slight backward
  // rolling does not flip it.
  if (3 * local.z < -5) wantedYaw += 180;
  const float wantedHeight = target.position().y + height;
  // Without this jump the first frames would sweep in from yaw 0 and height 0.
  if (!placed_) {
    yaw_ = wantedYaw;
    height_ = wantedHeight;
    placed_ = true;
  }
  // Capping the factor at 1 stops a long frame from overshooting the wanted yaw; at dt 0.02 the
  // default covers 6 percent of the gap.
  yaw_ = Mathf::LerpAngle(yaw_, wantedYaw, std::min(1.0f, rotationDamping * dt));
  height_ = Mathf::Lerp(height_, wantedHeight, std::clamp(heightDamping * dt, 0.0f, 1.0f));
  Vector3 wanted =
      target.position() - (Quaternion::Euler(0, yaw_, 0) * Vector3::forward) * distance;
  wanted.y = height_;

  // Level geometry between the vehicle and the camera pulls the camera in front of it.
  const Vector3 from = target.position() + Vector3::up * targetHeight;
  Vector3 to = wanted - from;
  const float reach = to.magnitude();
  // Too short a vector has no usable direction and dividing by its length would blow up, so the
  // probe is skipped.
  if (reach > 1e-3f) {
    to = to / reach;
    if (auto hit = world().physics().SphereCast(
            from, probeRadius, to, reach, 1u << IsInsideObject::kSolidLayer, QueryTriggers::Ignore))
      wanted = from + to * std::max(0.0f, hit->distance - 0.05f);
  }
  self.SetPosition(wanted);

  Vector3 ahead = v * lookAhead;
  // At 10 m/s the camera looks 1.5 m ahead; at 30 m/s the 4.5 m is cut to 3. Vertical motion is
  // dropped afterwards, so climbing or falling does not tilt the view through this term.
  if (ahead.magnitude() > maxLookAhead) ahead = ahead.normalized() * maxLookAhead;
  ahead.y = 0;
  const Vector3 look = target.position() + ahead - wanted;
  // A near-zero vector gives no direction to look in, so the previous rotation is kept.
  if (look.sqrMagnitude() > 1e-6f) self.SetRotation(Quaternion::LookRotation(look, Vector3::up));
}

}  // namespace gb::game
