// The player's settings: what the settings page offers, where each is kept in the settings store
// and how it takes effect. One table (Settings()) serves the page, the start-up and the tests.
//
//   ApplyStoredSettings(world);                 // at start-up: every stored value takes effect
//   SetSetting(world, "MasterVolume", 0.5f);    // stores, saves and applies at once
//   float v = GetSetting(world, "MasterVolume");
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gb {
class World;
}

namespace gb::game {

// Settings-store keys of the player's settings (quality, "FrameCap" and the consent keys are
// shared with the renderer, the frame loop and the consent page).
inline constexpr const char* kMouseSensitivityKey = "MouseSensitivity";  // float, factor
inline constexpr const char* kInvertLookKey = "InvertLook";              // int 0/1
inline constexpr const char* kMasterVolumeKey = "MasterVolume";          // float 0..1
inline constexpr const char* kMusicVolumeKey = "MusicVolume";            // float 0..1
inline constexpr const char* kEffectsVolumeKey = "EffectsVolume";        // float 0..1
inline constexpr const char* kQualityKey = "quality";                    // int level
inline constexpr const char* kFullscreenKey = "Fullscreen";              // int 0/1
inline constexpr const char* kShowFpsKey = "ShowFps";                    // int 0/1
inline constexpr const char* kFrameCapKey = "FrameCap";                  // int fps, 0 unlimited
inline constexpr const char* kTouchControlsKey = "TouchControls";        // int 0/1
inline constexpr const char* kControlsHintKey = "ControlsHintShown";     // int 1 once shown
// "HoldToRun", "HoldToAim" (PlayerMyController.h) and "result_gdpr_sdk" (MatchScenes.h) too.

struct SettingChoice {
  float value;
  std::string label;  // what the page shows
};

struct SettingInfo {
  std::string key;
  std::string label;  // the page's row title
  bool isFloat;       // stored as a float (else an int)
  float defaultValue;
  std::vector<SettingChoice> choices;  // in the order the page steps through them
};

// Every setting of the page, in the page's order.
const std::vector<SettingInfo>& Settings();
const SettingInfo* FindSetting(std::string_view key);

// The stored value (the default when absent, of the wrong type or not one of the choices).
float GetSetting(const World& world, std::string_view key);
// Index of the stored value among the choices.
int SettingChoiceIndex(const World& world, const SettingInfo& info);
// Stores value (snapped to the nearest choice), saves the store and applies it. False for an
// unknown key.
bool SetSetting(World& world, std::string_view key, float value);
// Makes the stored value of one setting, or of all, take effect.
void ApplySetting(World& world, const SettingInfo& info);
void ApplyStoredSettings(World& world);

}  // namespace gb::game
