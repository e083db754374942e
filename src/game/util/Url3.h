// A link button of the menu: url3() opens the maker's page (a video channel) set in link.
#pragma once

#include <string>

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb::game {

class Url3 : public Component {
  GB_COMPONENT(Url3, Component)
 public:
  std::string link;  // an http(s) address; anything else is not opened

  void url3();

  static void Reflect(TypeBuilder<Url3>& t) {
    t.Field("link", &Url3::link).Op("url3", &Url3::url3);
  }
};

}  // namespace gb::game
