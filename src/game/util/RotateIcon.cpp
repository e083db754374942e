/*
 * Spins about negative z, scaled by frame time: 0.02 s gives 1 degree.
 */
#include "game/util/RotateIcon.h"

#include "platform/engine/World.h"

namespace gb::game {

void RotateIcon::Update() {
  transform().Rotate(Vector3(0, 0, -1) * kDegreesPerSecond * world().time().deltaTime);
}

}  // namespace gb::game
