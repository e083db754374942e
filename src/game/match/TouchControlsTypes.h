// Registers the on-screen controls (Joystick, TouchPad) so HUD templates can name them.
#pragma once

#include "platform/engine/Reflection.h"

namespace gb::game {

void RegisterTouchControlTypes(TypeRegistry& types);

}  // namespace gb::game
