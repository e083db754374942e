// Every map scene carries the bonus manager on its "GameManager" entity, using all of the map's
// bonus points in order, with a maximum the points can hold.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/GameTypes.h"
#include "game/match/GameManager.h"
#include "game/sandbox/BonusManager.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/Physics.h"
#include "platform/render/Material.h"

namespace gb::game {
namespace {

// Runs one parameterized test per scene name listed here. Each run loads that scene into a fresh
// world, then compares the bonus manager's references with the scene's own entities. The names
// serve twice, as the scene to load and, without spaces, as the test's suffix.
const char* const kBonusMaps[] = {"Desert",     "Field",      "Construct",
                                  "Builders",   "Alien Base", "Underground",
                                  "Race Track", "Railways",   "Western"};

class BonusMap : public ::testing::TestWithParam<const char*> {};

TEST_P(BonusMap, TheManagerUsesEveryBonusPointOfTheMap) {
  // Declared first so that it is destroyed last: the material library and the world are both built
  // on it.
  Assets assets(GRAVBOX_DATA_DIR);
  RegisterAllTypes(assets.types());
  MaterialLibrary materials(assets);
  World world(WorldOptions{.name = GetParam()}, assets);
  InstallNetworkService(world);
  InstallPhysics(world);
  world.LoadSceneNow(GetParam());
  ASSERT_EQ(world.activeSceneName(), GetParam());

  BonusManager* bm = BonusManager::Instance(world);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(bm->entity().name(), "GameManager");
  EXPECT_EQ(bm->game_manager.Get(), bm->entity().GetComponent<GameManager>());

  Entity* points = nullptr;
  // There is no early exit, so if several roots had this name the last would be used.
  for (Entity* e : world.roots())
    if (e->name() == "Bonus Points") points = e;
  ASSERT_NE(points, nullptr);
  // Fatal on a mismatch, because the loop below indexes both lists with one counter.
  ASSERT_EQ(bm->spawn_points.size(), points->children().size());
  for (size_t i = 0; i < points->children().size(); ++i)
    EXPECT_EQ(bm->spawn_points[i].Get(), points->children()[i]) << i;
  EXPECT_EQ(bm->spawn_points_bool.size(), bm->spawn_points.size());
  EXPECT_GE(bm->max_bonus_count, 1);
  // Strictly less: with 6 points the maximum may be 5 but not 6.
  EXPECT_LT(bm->max_bonus_count, static_cast<int>(bm->spawn_points.size()))
      << "a free point is always left for the next bonus";
}

INSTANTIATE_TEST_SUITE_P(Maps, BonusMap, ::testing::ValuesIn(kBonusMaps),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // GoogleTest does not accept spaces in parameter names, so "Alien Base"
                           // becomes "AlienBase".
                           std::string name;
                           for (const char* c = info.param; *c; ++c)
                             if (*c != ' ') name += *c;
                           return name;
                         });

}  // namespace
}  // namespace gb::game
