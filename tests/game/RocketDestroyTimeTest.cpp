// Timed removal: an entity with DestroyTime is gone at the end of the first frame that reaches
// its creation time + `time`, never a frame earlier, locally or through the network service.
#include "platform/engine/Json.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/GameTypes.h"
#include "game/sandbox/DestroyTime.h"
#include "platform/engine/World.h"

namespace gb::game {
namespace {

constexpr float kDestroyFrame = 1.0f / 60;  // s

class DestroyTimeWorld : public ::testing::Test {
 protected:
  DestroyTimeWorld() : assets_(GRAVBOX_DATA_DIR) {
    RegisterAllTypes(assets_.types());
    world_ = std::make_unique<World>(WorldOptions{.name = "destroy"}, assets_);
  }
  Entity* Make(float time, bool network) {
    const Json j = {
        {"name", "Puff"},
        {"components",
         Json::array({{{"type", "DestroyTime"}, {"time", time}, {"NetworkDestroy", network}}})}};
    return world_->InstantiateJson(j, "puff.json");
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world_->Tick(kDestroyFrame);
  }

  Assets assets_;
  std::unique_ptr<World> world_;
};

TEST_F(DestroyTimeWorld, RemovesTheEntityAtItsTimeAfterCreationNotAFrameEarly) {
  struct Case {
    float time;
    bool network;  // no network service here: only this client knows it, so it goes here
  };
  const Case cases[] = {{0.5f, false}, {0.5f, true}, {2.0f, false}, {2.0f, true}};
  for (const Case& c : cases) {
    Frames(7);  // created some way into the run
    Handle<Entity> e = Make(c.time, c.network);
    const int frames = static_cast<int>(std::lround(c.time / kDestroyFrame));
    Frames(frames - 1);
    EXPECT_TRUE(e) << c.time << (c.network ? " network" : " local") << ": one frame before";
    Frames(1);
    EXPECT_FALSE(e) << c.time << (c.network ? " network" : " local") << ": at its time";
  }
}

TEST_F(DestroyTimeWorld, NoTimeGoesWithTheFirstFrame) {
  for (bool network : {false, true}) {
    Handle<Entity> e = Make(0, network);
    EXPECT_TRUE(e);
    Frames(1);
    EXPECT_FALSE(e) << network;
  }
}

TEST_F(DestroyTimeWorld, TheRocketTemplatesAreGoneAtTheLatestAfterTheirBackstop) {
  // Whatever keeps a projectile from exploding (here its Rocket is switched off), the template's
  // DestroyTime still removes it.
  struct Case {
    const char* name;
    float backstop;
  };
  for (const Case& c : {Case{"Rocket", 20}, Case{"GrenadeLauncherAmmo", 10}}) {
    Entity* raw = world_->Instantiate(c.name, {0, 100, 0}, Quaternion::identity);
    ASSERT_NE(raw, nullptr);
    ASSERT_NE(raw->GetComponent<DestroyTime>(), nullptr) << c.name;
    EXPECT_FLOAT_EQ(raw->GetComponent<DestroyTime>()->time, c.backstop);
    EXPECT_FALSE(raw->GetComponent<DestroyTime>()->NetworkDestroy) << "projectiles are local";
    raw->GetComponent(std::string_view("Rocket"))->SetEnabled(false);
    Handle<Entity> e = raw;
    Frames(static_cast<int>(std::lround(c.backstop / kDestroyFrame)) - 1);
    EXPECT_TRUE(e) << c.name;
    Frames(1);
    EXPECT_FALSE(e) << c.name;
  }
}

}  // namespace
}  // namespace gb::game
