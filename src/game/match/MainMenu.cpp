#include "game/match/MainMenu.h"

#include "platform/engine/Json.h"

#include "game/match/GameVersion.h"
#include "game/match/MatchScenes.h"
#include "game/match/MenuNotice.h"
#include "game/match/ServerList.h"
#include "platform/engine/World.h"
#include "platform/net/HostInfo.h"
#include "platform/net/NetworkService.h"
#include "platform/net/protocol/NameLimits.h"
#include "platform/store/SettingsStore.h"
#include "platform/ui/RectTransform.h"

namespace gb::game {

void MainMenu::Reflect(TypeBuilder<MainMenu>& t) {
  t.Field("input_field", &MainMenu::input_field)
      .Field("main_menu", &MainMenu::main_menu)
      .Field("multiplayer_menu", &MainMenu::multiplayer_menu)
      .Field("server_list", &MainMenu::server_list)
      .Field("connecting", &MainMenu::connecting)
      .Field("host_address_text", &MainMenu::host_address_text)
      .Field("settings_warning_text", &MainMenu::settings_warning_text)
      .Field("status_panel", &MainMenu::status_panel)
      .Field("status_text", &MainMenu::status_text)
      .Field("status_primary", &MainMenu::status_primary)
      .Field("status_primary_label", &MainMenu::status_primary_label)
      .Field("status_secondary", &MainMenu::status_secondary)
      .Op("SetName", &MainMenu::SetName)
      .Op("Connect", &MainMenu::Connect)
      .Op("ShowServerList", &MainMenu::ShowServerList)
      .Op("ExitGame", &MainMenu::ExitGame)
      .Op("Back", &MainMenu::Back)
      .Op("StatusPrimary", &MainMenu::StatusPrimary)
      .Op("StatusSecondary", &MainMenu::StatusSecondary);
}

namespace {
constexpr float kServerListDelay = 0.2f;  // s from the page switch to the room list
}

void MainMenu::Awake() {
  SettingsStore* store = world().tryStore();
  std::string nickname;
  if (store && store->HasKey(kNicknameKey)) {
    nickname = store->GetString(kNicknameKey);
  } else {
    nickname = "Player" + std::to_string(world().random().Range(0, 10000));
    if (store) {
      store->SetString(kNicknameKey, nickname);
      // Stored at once, so that the next start shows the same name even after a crash.
      store->Save();
    }
  }
  if (InputField* field = input_field.Get()) {
    // The field holds no more than the room service takes as a nickname.
    const int serviceLimit = static_cast<int>(kMaxNameBytes);
    if (field->byteLimit <= 0 || field->byteLimit > serviceLimit) field->byteLimit = serviceLimit;
    field->SetTextWithoutNotify(nickname);
  }
  ShowHostAddress();
  ShowSettingsWarning();
  // Why the last match ended (host quit, connection lost), left by the match for this menu.
  const std::string notice = MenuNotice::Of(world()).Take();
  if (!notice.empty())
    SetStatus(Status::Message, notice);
  else
    SetStatus(Status::None, "");
}

void MainMenu::Update() {
  if (status_ == Status::Connecting || status_ == Status::Joining) ShowStatusText();
  if (!world().input().GetButtonDown("Cancel")) return;  // Escape
  if (status_ == Status::ConfirmQuit || status_ == Status::Message ||
      status_ == Status::Connecting) {
    StatusSecondary();
  } else if (status_ == Status::None) {
    Back();
  }
}

void MainMenu::ShowHostAddress() {
  Text* label = host_address_text.Get();
  if (!label) return;
  const HostInfo* host = world().GetService<HostInfo>();
  const bool hosting = host && !host->joinAddress.empty();
  label->SetText(hosting ? "Friends on your network can join: give them " + host->joinAddress : "");
  label->entity().SetActive(hosting);
}

void MainMenu::ShowSettingsWarning() {
  Text* label = settings_warning_text.Get();
  if (!label) return;
  const SettingsStore* store = world().tryStore();
  const bool unsaved = store && !store->cannotSaveReason().empty();
  label->SetText(unsaved ? "Settings cannot be saved: " + store->cannotSaveReason() : "");
  label->entity().SetActive(unsaved);
}

void MainMenu::SetName(std::string name) {
  SettingsStore* store = world().tryStore();
  if (!store) return;
  store->SetString(kNicknameKey, name);
  store->Save();
}

void MainMenu::Connect() {
  NetworkService* net = world().tryNetwork();
  if (!net) {
    world().log().Info("MainMenu: no network service");
    return;
  }
  if (net->inLobby()) {
    // Back from a room: the connection and the nickname stay as they are.
    OpenMultiplayerPage();
    return;
  }
  net->SetLogLevel(NetLogLevel::Full);
  // The service refuses a connect unless it is disconnected, so a second press does nothing.
  const bool started = net->ConnectUsingSettings(GameVersion());
  connecting = true;
  if (started) {
    attempt_ = true;
    SetStatus(Status::Connecting, "Connecting to " + ServerAddressText());
  } else if (net->state() == ConnectionState::Disconnected) {
    // Refused before anything went out (an address that does not resolve, no service set up).
    SetStatus(Status::Message, "Could not connect to " + ServerAddressText() + ".");
  }
}

std::string MainMenu::ServerAddressText() const {
  const NetworkService* net = world().tryNetwork();
  if (!net) return "the game service";
  const ServerAddress& at = net->serverAddress();
  if (at.inProcess) return "the game on this computer";
  const bool v6 = at.host.find(':') != std::string::npos;
  return (v6 ? "[" + at.host + "]" : at.host) + ":" + std::to_string(at.port);
}

void MainMenu::OnJoinedLobby() {
  if (!connecting) return;  // not asked for by this menu (e.g. back in the lobby after a room)
  attempt_ = false;
  // Back in the lobby: a connect or a join that was under way is over.
  if (status_ == Status::Connecting || status_ == Status::Joining) SetStatus(Status::None, "");
  OpenMultiplayerPage();
  NetworkService* net = world().tryNetwork();
  const SettingsStore* store = world().tryStore();
  if (net && store) net->SetNickName(store->GetString(kNicknameKey));
}

void MainMenu::OpenMultiplayerPage() {
  if (Entity* page = main_menu.Get()) page->SetActive(false);
  if (Entity* page = multiplayer_menu.Get()) page->SetActive(true);
  ShowServerList();
}

void MainMenu::ShowServerList() {
  StartRoutine(ShowServerListAfterDelay());
}

Routine MainMenu::ShowServerListAfterDelay() {
  co_await Wait(kServerListDelay);
  if (ServerList* list = server_list.Get()) list->UpdateServerList();
}

void MainMenu::OnDisconnected(DisconnectReason reason) {
  if (attempt_) {
    attempt_ = false;
    const std::string text = ConnectFailedMessage(reason, ServerAddressText());
    SetStatus(text.empty() ? Status::None : Status::Message, text);
    return;
  }
  // Dropped while in the lobby: the browser shows nothing to join any more.
  const std::string text = DroppedMessage(reason);
  if (text.empty()) return;
  if (Entity* page = multiplayer_menu.Get()) page->SetActive(false);
  if (Entity* page = main_menu.Get()) page->SetActive(true);
  SetStatus(Status::Message, text);
}

void MainMenu::ExitGame() {
  const HostInfo* host = world().GetService<HostInfo>();
  if (host && host->otherConnections && host->otherConnections() > 0 &&
      status_ != Status::ConfirmQuit) {
    SetStatus(Status::ConfirmQuit, kQuitWhileHostingText);
    return;
  }
  world().application().Quit();
}

void MainMenu::Back() {
  Entity* page = multiplayer_menu.Get();
  if (!page || !page->activeSelf()) return;
  page->SetActive(false);
  if (Entity* first = main_menu.Get()) first->SetActive(true);
}

void MainMenu::StatusPrimary() {
  switch (status_) {
    case Status::Connecting:
      StatusSecondary();  // the only button: Cancel
      return;
    case Status::ConfirmQuit:
      world().application().Quit();
      return;
    default:
      SetStatus(Status::None, "");
  }
}

void MainMenu::StatusSecondary() {
  if (status_ == Status::Connecting) {
    // Cancel: drop the attempt; the disconnect that follows says nothing.
    connecting = false;
    attempt_ = false;
    if (NetworkService* net = world().tryNetwork()) net->Disconnect();
  }
  if (status_ == Status::Joining) return;  // a join cannot be called back; its answer comes
  SetStatus(Status::None, "");
}

void MainMenu::ShowJoining(const std::string& text) {
  SetStatus(Status::Joining, text);
}

void MainMenu::ShowMessage(const std::string& text) {
  SetStatus(Status::Message, text);
}

void MainMenu::HideStatus() {
  SetStatus(Status::None, "");
}

void MainMenu::SetStatus(Status status, const std::string& text) {
  status_ = status;
  statusBase_ = text;
  statusSince_ = world().time().unscaledTime;
  if (Entity* panel = status_panel.Get()) panel->SetActive(status != Status::None);
  if (Text* label = status_primary_label.Get()) {
    label->SetText(status == Status::Connecting    ? "CANCEL"
                   : status == Status::ConfirmQuit ? "QUIT"
                                                   : "OK");
  }
  if (Button* primary = status_primary.Get()) {
    primary->entity().SetActive(status != Status::Joining && status != Status::None);
    // Alone it sits in the middle; beside Stay it moves left.
    if (RectTransform* at = primary->GetComponent<RectTransform>())
      at->anchoredPosition.x = status == Status::ConfirmQuit ? -120.0f : 0.0f;
  }
  if (Button* secondary = status_secondary.Get())
    secondary->entity().SetActive(status == Status::ConfirmQuit);
  ShowStatusText();
}

std::string MainMenu::statusText() const {
  if (status_ != Status::Connecting && status_ != Status::Joining) return statusBase_;
  // Progress: one to three dots, a step every 0.4 s, so a wait never looks frozen.
  const float elapsed = world().time().unscaledTime - statusSince_;
  const int dots = 1 + static_cast<int>(elapsed / 0.4f) % 3;
  return statusBase_ + std::string(static_cast<size_t>(dots), '.');
}

void MainMenu::ShowStatusText() {
  if (Text* label = status_text.Get()) label->SetText(statusText());
}

}  // namespace gb::game
