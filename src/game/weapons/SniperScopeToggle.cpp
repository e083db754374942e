/*
 * Switches the local view between normal and scoped. Toggle state leads through ToggleScope to
 * ZoomIn or ZoomOut, which swap the HUD controls and then apply a level to the camera, the
 * player's controller and the camera rig. zoomlvl remembers the current level between presses of
 * the zoom button. Awake fills in the references first, and the later steps skip those that are
 * still unset.
 */
#include "game/weapons/SniperScopeToggle.h"

#include "game/match/GameManager.h"
#include "game/player/FreeLookCam.h"
#include "game/player/PlayerMyController.h"
#include "game/util/FindObject.h"
#include "platform/engine/World.h"
#include "platform/render/Camera.h"
#include "platform/ui/Toggle.h"

#include <iterator>

namespace gb::game {

void SniperScopeToggle::Reflect(TypeBuilder<SniperScopeToggle>& t) {
  t.Field("spawnmenu", &SniperScopeToggle::spawnmenu)
      .Field("jump", &SniperScopeToggle::jump)
      .Field("sit", &SniperScopeToggle::sit)
      .Field("aim", &SniperScopeToggle::aim)
      .Field("delprop", &SniperScopeToggle::delprop)
      .Field("joystick", &SniperScopeToggle::joystick)
      .Field("sniperpanel", &SniperScopeToggle::sniperpanel)
      .Field("zoom_button", &SniperScopeToggle::zoom_button)
      .Field("zoomlvl", &SniperScopeToggle::zoomlvl)
      .Field("toggle", &SniperScopeToggle::toggle)
      .Op("ToggleScope", &SniperScopeToggle::ToggleScope)
      .Op("ZoomIn", &SniperScopeToggle::ZoomIn)
      .Op("ZoomOut", &SniperScopeToggle::ZoomOut)
      .Op("ZoomButton", &SniperScopeToggle::ZoomButton);
}

void SniperScopeToggle::Awake() {
  if (!toggle) toggle = GetComponent<Toggle>();
  FindMissingControls();
}

void SniperScopeToggle::FindMissingControls() {
  // The HUD above this control is tried first, and the search by tag across the world serves a
  // control placed outside it.
  Entity* hud = entity().parent();
  while (hud && hud->tag() != "PlayerCanvas") hud = hud->parent();
  if (!hud) hud = world().FindWithTag("PlayerCanvas");
  if (!hud) return;
  const auto fill = [hud](Handle<Entity>& field, const char* name) {
    // A reference set in data wins; only empty ones are looked up.
    if (!field) field = FindObject::Find(hud, name);
  };
  fill(spawnmenu, "SpawnMenuButton");
  fill(jump, "Jump");
  fill(sit, "Sit");
  fill(aim, "Aim");
  fill(delprop, "Remove");
  fill(joystick, "JoyStick");
  fill(sniperpanel, "SniperPanel");
}

void SniperScopeToggle::OnEnable() {
  // Shown afresh for the sniper rifle: the scope starts off.
  if (Toggle* t = toggle.Get()) t->SetIsOn(false);
}

void SniperScopeToggle::Update() {
  const VirtualInput& input = world().input();
  if (input.GetButtonDown("Scope"))
    if (Toggle* t = toggle.Get()) t->SetIsOn(!t->isOn());
  const Toggle* t = toggle.Get();
  // Read after the flip above, so pressing both keys in one frame steps the zoom only if the scope
  // has just been turned on.
  if (input.GetButtonDown("Zoom") && t && t->isOn()) ZoomButton();
}

// Follows the toggle's state instead of changing it; with no toggle it zooms out, which leaves the
// normal controls visible.
void SniperScopeToggle::ToggleScope() {
  const Toggle* t = toggle.Get();
  if (t && t->isOn())
    ZoomIn();
  else
    ZoomOut();
}

void SniperScopeToggle::ShowControls(bool show) {
  for (Handle<Entity>* e : {&spawnmenu, &jump, &joystick, &sit, &aim, &delprop})
    if (Entity* control = e->Get()) control->SetActive(show);
  // The overlay and the zoom button are the reverse of the controls, so exactly one of the two
  // sets is meant to be visible.
  if (Entity* panel = sniperpanel.Get()) panel->SetActive(!show);
  if (Entity* zoom = zoom_button.Get()) zoom->SetActive(!show);
}

void SniperScopeToggle::ApplyLevel(const Level& level, bool setFieldOfView) {
  if (setFieldOfView)
    if (Camera* cam = Camera::main(world()))
      cam->fieldOfView = static_cast<float>(level.fieldOfView);
  // Camera, controller and rig are handled separately, so one that is absent doesn't stop the
  // others from being set.
  if (GameManager* gm = GameManager::Instance(world()))
    if (Entity* player = gm->player.Get())
      if (auto* controller = player->GetComponent<PlayerMyController>()) {
        controller->mouseXSens = level.sensitivity;
        controller->mouseYSens = level.sensitivity;
      }
  // The local player's rig is the active one; copies keep theirs inactive inside them.
  if (Entity* rig = world().Find(kRigName))
    if (auto* cam = rig->GetComponent<FreeLookCam>()) cam->turnSpeed = level.turnSpeed;
}

void SniperScopeToggle::ZoomIn() {
  ShowControls(false);
  // Without a main camera the level is not recorded, so a zoomlvl of 0 stays 0 and the zoom button
  // has no step to take.
  if (Camera::main(world())) zoomlvl = kLevels[0].fieldOfView;
  ApplyLevel(kLevels[0], true);
}

void SniperScopeToggle::ZoomOut() {
  ShowControls(true);
  ApplyLevel(kUnzoomed, true);
}

void SniperScopeToggle::ZoomButton() {
  constexpr int kCount = static_cast<int>(std::size(kLevels));
  for (int i = 0; i < kCount; ++i) {
    // The current level is found by its field of view. At 1 degree i is 3, and (3 + 1) % 4 gives
    // 0, back to 15 degrees; a zoomlvl of 0 matches no entry and nothing changes.
    if (kLevels[i].fieldOfView != zoomlvl) continue;
    const Level& next = kLevels[(i + 1) % kCount];
    zoomlvl = next.fieldOfView;
    ApplyLevel(next, true);
    return;
  }
}

}  // namespace gb::game
