// One client of the game: a world with every engine module plugged in, its settings store and
// its advert services. `gravbox play` runs one (with a window), `gravbox sim` several (headless).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/ads/Ads.h"
#include "platform/engine/Assets.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"
#include "platform/store/SettingsStore.h"

namespace gb {
class LocalTransport;
class Physics;
class UiSystem;
class AudioSystem;
class Renderer;
class Window;
class MaterialLibrary;
class MeshLibrary;
class ClipLibrary;
}  // namespace gb

namespace gb::app {

// What every client of the process shares: the data folder with its component types, and the
// material, mesh and clip libraries (made once; clips are synthesised at load).
struct GameData {
  explicit GameData(const std::filesystem::path& dataDir);
  ~GameData();
  Assets assets;
  std::unique_ptr<MaterialLibrary> materials;
  std::unique_ptr<MeshLibrary> meshes;
  std::shared_ptr<const ClipLibrary> clips;
};

struct ClientConfig {
  std::string name = "client";  // log name
  std::filesystem::path profileDir;
  uint64_t seed = 1;
  float fixedDeltaTime = 0.02f;
  bool headless = true;
  bool unobserved = false;  // a bot's client: nobody sees or hears its world
  ServerAddress server;
  LocalTransport* inProcessListener = nullptr;  // for server.inProcess
  // Called on the freshly opened settings store before anything reads it (sim: preset values).
  std::function<void(SettingsStore&)> prepareStore;
};

class GameClient {
 public:
  // window null: headless (no drawing, null audio output).
  GameClient(GameData& data, const ClientConfig& config, Window* window = nullptr);
  ~GameClient();

  World& world() { return *world_; }
  SettingsStore& store() { return *store_; }
  NetworkService& net() { return *net_; }
  Renderer& renderer() { return *renderer_; }
  UiSystem& ui() { return *ui_; }
  InterstitialService& interstitial() { return *interstitial_; }
  RewardedVideoService& rewarded() { return *rewarded_; }

  // Makes this client a bot: an entity "Bot" that stays across scenes, with a BotBrain of that
  // skill ("easy", "normal", "hard") playing the local player whenever a match is on.
  void AddBot(const std::string& skill, int seed);

  // One frame: advert services, then the world's frame.
  void Tick(float deltaTime);

 private:
  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<World> world_;
  NetworkService* net_ = nullptr;  // systems below are owned by the world
  Renderer* renderer_ = nullptr;
  UiSystem* ui_ = nullptr;
  std::unique_ptr<InterstitialService> interstitial_;
  std::unique_ptr<RewardedVideoService> rewarded_;
};

}  // namespace gb::app
