// A link button of the menu: url() opens the maker's page (a photo-sharing profile) set in link.
#pragma once

#include <string>

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb::game {

class Url : public Component {
  GB_COMPONENT(Url, Component)
 public:
  std::string link;  // an http(s) address; anything else is not opened

  void url();

  static void Reflect(TypeBuilder<Url>& t) { t.Field("link", &Url::link).Op("url", &Url::url); }
};

}  // namespace gb::game
