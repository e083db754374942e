// The HUD's frame-rate read-out: "60 fps", averaged over half a second, while the setting
// "ShowFps" is on; empty otherwise.
#pragma once

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"

namespace gb {
class Text;
}

namespace gb::game {

class FrameRateText : public Component {
  GB_COMPONENT(FrameRateText, Component)
 public:
  static constexpr float kWindow = 0.5f;  // s averaged per reading
  Handle<Text> text;

  void Update() override;

  static void Reflect(TypeBuilder<FrameRateText>& t) { t.Field("text", &FrameRateText::text); }

 private:
  float elapsed_ = 0;
  int frames_ = 0;
};

}  // namespace gb::game
