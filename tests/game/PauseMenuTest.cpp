// The match HUD's pause menu and cursor rule, the controls page and the first-spawn hint.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "game/MatchRig.h"
#include "game/match/ControlsPage.h"
#include "game/match/Pause.h"
#include "game/util/FindObject.h"
#include "platform/input/VirtualInput.h"
#include "platform/render/FrontEnd.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace gb::game {
namespace {

using match_test::MatchClient;
using match_test::MatchRig;

struct Hud {
  MatchRig rig;
  MatchClient* client = nullptr;
  Entity* hud = nullptr;
  Pause* pause = nullptr;

  Hud() {
    client = &rig.AddClient("a");
    hud = client->world->Instantiate("PlayerCanvas");
    pause = hud->GetComponent<Pause>();
    rig.Step();
  }
  World& world() { return *client->world; }
  Entity* Menu() { return FindObject::Find(hud, "Pause"); }
  void Key(KeyCode key) {
    world().input().SetKey(key, true);
    rig.Step();
    world().input().SetKey(key, false);
    rig.Step();
  }
};

TEST(PauseMenu, EscapeOpensAndClosesThePauseButtonOnlyOpens) {
  Hud h;
  ASSERT_NE(h.pause, nullptr);
  ASSERT_NE(h.Menu(), nullptr);
  EXPECT_FALSE(h.Menu()->activeSelf());
  h.Key(KeyCode::Escape);
  EXPECT_TRUE(h.pause->isPaused);
  EXPECT_TRUE(h.Menu()->activeInHierarchy());
  h.Key(KeyCode::Escape);
  EXPECT_FALSE(h.pause->isPaused);
  EXPECT_FALSE(h.Menu()->activeInHierarchy());

  // The HUD's Pause button feeds the same "Pause" button; pressed twice the menu stays open.
  ASSERT_TRUE(h.client->ui->Click("PlayerCanvas/PauseButton"));
  h.rig.Step(2);
  EXPECT_TRUE(h.pause->isPaused);
  EXPECT_TRUE(h.Menu()->activeInHierarchy());
  // The open menu's shade covers the HUD, so a second click cannot reach the button; the button
  // itself pressed again leaves the menu open.
  EXPECT_FALSE(h.client->ui->Click("PlayerCanvas/PauseButton"));
  h.world().input().SetButton("Pause", true);
  h.rig.Step();
  h.world().input().SetButton("Pause", false);
  h.rig.Step();
  EXPECT_TRUE(h.pause->isPaused);
  EXPECT_TRUE(h.Menu()->activeInHierarchy());
  ASSERT_TRUE(h.client->ui->Click("PlayerCanvas/Pause/Panel/Resume"));
  h.rig.Step();
  EXPECT_FALSE(h.pause->isPaused);
  EXPECT_FALSE(h.Menu()->activeInHierarchy());
}

TEST(PauseMenu, PagesOpenOverTheMenuAndEscapeClosesOnlyThePage) {
  Hud h;
  h.Key(KeyCode::Escape);
  const struct {
    const char* button;
    const char* page;
  } pages[] = {{"Settings", "SettingsPage"}, {"Controls", "ControlsPage"}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.page);
    ASSERT_TRUE(h.client->ui->Click(std::string("PlayerCanvas/Pause/Panel/") + p.button));
    h.rig.Step();
    ASSERT_NE(h.world().Find(p.page), nullptr);
    h.Key(KeyCode::Escape);
    EXPECT_EQ(h.world().Find(p.page), nullptr) << "Escape closes the page";
    EXPECT_TRUE(h.pause->isPaused) << "and leaves the pause menu open";
    EXPECT_TRUE(h.Menu()->activeInHierarchy());
  }
  // Back closes a page the same way.
  ASSERT_TRUE(h.client->ui->Click("PlayerCanvas/Pause/Panel/Controls"));
  h.rig.Step();
  ASSERT_TRUE(h.client->ui->Click("ControlsPage/Panel/Back"));
  h.rig.Step(2);
  EXPECT_EQ(h.world().Find("ControlsPage"), nullptr);
  EXPECT_TRUE(h.pause->isPaused);
  h.Key(KeyCode::Escape);
  EXPECT_FALSE(h.pause->isPaused);
}

TEST(PauseMenu, ExitToMenuLeavesTheMatch) {
  Hud h;
  h.Key(KeyCode::Escape);
  ASSERT_TRUE(h.client->ui->Click("PlayerCanvas/Pause/Panel/ExitToMenu"));
  h.rig.Step(2);
  EXPECT_EQ(h.world().activeSceneName(), "MainMenu");
}

TEST(PauseMenu, TheSpawnMenuKeyTogglesTheSpawnMenu) {
  Hud h;
  Entity* spawn = FindObject::Find(h.hud, "SpawnMenu");
  ASSERT_NE(spawn, nullptr);
  const bool before = spawn->activeSelf();
  h.Key(KeyCode::B);
  EXPECT_EQ(spawn->activeSelf(), !before);
  h.Key(KeyCode::B);
  EXPECT_EQ(spawn->activeSelf(), before);
}

TEST(PauseMenu, TheControlsHintShowsAtTheFirstSpawnOfAnInstallationOnly) {
  MatchRig rig;
  MatchClient& first = rig.AddClient("a");
  Entity* hud = first.world->Instantiate("PlayerCanvas");
  rig.Step();
  Entity* hint = FindObject::Find(hud, "ControlsHint");
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->activeSelf());
  EXPECT_EQ(first.store->GetInt("ControlsHintShown", 0), 1);
  EXPECT_FALSE(first.store->HasUnsavedChanges()) << "saved at once";
  rig.Run(Pause::kHintSeconds + 0.2f);
  EXPECT_FALSE(hint->activeSelf()) << "it goes after a while";

  first.world->Destroy(hud);
  rig.Step();
  Entity* again = first.world->Instantiate("PlayerCanvas");
  rig.Step();
  EXPECT_FALSE(FindObject::Find(again, "ControlsHint")->activeSelf()) << "once per installation";
}

