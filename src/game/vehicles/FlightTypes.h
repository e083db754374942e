#pragma once

namespace gb {
class TypeRegistry;
}

namespace gb::game {

// Helicopters, aeroplanes and the hazards that blow vehicles up.
void RegisterFlightTypes(TypeRegistry& types);

}  // namespace gb::game
