// The menu scene's controller: keeps the nickname, connects to the room service and, once the
// lobby is reached, turns to the multiplayer page and builds the room list 0.2 s later.
//
// Scene wiring: input_field is the nickname field (its onEndEdit calls SetName), main_menu the
// first page (Connect, Exit), multiplayer_menu the page with the room browser server_list.
// host_address_text (optional) tells others how to join when this process hosts the room
// service (the world service HostInfo); it is hidden when it does not. settings_warning_text
// (optional) shows "Settings cannot be saved: <reason>" while the settings store runs in memory
// only, and is hidden otherwise.
#pragma once

#include <string>

#include "platform/net/NetworkBehaviour.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace gb::game {

class ServerList;

class MainMenu : public NetworkBehaviour {
  GB_COMPONENT(MainMenu, NetworkBehaviour)
 public:
  Handle<InputField> input_field;
  Handle<Entity> main_menu;
  Handle<Entity> multiplayer_menu;
  Handle<ServerList> server_list;
  bool connecting = false;  // this menu asked the service to connect
  Handle<Text> host_address_text;
  Handle<Text> settings_warning_text;  // optional: says so when the settings cannot be saved

  // Loads the stored nickname, or makes one up ("Player" + 0..9999) and stores it at once.
  void Awake() override;

  void SetName(std::string name);
  void Connect();
  // Waits 0.2 s, then rebuilds the room list.
  void ShowServerList();
  void ExitGame();

  void OnJoinedLobby() override;

  static void Reflect(TypeBuilder<MainMenu>& t);

 private:
  void OpenMultiplayerPage();
  void ShowHostAddress();
  void ShowSettingsWarning();
  Routine ShowServerListAfterDelay();
};

}  // namespace gb::game
