// The UI's clicks and hovers: a tick when the mouse moves onto a button (or any clickable
// element that is interactable) and a click when one is pressed. One per scene with UI.
//
//   {"type": "UiSounds", "source": ".:AudioSource", "clickClip": "ui_click",
//    "hoverClip": "ui_click", "hoverVolume": 0.25}
#pragma once

#include "platform/audio/AudioSource.h"
#include "platform/engine/Component.h"
#include "platform/ui/UiSystem.h"

namespace gb::game {

class UiSounds : public Component, public UiFeedbackListener {
  GB_COMPONENT(UiSounds, Component)
 public:
  Handle<AudioSource> source;  // 2D
  ClipRef clickClip, hoverClip;
  float clickVolume = 0.8f;
  float hoverVolume = 0.25f;

  int clicks = 0, hovers = 0;  // played so far (read back)

  void OnEnable() override;
  void OnDisable() override;
  void OnUiHover(Entity& element) override;
  void OnUiClick(Entity& element) override;

  static void Reflect(TypeBuilder<UiSounds>& t);

 private:
  UiSystem* ui_ = nullptr;
};

}  // namespace gb::game
