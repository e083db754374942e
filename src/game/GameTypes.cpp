/*
 * Hands one type registry to the registration functions of the game's folders and of the engine's
 * modules, so the component types end up in the registry the caller passes in. RegisterAllTypes
 * finishes by calling RegisterGameTypes, so a caller needs one or the other, not both.
 */
#include "game/GameTypes.h"

#include "game/audio/SoundTypes.h"
#include "game/bots/BotTypes.h"
#include "game/customisation/CustomisationTypes.h"
#include "game/match/MatchTypes.h"
#include "game/match/TouchControlsTypes.h"
#include "game/player/PlayerTypes.h"
#include "game/sandbox/SandboxTypes.h"
#include "game/social/SocialTypes.h"
#include "game/util/UtilTypes.h"
#include "game/vehicles/FlightTypes.h"
#include "game/vehicles/VehicleTypes.h"
#include "game/weapons/WeaponTypes.h"
#include "platform/audio/Audio.h"
#include "platform/engine/EngineTypes.h"
#include "platform/net/NetTypes.h"
#include "platform/physics/Physics.h"
#include "platform/render/RenderTypes.h"
#include "platform/ui/Ui.h"

namespace gb::game {

void RegisterGameTypes(TypeRegistry& types) {
  RegisterMatchTypes(types);
  RegisterTouchControlTypes(types);
  RegisterPlayerTypes(types);
  RegisterSoundTypes(types);
  RegisterSocialTypes(types);
  RegisterSandboxTypes(types);
  RegisterWeaponTypes(types);
  RegisterUtilTypes(types);
  RegisterCustomisationTypes(types);
  RegisterVehicleTypes(types);
  RegisterFlightTypes(types);
  RegisterBotTypes(types);
}

// The engine's modules go first and the game's types last. A tool that needs only the game's own
// components can call RegisterGameTypes by itself.
void RegisterAllTypes(TypeRegistry& types) {
  RegisterEngineTypes(types);
  RegisterPhysicsTypes(types);
  RegisterNetTypes(types);
  RegisterUiTypes(types);
  RegisterAudioTypes(types);
  RegisterRenderTypes(types);
  RegisterGameTypes(types);
}

}  // namespace gb::game
