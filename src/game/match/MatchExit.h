// The HUD's exit control until the full HUD manager takes it over: leaves the room, shows a
// loaded interstitial and goes back to the menu.
#pragma once

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"

namespace gb::game {

class MatchExit : public Component {
  GB_COMPONENT(MatchExit, Component)
 public:
  void ExitLobby();

  static void Reflect(TypeBuilder<MatchExit>& t) { t.Op("ExitLobby", &MatchExit::ExitLobby); }
};

}  // namespace gb::game
