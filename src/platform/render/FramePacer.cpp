/*
 * Works out when each frame is due and waits for that moment. Wait asks Schedule for the deadline,
 * sleeps until shortly before it and yields for the rest. Deadlines build on one another through
 * next_, so small delays do not add up. The cap itself is kept apart: SetCap stores it,
 * EffectiveCap derives the one in force, and the caller passes that to Wait.
 */
#include "platform/render/FramePacer.h"

#include <algorithm>
#include <thread>

#include "platform/core/Log.h"
#include "platform/store/SettingsStore.h"

namespace gb {

namespace {

bool ValidCap(int fps) {
  return fps == 0 || (fps >= FramePacer::kMinCap && fps <= FramePacer::kMaxCap);
}

}  // namespace

FramePacer::FramePacer(SettingsStore* store) : store_(store) {
  if (!store_ || !store_->HasKey(kStoreKey)) return;
  const int saved = store_->GetInt(kStoreKey, kDefaultCap);
  if (store_->KeyType(kStoreKey) == SettingsStore::Type::Int && ValidCap(saved))
    cap_ = saved;
  else
    Log::Default().Warn("settings: '{}' is not 0 or {}..{} frames per second; using {}", kStoreKey,
                        kMinCap, kMaxCap, kDefaultCap);
}

bool FramePacer::SetCap(int fps) {
  if (!ValidCap(fps)) return false;
  cap_ = fps;
  if (store_) {
    store_->SetInt(kStoreKey, fps);
    store_->Save();
  }
  return true;
}

int FramePacer::EffectiveCap(bool inMatch, bool menuScene) const {
  if (inMatch) return cap_;
  const int menuCap = menuScene ? kMenuSceneCap : kMenuCap;
  // An unlimited cap is stored as 0, which std::min would wrongly pick as the smallest, so it is
  // handled first.
  return cap_ == 0 ? menuCap : std::min(cap_, menuCap);
}

double FramePacer::seconds() const {
  return started_ ? std::chrono::duration<double>(last_ - first_).count() : 0.0;
}

double FramePacer::averageRate() const {
  const double s = seconds();
  // n frames span n - 1 intervals: 61 frames over 1 second make 60 per second.
  return frames_ > 1 && s > 0 ? static_cast<double>(frames_ - 1) / s : 0.0;
}

FramePacer::Clock::time_point FramePacer::Schedule(Clock::time_point now, int fps) {
  if (!started_) {
    started_ = true;
    first_ = next_ = now;
  }
  ++frames_;
  if (fps <= 0) return next_ = last_ = now;
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / std::clamp(fps, kMinCap, kMaxCap)));
  // At 50 fps the period is 20 ms. With the last deadline at 100 ms, a frame at 125 gets 120 and
  // does not wait; one at 150 is past 120 + 20, so its deadline becomes 150.
  next_ += period;
  // More than a whole frame late (a load, a breakpoint): pace from now on, no burst to catch up.
  if (next_ + period < now) next_ = now;
  last_ = std::max(now, next_);
  return next_;
}

void FramePacer::Wait(int fps) {
  const Clock::time_point begin = Clock::now();
  Schedule(begin, fps);
  if (fps <= 0) {
    lastWaitMs_ = 0;
    return;
  }
  for (Clock::time_point now = begin; now < next_; now = Clock::now()) {
    const Clock::duration left = next_ - now;
    if (left > margin_) {
      const Clock::time_point wake = now + (left - margin_);
      std::this_thread::sleep_until(wake);
      // Keep the margin just above how late the OS wakes us, so the yielding tail stays short;
      // it forgets a rare late wake slowly.
      const Clock::duration late = Clock::now() - wake;
      const Clock::duration want =
          std::clamp<Clock::duration>(late + late / 4 + std::chrono::microseconds(50),
                                      std::chrono::microseconds(100), std::chrono::milliseconds(2));
      // Grows at once but shrinks by a sixteenth of the difference. A wake 200 µs late asks for
      // 200 + 50 + 50 = 300 µs.
      margin_ = want > margin_ ? want : margin_ - (margin_ - want) / 16;
    } else {
      std::this_thread::yield();
    }
  }
  // Replaces the planned time from Schedule with the real one, which seconds() and averageRate()
  // then use.
  last_ = Clock::now();
  lastWaitMs_ = std::chrono::duration<float, std::milli>(last_ - begin).count();
}

}  // namespace gb
