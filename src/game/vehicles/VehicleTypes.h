// Registers the vehicle components: the seat, the car, its music and the chase camera.
#pragma once

#include "platform/engine/Reflection.h"

namespace gb::game {

void RegisterVehicleTypes(TypeRegistry& types);

}  // namespace gb::game
