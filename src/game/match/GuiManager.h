// The HUD manager on "PlayerCanvas": the match's one place for the hit-point and ammunition
// read-outs, the respawn panel, the spawn menu, the scoreboard and chat containers and the
// on-screen controls group. Other components reach it through the world's match slots:
//
//   if (GuiManager* gui = GuiManager::Instance(world())) {
//     gui->hp_text->SetText("69");
//     gui->RespawnPanelActive();            // at death: controls hidden, button usable in 2 s
//     gui->ActiveGravityGunButtons(true);   // while the gravity gun holds a prop
//   }
//
// Its operations are bound to the HUD's buttons (exit, respawn, spawn entries, chat).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Json.h"

namespace gb {
class Text;
class Button;
}  // namespace gb

namespace gb::game {

class GuiManager : public Component {
  GB_COMPONENT(GuiManager, Component)
 public:
  static constexpr float kRespawnGateSeconds = 2;  // s from death until respawn can be pressed

  // This world's HUD manager, or null outside a match.
  static GuiManager* Instance(const World& world);

  Handle<Text> bullets_text;         // ammunition read-out
  Handle<Text> hp_text;              // hit-point read-out
  Handle<Entity> players_list;       // the scoreboard panel
  Handle<Entity> players_list_root;  // parent of the scoreboard rows
  Handle<Entity> respawn_panel;      // shown while the local character is dead
  Handle<Entity> mobile_panel;       // the on-screen controls (joystick, look pad, buttons)
  Handle<Button> respawn_button;
  Handle<Entity> spawn_menu;
  std::vector<Handle<Entity>> gravity_buttons;  // the gravity gun's extra buttons
  Handle<Entity> chat;                          // parent of the chat lines

  void Awake() override;
  void OnDestroy() override;

  // Every gravity-gun button active (true) or inactive (false), in array order.
  void ActiveGravityGunButtons(bool value);
  // At the local character's death: hides the on-screen controls, shows the respawn panel and
  // makes its button usable kRespawnGateSeconds later.
  void RespawnPanelActive();
  // The respawn button: panel away, controls back, a new character on the next frame.
  void OnClickRespawnButton();
  // The exit control: leaves the room, shows a loaded interstitial, loads "MainMenu".
  void ExitLobby();
  // A spawn-menu entry, with its template name.
  void SpawnOject(std::string name);
  // The chat control, with the typed text; an empty message is dropped.
  void SendMessageChat(std::string message);
  // The spawn-menu button: opens or closes the menu; off "Construct" the helicopter and
  // aeroplane pages ("HeliMenu", "PlaneMenu" under this entity) are switched on each time.
  void ActiveSpawnMenu();

  static void Reflect(TypeBuilder<GuiManager>& t);

 private:
  Routine RespawnGate();

  std::optional<RoutineId> respawnGate_;  // the 2 s gate running now
};

}  // namespace gb::game
