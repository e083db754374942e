// A hatchback driven on "Race Track" by the host while a guest stands by the track, drawn once
// on each client: through the driver's chase camera (the car's red paint in the middle of the
// picture, its emissive tail lights glowing) and through the guest's own camera (the copy crossing
// in front of the guest, its headlights glowing). With GRAVBOX_SCREENSHOT_DIR set the frames are
// written there as screenshot-car-racetrack.png and screenshot-car-other.png (the ones in docs/).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "game/MatchRig.h"
#include "game/match/GameManager.h"
#include "game/util/FindObject.h"
#include "game/vehicles/CarControlCS.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"

namespace gb::game::match_test {
namespace {

// Share of the 120 x 40 px box around a point of the car that is its red paint.
float CarRaceRedShare(Renderer& renderer, const Camera& eye, Vector3 at) {
  const Vector3 c = eye.WorldToScreenPoint(at);
  if (c.z <= 0) return 0;
  int red = 0, all = 0;
  for (int y = static_cast<int>(c.y) - 20; y < static_cast<int>(c.y) + 20; y += 2)
    for (int x = static_cast<int>(c.x) - 60; x < static_cast<int>(c.x) + 60; x += 2) {
      const Color px = renderer.ReadPixel(x, y);
      red += px.r > 0.35f && px.r > px.g * 1.6f && px.r > px.b * 1.6f;
      ++all;
    }
  return static_cast<float>(red) / static_cast<float>(all);
}

TEST(CarRender, OnTheRaceTrackTheDriverAndAnotherPlayerBothSeeTheCar) {
  std::string error;
  WindowOptions o;
  o.title = "gravbox car test";
  o.width = 1280;
  o.height = 720;
  o.vsync = false;
  o.resizable = false;
  std::unique_ptr<Window> window = Window::Create(o, &error);
  ASSERT_NE(window, nullptr) << "OpenGL could not start (run under xvfb-run): " << error;
  for (const bool fromGuest : {false, true}) {
    SCOPED_TRACE(fromGuest ? "seen by the guest" : "seen by the driver");
    MatchRig rig;
    MatchClient& host = rig.AddClient("host");
    MatchClient& guest = rig.AddClient("guest");
    MaterialLibrary materials(rig.assets());
    Renderer* renderer =
        Renderer::Install(*(fromGuest ? guest : host).world, window.get(), &materials);
    ASSERT_TRUE(renderer->ok()) << renderer->error();
    host.net->SetNickName("Ann");
    guest.net->SetNickName("Ben");
    host.net->ConnectUsingSettings("car-test");
    guest.net->ConnectUsingSettings("car-test");
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inLobby() && guest.net->inLobby(); }));
    RoomOptions room;
    room.props = {{"Map", NetValue("Race Track")}};
    host.net->CreateRoom("Laps", room);
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inRoom(); }));
    host.net->LoadLevel("Race Track");
    guest.net->JoinRoom("Laps");
    ASSERT_TRUE(rig.RunUntil([&] { return guest.net->inRoom(); }));
    guest.net->LoadLevel("Race Track");
    GameManager* hostGm = nullptr;
    GameManager* guestGm = nullptr;
    ASSERT_TRUE(rig.RunUntil(
        [&] {
          hostGm = GameManager::Instance(*host.world);
          guestGm = GameManager::Instance(*guest.world);
          return hostGm && hostGm->player.Get() && guestGm && guestGm->player.Get();
        },
        15));
    rig.Run(0.5f);
    // The car 10 m ahead of the guest and 4 m to its left, pointing across its view.
    const Transform& ben = guestGm->player.Get()->transform();
    const Vector3 at = ben.position() + ben.forward() * 10 - ben.right() * 4 + Vector3::up * 1.2f;
    hostGm->SpawnObjectMaster("Hatchback", at);
    rig.Run(1.5f);
    Entity* car = host.world->Find("Hatchback");
    ASSERT_NE(car, nullptr);
    car->transform().SetRotation(ben.rotation() * Quaternion::Euler(0, 90, 0));
    rig.Run(0.5f);
    auto* control = car->GetComponent<CarControlCS>();
    control->curPlayer = hostGm->player.Get();
    control->GetInCar();
    rig.Run(0.3f);
    ASSERT_TRUE(control->canDrive);
    host.world->input().SetAxis("Vertical", 0.6f);
    rig.Run(1.0f);
    host.world->input().SetAxis("Vertical", 0);
    rig.Run(0.3f);
    EXPECT_GT(control->currentSpeed, 3);

    World& viewer = *(fromGuest ? guest : host).world;
    Entity* seen = viewer.Find("Hatchback");
    ASSERT_NE(seen, nullptr);
    const Camera* eye = Camera::main(viewer);
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->entity().name() == "Car Camera", !fromGuest);
    EXPECT_GT(CarRaceRedShare(*renderer, *eye, seen->transform().position() + Vector3::up * 0.4f),
              0.1f);
    if (const char* dir = std::getenv("GRAVBOX_SCREENSHOT_DIR")) {
      const std::string file =
          fromGuest ? "/screenshot-car-other.png" : "/screenshot-car-racetrack.png";
      EXPECT_TRUE(renderer->SaveScreenshot(std::string(dir) + file, &error)) << error;
    }
  }
}

}  // namespace
}  // namespace gb::game::match_test
