// Local stand-in for the rewarded-video advert service, with placements and a result callback.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/AdEvent.h"
#include "platform/ads/AdSettings.h"
#include "platform/core/Log.h"

namespace gb {

enum class ShowResult { Failed, Skipped, Finished };
const char* ToString(ShowResult result);

enum class PlacementState {
  NotAvailable,  // unknown placement, or the service is not initialised
  Waiting,       // loading content
  NoFill,        // the last load found nothing; retried after loadDelaySeconds
  Ready,
};
const char* ToString(PlacementState state);

struct PlacementContent {
  std::string placement;
  PlacementState state = PlacementState::NotAvailable;
  bool rewarded = false;  // the placement pays a reward for a finished video
  // Showable video content: what Show needs.
  bool IsShowableVideo() const { return state == PlacementState::Ready; }
};

// Init --initDelaySeconds--> initialised; each placement then loads for loadDelaySeconds and is
// Ready (or NoFill with fill "never"). Show on a Ready placement plays a video for videoSeconds;
// the callback gets Finished when it plays out and Skipped when Close() ends it early (or what
// outcome forces), and the placement loads again. Show on anything else reports Failed.
class RewardedVideoService {
 public:
  static constexpr const char* kRewardedPlacement = "rewardedVideo";
  using ResultCallback = std::function<void(ShowResult)>;

  RewardedVideoService(AdSettings settings, Logger& log,
                       std::vector<std::string> placements = {kRewardedPlacement});

  // Starts initialising; an empty game id is refused with an error in the log. A second Init is
  // ignored. Returns whether this call started it.
  bool Init(std::string gameId, bool testMode);
  bool IsInitialized() const { return initialized_; }
  // Test mode: the front end marks the video as a test advert.
  bool IsTestMode() const { return testMode_; }

  bool IsReady(std::string_view placement) const;
  PlacementState GetPlacementState(std::string_view placement) const;
  PlacementContent GetPlacementContent(std::string_view placement) const;

  // Plays the placement's video. onResult runs exactly once, inside a later Tick: Failed (next
  // Tick) when the placement is not ready, another video is playing or outcome is "fail" (the
  // placement then stays ready); otherwise when the video ends.
  void Show(std::string_view placement, ResultCallback onResult);
  // The player closes the video before its end.
  void Close();
  // Advances the service's clock by deltaTime seconds; every callback and listener runs here.
  void Tick(float deltaTime);

  // What the front end draws while IsShowing().
  bool IsShowing() const { return showing_ >= 0; }
  const std::string& ShowingPlacement() const;
  float VideoElapsedSeconds() const { return static_cast<float>(videoElapsed_); }
  float VideoRemainingSeconds() const;

  // New timings apply from the next wait that starts.
  void SetSettings(const AdSettings& settings) { settings_ = settings; }
  const AdSettings& Settings() const { return settings_; }

  AdEvent<> onInitialized;
  AdEvent<const std::string&> onReady;              // placement
  AdEvent<const std::string&> onStarted;            // placement
  AdEvent<const std::string&, ShowResult> onEnded;  // placement, result of a video shown

 private:
  struct Placement {
    std::string name;
    PlacementState state = PlacementState::NotAvailable;
    double loadTimer = 0;  // s until the running load completes
  };
  enum class EventKind { Initialized, Ready, Started, Ended, Result };
  struct Event {
    EventKind kind;
    int placement = -1;  // index into placements_
    ShowResult result = ShowResult::Failed;
    ResultCallback callback;  // Result only
  };

  int Find(std::string_view placement) const;
  void Push(EventKind kind, int placement, ShowResult result = ShowResult::Failed,
            ResultCallback callback = nullptr);
  void EndVideo(bool closedEarly);

  AdSettings settings_;
  Logger* log_;
  std::vector<Placement> placements_;
  bool initializing_ = false;
  bool initialized_ = false;
  bool testMode_ = false;
  double initTimer_ = 0;
  int showing_ = -1;  // placement index of the video playing
  double videoElapsed_ = 0;
  ResultCallback current_;  // callback of the video playing
  std::vector<Event> pending_;
  std::vector<Event> delivering_;
};

}  // namespace gb
