// The data the menu flow relies on: the build list's order, the menu scenes, and what every map
// of the list must hold for the match manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/MatchRig.h"
#include "game/match/GameManager.h"
#include "game/match/ServerCreateSetup.h"
#include "game/match/ServerList.h"
#include "platform/net/NetworkIdentity.h"

namespace gb::game::match_test {
namespace {

// Matches by exact text against the static table, so the menu scenes give false and the loops
// below can reject or skip them.
bool IsMap(const std::string& name) {
  for (const char* m : ServerList::kMaps)
    if (name == m) return true;
  return false;
}

TEST(MatchDataTest, BuildListStartsWithTheMenuRoadThenHoldsOnlyMapsInTableOrder) {
  MatchRig rig;
  const std::vector<std::string>& index = rig.assets().sceneIndex();
  // Fatal on purpose: indices 0 to 4 are read below without another size check.
  ASSERT_GE(index.size(), 5u);
  EXPECT_EQ(index[0], "Start");
  EXPECT_EQ(index[1], "GDPR");
  EXPECT_EQ(index[2], "Splash");
  EXPECT_EQ(index[3], "MainMenu");
  // Starting at -1 lets the first map sit at position 0 of the table.
  int lastMap = -1;
  for (size_t i = 4; i < index.size(); ++i) {
    EXPECT_TRUE(IsMap(index[i])) << index[i];
    EXPECT_TRUE(rig.assets().HasScene(index[i])) << index[i];
    // at becomes the entry's position in kMaps and must be strictly greater than the last one, so
    // a map listed twice fails just as a swapped pair does. A name outside the table ends at
    // kMapCount and is reported by the IsMap check above.
    int at = 0;
    while (at < ServerList::kMapCount && index[i] != ServerList::kMaps[at]) ++at;
    EXPECT_GT(at, lastMap) << index[i] << " out of the map table's order";
    lastMap = at;
  }
  EXPECT_EQ(index[4], "Desert") << "the default map of a new room";
}

TEST(MatchDataTest, EveryMapOfTheBuildListHasAMatchManagerWithSpawnPoints) {
  MatchRig rig;
  for (const std::string& name : rig.assets().sceneIndex()) {
    if (!IsMap(name)) continue;
    // Each map gets a client of its own, created without a scene, so that nothing of the previous
    // map is in the world and a throwing load is caught by the next line.
    MatchClient& c = rig.AddClient(name);
    ASSERT_NO_THROW(c.world->LoadSceneNow(name)) << name;
    Entity* e = c.world->FindIncludingInactive("GameManager");
    ASSERT_NE(e, nullptr) << name;
    auto* gm = e->GetComponent<GameManager>();
    ASSERT_NE(gm, nullptr) << name;
    // The component found by entity name and the one Instance hands out must be the same object,
    // as the other match tests reach the manager through Instance alone.
    EXPECT_EQ(GameManager::Instance(*c.world), gm) << name;
    ASSERT_NE(e->GetComponent<NetworkIdentity>(), nullptr) << name;
    EXPECT_GE(e->GetComponent<NetworkIdentity>()->viewId(), 1) << name;
    ASSERT_FALSE(gm->spawn_points.empty()) << name;
    // A filled list is not enough: each handle must also resolve to an entity.
    for (const Handle<Entity>& p : gm->spawn_points) EXPECT_TRUE(p) << name;
    EXPECT_TRUE(gm->scene_camera) << name;
  }
}

TEST(MatchDataTest, MenuScenesAndHudBuildWithTheirControlsWired) {
  MatchRig rig;
  for (const char* scene : {"Start", "GDPR", "Splash", "MainMenu"}) {
    MatchClient& c = rig.AddClient(scene);
    ASSERT_NO_THROW(c.world->LoadSceneNow(scene)) << scene;
  }
  MatchClient& menu = rig.AddClient("menu", "MainMenu");
  auto* list = menu.Find<ServerList>("Menu");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->button_parent);
  EXPECT_TRUE(list->server_create_setup);
  // The button is held as a template name, so a wrong name would not show until a row is made;
  // asking the assets finds it here.
  EXPECT_TRUE(rig.assets().HasTemplate(list->server_button.name));
  for (const char* t : {"PlayerCanvas", "Box", "Big Box", "ServerRow"}) {
    Entity* e = nullptr;
    ASSERT_NO_THROW(e = menu.world->Instantiate(t)) << t;
    ASSERT_NE(e, nullptr) << t;
  }
  EXPECT_EQ(menu.world->FindAllWithTag("PlayerCanvas").size(), 1u);
}

}  // namespace
}  // namespace gb::game::match_test
