// The HUD's frame-rate read-out, "16.7 ms (60 fps)": the frame time smoothed by an exponential
// moving average (a tenth of the way each frame, from 0), written every `interval` seconds while
// the setting "ShowFps" is on (the pause menu's settings page); empty otherwise.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Json.h"
#include "platform/ui/Text.h"

namespace gb::game {

class FpsDisplay : public Component {
  GB_COMPONENT(FpsDisplay, Component)
 public:
  static constexpr float kSmoothing = 0.1f;  // share of the newest frame time in the average

  Handle<Text> text;    // taken from this entity when none is set
  float interval = 0;   // s between two refreshes; 0 refreshes every frame
  float timer = 0;      // s since the last refresh
  float deltaTime = 0;  // s, the smoothed frame time

  void Awake() override;
  void Update() override;

  static void Reflect(TypeBuilder<FpsDisplay>& t) {
    t.Field("text", &FpsDisplay::text)
        .Field("interval", &FpsDisplay::interval)
        .Field("timer", &FpsDisplay::timer)
        .Field("deltaTime", &FpsDisplay::deltaTime);
  }
};

}  // namespace gb::game
