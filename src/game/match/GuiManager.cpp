/*
 * Holds the HUD's widgets for other components and turns button presses into calls on the match
 * manager, the chat and the network. At death RespawnPanelActive starts a timed routine that swaps
 * the on-screen controls for the respawn panel, and OnClickRespawnButton swaps them back and asks
 * GameManager for a new character. Handles and services are looked up at each use and skipped when
 * null, so a HUD with some parts unset still works.
 */
#include "game/match/GuiManager.h"

#include "game/match/GameManager.h"
#include "game/match/MatchInstances.h"
#include "game/match/MatchScenes.h"
#include "game/social/ChatManager.h"
#include "game/util/FindObject.h"
#include "platform/ads/Ads.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace gb::game {

GuiManager* GuiManager::Instance(const World& world) {
  return MatchInstances::Of(world).guiManager;
}

void GuiManager::Reflect(TypeBuilder<GuiManager>& t) {
  t.Field("bullets_text", &GuiManager::bullets_text)
      .Field("hp_text", &GuiManager::hp_text)
      .Field("players_list", &GuiManager::players_list)
      .Field("players_list_root", &GuiManager::players_list_root)
      .Field("respawn_panel", &GuiManager::respawn_panel)
      .Field("mobile_panel", &GuiManager::mobile_panel)
      .Field("respawn_button", &GuiManager::respawn_button)
      .Field("spawn_menu", &GuiManager::spawn_menu)
      .Field("gravity_buttons", &GuiManager::gravity_buttons)
      .Field("chat", &GuiManager::chat)
      .Op("ActiveGravityGunButtons", &GuiManager::ActiveGravityGunButtons)
      .Op("RespawnPanelActive", &GuiManager::RespawnPanelActive)
      .Op("OnClickRespawnButton", &GuiManager::OnClickRespawnButton)
      .Op("ExitLobby", &GuiManager::ExitLobby)
      .Op("SpawnOject", &GuiManager::SpawnOject)
      .Op("SendMessageChat", &GuiManager::SendMessageChat)
      .Op("ActiveSpawnMenu", &GuiManager::ActiveSpawnMenu);
}

void GuiManager::Awake() {
  MatchInstances::Of(world()).guiManager = this;
}

void GuiManager::OnDestroy() {
  // Leaves the slot alone if another HUD manager has taken it since.
  if (Instance(world()) == this) MatchInstances::Of(world()).guiManager = nullptr;
}

void GuiManager::ActiveGravityGunButtons(bool value) {
  for (const Handle<Entity>& b : gravity_buttons)
    if (Entity* e = b.Get()) e->SetActive(value);
}

void GuiManager::RespawnPanelActive() {
  // A second call (a new death before the respawn) starts the 2 s over: the button never opens
  // earlier than 2 s after the latest death.
  if (respawnGate_) StopRoutine(*respawnGate_);
  // The id is kept so that the next call can stop this routine while it is still waiting.
  respawnGate_ = StartRoutine(RespawnGate());
}

Routine GuiManager::RespawnGate() {
  if (Entity* controls = mobile_panel.Get()) controls->SetActive(false);
  if (Entity* panel = respawn_panel.Get()) panel->SetActive(true);
  // The button is locked again at each death, because the previous run left it usable.
  if (Button* button = respawn_button.Get()) button->SetInteractable(false);
  co_await Wait(kRespawnGateSeconds);
  if (Button* button = respawn_button.Get()) button->SetInteractable(true);
  // Forgets the id once the wait is over, so the next death does not try to stop a finished
  // routine.
  respawnGate_.reset();
}

void GuiManager::OnClickRespawnButton() {
  if (Entity* panel = respawn_panel.Get()) panel->SetActive(false);
  if (Entity* controls = mobile_panel.Get()) controls->SetActive(true);
  // A delay of 0 still goes through GameManager's respawn routine, which destroys the old
  // character before making the new one.
  if (GameManager* gm = GameManager::Instance(world())) gm->RespawnIE(0);
}

void GuiManager::ExitLobby() {
  // The room is left before the menu scene is requested; without a network service the menu still
  // loads.
  if (NetworkService* net = world().tryNetwork()) net->LeaveRoom();
  // The interstitial shows whenever one is loaded, whatever the death interval says.
  if (InterstitialService* ads = world().GetService<InterstitialService>())
    if (ads->IsLoaded()) ads->Show();
  world().LoadScene(kMenuScene);
}

void GuiManager::SpawnOject(std::string name) {
  if (GameManager* gm = GameManager::Instance(world())) gm->SpawnOjectGui(std::move(name));
}

void GuiManager::SendMessageChat(std::string message) {
  if (message.empty()) return;
  if (ChatManager* chat_manager = ChatManager::Instance(world()))
    chat_manager->SendMessagePlayer(std::move(message));
}

void GuiManager::ActiveSpawnMenu() {
  // Flips the menu's own active flag, whatever the state of its parents.
  if (Entity* menu = spawn_menu.Get()) menu->SetActive(!menu->activeSelf());
  if (world().activeSceneName() == "Construct") return;
  // The search starts at this entity, and a page that is not found is skipped.
  for (const char* page : {"HeliMenu", "PlaneMenu"})
    if (Entity* e = FindObject::Find(&entity(), page)) e->SetActive(true);
}

}  // namespace gb::game
