/*
 * Shows each setting's current choice and lets it be stepped or set. The page keeps no values of
 * its own: Step and Set write through SetSetting, then Refresh rereads the settings and rewrites
 * the rows, so the texts follow what was stored.
 */
#include "game/match/SettingsPage.h"

#include "game/match/GameSettings.h"
#include "platform/engine/World.h"
#include "platform/input/VirtualInput.h"
#include "platform/ui/Text.h"

namespace gb::game {

void SettingsPage::Step(const std::string& key, int direction) {
  const SettingInfo* info = FindSetting(key);
  if (!info) {
    world().log().Warn("SettingsPage: no setting named '{}'", key);
    return;
  }
  const int n = static_cast<int>(info->choices.size());
  // C++ keeps the sign in %, so n is added before the second one: with 3 choices, stepping back
  // from 0 gives (-1 + 3) % 3 = 2.
  const int next = ((SettingChoiceIndex(world(), *info) + direction) % n + n) % n;
  SetSetting(world(), key, info->choices[next].value);
  Refresh();
}

void SettingsPage::Next(std::string key) {
  Step(key, 1);
}
void SettingsPage::Previous(std::string key) {
  Step(key, -1);
}

void SettingsPage::Set(std::string key, float value) {
  SetSetting(world(), key, value);
  Refresh();
}

std::string SettingsPage::ValueText(const std::string& key) const {
  const SettingInfo* info = FindSetting(key);
  if (!info) return {};
  return info->choices[SettingChoiceIndex(world(), *info)].label;
}

void SettingsPage::Back() {
  world().Destroy(&entity());
}

void SettingsPage::Start() {
  Refresh();
}

void SettingsPage::Update() {
  if (world().input().GetButtonDown("Cancel")) Back();
}

// A setting whose row, "Value" child or Text is absent is skipped.
void SettingsPage::Refresh() {
  Entity* list = rows.Get();
  if (!list) return;
  for (const SettingInfo& info : Settings()) {
    Entity* row = list->FindChild(info.key);
    Entity* value = row ? row->FindChild("Value") : nullptr;
    if (Text* text = value ? value->GetComponent<Text>() : nullptr)
      text->SetText(ValueText(info.key));
  }
}

}  // namespace gb::game
