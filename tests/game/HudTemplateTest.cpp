// The match HUD "PlayerCanvas" as built from its template: every element other components look
// up by name, how each starts, the touch buttons' virtual buttons, the HUD manager's references,
// the spawn menu's pages and the small menu components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/MatchRig.h"
#include "game/match/ButtonManager.h"
#include "game/match/CategoryChange.h"
#include "game/match/ChatInput.h"
#include "game/match/GameSettings.h"
#include "game/match/GuiManager.h"
#include "game/util/FindObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/InputButton.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace gb::game {
namespace {

using match_test::MatchClient;
using match_test::MatchRig;

struct HudRig {
  MatchRig rig;
  MatchClient* client = nullptr;
  Entity* hud = nullptr;
  GuiManager* gui = nullptr;

  explicit HudRig(bool touch = false) {
    client = &rig.AddClient("a");
    if (touch) client->store->SetInt(kTouchControlsKey, 1);
    hud = client->world->Instantiate("PlayerCanvas");
    gui = hud->GetComponent<GuiManager>();
    rig.Step();
  }
  World& world() { return *client->world; }
  Entity* Find(const char* name) { return FindObject::Find(hud, name); }
  // How many entities under the HUD bear the name.
  int Count(const std::string& name) {
    int n = 0;
    std::vector<Entity*> open{hud};
    while (!open.empty()) {
      Entity* e = open.back();
      open.pop_back();
      if (e->name() == name) ++n;
      for (Entity* c : e->children()) open.push_back(c);
    }
    return n;
  }
};

TEST(HudTemplate, EveryNamedElementExistsOnceAndStartsAsItShould) {
  HudRig h;
  ASSERT_NE(h.gui, nullptr);
  EXPECT_EQ(h.hud->tag(), "PlayerCanvas");
  const Canvas* canvas = h.hud->GetComponent<Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->referenceResolution, (Vector2{1280, 720}));
  struct Case {
    const char* name;
    bool active;  // its own active flag at the start
  };
  const Case cases[] = {
      {"SniperPanel", false},
      {"SniperAim", false},
      {"Aim", true},
      {"Sit", true},
      {"Fire", true},
      {"Reload", true},
      {"Jump", true},
      {"NextWeapon", true},
      {"Remove", true},
      {"SpawnMenuButton", true},
      {"JoyStick", true},
      {"LookPad", true},
      {"CarKeys", false},
      {"HeliKeys", false},
      {"PlaneKeys", false},
      {"Leave Car", false},
      {"Leave Heli", false},
      {"Leave Plane", false},
      {"Car Locked", false},
      {"Break", false},
      {"Heli Controls", false},
      {"RewardPanel", false},
      {"RewardVideoInfo", true},
      {"Balance", true},
      {"Rotate", false},
      {"Freeze", false},
      {"Plus", false},
      {"Minus", false},
      {"MobilePanel", true},
      {"TouchControls", false},
      {"RespawnPanel", false},
      {"RespawnButton", true},
      {"SpawnMenu", false},
      {"HeliMenu", false},
      {"PlaneMenu", false},
      {"PropsMenu", true},
      {"CarsMenu", false},
      {"PlayersList", false},
      {"Chat", true},
      {"ChatInput", false},
      {"Pause", false},
      {"Crosshair", true},
      {"Exit", true},
      {"ScoreButton", true},
      {"ChatButton", true},
      {"PauseButton", true},
      {"FrameRate", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h.Count(c.name), 1) << c.name;
    Entity* e = h.Find(c.name);
    if (!e) continue;
    EXPECT_EQ(e->activeSelf(), c.active) << c.name;
  }
  // "HeliMenu" and "PlaneMenu" are reached under the HUD manager's own entity.
  EXPECT_EQ(FindObject::Find(&h.gui->entity(), "HeliMenu"), h.Find("HeliMenu"));
  // The desktop shows the read-outs and the crosshair; the touch group stays hidden.
  for (const char* shown : {"Health", "Ammo", "Crosshair", "Exit", "PauseButton"})
    EXPECT_TRUE(h.Find(shown)->activeInHierarchy()) << shown;
  EXPECT_FALSE(h.Find("JoyStick")->activeInHierarchy());
  EXPECT_EQ(h.gui->hp_text->text(), "100");
}

