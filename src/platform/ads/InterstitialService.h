// Local stand-in for the full-screen interstitial advert service. Reaches no network.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/AdEvent.h"
#include "platform/ads/AdSettings.h"
#include "platform/core/Log.h"

namespace gb {

// Ad types an application initialises the service with; only Interstitial is served here.
enum class AdTypes : std::uint32_t {
  None = 0,
  Interstitial = 1,
  RewardedVideo = 2,
  Offerwall = 4,
  Banner = 8,
};
constexpr AdTypes operator|(AdTypes a, AdTypes b) {
  return static_cast<AdTypes>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool HasType(AdTypes set, AdTypes type) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(type)) != 0;
}

// Not initialised -> Init -> Loading --loadDelaySeconds--> Loaded --Show--> Showing
// --showSeconds or Close--> Loading --loadDelaySeconds--> Loaded ... With fill "never" a load
// fails (onLoadFailed) and is retried every loadDelaySeconds.
class InterstitialService {
 public:
  enum class State {
    NotInitialized,
    Idle,
    Loading,
    Loaded,
    Showing
  };  // Idle: no interstitial type
  static constexpr const char* kDefaultPlacement = "DefaultInterstitial";
  static constexpr std::size_t kAppKeyLength = 48;  // hexadecimal digits

  InterstitialService(AdSettings settings, Logger& log);

  // Starts loading when appKey is 48 hexadecimal digits and types holds Interstitial. A bad key
  // is refused with an error in the log (the key itself is never logged). A second Init is
  // ignored. Returns whether this call initialised the service.
  bool Init(std::string appKey, AdTypes types, bool consent);
  bool IsInitialized() const { return state_ != State::NotInitialized; }
  // The player's consent to personalised adverts; the front end may say which kind it shows.
  void SetConsent(bool consent);
  bool HasConsent() const { return consent_; }

  bool IsLoaded() const { return state_ == State::Loaded; }
  bool IsShowing() const { return state_ == State::Showing; }
  State GetState() const { return state_; }
  // Puts the loaded advert up; does nothing unless IsLoaded(). An empty placement means
  // kDefaultPlacement.
  void Show(std::string placement = "");
  // Takes the page down early (the page's close control).
  void Close();
  // Advances the service's clock by deltaTime seconds and runs the events that came due. Every
  // listener runs inside Tick, never inside Show or Close, so a listener may call Show.
  void Tick(float deltaTime);

  // What the front end draws while IsShowing().
  const std::string& ShowingPlacement() const { return placement_; }
  float ShowElapsedSeconds() const { return static_cast<float>(showElapsed_); }
  float ShowRemainingSeconds() const;
  int ShownCount() const { return shownCount_; }

  // New timings apply from the next wait that starts; fill "never" also drops a loaded advert.
  void SetSettings(const AdSettings& settings);
  const AdSettings& Settings() const { return settings_; }

  AdEvent<> onLoaded;
  AdEvent<> onLoadFailed;
  AdEvent<const std::string&> onShown;   // placement
  AdEvent<const std::string&> onClosed;  // placement

 private:
  enum class EventKind { Loaded, LoadFailed, Shown, Closed };
  struct Event {
    EventKind kind;
    std::string placement;
  };

  void StartLoading();
  void EndShow();

  AdSettings settings_;
  Logger* log_;
  State state_ = State::NotInitialized;
  bool consent_ = false;
  double loadTimer_ = 0;    // s until the running load completes
  double showElapsed_ = 0;  // s the page has been up
  std::string placement_;
  int shownCount_ = 0;
  std::vector<Event> pending_;     // events waiting for the next Tick
  std::vector<Event> delivering_;  // the batch being run (kept to reuse its memory)
};

}  // namespace gb
