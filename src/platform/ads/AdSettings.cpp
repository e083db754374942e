// Reading the advert stand-ins' settings from the store.
#include "platform/ads/AdSettings.h"

#include <cmath>
#include <string>

namespace gb {

namespace {

// Leaves value alone until the read has passed both checks, so the default the caller put there
// survives a missing, mistyped or unusable setting. A missing key returns without a log line.
void ReadSeconds(const SettingsStore& store, Logger& log, const char* key, float& value) {
  auto type = store.KeyType(key);
  if (!type) return;
  float read = 0.0f;
  if (*type == SettingsStore::Type::Float) {
    read = store.GetFloat(key);
  } else if (*type == SettingsStore::Type::Int) {
    // A stored int 3 becomes 3.0 s here and then passes the same range check as a float.
    read = static_cast<float>(store.GetInt(key));
  } else {
    log.Warn("ads: setting {} is not a number; keeping {} s", key, value);
    return;
  }
  // Zero is accepted and means no wait; NaN and infinities are caught by isfinite, since NaN < 0
  // is false.
  if (!std::isfinite(read) || read < 0.0f) {
    log.Warn("ads: setting {} = {} is not a duration; keeping {} s", key, read, value);
    return;
  }
  value = read;
}

template <class Enum>
void ReadWord(const SettingsStore& store, Logger& log, const char* key, Enum& value,
              bool (*parse)(std::string_view, Enum&)) {
  auto type = store.KeyType(key);
  if (!type) return;
  std::string word = store.GetString(key);
  // A parser writes value only on a match, so the warning prints the word still in force. Matching
  // is exact: "Skip" with a capital is refused.
  if (*type != SettingsStore::Type::String || !parse(word, value))
    log.Warn("ads: setting {} has no known value; keeping \"{}\"", key, ToString(value));
}

}  // namespace

AdSettings AdSettings::FromStore(const SettingsStore& store, Logger& log) {
  AdSettings s;
  ReadSeconds(store, log, kInitDelayKey, s.initDelaySeconds);
  ReadSeconds(store, log, kLoadDelayKey, s.loadDelaySeconds);
  ReadSeconds(store, log, kShowKey, s.showSeconds);
  ReadSeconds(store, log, kVideoKey, s.videoSeconds);
  ReadWord(store, log, kOutcomeKey, s.outcome, &ParseOutcome);
  ReadWord(store, log, kFillKey, s.fill, &ParseFill);
  return s;
}

// These words double as the accepted setting values, because ParseOutcome compares against them;
// changing one changes what the store may hold.
const char* ToString(AdOutcome outcome) {
  switch (outcome) {
    case AdOutcome::Auto:
      return "auto";
    case AdOutcome::Finish:
      return "finish";
    case AdOutcome::Skip:
      return "skip";
    case AdOutcome::Fail:
      return "fail";
  }
  return "auto";
}

const char* ToString(AdFill fill) {
  return fill == AdFill::Never ? "never" : "always";
}

bool ParseOutcome(std::string_view text, AdOutcome& out) {
  // A new outcome must be listed here too, or its word will not parse.
  for (AdOutcome o : {AdOutcome::Auto, AdOutcome::Finish, AdOutcome::Skip, AdOutcome::Fail}) {
    if (text == ToString(o)) {
      out = o;
      return true;
    }
  }
  return false;
}

bool ParseFill(std::string_view text, AdFill& out) {
  for (AdFill f : {AdFill::Always, AdFill::Never}) {
    if (text == ToString(f)) {
      out = f;
      return true;
    }
  }
  return false;
}

}  // namespace gb
