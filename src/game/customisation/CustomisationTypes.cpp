/*
 * Adds the six component types of the shop, the camouflages and the adverts to a registry, which
 * must happen before a scene that names them is loaded.
 */
#include "game/customisation/CustomisationTypes.h"

#include "game/customisation/AdvertPanel.h"
#include "game/customisation/ApplyCamoInGame.h"
#include "game/customisation/GetDefaultCamo.h"
#include "game/customisation/Reklama.h"
#include "game/customisation/SelectCamo.h"
#include "game/customisation/ShopScreen.h"

namespace gb::game {

void RegisterCustomisationTypes(TypeRegistry& types) {
  types.Add<Reklama>();
  types.Add<AdvertPanel>();
  types.Add<GetDefaultCamo>();
  types.Add<SelectCamo>();
  types.Add<ShopScreen>();
  types.Add<ApplyCamoInGame>();
}

}  // namespace gb::game
