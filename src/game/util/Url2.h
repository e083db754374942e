// A link button of the menu: url2() opens the maker's page (the store's developer page) set in
// link.
#pragma once

#include <string>

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb::game {

class Url2 : public Component {
  GB_COMPONENT(Url2, Component)
 public:
  std::string link;  // an http(s) address; anything else is not opened

  void url2();

  static void Reflect(TypeBuilder<Url2>& t) {
    t.Field("link", &Url2::link).Op("url2", &Url2::url2);
  }
};

}  // namespace gb::game
