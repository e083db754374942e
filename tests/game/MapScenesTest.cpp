// The nine map scenes: each loads, keeps its level geometry on physics layer 9, and gives the
// match manager's spawn points and the bonus points solid layer-9 ground to stand on.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/GameTypes.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerTypes.h"
#include "platform/audio/Audio.h"
#include "platform/engine/EngineTypes.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderTypes.h"
#include "platform/ui/Ui.h"

namespace gb::game {
namespace {

constexpr int kLevelLayer = 9;  // level geometry the exit-point and ground probes count as solid
constexpr uint32_t kLevelMask = 1u << kLevelLayer;
constexpr float kMaxDrop = 3.0f;       // m a point may stand above the ground below it
constexpr float kMaxSunk = 0.1f;       // m a point may sit below the surface it stands on
constexpr float kClearRadius = 0.45f;  // m of free space round a point
// Free spheres above a spawn point (the character's feet): its body, knees to head.
const std::vector<float> kCharacterSpheres = {0.55f, 1.35f};
// A bonus point is the middle of the pickup.
const std::vector<float> kBonusSpheres = {0.0f};
constexpr size_t kMinPoints = 6;
// Instancing keeps draw calls low whatever the count; this keeps the world itself small.
constexpr size_t kEntityBudget = 800;

const char* const kMaps[] = {"Desert",      "Field",      "Construct", "Builders", "Alien Base",
                             "Underground", "Race Track", "Railways",  "Western"};

void ForEachEntity(Entity* e, const std::function<void(Entity*)>& f) {
  f(e);
  for (Entity* c : e->children()) ForEachEntity(c, f);
}

class MapScene : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    TypeRegistry& types = assets_.types();
    RegisterAllTypes(types);
    // With the library in place an unknown material name is a load error.
    materials_ = std::make_unique<MaterialLibrary>(assets_);
    world_ = std::make_unique<World>(WorldOptions{.name = GetParam()}, assets_);
    InstallNetworkService(*world_);
    physics_ = InstallPhysics(*world_);
    // A bad file is logged and loads nothing; the log line names the file, path and field.
    world_->LoadSceneNow(GetParam());
    std::string errors;
    for (const LogLine& line : world_->log().Capture())
      if (line.level == LogLevel::Error) errors += line.text + "\n";
    ASSERT_EQ(world_->activeSceneName(), GetParam()) << errors;
    EXPECT_EQ(errors, "");
  }

  Entity* Root(const char* name) const {
    for (Entity* e : world_->roots())
      if (e->name() == name) return e;
    return nullptr;
  }

  // Why the point cannot hold what stands there, or empty when it can. The ray starts a metre
  // up: rays that start within a few centimetres of a big box's face can miss it.
  std::string GroundFault(const Entity& point, const std::vector<float>& clearAt) {
    const Vector3 p = point.transform().position();
    auto hit = physics_->Raycast(p + Vector3::up, Vector3::down, 1 + kMaxDrop, kLevelMask);
    if (!hit) return "no layer-9 ground within 3 m below";
    if (hit->distance < 1 - kMaxSunk)
      return "below the surface of " + EntityPath(hit->entity) + " (" +
             std::to_string(hit->distance) + ")";
    for (float h : clearAt) {
      std::vector<Collider*> inside = physics_->OverlapSphere(p + Vector3::up * h, kClearRadius);
      if (!inside.empty()) return "inside " + EntityPath(&inside.front()->entity());
    }
    return {};
  }

  Assets assets_{GRAVBOX_DATA_DIR};
  std::unique_ptr<MaterialLibrary> materials_;
  std::unique_ptr<World> world_;
  Physics* physics_ = nullptr;
};

TEST_P(MapScene, HoldsTheMatchManagerItsCameraAndALevelOnLayer9) {
  Entity* manager = Root("GameManager");
  ASSERT_NE(manager, nullptr);
  auto* gm = manager->GetComponent<GameManager>();
  ASSERT_NE(gm, nullptr);
  ASSERT_TRUE(gm->scene_camera);
  EXPECT_NE(gm->scene_camera->GetComponent<Camera>(), nullptr) << "the overview camera";

  size_t entities = 0, levelPieces = 0;
  for (Entity* root : world_->roots()) {
    ForEachEntity(root, [&](Entity* e) {
      ++entities;
      if (!e->GetComponent<Collider>() && !e->GetComponent<MeshRendererBase>()) return;
      ++levelPieces;
      EXPECT_EQ(e->layer(), kLevelLayer) << EntityPath(e);
    });
  }
  EXPECT_GE(levelPieces, 40u) << "a map, not a placeholder";
  EXPECT_LE(entities, kEntityBudget);
}

TEST_P(MapScene, SpawnPointsStandApartOnClearLayer9Ground) {
  Entity* manager = Root("GameManager");
  ASSERT_NE(manager, nullptr);
  auto* gm = manager->GetComponent<GameManager>();
  ASSERT_NE(gm, nullptr);
  ASSERT_GE(gm->spawn_points.size(), kMinPoints);
  for (size_t i = 0; i < gm->spawn_points.size(); ++i) {
    Entity* p = gm->spawn_points[i].Get();
    ASSERT_NE(p, nullptr) << "spawn point " << i;
    EXPECT_EQ(GroundFault(*p, kCharacterSpheres), "") << EntityPath(p);
    for (size_t j = 0; j < i; ++j)
      EXPECT_GT(
          Vector3::Distance(p->transform().position(), gm->spawn_points[j]->transform().position()),
          3.0f)
          << EntityPath(p) << " sits on " << EntityPath(gm->spawn_points[j].Get());
  }
}

TEST_P(MapScene, SpawnPointsFaceTheWayEveryViewStarts) {
  // The camera rig starts looking along +z (yaw 0); a character placed another way would show
  // its player its face.
  Entity* manager = Root("GameManager");
  ASSERT_NE(manager, nullptr);
  auto* gm = manager->GetComponent<GameManager>();
  ASSERT_NE(gm, nullptr);
  for (const auto& point : gm->spawn_points) {
    ASSERT_TRUE(point);
    EXPECT_NEAR(Quaternion::Angle(point->transform().rotation(), Quaternion::identity), 0, 0.01f)
        << EntityPath(point.Get());
  }
}

TEST_P(MapScene, BonusPointsAreNumberedAndStandOnClearLayer9Ground) {
  Entity* parent = Root("Bonus Points");
  ASSERT_NE(parent, nullptr);
  ASSERT_GE(parent->children().size(), kMinPoints);
  for (size_t i = 0; i < parent->children().size(); ++i) {
    Entity* p = parent->children()[i];
    EXPECT_EQ(p->name(), "BonusPoint " + std::to_string(i + 1));
    EXPECT_EQ(GroundFault(*p, kBonusSpheres), "") << EntityPath(p);
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, MapScene, ::testing::ValuesIn(kMaps),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::erase(name, ' ');
                           return name;
                         });

TEST(MapScenes, AllNineMapsAreInTheBuildList) {
  Assets assets(GRAVBOX_DATA_DIR);
  for (const char* map : kMaps) EXPECT_GE(assets.SceneIndexOf(map), 0) << map;
}

}  // namespace
}  // namespace gb::game
