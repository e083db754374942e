/*
 * Spins about y, scaled by frame time: speed 90 over 0.02 s gives 1.8 degrees.
 */
#include "game/util/RotateVisual.h"

#include "platform/engine/World.h"

namespace gb::game {

void RotateVisual::Update() {
  transform().Rotate(Vector3(0, 1, 0) * world().time().deltaTime * speed);
}

}  // namespace gb::game
