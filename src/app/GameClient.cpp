#include "app/GameClient.h"

#include <sys/wait.h>
#include <unistd.h>

#include "game/GameTypes.h"
#include "game/audio/SoundRecipes.h"
#include "game/bots/BotBrain.h"
#include "game/match/GameSettings.h"
#include "platform/audio/Audio.h"
#include "platform/engine/EngineTypes.h"
#include "platform/engine/Mesh.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/Physics.h"
#include "platform/render/RenderTypes.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiSystem.h"

namespace gb::app {

GameData::GameData(const std::filesystem::path& dataDir) : assets(dataDir) {
  game::RegisterAllTypes(assets.types());
  materials = std::make_unique<MaterialLibrary>(assets);
  meshes = std::make_unique<MeshLibrary>(dataDir);
  auto clipLibrary = ClipLibrary::Load(assets, game::SoundRecipes());
  clipLibrary->RegisterAssetKind(assets);
  clips = std::move(clipLibrary);
}

// Defined here because the header only forward-declares the libraries, and unique_ptr needs the
// complete type to delete them.
GameData::~GameData() = default;

// Whether a file:// URL is one of the game's own readable pages (the privacy page): a text or
// HTML document, never a program or a desktop entry that opening would run.
static bool IsLocalPage(const std::string& url) {
  if (url.rfind("file:///", 0) != 0) return false;
  for (const char* ext : {".md", ".html", ".txt"}) {
    const std::string e(ext);
    if (url.size() > e.size() && url.compare(url.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

// A desktop opens http(s) links and the game's own pages in its browser; other URLs are only
// logged (by the engine). No shell: the URL is one argument of xdg-open, whatever it holds.
static void OpenInBrowser(const std::string& url) {
  const bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
  if (!web && !IsLocalPage(url)) return;
  const pid_t pid = fork();
  if (pid == 0) {
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    _exit(0);
  }
  if (pid > 0) waitpid(pid, nullptr, 0);
}

GameClient::GameClient(GameData& data, const ClientConfig& config, Window* window) {
  WorldOptions options;
  options.name = config.name;
  options.seed = config.seed;
  options.fixedDeltaTime = config.fixedDeltaTime;
  options.headless = window == nullptr;
  options.unobserved = config.unobserved && window == nullptr;
  world_ = std::make_unique<World>(options, data.assets);
  World& w = *world_;
  if (window) w.application().SetUrlOpener(OpenInBrowser);

  // A store that cannot be opened is no reason not to play: the menu says the settings will
  // not be kept.
  store_ = SettingsStore::OpenOrMemory(config.profileDir, w.log());
  if (store_->RecoveredFromCorruption())
    w.log().Warn("the settings store was unreadable; it was moved to {} and a new one started",
                 store_->CorruptFilePath().string());
  if (config.prepareStore) config.prepareStore(*store_);
  w.SetStore(store_.get());

  const AdSettings ads = AdSettings::FromStore(*store_, w.log());
  interstitial_ = std::make_unique<InterstitialService>(ads, w.log());
  rewarded_ = std::make_unique<RewardedVideoService>(ads, w.log());
  w.SetService<InterstitialService>(interstitial_.get());
  w.SetService<RewardedVideoService>(rewarded_.get());

  // Frame order of the systems: network dispatch first, then UI events; physics steps inside
  // the fixed steps; audio and drawing at the end of the frame.
  net_ = InstallNetworkService(w);
  net_->SetServer(config.server, config.inProcessListener);
  ui_ = InstallUi(w);
  InstallPhysics(w);
  InstallAudio(w, data.clips, window ? AudioOutputChoice::Auto : AudioOutputChoice::Null);
  renderer_ = Renderer::Install(w, window, data.materials.get(), data.meshes.get(), store_.get());
  // The player's settings (mouse, volumes, fullscreen, ...) take effect before the first frame.
  game::ApplyStoredSettings(w);
}

GameClient::~GameClient() {
  // The store logs through the world's logger (unsaved changes are reported when it closes), so
  // it closes while the world is still there; the world's entities then see no store.
  world_->SetStore(nullptr);
  store_.reset();
  // Entities go next (their OnDestroy may still reach the services), then the systems the
  // world owns, then the services kept here.
  world_.reset();
}

void GameClient::AddBot(const std::string& skill, int seed) {
  // The bot's own entity (data/templates/Bot.json), outliving the scenes its characters live in.
  Entity* bot = world_->Instantiate("Bot");
  world_->DontDestroyOnLoad(bot);
  game::BotBrain* brain = bot->GetComponent<game::BotBrain>();
  brain->skill = skill;
  brain->seed = seed;
}

// The advert services advance first, by the same deltaTime, so the world's frame runs against
// their updated state.
void GameClient::Tick(float deltaTime) {
  interstitial_->Tick(deltaTime);
  rewarded_->Tick(deltaTime);
  world_->Tick(deltaTime);
}

}  // namespace gb::app
