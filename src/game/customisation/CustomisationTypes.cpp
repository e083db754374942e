#include "game/customisation/CustomisationTypes.h"

#include "game/customisation/Reklama.h"

namespace gb::game {

void RegisterCustomisationTypes(TypeRegistry& types) {
  types.Add<Reklama>();
}

}  // namespace gb::game
