// The settings page (template "SettingsPage", opened from the main menu and the pause menu): one
// row per setting of GameSettings.h, each "<" / ">" pair stepping through its choices. Every
// change is stored, saved and applied at once; "Back" (or Escape) closes the page.
//
//   rows -> "<key>" -> "Value" (Text), "Previous" / "Next" (Button: Previous / Next with the key)
#pragma once

#include "platform/engine/Json.h"

#include <string>

#include "platform/engine/Component.h"

namespace gb::game {

class SettingsPage : public Component {
  GB_COMPONENT(SettingsPage, Component)
 public:
  Handle<Entity> rows;  // holds one row per setting, named after its key

  // Steps the setting to its next / previous choice (wrapping round).
  void Next(std::string key);
  void Previous(std::string key);
  // Sets the setting to value (the nearest choice), as the page would.
  void Set(std::string key, float value);
  // What the page shows for the setting now.
  std::string ValueText(const std::string& key) const;
  // Closes the page.
  void Back();

  void Start() override;
  void Update() override;

  static void Reflect(TypeBuilder<SettingsPage>& t) {
    t.Field("rows", &SettingsPage::rows)
        .Op("Next", &SettingsPage::Next)
        .Op("Previous", &SettingsPage::Previous)
        .Op("Set", &SettingsPage::Set)
        .Op("Back", &SettingsPage::Back);
  }

 private:
  void Step(const std::string& key, int direction);
  void Refresh();
};

}  // namespace gb::game
