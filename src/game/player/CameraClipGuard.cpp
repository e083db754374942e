/*
 * Slides the camera along the line from the pivot to its rest position. Awake records that
 * position, and LateUpdate picks a goal distance and scales the recorded offset to match.
 * currentDistance carries over between frames, so the way out can be gradual.
 */
#include "game/player/CameraClipGuard.h"

#include "platform/engine/Json.h"

#include "platform/engine/World.h"
#include "platform/physics/Physics.h"

namespace gb::game {

void CameraClipGuard::Reflect(TypeBuilder<CameraClipGuard>& t) {
  t.Field("radius", &CameraClipGuard::radius)
      .Field("closestDistance", &CameraClipGuard::closestDistance)
      .Field("returnSpeed", &CameraClipGuard::returnSpeed)
      .Field("currentDistance", &CameraClipGuard::currentDistance);
}

void CameraClipGuard::Awake() {
  restPosition_ = transform().localPosition();
  currentDistance = restPosition_.magnitude();
}

void CameraClipGuard::LateUpdate() {
  Entity* pivot = entity().parent();
  Physics* physics = world().tryPhysics();
  const float restDistance = restPosition_.magnitude();
  // While closestDistance is not negative, this also keeps the division by restDistance below from
  // meeting zero.
  if (!pivot || !physics || restDistance <= closestDistance) return;

  const Transform& p = pivot->transform();
  const Vector3 direction = p.TransformDirection(restPosition_ / restDistance);
  float goal = restDistance;
  const auto hit = physics->SphereCast(p.position(), radius, direction, restDistance);
  // With closestDistance 0.3 and a rest distance of 3, a wall hit at 1.2 gives goal 1.2, one at
  // 0.1 gives 0.3.
  if (hit && !(hit->entity && hit->entity->CompareTag("Player")))
    goal = Mathf::Max(hit->distance, closestDistance);

  // In at once so no wall is ever seen through; out gently so the view does not jump.
  currentDistance =
      goal < currentDistance
          ? goal
          : Mathf::MoveTowards(currentDistance, goal, returnSpeed * world().time().deltaTime);
  transform().SetLocalPosition(restPosition_ * (currentDistance / restDistance));
}

}  // namespace gb::game
