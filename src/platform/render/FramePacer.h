// FramePacer: holds the frame loop to a frame-rate cap by sleeping out the rest of each frame,
// so a menu that draws in a millisecond does not run flat out when the driver ignores vsync
// (software GL, Xvfb, many laptops on battery). The cap is the settings-store int "FrameCap"
// (frames per second, 0 unlimited, default 60); scenes without a match are held to at most
// kMenuCap whatever the cap says (kMenuSceneCap while the menu shows a 3D scene).
//
//   FramePacer pacer(&store);
//   while (running) {
//     ... events, world.Tick(dt), present ...
//     pacer.Wait(pacer.EffectiveCap(net.inRoom()));   // sleeps until the next frame is due
//   }
//   renderer->framePacer = &pacer;   // the F1 overlay shows and changes the cap
//
// The sleep is precise without burning a core: the OS sleeps all but a small margin (learnt
// from how late its sleeps wake), and the last fraction of a millisecond yields.
#pragma once

#include <chrono>
#include <cstdint>

namespace gb {

class SettingsStore;

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr const char* kStoreKey = "FrameCap";
  static constexpr int kDefaultCap = 60;  // frames per second
  static constexpr int kMenuCap = 60;     // at most this outside a match
  // ... and at most this while a menu shows a 3D scene (not hidden by an opaque page): on
  // software GL every such frame is a full 3D pass.
  static constexpr int kMenuSceneCap = 30;
  static constexpr int kMinCap = 10, kMaxCap = 1000;

  // Reads the saved cap from store when given (a value out of range keeps the default, with a
  // warning); SetCap writes there.
  explicit FramePacer(SettingsStore* store = nullptr);

  // Frames per second; 0: unlimited.
  int cap() const { return cap_; }
  // 0 (unlimited) or kMinCap..kMaxCap, saved to the store at once; false (nothing changes) for
  // any other value.
  bool SetCap(int fps);
  // The cap that holds now: cap(), but at most kMenuCap while no match runs (kMenuSceneCap when
  // the menu's frames draw a 3D scene).
  int EffectiveCap(bool inMatch, bool menuScene = false) const;

  // Sleeps until the next frame at fps frames per second is due, counted from the previous
  // Wait's deadline so the rate holds on average; a frame that ran more than a whole period
  // late starts the count afresh instead of rushing to catch up. fps <= 0 returns at once.
  void Wait(int fps);

  // The pacing rule on its own, without sleeping: counts a frame that starts at now and returns
  // when the next one is due (now itself when fps <= 0). Wait sleeps until what this returns.
  Clock::time_point Schedule(Clock::time_point now, int fps);

  // Milliseconds the last Wait slept (the frame's idle time).
  float lastWaitMilliseconds() const { return lastWaitMs_; }
  // Waits since construction, the seconds from the first to the latest, and the frames per
  // second between them (for the log).
  uint64_t frames() const { return frames_; }
  double seconds() const;
  double averageRate() const;

 private:
  SettingsStore* store_;
  int cap_ = kDefaultCap;
  bool started_ = false;
  Clock::time_point first_, last_, next_;
  Clock::duration margin_ = std::chrono::microseconds(500);  // woken this early, then yield
  uint64_t frames_ = 0;
  float lastWaitMs_ = 0;
};

}  // namespace gb
