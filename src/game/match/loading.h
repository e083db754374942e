// The start scene's controller: sends a first run through the consent screen, later runs past it.
#pragma once

#include "platform/engine/Component.h"

namespace gb::game {

class loading : public Component {
  GB_COMPONENT(loading, Component)
 public:
  void Start() override;
};

}  // namespace gb::game
