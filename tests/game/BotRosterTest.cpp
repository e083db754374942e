// The roster bots look through: the room's characters and the map's props as they come and go,
// without a search of the map.
#include <gtest/gtest.h>

#include <algorithm>

#include "PlayerTestWorld.h"
#include "game/bots/BotRoster.h"
#include "game/player/PlayerManager.h"
#include "game/sandbox/Prop.h"
#include "platform/net/NetworkIdentity.h"

namespace gb::game {
namespace {

template <class T>
bool BotRosterTestHas(const std::vector<T*>& list, const Entity* e) {
  return std::any_of(list.begin(), list.end(), [&](T* t) { return &t->entity() == e; });
}

TEST(BotRosterTest, ListsCharactersAndPropsAsTheyComeAndGo) {
  player_test::PlayerTestWorld w;
  World& world = w.world();
  w.Floor();
  // Present before the roster is made: found at once.
  Entity* ann = w.Character({0, 0, 0});
  Entity* crate = world.CreateEntity("Crate");
  crate->AddComponent<NetworkIdentity>();  // a prop's remote calls go through it
  crate->AddComponent<Prop>();
  BotRoster& roster = BotRoster::Of(world);
  EXPECT_EQ(&BotRoster::Of(world), &roster) << "one per world";
  EXPECT_TRUE(BotRosterTestHas(roster.characters(), ann));
  EXPECT_TRUE(BotRosterTestHas(roster.props(), crate));
  const size_t characters = roster.characters().size();

  // Coming later, hidden, shown again, destroyed.
  Entity* ben = world.Instantiate("MyPlayer", {5, 0, 0}, Quaternion::identity);
  w.Frames(2);
  EXPECT_TRUE(BotRosterTestHas(roster.characters(), ben));
  EXPECT_EQ(roster.characters().size(), characters + 1);
  ben->SetActive(false);
  EXPECT_FALSE(BotRosterTestHas(roster.characters(), ben));
  ben->SetActive(true);
  EXPECT_TRUE(BotRosterTestHas(roster.characters(), ben));
  world.Destroy(ben);
  world.Destroy(crate);
  w.Frames(2);
  EXPECT_EQ(roster.characters().size(), characters);
  EXPECT_TRUE(BotRosterTestHas(roster.characters(), ann));
  EXPECT_TRUE(roster.props().empty());
  // Another world has its own.
  player_test::PlayerTestWorld other;
  EXPECT_NE(&BotRoster::Of(other.world()), &roster);
  EXPECT_TRUE(BotRoster::Of(other.world()).characters().empty());
}

}  // namespace
}  // namespace gb::game
