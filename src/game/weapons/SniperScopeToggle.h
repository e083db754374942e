// The sniper scope control on the HUD entity "SniperAim", next to its toggle: while the local
// player holds the sniper rifle the toggle zooms the main camera in, slows the look down, hides
// the movement and spawn controls and shows the scope overlay "SniperPanel"; the zoom button
// then steps through fields of view 15, 10, 5 and 1 degrees.
//
//   scope->ZoomIn();       // 15 degrees, look sensitivity 0.15, rig turn speed 0.3
//   scope->ZoomButton();   // 15 -> 10 -> 5 -> 1 -> 15; nothing before the first ZoomIn
//   scope->ZoomOut();      // 60 degrees, sensitivity 2, turn speed 2; controls back
//
// Controls left unset in data are looked up by name under the HUD when the control starts
// ("SpawnMenuButton", "Jump", "Sit", "Aim", "Remove", "JoyStick", "SniperPanel"), so the scope
// works both placed inside the HUD template and added to a HUD beside it.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Json.h"

namespace gb {
class Toggle;
}

namespace gb::game {

class SniperScopeToggle : public Component {
  GB_COMPONENT(SniperScopeToggle, Component)
 public:
  struct Level {
    int fieldOfView;    // degrees; also the level's number
    float sensitivity;  // the movement controller's mouseXSens and mouseYSens
    float turnSpeed;    // the camera rig's turnSpeed
  };
  static constexpr Level kUnzoomed{60, 2, 2};
  static constexpr Level kLevels[] = {
      {15, 0.15f, 0.3f}, {10, 0.1f, 0.2f}, {5, 0.05f, 0.1f}, {1, 0.01f, 0.02f}};
  static constexpr const char* kRigName = "Free Look Camera Rig";

  Handle<Entity> spawnmenu;
  Handle<Entity> jump;
  Handle<Entity> sit;
  Handle<Entity> aim;
  Handle<Entity> delprop;
  Handle<Entity> joystick;
  Handle<Entity> sniperpanel;
  Handle<Entity> zoom_button;  // shown with the overlay: zooming further only means something there
  int zoomlvl = 0;             // degrees of the current zoom level; 0 until the first zoom
  Handle<Toggle> toggle;       // the control's own toggle (found on the entity when unset)

  void Awake() override;
  void OnEnable() override;
  // The keyboard's way to the same controls: "Scope" flips the toggle, "Zoom" steps the level.
  void Update() override;

  void ToggleScope();
  void ZoomIn();
  void ZoomOut();
  void ZoomButton();

  static void Reflect(TypeBuilder<SniperScopeToggle>& t);

 private:
  void FindMissingControls();
  void ShowControls(bool show);
  void ApplyLevel(const Level& level, bool setFieldOfView);
};

}  // namespace gb::game
