// Timings and outcomes of the local advert stand-ins, read from the settings store ("ads.*").
#pragma once

#include <string_view>

#include "platform/core/Log.h"
#include "platform/store/SettingsStore.h"

namespace gb {

// How a rewarded video ends. Auto: watched to the end is Finished, closed early is Skipped.
// Finish / Skip: every video that was shown ends that way, however it closed. Fail: Show fails
// at once and nothing is shown. Interstitials have no outcome; only fill governs them.
enum class AdOutcome { Auto, Finish, Skip, Fail };
// Whether a load finds an advert. Never: interstitials never load and placements stay no-fill.
enum class AdFill { Always, Never };

struct AdSettings {
  static constexpr const char* kInitDelayKey = "ads.initDelaySeconds";
  static constexpr const char* kLoadDelayKey = "ads.loadDelaySeconds";
  static constexpr const char* kShowKey = "ads.showSeconds";
  static constexpr const char* kVideoKey = "ads.videoSeconds";
  static constexpr const char* kOutcomeKey = "ads.outcome";  // "auto", "finish", "skip", "fail"
  static constexpr const char* kFillKey = "ads.fill";        // "always", "never"

  float initDelaySeconds = 1.0f;  // rewarded service: Init until initialised, s
  float loadDelaySeconds = 2.0f;  // initialised or advert closed until the next one is loaded, s
  float showSeconds = 5.0f;       // an interstitial page stays up this long unless closed, s
  float videoSeconds = 15.0f;     // length of a rewarded video, s
  AdOutcome outcome = AdOutcome::Auto;
  AdFill fill = AdFill::Always;

  // Defaults overridden by the keys present in store. Durations may be stored as int or float;
  // a negative, non-finite or mistyped value, or an unknown word, keeps the default and is logged.
  static AdSettings FromStore(const SettingsStore& store, Logger& log);
};

const char* ToString(AdOutcome outcome);
const char* ToString(AdFill fill);
bool ParseOutcome(std::string_view text, AdOutcome& out);
bool ParseFill(std::string_view text, AdFill& out);

}  // namespace gb
