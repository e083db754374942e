// A world nobody looks at or listens to (a bot's client): what only shows skips its work, and
// the same scene in an ordinary world still shows it.
#include <gtest/gtest.h>

#include <memory>

#include "game/GameTypes.h"
#include "game/player/NickName.h"
#include "platform/engine/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiSystem.h"

namespace gb::game {
namespace {

TEST(UnobservedWorld, NameLabelsAreDrawnOnlyWhereSomeoneLooks) {
  Assets assets(GRAVBOX_DATA_DIR);
  RegisterAllTypes(assets.types());
  for (bool unobserved : {false, true}) {
    World world(WorldOptions{.name = "labels", .unobserved = unobserved}, assets);
    InstallPhysics(world);
    UiSystem* ui = InstallUi(world);
    Entity* eye = world.CreateEntity("Eye");
    eye->SetTag("MainCamera");
    eye->AddComponent<Camera>();
    eye->transform().SetPosition({0, 2, 10});
    eye->transform().SetRotation(Quaternion::LookRotation(Vector3(0, 0, -1)));
    // A wall off to the side, so the sight line is clear and the physics world is not empty.
    world.CreateEntity("Wall")->AddComponent<BoxCollider>()->transform().SetPosition({20, 0, 0});
    Entity* label = world.CreateEntity("NickName");
    label->transform().SetPosition({0, 2, 0});
    label->AddComponent<NickName>()->SetNickname("Ann");
    for (int frame = 0; frame < 3; ++frame) {
      world.Tick(0.02f);
      if (unobserved) {
        EXPECT_TRUE(ui->labels().empty()) << "frame " << frame;
      } else {
        ASSERT_EQ(ui->labels().size(), 1u) << "frame " << frame;
        EXPECT_EQ(ui->labels()[0].text, "Ann");
      }
    }
  }
}

}  // namespace
}  // namespace gb::game
