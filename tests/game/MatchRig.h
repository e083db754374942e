// A small stand-in for the game client for the menu and match tests: worlds over the real data
// folder with physics, UI, a settings store, the interstitial stand-in and a network service,
// against one in-process room service, stepped in lockstep.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/GameTypes.h"
#include "game/player/PlayerTypes.h"
#include "platform/ads/Ads.h"
#include "platform/audio/Audio.h"
#include "platform/engine/EngineTypes.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"
#include "platform/net/protocol/LocalTransport.h"
#include "platform/net/server/RoomService.h"
#include "platform/physics/Physics.h"
#include "platform/render/RenderTypes.h"
#include "platform/store/SettingsStore.h"
#include "platform/ui/Ui.h"

namespace gb::game::match_test {

inline void RegisterTypesForMatch(TypeRegistry& types) {
  game::RegisterAllTypes(types);
}

struct MatchClient {
  std::unique_ptr<SettingsStore> store;
  std::unique_ptr<InterstitialService> ads;
  std::unique_ptr<World> world;
  NetworkService* net = nullptr;
  UiSystem* ui = nullptr;

  template <class T>
  T* Find(const std::string& path) const {
    Entity* e = world->FindIncludingInactive(path);
    return e ? e->GetComponent<T>() : nullptr;
  }
  bool LogHas(const std::string& needle) const {
    for (const LogLine& line : world->log().Capture())
      if (line.text.find(needle) != std::string::npos) return true;
    return false;
  }
};

class MatchRig {
 public:
  static constexpr float kFrame = 1.0f / 60;  // s

  MatchRig() : assets_(GRAVBOX_DATA_DIR), serverLog_("server") {
    RegisterTypesForMatch(assets_.types());
    listener_ = LocalTransport::Listen();
    service_ = std::make_unique<RoomService>(serverLog_);
    service_->AddTransport(*listener_);
  }
  ~MatchRig() {
    clients_.clear();  // worlds before the service they talk to
  }

  Assets& assets() { return assets_; }

  // A client whose world starts in scene (none: empty). store: its settings (a fresh in-memory
  // store when null).
  MatchClient& AddClient(const std::string& name, const std::string& scene = "",
                         std::unique_ptr<SettingsStore> store = nullptr) {
    auto c = std::make_unique<MatchClient>();
    c->store = store ? std::move(store) : SettingsStore::OpenInMemory();
    c->world =
        std::make_unique<World>(WorldOptions{.name = name, .seed = 100 + clients_.size()}, assets_);
    c->ads = std::make_unique<InterstitialService>(AdSettings{}, c->world->log());
    InstallPhysics(*c->world);
    c->ui = InstallUi(*c->world);
    c->net = InstallNetworkService(*c->world);
    c->net->SetServer(ServerAddress{.inProcess = true}, listener_.get());
    c->world->SetStore(c->store.get());
    c->world->SetService<InterstitialService>(c->ads.get());
    if (!scene.empty()) c->world->LoadSceneNow(scene);
    clients_.push_back(std::move(c));
    return *clients_.back();
  }

  // Lets a client go as a crash would: its world stops, the service hears nothing more from it.
  std::unique_ptr<MatchClient> Remove(MatchClient& client) {
    for (auto it = clients_.begin(); it != clients_.end(); ++it)
      if (it->get() == &client) {
        std::unique_ptr<MatchClient> out = std::move(*it);
        clients_.erase(it);
        return out;
      }
    return nullptr;
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      now_ += kFrame;
      service_->Poll(now_);
      for (auto& c : clients_) {
        c->ads->Tick(kFrame);
        c->world->Tick(kFrame);
      }
      service_->Poll(now_);
    }
  }
  void Run(float seconds) { Step(static_cast<int>(seconds / kFrame + 0.5f)); }
  // Steps until pred holds, at most maxSeconds; returns whether it came true.
  template <class Pred>
  bool RunUntil(Pred pred, float maxSeconds = 5) {
    for (int i = 0; i < static_cast<int>(maxSeconds / kFrame); ++i) {
      if (pred()) return true;
      Step();
    }
    return pred();
  }
  double now() const { return now_; }
  RoomService& service() { return *service_; }

 private:
  Assets assets_;
  Logger serverLog_;
  std::unique_ptr<LocalTransport> listener_;
  std::unique_ptr<RoomService> service_;
  std::vector<std::unique_ptr<MatchClient>> clients_;
  double now_ = 0;
};

}  // namespace gb::game::match_test
