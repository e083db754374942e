#include "game/match/MainMenu.h"

#include "platform/engine/Json.h"

#include "game/match/GameVersion.h"
#include "game/match/MatchScenes.h"
#include "game/match/ServerList.h"
#include "platform/engine/World.h"
#include "platform/net/HostInfo.h"
#include "platform/net/NetworkService.h"
#include "platform/net/protocol/NameLimits.h"
#include "platform/store/SettingsStore.h"

namespace gb::game {

void MainMenu::Reflect(TypeBuilder<MainMenu>& t) {
  t.Field("input_field", &MainMenu::input_field)
      .Field("main_menu", &MainMenu::main_menu)
      .Field("multiplayer_menu", &MainMenu::multiplayer_menu)
      .Field("server_list", &MainMenu::server_list)
      .Field("connecting", &MainMenu::connecting)
      .Field("host_address_text", &MainMenu::host_address_text)
      .Field("settings_warning_text", &MainMenu::settings_warning_text)
      .Op("SetName", &MainMenu::SetName)
      .Op("Connect", &MainMenu::Connect)
      .Op("ShowServerList", &MainMenu::ShowServerList)
      .Op("ExitGame", &MainMenu::ExitGame);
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
}

void MainMenu::ShowHostAddress() {
  Text* label = host_address_text.Get();
  if (!label) return;
  const HostInfo* host = world().GetService<HostInfo>();
  const bool hosting = host && !host->joinAddress.empty();
  label->SetText(hosting ? "Hosting: others join with --server " + host->joinAddress : "");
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
  net->ConnectUsingSettings(GameVersion());
  connecting = true;
}

void MainMenu::OnJoinedLobby() {
  if (!connecting) return;  // not asked for by this menu (e.g. back in the lobby after a room)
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

void MainMenu::ExitGame() {
  world().application().Quit();
}

}  // namespace gb::game
