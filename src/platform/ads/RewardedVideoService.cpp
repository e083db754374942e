// The rewarded-video stand-in's state machine, driven only by Tick.
#include "platform/ads/RewardedVideoService.h"

#include <cmath>
#include <utility>

namespace gb {

const char* ToString(ShowResult result) {
  switch (result) {
    case ShowResult::Failed:
      return "failed";
    case ShowResult::Skipped:
      return "skipped";
    case ShowResult::Finished:
      return "finished";
  }
  return "failed";
}

const char* ToString(PlacementState state) {
  switch (state) {
    case PlacementState::NotAvailable:
      return "not available";
    case PlacementState::Waiting:
      return "waiting";
    case PlacementState::NoFill:
      return "no fill";
    case PlacementState::Ready:
      return "ready";
  }
  return "not available";
}

// The placement list is filled here and not resized later, so showing_ and queued events can refer
// to placements by index.
RewardedVideoService::RewardedVideoService(AdSettings settings, Logger& log,
                                           std::vector<std::string> placements)
    : settings_(settings), log_(&log) {
  for (std::string& name : placements) placements_.push_back({std::move(name)});
  pending_.reserve(8);
  delivering_.reserve(8);
}

// Testing initializing_ as well refuses a second Init during the delay, which would otherwise
// restart initTimer_. The game id is only tested for being empty.
bool RewardedVideoService::Init(std::string gameId, bool testMode) {
  if (initializing_ || initialized_) {
    log_->Warn("rewarded: already initialised; Init ignored");
    return false;
  }
  if (gameId.empty()) {
    log_->Error("rewarded: empty game id refused; not initialised");
    return false;
  }
  testMode_ = testMode;
  initializing_ = true;
  initTimer_ = settings_.initDelaySeconds;
  log_->Info("rewarded: initialising (test mode {})", testMode ? "on" : "off");
  return true;
}

// Returns -1 for an unknown name; with duplicate names the first one wins.
int RewardedVideoService::Find(std::string_view placement) const {
  for (std::size_t i = 0; i < placements_.size(); ++i)
    if (placements_[i].name == placement) return static_cast<int>(i);
  return -1;
}

// Needs no check of initialized_, because placements stay NotAvailable until Tick completes the
// initialisation.
PlacementState RewardedVideoService::GetPlacementState(std::string_view placement) const {
  int i = Find(placement);
  return i < 0 ? PlacementState::NotAvailable : placements_[i].state;
}

bool RewardedVideoService::IsReady(std::string_view placement) const {
  return GetPlacementState(placement) == PlacementState::Ready;
}

PlacementContent RewardedVideoService::GetPlacementContent(std::string_view placement) const {
  PlacementContent content;
  content.placement = std::string(placement);
  content.state = GetPlacementState(placement);
  // Every known placement counts as rewarded, whether or not it is ready.
  content.rewarded = Find(placement) >= 0;
  return content;
}

const std::string& RewardedVideoService::ShowingPlacement() const {
  // Static, so the returned reference stays valid when no video is playing.
  static const std::string none;
  return showing_ >= 0 ? placements_[showing_].name : none;
}

float RewardedVideoService::VideoRemainingSeconds() const {
  if (showing_ < 0) return 0.0f;
  double left = settings_.videoSeconds - videoElapsed_;
  return left > 0 ? static_cast<float>(left) : 0.0f;
}

// The first reason that applies is logged. The index test must come before the state test, which
// would otherwise read placements_[-1].
void RewardedVideoService::Show(std::string_view placement, ResultCallback onResult) {
  const int index = Find(placement);
  const char* why = nullptr;
  if (!initialized_) {
    why = "service not initialised";
  } else if (index < 0) {
    why = "unknown placement";
  } else if (showing_ >= 0) {
    why = "another video is playing";
  } else if (placements_[index].state != PlacementState::Ready) {
    why = "placement not ready";
  } else if (settings_.outcome == AdOutcome::Fail) {
    why = "configured to fail";
  }
  if (why) {
    log_->Warn("rewarded: show of \"{}\" failed: {}", placement, why);
    // A failed show queues only its result, with no Started or Ended event, and leaves current_ to
    // the video that may be playing. index can be -1 here; Tick handles that.
    Push(EventKind::Result, index, ShowResult::Failed, std::move(onResult));
    return;
  }
  Placement& p = placements_[index];
  p.state = PlacementState::Waiting;  // the content is used up; reloads when the video ends
  showing_ = index;
  videoElapsed_ = 0;
  current_ = std::move(onResult);
  Push(EventKind::Started, index);
}

void RewardedVideoService::Push(EventKind kind, int placement, ShowResult result,
                                ResultCallback callback) {
  pending_.push_back({kind, placement, result, std::move(callback)});
}

void RewardedVideoService::Close() {
  if (showing_ >= 0) EndVideo(true);
}

// The configured outcome overrides how the video closed: with Skip, even one that played its full
// 15 s reports Skipped. Auto and Fail leave the natural result.
void RewardedVideoService::EndVideo(bool closedEarly) {
  ShowResult result = closedEarly ? ShowResult::Skipped : ShowResult::Finished;
  if (settings_.outcome == AdOutcome::Finish) result = ShowResult::Finished;
  if (settings_.outcome == AdOutcome::Skip) result = ShowResult::Skipped;
  const int index = showing_;
  // The state has been Waiting since Show, so setting the timer is enough to begin the reload.
  placements_[index].loadTimer = settings_.loadDelaySeconds;
  showing_ = -1;
  videoElapsed_ = 0;
  // Ended is queued before Result, so onEnded listeners hear of the end before the caller's
  // callback runs.
  Push(EventKind::Ended, index, result);
  Push(EventKind::Result, index, result, std::move(current_));
  current_ = nullptr;
}

// Advances initialisation or loading, then the video, then delivers events. Time left over from a
// step is dropped: with the defaults and ticks of 0.5 s, initialisation completes on the second
// Tick and placements become ready on the sixth, at 3 s.
void RewardedVideoService::Tick(float deltaTime) {
  const double dt = std::isfinite(deltaTime) && deltaTime > 0 ? deltaTime : 0.0;
  if (initializing_) {
    initTimer_ -= dt;
    if (initTimer_ <= 0) {
      initializing_ = false;
      initialized_ = true;
      for (Placement& p : placements_) {
        p.state = PlacementState::Waiting;
        p.loadTimer = settings_.loadDelaySeconds;
      }
      Push(EventKind::Initialized, -1);
    }
  } else if (initialized_) {
    for (std::size_t i = 0; i < placements_.size(); ++i) {
      Placement& p = placements_[i];
      // The playing placement is also Waiting, so it is skipped by index; otherwise it would
      // reload during its own video.
      if (static_cast<int>(i) == showing_ || p.state == PlacementState::Ready) continue;
      p.loadTimer -= dt;
      if (p.loadTimer > 0) continue;
      if (settings_.fill == AdFill::Always) {
        p.state = PlacementState::Ready;
        Push(EventKind::Ready, static_cast<int>(i));
      } else {
        // The state stays NoFill while the next attempt counts down, and no event is raised, so
        // callers learn of it through GetPlacementState.
        p.state = PlacementState::NoFill;
        p.loadTimer = settings_.loadDelaySeconds;
      }
    }
  }
  // Runs after the loading loop, so a placement whose video ends in this Tick starts its reload
  // with the full delay, untouched by this dt.
  if (showing_ >= 0) {
    videoElapsed_ += dt;
    if (videoElapsed_ >= settings_.videoSeconds) EndVideo(false);
  }

  // Run this batch; whatever the callbacks cause waits for the next Tick.
  std::swap(pending_, delivering_);
  static const std::string none;
  for (Event& e : delivering_) {
    // Index -1 marks the Initialized event and failed shows of unknown placements; both get the
    // empty name.
    const std::string& name = e.placement >= 0 ? placements_[e.placement].name : none;
    switch (e.kind) {
      case EventKind::Initialized:
        onInitialized.Invoke();
        break;
      case EventKind::Ready:
        onReady.Invoke(name);
        break;
      case EventKind::Started:
        onStarted.Invoke(name);
        break;
      case EventKind::Ended:
        onEnded.Invoke(name, e.result);
        break;
      case EventKind::Result:
        // Show accepts an empty callback, and calling an empty std::function would throw.
        if (e.callback) e.callback(e.result);
        break;
    }
  }
  delivering_.clear();
}

}  // namespace gb