TEST(HudTemplate, TouchButtonsFeedTheirVirtualButtons) {
  HudRig h;
  const std::pair<const char*, const char*> cases[] = {
      {"Aim", "Aim"},           {"Sit", "Sit"},       {"Fire", "Fire"},
      {"Reload", "Reload"},     {"Jump", "Jump"},     {"NextWeapon", "NextWeapon"},
      {"Remove", "Remove"},     {"Rotate", "Rotate"}, {"Freeze", "Freeze"},
      {"Plus", "Plus"},         {"Minus", "Minus"},   {"PauseButton", "Pause"},
      {"ScoreButton", "Score"}, {"Run", "Run"},
  };
  for (const auto& [element, button] : cases) {
    Entity* e = h.Find(element);
    ASSERT_NE(e, nullptr) << element;
    const InputButton* b = e->GetComponent<InputButton>();
    ASSERT_NE(b, nullptr) << element;
    EXPECT_EQ(b->buttonName, button) << element;
    EXPECT_TRUE(h.world().input().IsButtonKnown(button)) << button;
  }
  // Pressing one on screen holds the button, as a finger would.
  HudRig touch(true);
  ASSERT_TRUE(touch.client->ui->Click("PlayerCanvas/MobilePanel/TouchControls/Jump"));
  touch.rig.Step();
  EXPECT_TRUE(touch.world().input().GetButtonDown("Jump"));
}

TEST(HudTemplate, TheHudManagersReferencesAreItsElements) {
  HudRig h;
  GuiManager& g = *h.gui;
  EXPECT_EQ(&g.bullets_text->entity(), h.Find("Ammo")->FindChild("Value"));
  EXPECT_EQ(&g.hp_text->entity(), h.Find("Health")->FindChild("Value"));
  EXPECT_EQ(g.players_list.Get(), h.Find("PlayersList"));
  EXPECT_EQ(g.players_list_root.Get(), h.Find("PlayersList")->FindChild("Rows"));
  EXPECT_NE(g.players_list_root->GetComponent<LayoutGroup>(), nullptr);
  EXPECT_EQ(g.respawn_panel.Get(), h.Find("RespawnPanel"));
  EXPECT_EQ(g.mobile_panel.Get(), h.Find("MobilePanel"));
  EXPECT_EQ(&g.respawn_button->entity(), h.Find("RespawnButton"));
  EXPECT_EQ(g.spawn_menu.Get(), h.Find("SpawnMenu"));
  EXPECT_EQ(g.chat.Get(), h.Find("Chat"));
  EXPECT_NE(g.chat->GetComponent<LayoutGroup>(), nullptr);
  ASSERT_EQ(g.gravity_buttons.size(), 4u);
  const char* order[] = {"Rotate", "Freeze", "Plus", "Minus"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g.gravity_buttons[i].Get(), h.Find(order[i]));
  // Nothing the feed or the scoreboard adds can swallow a touch meant for the view.
  EXPECT_EQ(h.client->ui->Raycast(g.chat->GetComponent<RectTransform>()->screenPosition()),
            nullptr);

  g.ActiveGravityGunButtons(true);
  for (const char* name : order) EXPECT_TRUE(h.Find(name)->activeSelf()) << name;
  g.ActiveGravityGunButtons(false);
  for (const char* name : order) EXPECT_FALSE(h.Find(name)->activeSelf()) << name;
}

// The setting shows and hides the touch group only; death hides the whole on-screen controls
// area and the respawn brings it back, whatever the setting, so neither undoes the other.
TEST(HudTemplate, TheTouchSettingAndTheRespawnPanelAgree) {
  for (bool touch : {false, true}) {
    HudRig h(touch);
    Entity* panel = h.Find("MobilePanel");
    Entity* group = h.Find("TouchControls");
    EXPECT_EQ(group->activeSelf(), touch);
    h.gui->RespawnPanelActive();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_FALSE(h.Find("JoyStick")->activeInHierarchy());
    EXPECT_TRUE(h.Find("RespawnPanel")->activeSelf());
    // The player changes the setting while dead: nothing shows before the respawn.
    ASSERT_TRUE(SetSetting(h.world(), kTouchControlsKey, touch ? 0 : 1));
    EXPECT_EQ(group->activeSelf(), !touch);
    EXPECT_FALSE(h.Find("JoyStick")->activeInHierarchy());
    h.rig.Step(125);  // past the 2 s gate
    h.gui->OnClickRespawnButton();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(h.Find("RespawnPanel")->activeSelf());
    EXPECT_EQ(h.Find("JoyStick")->activeInHierarchy(), !touch) << "the setting as last chosen";
    EXPECT_TRUE(h.Find("SpawnMenuButton")->activeInHierarchy());
  }
}

// The respawn button opens 2 s after the latest death, never earlier: a death while the panel
// is up (hit again before respawning) starts the gate over.
TEST(HudTemplate, TheRespawnGateCountsFromTheLatestDeath) {
  HudRig h;
  Button* button = h.gui->respawn_button.Get();
  ASSERT_NE(button, nullptr);
  h.gui->RespawnPanelActive();  // t = 0
  EXPECT_FALSE(button->IsInteractable());
  h.rig.Step(60);  // t = 1 s
  h.gui->RespawnPanelActive();
  h.rig.Step(90);  // t = 2.5 s: 1.5 s after the second death
  EXPECT_FALSE(button->IsInteractable());
  h.rig.Step(36);  // t = 3.1 s
  EXPECT_TRUE(button->IsInteractable());
  h.rig.Step(120);
  EXPECT_TRUE(button->IsInteractable()) << "nothing closes it again";
}

