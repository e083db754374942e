/*
 * Spins about z, scaled by frame time: 0.02 s gives 0.06 degrees.
 */
#include "game/util/Rotate1.h"

#include "platform/engine/World.h"

namespace gb::game {

void Rotate1::Update() {
  transform().Rotate(Vector3(0, 0, kDegreesPerSecond * world().time().deltaTime));
}

}  // namespace gb::game
