// The post-consent scene's controller: shows the splash for a moment, then loads the next scene
// (the menu).
#pragma once

#include "platform/engine/Json.h"

#include <string>

#include "platform/engine/Component.h"

namespace gb::game {

class SplashScreen : public Component {
  GB_COMPONENT(SplashScreen, Component)
 public:
  std::string next_scene = "MainMenu";
  float duration = 1.5f;  // s the splash stays up

  void Start() override;

  static void Reflect(TypeBuilder<SplashScreen>& t) {
    t.Field("next_scene", &SplashScreen::next_scene).Field("duration", &SplashScreen::duration);
  }

 private:
  Routine ShowThenLoad();
};

}  // namespace gb::game
