/*
 * Holds the fixed table of quality levels and the chosen index, which is loaded once from the
 * store and clamped, so an outdated saved number still gives a valid level.
 */
#include "platform/render/QualitySettings.h"

#include <algorithm>

#include "platform/store/SettingsStore.h"

namespace gb {

QualitySettings::QualitySettings(SettingsStore* store) : store_(store) {
  // Software GL and phones live at Low/Medium; desktops at High; Ultra for the screenshots.
  levels_ = {
      {"Low", 0, 1, 400, 0.5f, 0},
      {"Medium", 1024, 1, 1500, 0.75f, 0},
      {"High", 2048, 4, 4000, 1.0f, 0},
      {"Ultra", 4096, 9, 10000, 1.0f, 4},
  };
  for (const auto& l : levels_) names_.push_back(l.name);
  if (store_ && store_->HasKey(kStoreKey))
    current_ = std::clamp(store_->GetInt(kStoreKey, kDefaultLevel), 0, levelCount() - 1);
}

void QualitySettings::SetQualityLevel(int index) {
  index = std::clamp(index, 0, levelCount() - 1);
  // Choosing the current level again leaves the version alone, so nothing is rebuilt, though the
  // store is still written.
  if (index != current_) ++version_;
  current_ = index;
  if (store_) {
    store_->SetInt(kStoreKey, current_);
    store_->Save();
  }
}

}  // namespace gb
