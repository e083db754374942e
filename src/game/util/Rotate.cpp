/*
 * Turns the entity by a fixed step per Update, whatever the frame time.
 */
#include "game/util/Rotate.h"

#include "platform/engine/World.h"

namespace gb::game {

void Rotate::Update() {
  transform().Rotate(Vector3(speed_x, speed_y, speed_z));
}

}  // namespace gb::game
