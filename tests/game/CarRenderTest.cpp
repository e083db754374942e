// A hatchback driven on Desert, seen through its chase camera with the driving HUD: the car's
// red paint fills the middle of the picture below the horizon, the leave and brake controls are
// up. With GRAVBOX_SCREENSHOT_DIR set the frame is written there as screenshot-car.png (the one
// in docs/).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "game/MatchRig.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerMyController.h"
#include "game/util/FindObject.h"
#include "game/vehicles/CarControlCS.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"

namespace gb::game::match_test {
namespace {

TEST(CarRender, TheDrivenCarFillsTheChaseCamerasViewWithTheDrivingHud) {
  std::string error;
  WindowOptions o;
  o.title = "gravbox car test";
  o.width = 1280;
  o.height = 720;
  o.vsync = false;
  o.resizable = false;
  std::unique_ptr<Window> window = Window::Create(o, &error);
  ASSERT_NE(window, nullptr) << "OpenGL could not start (run under xvfb-run): " << error;
  {
    MatchRig rig;
    MatchClient& host = rig.AddClient("host");
    MaterialLibrary materials(rig.assets());
    Renderer* renderer = Renderer::Install(*host.world, window.get(), &materials);
    ASSERT_TRUE(renderer->ok()) << renderer->error();
    host.net->SetNickName("Ann");
    host.net->ConnectUsingSettings("car-test");
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inLobby(); }));
    RoomOptions room;
    room.props = {{"Map", NetValue("Desert")}};
    host.net->CreateRoom("Dunes", room);
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inRoom(); }));
    host.net->LoadLevel("Desert");
    GameManager* gm = nullptr;
    ASSERT_TRUE(rig.RunUntil(
        [&] {
          gm = GameManager::Instance(*host.world);
          return gm && gm->player.Get();
        },
        10));
    rig.Run(0.5f);
    Entity* me = gm->player.Get();
    const Vector3 at = me->transform().position() + Vector3(0.6f, 1.2f, 3.2f);
    gm->SpawnObjectMaster("Hatchback", at);
    rig.Run(1.5f);
    Entity* car = host.world->Find("Hatchback");
    ASSERT_NE(car, nullptr);
    auto* control = car->GetComponent<CarControlCS>();
    control->curPlayer = me;
    control->GetInCar();
    rig.Run(0.3f);
    ASSERT_TRUE(control->canDrive);
    // Off down the road, turning a little.
    host.world->input().SetAxis("Vertical", 1);
    host.world->input().SetAxis("Horizontal", 0.25f);
    rig.Run(1.6f);
    host.world->input().SetAxis("Horizontal", 0);
    rig.Run(0.4f);
    EXPECT_GT(control->currentSpeed, 10);

    const Camera* eye = Camera::main(*host.world);
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->entity().name(), "Car Camera");
    Entity* hud = host.world->FindWithTag("PlayerCanvas");
    ASSERT_TRUE(FindObject::Find(hud, "Leave Car")->activeInHierarchy());
    ASSERT_FALSE(FindObject::Find(hud, "CarKeys")->activeInHierarchy());

    // The car's body on screen: mostly red paint around its projected centre.
    const Vector3 c = eye->WorldToScreenPoint(car->transform().position() + Vector3::up * 0.4f);
    ASSERT_GT(c.z, 0);
    int red = 0, all = 0;
    for (int y = static_cast<int>(c.y) - 20; y < static_cast<int>(c.y) + 20; y += 2)
      for (int x = static_cast<int>(c.x) - 60; x < static_cast<int>(c.x) + 60; x += 2) {
        const Color px = renderer->ReadPixel(x, y);
        red += px.r > 0.35f && px.r > px.g * 1.6f && px.r > px.b * 1.6f;
        ++all;
      }
    EXPECT_GT(red, all / 4) << "red of " << all;
    if (const char* dir = std::getenv("GRAVBOX_SCREENSHOT_DIR")) {
      EXPECT_TRUE(renderer->SaveScreenshot(std::string(dir) + "/screenshot-car.png", &error))
          << error;
    }
  }
}

}  // namespace
}  // namespace gb::game::match_test