// "Show frame rate": the HUD's read-out gives the smoothed frame time and its frames per second.
TEST(PauseMenu, TheFrameRateShowsOnlyWhenChosen) {
  Hud h;
  Text* fps = h.client->Find<Text>("PlayerCanvas/FrameRate");
  ASSERT_NE(fps, nullptr);
  h.rig.Run(1);
  EXPECT_EQ(fps->text(), "");
  h.client->store->SetInt("ShowFps", 1);
  h.rig.Run(1);
  EXPECT_EQ(fps->text(), "16.6 ms (60 fps)")
      << "1/60 s frames: after 60 of them the average is 16.64 ms";
  h.client->store->SetInt("ShowFps", 0);
  h.rig.Step();
  EXPECT_EQ(fps->text(), "");
}

// The page lists what the input layer binds: every axis and button, with every key.
TEST(ControlsPageTest, ListsEveryBindingWithItsKeysAndUse) {
  MatchRig rig;
  MatchClient& c = rig.AddClient("a");
  Entity* page = c.world->Instantiate("ControlsPage");
  rig.Step();
  const std::string names = c.Find<Text>("ControlsPage/Panel/Names")->text();
  const std::string keys = c.Find<Text>("ControlsPage/Panel/Keys")->text();
  const std::string uses = c.Find<Text>("ControlsPage/Panel/Uses")->text();
  const InputBindings& b = c.world->input().bindings();
  ASSERT_EQ(b.buttons.size(),
            29u);  // with Chat, the sniper scope's Scope and Zoom, Vehicle and six flight keys
  ASSERT_EQ(b.axes.size(), 4u);
  auto lines = [](const std::string& s) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
  };
  EXPECT_EQ(lines(names), b.axes.size() + b.buttons.size());
  EXPECT_EQ(lines(keys), lines(names));
  EXPECT_EQ(lines(uses), lines(names));
  for (const InputButtonBinding& button : b.buttons) {
    EXPECT_NE(names.find(button.name + "\n"), std::string::npos) << button.name;
    EXPECT_NE(uses.find(button.use + "\n"), std::string::npos) << button.name;
    for (KeyCode k : button.keys)
      EXPECT_NE(keys.find(ControlsPage::KeyLabel(k)), std::string::npos) << button.name;
  }
  for (const InputAxisBinding& a : b.axes) {
    EXPECT_NE(names.find(a.name + "\n"), std::string::npos) << a.name;
    for (KeyCode k : a.positive) EXPECT_NE(keys.find(ControlsPage::KeyLabel(k)), std::string::npos);
    for (KeyCode k : a.negative) EXPECT_NE(keys.find(ControlsPage::KeyLabel(k)), std::string::npos);
  }
  // Lines in the bindings' order, with the keys a player reads.
  const auto lineList = ControlsPage::Lines(b);
  EXPECT_EQ(lineList[0].name, "Horizontal");
  EXPECT_EQ(lineList[0].keys, "D, Right Arrow / A, Left Arrow");
  EXPECT_EQ(lineList[4].keys, "Left mouse button");
  EXPECT_EQ(ControlsPage::KeyLabel(KeyCode::LeftShift), "Left Shift");
  EXPECT_EQ(ControlsPage::KeyLabel(KeyCode::Alpha1), "Alpha1");
  for (const auto& line : lineList)
    if (line.name == "NextWeapon") {
      EXPECT_EQ(line.keys, "Q, mouse wheel");
    }
  (void)page;
}

// With a real window: the pause menu frees the captured cursor and resuming captures it again.
TEST(PauseMenu, OpeningFreesTheCursorAndResumingCapturesItAgain) {
  std::string error;
  WindowOptions o;
  o.width = 640;
  o.height = 360;
  o.vsync = false;
  std::unique_ptr<Window> window = Window::Create(o, &error);
  ASSERT_NE(window, nullptr) << "run under xvfb-run: " << error;
  {
    Hud h;
    Renderer::Install(h.world(), window.get());
    FrontEnd front(*window, h.world());
    front.SetCursorLocked(true);
    ASSERT_TRUE(front.cursorLocked()) << "the display grants relative mouse mode";

    // The "Pause" button (the HUD's, or Escape as the game sees it) opens the menu, cursor free.
    h.world().input().SetButton("Pause", true);
    h.rig.Step();
    h.world().input().SetButton("Pause", false);
    h.rig.Step();
    EXPECT_TRUE(h.pause->isPaused);
    EXPECT_FALSE(front.cursorLocked());
    h.pause->ResumeButton(0);
    EXPECT_TRUE(front.cursorLocked()) << "resuming captures the cursor again";

    h.Key(KeyCode::Escape);
    EXPECT_FALSE(front.cursorLocked());
    h.Key(KeyCode::Escape);
    EXPECT_TRUE(front.cursorLocked()) << "Escape twice: back in the game";

    // Opening the spawn menu frees the cursor; closing it captures it again.
    Entity* spawn = FindObject::Find(h.hud, "SpawnMenu");
    if (!spawn->activeSelf()) h.Key(KeyCode::B);
    h.Key(KeyCode::B);  // closes
    EXPECT_TRUE(front.cursorLocked());
    h.Key(KeyCode::B);  // opens
    EXPECT_FALSE(front.cursorLocked());
    EXPECT_TRUE(spawn->activeSelf());
    h.world().Destroy(h.hud);
    h.rig.Step();
  }
}

}  // namespace
}  // namespace gb::game
