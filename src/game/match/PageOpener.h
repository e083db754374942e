// A menu control that opens a page template over the current screen ("SettingsPage" from the
// main menu); the page closes itself.
#pragma once

#include "platform/engine/Json.h"

#include <string>

#include "platform/engine/Component.h"

namespace gb::game {

class PageOpener : public Component {
  GB_COMPONENT(PageOpener, Component)
 public:
  std::string page;  // template name

  // Opens the page unless this opener's page is open already.
  void Open();

  static void Reflect(TypeBuilder<PageOpener>& t) {
    t.Field("page", &PageOpener::page).Op("Open", &PageOpener::Open);
  }

 private:
  Handle<Entity> opened_;
};

}  // namespace gb::game
