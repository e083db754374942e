// Timed removal through the network service: only the client that controls an entity removes it
// for everybody; another client's DestroyTime on its copy asks nothing and removes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/MatchRig.h"
#include "game/match/GameManager.h"
#include "game/match/ServerList.h"
#include "game/sandbox/DestroyTime.h"

namespace gb::game::match_test {
namespace {

class DestroyTimeNetTest : public ::testing::Test {
 protected:
  // A client in the Desert match of room "Range" (created by the first one to enter).
  MatchClient& Enter(const std::string& name) {
    MatchClient& c = rig.AddClient(name, "MainMenu");
    EXPECT_TRUE(c.ui->Click("Canvas/MainPage/Connect"));
    EXPECT_TRUE(rig.RunUntil([&] { return c.net->inLobby(); }));
    if (!created_) {
      c.Find<InputField>("Canvas/MultiplayerPage/Create/RoomName")->SetText("Range");
      c.Find<ServerList>("Menu")->CreateServer();
      created_ = true;
    } else {
      c.Find<ServerList>("Menu")->ConnectRoom("Range");
    }
    EXPECT_TRUE(rig.RunUntil([&] { return c.world->activeSceneName() == "Desert"; }));
    EXPECT_TRUE(rig.RunUntil([&] {
      GameManager* gm = GameManager::Instance(*c.world);
      return gm && gm->player.Get() != nullptr;
    }));
    rig.Step(3);
    return c;
  }
  static Entity* Box(MatchClient& c) {
    for (Entity* e : c.world->roots())
      if (e->name() == "Box" && !e->destroyed()) return e;
    return nullptr;
  }
  static DestroyTime* Arm(Entity* e, float seconds) {
    auto* d = e->AddComponent<DestroyTime>();
    d->time = seconds;
    d->NetworkDestroy = true;
    return d;
  }

  MatchRig rig;
  bool created_ = false;
};

TEST_F(DestroyTimeNetTest, OnlyTheControllerRemovesTheEntityForEverybody) {
  MatchClient& master = Enter("master");
  MatchClient& guest = Enter("guest");
  GameManager::Instance(*master.world)->SpawnObjectMaster("Box", {0, 3, 0});
  ASSERT_TRUE(rig.RunUntil([&] { return Box(guest) != nullptr; }));
  Handle<Entity> onMaster = Box(master);
  Handle<Entity> onGuest = Box(guest);

  // The guest's copy of a room object is not the guest's to remove.
  Arm(onGuest.Get(), 0.5f);
  rig.Run(1.5f);
  EXPECT_TRUE(onGuest) << "the copy stays";
  EXPECT_TRUE(onMaster);
  EXPECT_FALSE(guest.LogHas("Destroy of view")) << "no refused request either";

  // The master's removes it on both, at its time after it was added.
  Arm(onMaster.Get(), 0.5f);
  rig.Step(static_cast<int>(0.5f / MatchRig::kFrame + 0.5f) - 1);
  EXPECT_TRUE(onMaster) << "one frame before";
  rig.Step(1);
  EXPECT_FALSE(onMaster) << "at its time";
  EXPECT_TRUE(rig.RunUntil([&] { return !onGuest; }, 1)) << "and on the other client";
}

}  // namespace
}  // namespace gb::game::match_test
