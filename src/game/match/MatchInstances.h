// The match-level managers of one world, the game's "Instance" slots: several clients share a
// process in sim, so each world has its own table, kept by the world as an extension.
//
//   MatchInstances::Of(world()).gameManager    // this world's GameManager, or null
#pragma once

#include "platform/engine/World.h"

namespace gb::game {

class GameManager;
class GuiManager;
class ScoreManager;
class ChatManager;
class BonusManager;

struct MatchInstances {
  GameManager* gameManager = nullptr;
  GuiManager* guiManager = nullptr;
  ScoreManager* scoreManager = nullptr;
  ChatManager* chatManager = nullptr;
  BonusManager* bonusManager = nullptr;

  static MatchInstances& Of(const World& world) { return world.Extension<MatchInstances>(); }
};

}  // namespace gb::game
