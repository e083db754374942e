// The interstitial stand-in's state machine, driven only by Tick.
#include "platform/ads/InterstitialService.h"

#include <cctype>
#include <cmath>
#include <utility>

namespace gb {

namespace {

// Accepts upper and lower case digits. The cast to unsigned char is needed because isxdigit is
// undefined for negative char values.
bool IsHexKey(std::string_view key) {
  if (key.size() != InterstitialService::kAppKeyLength) return false;
  for (char c : key)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

InterstitialService::InterstitialService(AdSettings settings, Logger& log)
    : settings_(settings), log_(&log) {
  // Tick swaps the two queues, so both get the same starting capacity.
  pending_.reserve(8);
  delivering_.reserve(8);
}

// A refused key leaves the state at NotInitialized, so a later Init with a good key can still
// succeed. The key is only checked and measured, not kept.
bool InterstitialService::Init(std::string appKey, AdTypes types, bool consent) {
  if (IsInitialized()) {
    log_->Warn("interstitial: already initialised; Init ignored");
    return false;
  }
  if (!IsHexKey(appKey)) {
    // The key is configuration that may be private: say what is wrong, never what it is.
    log_->Error(
        "interstitial: application key refused ({} characters; expected {} hexadecimal "
        "digits)",
        appKey.size(), kAppKeyLength);
    return false;
  }
  consent_ = consent;
  log_->Info("interstitial: initialised (application key set, {} characters; consent {})",
             appKey.size(), consent ? "given" : "refused");
  if (HasType(types, AdTypes::Interstitial)) {
    StartLoading();
  } else {
    // Idle counts as initialised, so another Init is refused; Tick has no step for this state and
    // Show ignores it.
    state_ = State::Idle;
    log_->Warn("interstitial: initialised without the interstitial ad type; nothing will load");
  }
  return true;
}

void InterstitialService::SetConsent(bool consent) {
  if (consent == consent_) return;
  consent_ = consent;
  log_->Info("interstitial: consent {}", consent ? "given" : "refused");
}

void InterstitialService::StartLoading() {
  state_ = State::Loading;
  loadTimer_ = settings_.loadDelaySeconds;
}

// The state changes at once, so IsShowing is true on return, while onShown waits for the next
// Tick.
void InterstitialService::Show(std::string placement) {
  if (state_ != State::Loaded) {
    log_->Debug("interstitial: nothing loaded; Show ignored");
    return;
  }
  state_ = State::Showing;
  showElapsed_ = 0;
  placement_ = placement.empty() ? std::string(kDefaultPlacement) : std::move(placement);
  ++shownCount_;
  // Queues a copy, because ShowingPlacement still reads placement_ while the page is up.
  pending_.push_back({EventKind::Shown, placement_});
}

void InterstitialService::Close() {
  if (state_ == State::Showing) EndShow();
}

void InterstitialService::EndShow() {
  pending_.push_back({EventKind::Closed, std::move(placement_)});
  // A moved-from string has an unspecified value, so it is cleared to make ShowingPlacement empty
  // again.
  placement_.clear();
  showElapsed_ = 0;
  StartLoading();
}

float InterstitialService::ShowRemainingSeconds() const {
  if (state_ != State::Showing) return 0.0f;
  double left = settings_.showSeconds - showElapsed_;
  return left > 0 ? static_cast<float>(left) : 0.0f;
}

void InterstitialService::SetSettings(const AdSettings& settings) {
  settings_ = settings;
  // Restarting the load makes IsLoaded false immediately; onLoadFailed follows once the delay has
  // run. A page already showing is left up.
  if (settings_.fill == AdFill::Never && state_ == State::Loaded) StartLoading();
}

// Takes at most one timed step per call and carries no surplus over: with a 2 s load delay, a Tick
// of 10 s only reaches Loaded. A negative or non-finite deltaTime counts as 0, yet queued events
// are still delivered.
void InterstitialService::Tick(float deltaTime) {
  const double dt = std::isfinite(deltaTime) && deltaTime > 0 ? deltaTime : 0.0;
  if (state_ == State::Loading) {
    loadTimer_ -= dt;
    if (loadTimer_ <= 0) {
      if (settings_.fill == AdFill::Always) {
        state_ = State::Loaded;
        pending_.push_back({EventKind::Loaded, {}});
      } else {
        loadTimer_ = settings_.loadDelaySeconds;  // no fill: ask again later
        pending_.push_back({EventKind::LoadFailed, {}});
      }
    }
  } else if (state_ == State::Showing) {
    showElapsed_ += dt;
    if (showElapsed_ >= settings_.showSeconds) EndShow();
  }

  // Run this batch; whatever the listeners cause waits for the next Tick.
  std::swap(pending_, delivering_);
  // Listeners may call Show or Close, which append to pending_; looping over the swapped-out
  // vector keeps e valid meanwhile.
  for (Event& e : delivering_) {
    switch (e.kind) {
      case EventKind::Loaded:
        onLoaded.Invoke();
        break;
      case EventKind::LoadFailed:
        onLoadFailed.Invoke();
        break;
      case EventKind::Shown:
        onShown.Invoke(e.placement);
        break;
      case EventKind::Closed:
        onClosed.Invoke(e.placement);
        break;
    }
  }
  // Must be emptied before the next swap, or these events would be delivered again.
  delivering_.clear();
}

}  // namespace gb
