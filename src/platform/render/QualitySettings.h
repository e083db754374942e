// Quality levels, in order "Low", "Medium", "High", "Ultra": each sets the shadow map size, the
// particle budget and the render scale. The choice is kept in the settings store under "quality".
//
//   QualitySettings* q = world.GetService<QualitySettings>();   // the Renderer installs it
//   dropdown->AddOptions(q->names());
//   q->SetQualityLevel(dropdown->value);
#pragma once

#include <string>
#include <vector>

namespace gb {

class SettingsStore;

struct QualityLevel {
  std::string name;
  int shadowResolution;  // texels per side of the shadow map; 0 turns shadows off
  int shadowFilterTaps;  // 1, 4 or 9 samples for soft shadow edges
  int particleBudget;    // particles alive at once over all systems
  float renderScale;     // 3D drawn at this fraction of the window's pixels, then scaled up
  int msaa;              // samples per pixel of the 3D image (0: off)
};

class QualitySettings {
 public:
  static constexpr const char* kStoreKey = "quality";
  static constexpr int kDefaultLevel = 2;  // High

  // Reads the saved level from store when given (and writes changes there).
  explicit QualitySettings(SettingsStore* store = nullptr);

  const std::vector<std::string>& names() const { return names_; }
  int levelCount() const { return static_cast<int>(levels_.size()); }
  int GetQualityLevel() const { return current_; }
  // Clamped into range; saved to the store at once.
  void SetQualityLevel(int index);
  const QualityLevel& current() const { return levels_[current_]; }
  const QualityLevel& level(int index) const { return levels_[index]; }
  // Changes every time the level changes, so the renderer rebuilds what depends on it.
  int version() const { return version_; }

 private:
  SettingsStore* store_;
  std::vector<QualityLevel> levels_;
  std::vector<std::string> names_;
  int current_ = kDefaultLevel;
  int version_ = 0;
};

}  // namespace gb