TEST(HudTemplate, SpawnMenuPagesSwitchOneAtATime) {
  HudRig h;
  CategoryChange* tabs = h.Find("SpawnMenu")->GetComponent<CategoryChange>();
  ASSERT_NE(tabs, nullptr);
  const char* pages[] = {"PropsMenu", "CarsMenu", "HeliPage", "PlanePage"};
  ASSERT_EQ(tabs->category.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tabs->category[i].Get(), h.Find(pages[i])) << i;
  struct Case {
    int num;
    int shown;  // -1: none
  };
  for (const Case& c :
       {Case{1, 1}, Case{3, 3}, Case{0, 0}, Case{4, -1}, Case{2, 2}, Case{-1, -1}}) {
    tabs->ChangeCategory(c.num);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(h.Find(pages[i])->activeSelf(), i == c.shown) << "num " << c.num << " page " << i;
  }
  // The props page: stretched over the page area, entries asking for their template by name.
  Entity* props = h.Find("PropsMenu");
  const RectTransform* rt = props->GetComponent<RectTransform>();
  EXPECT_EQ(rt->anchorMin, (Vector2{0, 0}));
  EXPECT_EQ(rt->anchorMax, (Vector2{1, 1}));
  EXPECT_EQ(rt->sizeDelta, (Vector2{0, 0}));
  Entity* box = FindObject::Find(props, "Spawn Big Box");
  ASSERT_NE(box, nullptr);
  const auto& bindings = box->GetComponent<Button>()->onClick.bindings();
  ASSERT_EQ(bindings.size(), 1u);
  EXPECT_EQ(bindings[0].target, "PlayerCanvas");
  EXPECT_EQ(bindings[0].component, "GuiManager");
  EXPECT_EQ(bindings[0].op, "SpawnOject");
  EXPECT_EQ(bindings[0].args, Json::array({"Big Box"}));
}

TEST(HudTemplate, ButtonManagerShowsHidesAndLoads) {
  HudRig h;
  ButtonManager* buttons = h.hud->GetComponent<ButtonManager>();
  ASSERT_NE(buttons, nullptr);
  Entity* reward = h.Find("RewardPanel");
  buttons->ShowPanel(reward);
  EXPECT_TRUE(reward->activeSelf());
  buttons->ShowPanel(reward);
  EXPECT_TRUE(reward->activeSelf());
  // The panel's own OK button hides it again through the same component.
  ASSERT_TRUE(h.client->ui->Click("PlayerCanvas/RewardPanel/Close"));
  EXPECT_FALSE(reward->activeSelf());
  buttons->HidePanel(reward);
  EXPECT_FALSE(reward->activeSelf());
  buttons->ShowPanel(nullptr);  // no panel: nothing happens

  const std::string match = h.world().activeSceneName();
  buttons->LoadLevel(999);  // no such scene: logged, the scene stays
  h.rig.Step();
  EXPECT_EQ(h.world().activeSceneName(), match);
  const int menu = h.world().assets().SceneIndexOf("MainMenu");
  ASSERT_GE(menu, 0);
  buttons->LoadLevel(menu);  // the HUD and this component go with the match scene
  h.rig.Step();
  EXPECT_EQ(h.world().activeSceneName(), "MainMenu");
}

TEST(HudTemplate, ChatSendsOnlyWhatEnterSubmits) {
  HudRig h;
  ChatInput* chat = h.hud->GetComponent<ChatInput>();
  ASSERT_NE(chat, nullptr);
  UiSystem& ui = *h.client->ui;
  struct Case {
    const char* typed;
    KeyCode key;
    int sent;
  };
  const Case cases[] = {
      {"hello", KeyCode::Return, 1},
      {"", KeyCode::Return, 0},  // an empty message is dropped
      {"never mind", KeyCode::Escape, 0},
      {"gg", KeyCode::KeypadEnter, 1},
  };
  for (const Case& c : cases) {
    const int before = chat->sent;
    chat->Open();
    ASSERT_TRUE(chat->isOpen());
    ASSERT_EQ(ui.focused(), chat->field.Get());
    EXPECT_TRUE(chat->field->text().empty()) << "each line starts empty";
    ui.TextInput(c.typed);
    EXPECT_TRUE(ui.EditKey(c.key));
    EXPECT_FALSE(chat->isOpen()) << c.typed;
    EXPECT_FALSE(h.Find("ChatInput")->activeSelf()) << c.typed;
    EXPECT_EQ(chat->sent - before, c.sent) << c.typed;
    if (c.sent) {
      EXPECT_EQ(chat->lastMessage, c.typed);
    }
    h.rig.Step();
  }
}

}  // namespace
}  // namespace gb::game
