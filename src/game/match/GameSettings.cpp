#include "game/match/GameSettings.h"

#include <cmath>
#include <cstdio>

#include "game/match/MatchScenes.h"
#include "game/player/PlayerMyController.h"
#include "game/util/FindObject.h"
#include "platform/ads/Ads.h"
#include "platform/audio/AudioSystem.h"
#include "platform/engine/World.h"
#include "platform/input/VirtualInput.h"
#include "platform/render/FramePacer.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/store/SettingsStore.h"

namespace gb::game {
namespace {

std::vector<SettingChoice> OffOn() {
  return {{0, "Off"}, {1, "On"}};
}

std::vector<SettingChoice> Percent() {
  std::vector<SettingChoice> out;
  for (int i = 0; i <= 10; ++i) out.push_back({i / 10.0f, std::to_string(i * 10) + "%"});
  return out;
}

std::vector<SettingChoice> Sensitivity() {
  std::vector<SettingChoice> out;
  for (float f : {0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f, 2.5f, 3.0f}) {
    char label[16];
    std::snprintf(label, sizeof label, "x%.2f", f);
    out.push_back({f, label});
  }
  return out;
}

std::vector<SettingChoice> Quality() {
  // The renderer's levels, by index; the same names whether or not a renderer is there.
  const QualitySettings levels;
  std::vector<SettingChoice> out;
  for (int i = 0; i < levels.levelCount(); ++i)
    out.push_back({static_cast<float>(i), levels.names()[i]});
  return out;
}

std::vector<SettingInfo> MakeSettings() {
  return {
      {kMouseSensitivityKey, "Mouse sensitivity", true, 1, Sensitivity()},
      {kInvertLookKey, "Invert vertical look", false, 0, OffOn()},
      {kMasterVolumeKey, "Master volume", true, 1, Percent()},
      {kMusicVolumeKey, "Music volume", true, 1, Percent()},
      {kEffectsVolumeKey, "Effects volume", true, 1, Percent()},
      {kQualityKey, "Quality", false, static_cast<float>(QualitySettings::kDefaultLevel),
       Quality()},
      {kFullscreenKey, "Fullscreen", false, 0, OffOn()},
      {kShowFpsKey, "Show frame rate", false, 0, OffOn()},
      {kFrameCapKey,
       "Frame cap",
       false,
       static_cast<float>(FramePacer::kDefaultCap),
       {{30, "30"}, {60, "60"}, {120, "120"}, {0, "Unlimited"}}},
      {kTouchControlsKey, "On-screen touch controls", false, 0, OffOn()},
      {kHoldToRunKey, "Run", false, 0, {{0, "Press to switch"}, {1, "Hold"}}},
      {kHoldToAimKey, "Aim", false, 0, {{0, "Press to switch"}, {1, "Hold"}}},
      {kConsentSdkKey, "Personalised adverts", false, 0, {{0, "No"}, {1, "Yes"}}},
  };
}

int NearestChoice(const SettingInfo& info, float value) {
  int best = 0;
  for (int i = 1; i < static_cast<int>(info.choices.size()); ++i)
    if (std::fabs(info.choices[i].value - value) < std::fabs(info.choices[best].value - value))
      best = i;
  return best;
}

int ExactChoice(const SettingInfo& info, float value) {
  for (int i = 0; i < static_cast<int>(info.choices.size()); ++i)
    if (std::fabs(info.choices[i].value - value) < 1e-4f) return i;
  return -1;
}

// The HUD's touch group (joystick, look pad, action buttons), when there is a HUD. It sits
// inside the on-screen controls area that death hides and the respawn shows again, so either
// switch alone hides it and the two never fight.
void ShowTouchControls(World& world, bool on) {
  Entity* hud = world.FindWithTag("PlayerCanvas");
  if (!hud) return;
  if (Entity* e = FindObject::Find(hud, "TouchControls")) e->SetActive(on);
}

}  // namespace

const std::vector<SettingInfo>& Settings() {
  static const std::vector<SettingInfo> settings = MakeSettings();
  return settings;
}

const SettingInfo* FindSetting(std::string_view key) {
  for (const SettingInfo& info : Settings())
    if (info.key == key) return &info;
  return nullptr;
}

float GetSetting(const World& world, std::string_view key) {
  const SettingInfo* info = FindSetting(key);
  if (!info) return 0;
  const SettingsStore* store = world.tryStore();
  if (!store) return info->defaultValue;
  const std::string k(key);
  const float value =
      info->isFloat ? store->GetFloat(k, info->defaultValue)
                    : static_cast<float>(store->GetInt(k, static_cast<int>(info->defaultValue)));
  // A value the page cannot offer (edited by hand, an older build) counts as the default.
  return ExactChoice(*info, value) >= 0 ? value : info->defaultValue;
}

int SettingChoiceIndex(const World& world, const SettingInfo& info) {
  return NearestChoice(info, GetSetting(world, info.key));
}

bool SetSetting(World& world, std::string_view key, float value) {
  const SettingInfo* info = FindSetting(key);
  if (!info) {
    world.log().Warn("settings: no setting named '{}'", key);
    return false;
  }
  if (!std::isfinite(value)) value = info->defaultValue;
  const float chosen = info->choices[NearestChoice(*info, value)].value;
  if (SettingsStore* store = world.tryStore()) {
    if (info->isFloat)
      store->SetFloat(info->key, chosen);
    else
      store->SetInt(info->key, static_cast<int>(std::lround(chosen)));
    // Choosing to be asked about adverts in the settings is answering the consent question.
    if (info->key == kConsentSdkKey) store->SetInt(kConsentAnsweredKey, 1);
    store->Save();
  }
  ApplySetting(world, *info);
  return true;
}

void ApplySetting(World& world, const SettingInfo& info) {
  const float value = GetSetting(world, info.key);
  const bool on = value != 0;
  const std::string& key = info.key;
  if (key == kMouseSensitivityKey) {
    world.input().mouseSensitivityScale = value;
  } else if (key == kInvertLookKey) {
    world.input().invertMouseY = on;
  } else if (key == kMasterVolumeKey || key == kMusicVolumeKey || key == kEffectsVolumeKey) {
    AudioSystem* audio = world.tryAudio();
    if (!audio) return;
    if (key == kMasterVolumeKey) audio->SetMasterVolume(value);
    if (key == kMusicVolumeKey) audio->SetMusicVolume(value);
    if (key == kEffectsVolumeKey) audio->SetEffectsVolume(value);
  } else if (key == kQualityKey) {
    if (Renderer* r = world.tryRenderer()) {
      const int level = static_cast<int>(value);
      if (r->quality().GetQualityLevel() != level) r->quality().SetQualityLevel(level);
    }
  } else if (key == kFullscreenKey) {
    if (Renderer* r = world.tryRenderer())
      if (Window* window = r->window())
        if (window->fullscreen() != on) window->SetFullscreen(on);
  } else if (key == kFrameCapKey) {
    // The frame loop's pacer (a windowed client) takes it at once; headless runs read it when
    // they next start.
    if (Renderer* r = world.tryRenderer())
      if (FramePacer* pacer = r->framePacer)
        if (pacer->cap() != static_cast<int>(value)) pacer->SetCap(static_cast<int>(value));
  } else if (key == kTouchControlsKey) {
    ShowTouchControls(world, on);
  } else if (key == kConsentSdkKey) {
    if (InterstitialService* ads = world.GetService<InterstitialService>()) ads->SetConsent(on);
  }
  // "Show frame rate" is read by the HUD's read-out and the hold options by the controller,
  // each frame.
}

void ApplyStoredSettings(World& world) {
  // Only what the player chose: an absent key leaves the system as it started (a window opened
  // fullscreen from the command line stays so).
  const SettingsStore* store = world.tryStore();
  if (!store) return;
  for (const SettingInfo& info : Settings())
    if (store->HasKey(info.key)) ApplySetting(world, info);
}

}  // namespace gb::game
