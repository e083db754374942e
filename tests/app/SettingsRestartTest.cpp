// The settings page, as a player uses it: each row's ">" is clicked until the wanted choice
// shows; the change takes effect at once and is saved; a client started again on the same profile
// starts with it. A table of cases, one per setting, through the real client.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/GameClient.h"
#include "game/match/GameSettings.h"
#include "game/match/SettingsPage.h"
#include "platform/ads/Ads.h"
#include "platform/audio/AudioSystem.h"
#include "platform/engine/World.h"
#include "platform/input/VirtualInput.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/Renderer.h"
#include "platform/store/SettingsStore.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace gb::app {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* key;
  const char* shows;                    // the page's value text once chosen
  float stored;                         // the store's value then
  bool isFloat;                         // stored as a float
  std::function<bool(World&)> applied;  // the effect, in a running client
};

const Case kCases[] = {
    {"MouseSensitivity", "x2.00", 2.0f, true,
     [](World& w) { return w.input().mouseSensitivityScale == 2.0f; }},
    {"InvertLook", "On", 1, false, [](World& w) { return w.input().invertMouseY; }},
    {"MasterVolume", "40%", 0.4f, true,
     [](World& w) { return std::abs(w.audio().masterVolume() - 0.4f) < 1e-5f; }},
    {"MusicVolume", "20%", 0.2f, true,
     [](World& w) { return std::abs(w.audio().musicVolume() - 0.2f) < 1e-5f; }},
    {"EffectsVolume", "70%", 0.7f, true,
     [](World& w) { return std::abs(w.audio().effectsVolume() - 0.7f) < 1e-5f; }},
    {"quality", "Low", 0, false,
     [](World& w) { return w.renderer().quality().GetQualityLevel() == 0; }},
    // Headless: no window to make fullscreen, no pacer; the stored value is what a windowed
    // start reads (the frame loop reads "FrameCap" itself).
    {"Fullscreen", "On", 1, false, nullptr},
    {"FrameCap", "Unlimited", 0, false, nullptr},
    {"ShowFps", "On", 1, false, nullptr},
    {"TouchControls", "On", 1, false, nullptr},
    {"HoldToRun", "Hold", 1, false, nullptr},
    {"HoldToAim", "Hold", 1, false, nullptr},
    {"result_gdpr_sdk", "Yes", 1, false,
     [](World& w) { return w.GetService<InterstitialService>()->HasConsent(); }},
};

class SettingsRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("gb-settings-" + std::to_string(getpid()));
    fs::remove_all(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::unique_ptr<GameClient> Start() {
    ClientConfig config;
    config.profileDir = dir;
    return std::make_unique<GameClient>(data, config);
  }
  static void Frames(GameClient& c, int n) {
    for (int i = 0; i < n; ++i) c.Tick(1.0f / 60);
  }

  GameData data{GRAVBOX_DATA_DIR};
  fs::path dir;
};

TEST_F(SettingsRestart, EachSettingAppliesAtOnceIsSavedAndIsAppliedAtTheNextStart) {
  {
    auto client = Start();
    World& w = client->world();
    Entity* page = w.Instantiate("SettingsPage");
    ASSERT_NE(page, nullptr);
    Frames(*client, 2);
    auto* settings = page->GetComponent<game::SettingsPage>();
    ASSERT_NE(settings, nullptr);
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.key);
      // Every row of the page is one of the settings, and every setting has its row.
      Entity* value = page->FindChild(std::string("Panel/Rows/") + c.key + "/Value");
      ASSERT_NE(value, nullptr);
      const std::string next = std::string("SettingsPage/Panel/Rows/") + c.key + "/Next";
      int clicks = 0;
      while (value->GetComponent<Text>()->text() != c.shows && clicks < 20) {
        ASSERT_TRUE(w.ui().Click(next)) << next;
        Frames(*client, 1);
        ++clicks;
      }
      ASSERT_EQ(value->GetComponent<Text>()->text(), c.shows) << "after " << clicks << " clicks";
      EXPECT_FALSE(w.store().HasUnsavedChanges()) << "saved at once";
      if (c.isFloat)
        EXPECT_FLOAT_EQ(w.store().GetFloat(c.key, -1), c.stored);
      else
        EXPECT_EQ(w.store().GetInt(c.key, -1), static_cast<int>(c.stored));
      if (c.applied) {
        EXPECT_TRUE(c.applied(w)) << "applied at once";
      }
    }
    EXPECT_EQ(w.store().GetInt("result_gdpr", 0), 1) << "answering in the settings is answering";
    EXPECT_EQ(game::GetSetting(w, "FrameCap"), 0.0f);
    // Back closes the page.
    ASSERT_TRUE(w.ui().Click("SettingsPage/Panel/Back"));
    Frames(*client, 2);
    EXPECT_EQ(w.Find("SettingsPage"), nullptr);
  }
  auto again = Start();
  World& w = again->world();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    if (c.isFloat)
      EXPECT_FLOAT_EQ(w.store().GetFloat(c.key, -1), c.stored);
    else
      EXPECT_EQ(w.store().GetInt(c.key, -1), static_cast<int>(c.stored));
    if (c.applied) {
      EXPECT_TRUE(c.applied(w)) << "applied at start-up";
    }
  }
}

TEST_F(SettingsRestart, AFreshProfileKeepsTheDefaultsAndTheStepsWrapRound) {
  auto client = Start();
  World& w = client->world();
  EXPECT_EQ(w.input().mouseSensitivityScale, 1.0f);
  EXPECT_FALSE(w.input().invertMouseY);
  EXPECT_EQ(w.audio().masterVolume(), 1.0f);
  EXPECT_EQ(w.renderer().quality().GetQualityLevel(), QualitySettings::kDefaultLevel);
  EXPECT_EQ(game::GetSetting(w, "FrameCap"), 60.0f);
  EXPECT_FALSE(w.store().HasKey("MouseSensitivity")) << "nothing stored until chosen";

  Entity* page = w.Instantiate("SettingsPage");
  Frames(*client, 1);
  auto* settings = page->GetComponent<game::SettingsPage>();
  settings->Previous("InvertLook");  // Off -> (wraps) On
  EXPECT_TRUE(w.input().invertMouseY);
  settings->Next("InvertLook");
  EXPECT_FALSE(w.input().invertMouseY);
  settings->Previous("FrameCap");  // 60 -> 30
  EXPECT_EQ(w.store().GetInt("FrameCap", -1), 30);
  settings->Set("MasterVolume", 0.93f);  // the nearest choice
  EXPECT_FLOAT_EQ(w.store().GetFloat("MasterVolume", -1), 0.9f);
  // A value no row offers (edited by hand) reads as the default.
  w.store().SetInt("FrameCap", 77);
  EXPECT_EQ(settings->ValueText("FrameCap"), "60");
  // Left unsaved: the client closing now reports the dropped change and must not crash doing so.
}

}  // namespace
}  // namespace gb::app
