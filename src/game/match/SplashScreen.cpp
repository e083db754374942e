/*
 * Starts a routine that waits for duration seconds and then loads next_scene.
 */
#include "game/match/SplashScreen.h"

#include "platform/engine/World.h"

namespace gb::game {

void SplashScreen::Start() {
  StartRoutine(ShowThenLoad());
}

Routine SplashScreen::ShowThenLoad() {
  co_await Wait(duration);
  world().LoadScene(next_scene);
}

}  // namespace gb::game
