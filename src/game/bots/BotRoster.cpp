/*
 * Keeps one list each of a world's characters, bonuses, props and cars, filled and emptied by the
 * notices of components being enabled and disabled. The first call of Of makes the roster, hands
 * it to the world and subscribes it to the four types; later calls find it through the slot.
 */
#include "game/bots/BotRoster.h"

#include <algorithm>
#include <memory>

#include "game/player/PlayerManager.h"
#include "game/sandbox/Bonus.h"
#include "game/sandbox/Prop.h"
#include "game/vehicles/CarControlCS.h"

namespace gb::game {

namespace {

// The world's roster, if one was made (the world owns it as a system).
struct BotRosterSlot {
  BotRoster* roster = nullptr;
};

template <class T>
void BotRosterAdd(std::vector<T*>& list, Component& c) {
  // A component of another type casts to null and leaves the list alone, so a notice can be
  // offered to all four lists. The search keeps one announced twice from being listed twice.
  if (auto* t = dynamic_cast<T*>(&c))
    if (std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
}

template <class T>
void BotRosterRemove(std::vector<T*>& list, Component& c) {
  // Erasing a pointer that is not listed changes nothing.
  if (auto* t = dynamic_cast<T*>(&c)) std::erase(list, t);
}

}  // namespace

BotRoster::BotRoster(World& world) : world_(world) {}

World& BotRoster::world() const {
  return world_;
}

BotRoster& BotRoster::Of(World& world) {
  BotRosterSlot& slot = world.Extension<BotRosterSlot>();
  if (!slot.roster) {
    slot.roster = world.OwnSystem(std::make_unique<BotRoster>(world));
    // Those enabled already are replayed at once.
    world.Subscribe(slot.roster, PlayerManager::StaticType());
    world.Subscribe(slot.roster, Bonus::StaticType());
    world.Subscribe(slot.roster, Prop::StaticType());
    world.Subscribe(slot.roster, CarControlCS::StaticType());
  }
  return *slot.roster;
}

void BotRoster::OnComponentEnabled(Component& c) {
  BotRosterAdd(characters_, c);
  BotRosterAdd(bonuses_, c);
  BotRosterAdd(props_, c);
  BotRosterAdd(cars_, c);
}

void BotRoster::OnComponentDisabled(Component& c) {
  BotRosterRemove(characters_, c);
  BotRosterRemove(bonuses_, c);
  BotRosterRemove(props_, c);
  BotRosterRemove(cars_, c);
}

}  // namespace gb::game
