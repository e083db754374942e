// The match's pause menu and the HUD's cursor rule. On the desktop the mouse is either captured
// for looking (no cursor: clicks look and shoot) or free for the HUD; the switch is always
// visible:
//   - Escape or the HUD's "Pause" button (the "Pause" virtual button) opens the pause menu and
//     frees the cursor; Escape again or Resume closes it and captures the cursor again;
//   - "SpawnMenu" (B) opens the spawn menu with a free cursor and closes it again;
//   - a click into the 3D view captures the cursor (FreeLookCam).
// The pause menu opens the settings and controls pages over itself; while one is open, Escape
// closes that page only. Pausing only shows the menu: the match goes on.
#pragma once

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"

namespace gb::game {

class Pause : public Component {
  GB_COMPONENT(Pause, Component)
 public:
  static constexpr float kHintSeconds = 12;  // the first-spawn controls hint stays this long

  bool isPaused = false;
  Handle<Entity> menu;           // the pause menu
  Handle<Entity> spawn_menu;     // optional: toggled by "SpawnMenu"
  Handle<Entity> controls_hint;  // optional: shown at the first spawn of an installation

  // 0 resumes; anything else pauses. The pause menu's controls call it.
  void ResumeButton(int state);
  void OpenSettings();
  void OpenControls();
  // The page opened over the menu, if one is open.
  Entity* page() const { return page_.Get(); }

  void Start() override;
  void Update() override;
  void OnDisable() override;

  static void Reflect(TypeBuilder<Pause>& t) {
    t.Field("isPaused", &Pause::isPaused)
        .Field("menu", &Pause::menu)
        .Field("spawn_menu", &Pause::spawn_menu)
        .Field("controls_hint", &Pause::controls_hint)
        .Op("ResumeButton", &Pause::ResumeButton)
        .Op("OpenSettings", &Pause::OpenSettings)
        .Op("OpenControls", &Pause::OpenControls);
  }

 private:
  void SetPaused(bool paused);
  void OpenPage(const char* templateName);
  void CaptureCursor(bool captured);
  Routine HideHint();

  Handle<Entity> page_;
};

}  // namespace gb::game
