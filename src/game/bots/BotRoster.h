// What bots look through, kept up to date instead of searched for: the characters of the room,
// the bonuses, props and cars of the map, as they become enabled and disabled. One per world,
// made by the first BotBrain that asks and owned by the world (it goes with the world), so a bot's
// frame costs what it looks at, not every entity of the map.
//
//   BotRoster& roster = BotRoster::Of(world());
//   for (PlayerManager* p : roster.characters()) ...
#pragma once

#include <vector>

#include "platform/engine/World.h"

namespace gb::game {

class PlayerManager;
class Bonus;
class Prop;
class CarControlCS;

class BotRoster : public WorldSystem {
 public:
  explicit BotRoster(World& world);
  // This world's roster, made on first use.
  static BotRoster& Of(World& world);

  // Enabled and active, in the order they came (which does not matter to a bot: it sorts).
  const std::vector<PlayerManager*>& characters() const { return characters_; }
  const std::vector<Bonus*>& bonuses() const { return bonuses_; }
  const std::vector<Prop*>& props() const { return props_; }
  const std::vector<CarControlCS*>& cars() const { return cars_; }

  World& world() const;

  void OnComponentEnabled(Component& c) override;
  void OnComponentDisabled(Component& c) override;

 private:
  World& world_;
  std::vector<PlayerManager*> characters_;
  std::vector<Bonus*> bonuses_;
  std::vector<Prop*> props_;
  std::vector<CarControlCS*> cars_;
};

}  // namespace gb::game
