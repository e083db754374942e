#include "game/match/Pause.h"

#include "game/match/GameSettings.h"
#include "game/match/GuiManager.h"
#include "platform/engine/World.h"
#include "platform/input/VirtualInput.h"
#include "platform/render/FrontEnd.h"
#include "platform/store/SettingsStore.h"

namespace gb::game {

void Pause::CaptureCursor(bool captured) {
  FrontEnd* front = world().tryFrontEnd();
  if (!front) return;  // headless: no cursor
  // With the on-screen controls the pointer drives the HUD; nothing is captured.
  if (captured && GetSetting(world(), kTouchControlsKey) != 0) return;
  if (front->cursorLocked() != captured) front->SetCursorLocked(captured);
}

void Pause::SetPaused(bool paused) {
  const bool was = isPaused;
  isPaused = paused;
  if (Entity* m = menu.Get()) m->SetActive(paused);
  if (paused && !was) CaptureCursor(false);
  if (!paused && was) {
    if (Entity* p = page_.Get()) world().Destroy(p);
    page_.Reset();
    CaptureCursor(true);
  }
}

void Pause::ResumeButton(int state) {
  SetPaused(state != 0);
}

void Pause::OpenPage(const char* templateName) {
  if (Entity* p = page_.Get()) world().Destroy(p);
  page_ = world().Instantiate(templateName);
  CaptureCursor(false);
}

void Pause::OpenSettings() {
  OpenPage("SettingsPage");
}
void Pause::OpenControls() {
  OpenPage("ControlsPage");
}

void Pause::Start() {
  if (Entity* m = menu.Get()) m->SetActive(isPaused);
  // The HUD's on-screen controls follow the player's choice from the first frame.
  ApplySetting(world(), *FindSetting(kTouchControlsKey));
  Entity* hint = controls_hint.Get();
  SettingsStore* store = world().tryStore();
  if (!hint) return;
  const bool first = store && store->GetInt(kControlsHintKey, 0) == 0;
  hint->SetActive(first);
  if (!first) return;
  // Once per installation, saved at once so a crash does not show it again.
  store->SetInt(kControlsHintKey, 1);
  store->Save();
  StartRoutine(HideHint());
}

Routine Pause::HideHint() {
  co_await Wait(kHintSeconds);
  if (Entity* hint = controls_hint.Get()) hint->SetActive(false);
}

void Pause::Update() {
  const VirtualInput& input = world().input();
  // A page over the menu (or one that closed this frame) takes Escape for itself.
  if (Entity* p = page_.Get()) {
    if (!p->activeInHierarchy()) page_.Reset();
    return;
  }
  if (input.GetButtonDown("Pause") && !isPaused) {
    SetPaused(true);
    if (Entity* hint = controls_hint.Get()) hint->SetActive(false);
  } else if (input.GetKeyDown(KeyCode::Escape)) {
    SetPaused(false);
  } else if (Entity* m = menu.Get()) {
    m->SetActive(isPaused);
  }

  if (Entity* spawn = spawn_menu.Get(); spawn && !isPaused && input.GetButtonDown("SpawnMenu")) {
    // The same as the HUD's spawn-menu button, with the cursor following the menu.
    if (GuiManager* gui = entity().GetComponent<GuiManager>())
      gui->ActiveSpawnMenu();
    else
      spawn->SetActive(!spawn->activeSelf());
    CaptureCursor(!spawn->activeSelf());
  }
}

void Pause::OnDisable() {
  if (Entity* p = page_.Get()) world().Destroy(p);
  page_.Reset();
}

}  // namespace gb::game
