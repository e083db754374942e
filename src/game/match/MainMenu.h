// The menu scene's controller: keeps the nickname, connects to the room service and, once the
// lobby is reached, turns to the multiplayer page and builds the room list 0.2 s later.
//
// Scene wiring: input_field is the nickname field (its onEndEdit calls SetName), main_menu the
// first page (Connect, Exit), multiplayer_menu the page with the room browser server_list (its
// Back, or Escape, returns to main_menu). host_address_text (optional) tells friends the address
// to give when this process hosts the room service (the world service HostInfo); it is hidden
// when it does not. settings_warning_text (optional) shows "Settings cannot be saved: <reason>"
// while the settings store runs in memory only, and is hidden otherwise.
//
// The status panel (status_panel, optional) covers the pages while something is under way or
// has to be said: "Connecting to <address>" with Cancel, "Joining <room>", why a connect or a
// join failed, why the last match ended (MenuNotice, left by the match), and the host's "quit
// while others are connected?" question with Quit and Stay. StatusPrimary and StatusSecondary
// are its two buttons; Escape answers it like the secondary (or only) button.
#pragma once

#include <string>

#include "platform/net/NetworkBehaviour.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace gb::game {

class ServerList;

class MainMenu : public NetworkBehaviour {
  GB_COMPONENT(MainMenu, NetworkBehaviour)
 public:
  static constexpr const char* kQuitWhileHostingText =
      "Players are connected through your game. Quitting ends the match for them.";

  enum class Status { None, Connecting, Joining, Message, ConfirmQuit };

  Handle<InputField> input_field;
  Handle<Entity> main_menu;
  Handle<Entity> multiplayer_menu;
  Handle<ServerList> server_list;
  bool connecting = false;  // this menu asked the service to connect
  Handle<Text> host_address_text;
  Handle<Text> settings_warning_text;  // optional: says so when the settings cannot be saved
  Handle<Entity> status_panel;
  Handle<Text> status_text;
  Handle<Button> status_primary;  // Cancel / OK / Quit
  Handle<Text> status_primary_label;
  Handle<Button> status_secondary;  // Stay (only for the quit question)

  // Loads the stored nickname, or makes one up ("Player" + 0..9999) and stores it at once.
  void Awake() override;
  void Update() override;

  void SetName(std::string name);
  void Connect();
  // Waits 0.2 s, then rebuilds the room list.
  void ShowServerList();
  // Quits, unless others play through the room service this game hosts: then asks first.
  void ExitGame();
  // From the room browser back to the nickname page (the connection stays).
  void Back();
  void StatusPrimary();
  void StatusSecondary();

  // The status panel, for the room browser: a join or create under way, or a message.
  void ShowJoining(const std::string& text);
  void ShowMessage(const std::string& text);
  void HideStatus();
  Status status() const { return status_; }
  // The status text as shown (for tests and scenarios).
  std::string statusText() const;

  void OnJoinedLobby() override;
  void OnDisconnected(DisconnectReason reason) override;

  static void Reflect(TypeBuilder<MainMenu>& t);

 private:
  void OpenMultiplayerPage();
  void ShowHostAddress();
  void ShowSettingsWarning();
  void SetStatus(Status status, const std::string& text);
  void ShowStatusText();
  std::string ServerAddressText() const;
  Routine ShowServerListAfterDelay();

  bool attempt_ = false;  // a connect of this menu is under way (not yet in the lobby)
  Status status_ = Status::None;
  std::string statusBase_;  // without the progress dots
  float statusSince_ = 0;   // s, unscaled time the status was set
};

}  // namespace gb::game
