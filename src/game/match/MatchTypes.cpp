/*
 * Adds the component types of the menu flow and the match to a type registry, so that scenes and
 * templates can name them. The registry's Add takes the class itself as its template argument,
 * which is why the header of each listed type is included here. Registering another type through
 * this call takes both its header and an Add line.
 */
#include "game/match/MatchTypes.h"

#include "game/match/AdvertStartup.h"
#include "game/match/ButtonManager.h"
#include "game/match/CategoryChange.h"
#include "game/match/ChatInput.h"
#include "game/match/ConsentScreen.h"
#include "game/match/ControlsPage.h"
#include "game/match/GameManager.h"
#include "game/match/GuiManager.h"
#include "game/match/MainMenu.h"
#include "game/match/PageOpener.h"
#include "game/match/Pause.h"
#include "game/match/ServerButton.h"
#include "game/match/ServerCreateSetup.h"
#include "game/match/ServerList.h"
#include "game/match/SettingsPage.h"
#include "game/match/SplashScreen.h"
#include "game/match/loading.h"

namespace gb::game {

void RegisterMatchTypes(TypeRegistry& types) {
  types.Add<loading>();
  types.Add<ConsentScreen>();
  types.Add<SplashScreen>();
  types.Add<AdvertStartup>();
  types.Add<MainMenu>();
  types.Add<ServerList>();
  types.Add<ServerButton>();
  types.Add<ServerCreateSetup>();
  types.Add<GameManager>();
  types.Add<GuiManager>();
  types.Add<Pause>();
  types.Add<SettingsPage>();
  types.Add<ControlsPage>();
  types.Add<PageOpener>();
  types.Add<ButtonManager>();
  types.Add<CategoryChange>();
  types.Add<ChatInput>();
}

}  // namespace gb::game
