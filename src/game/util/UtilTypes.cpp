/*
 * Adds the small scene behaviours to the registry passed in, one Add call per component type. A
 * new behaviour needs its own line here to be registered through this function.
 */
#include "game/util/UtilTypes.h"

#include "game/util/FpsDisplay.h"
#include "game/util/GraphicSettings.h"
#include "game/util/Rotate.h"
#include "game/util/Rotate1.h"
#include "game/util/RotateIcon.h"
#include "game/util/RotateObjectOnTouch.h"
#include "game/util/RotateVisual.h"
#include "game/util/Url.h"
#include "game/util/Url2.h"
#include "game/util/Url3.h"

namespace gb::game {

void RegisterUtilTypes(TypeRegistry& types) {
  types.Add<Rotate>();
  types.Add<Rotate1>();
  types.Add<RotateIcon>();
  types.Add<RotateVisual>();
  types.Add<RotateObjectOnTouch>();
  types.Add<GraphicSettings>();
  types.Add<FpsDisplay>();
  types.Add<Url>();
  types.Add<Url2>();
  types.Add<Url3>();
}

}  // namespace gb::game
