// The gravity gun's beam as the player sees it: on the Desert map the character lifts a box and
// the beam is drawn from the gun to the box (needs a display: run under xvfb-run). With
// GRAVBOX_GRAVGUN_SHOT=FILE the frame is also written there (docs/screenshot-gravity-gun.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "game/GameTypes.h"
#include "game/sandbox/GraviGun.h"
#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/ImageIo.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"

namespace gb::game {
namespace {

// Pixels of two frames that differ clearly in some channel.
int ChangedPixels(const TextureImage& a, const TextureImage& b) {
  if (a.rgba.size() != b.rgba.size()) return -1;
  int n = 0;
  for (size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.rgba[i + c] - b.rgba[i + c]));
    if (worst > 40) ++n;
  }
  return n;
}

TEST(GravityGunView, TheBeamIsDrawnFromTheGunToTheCarriedBox) {
  std::string error;
  WindowOptions o;
  o.title = "gravbox gravity gun view test";
  o.width = 1280;
  o.height = 720;
  o.vsync = false;
  o.resizable = false;
  std::unique_ptr<Window> window = Window::Create(o, &error);
  ASSERT_NE(window, nullptr) << "OpenGL could not start (run under xvfb-run): " << error;
  {
    Assets assets(GRAVBOX_DATA_DIR);
    RegisterAllTypes(assets.types());
    MaterialLibrary materials(assets);
    World world(WorldOptions{.name = "gravgun view"}, assets);
    InstallNetworkService(world);
    InstallPhysics(world);
    Renderer* renderer = Renderer::Install(world, window.get(), &materials);
    ASSERT_TRUE(renderer->ok()) << renderer->error();
    renderer->SetDrawing(false);  // the set-up frames are not looked at
    world.LoadSceneNow("Desert");
    ASSERT_EQ(world.activeSceneName(), "Desert");
    auto tick = [&](int frames) {
      for (int i = 0; i < frames; ++i) world.Tick(1.0f / 60);
    };
    tick(2);
    // Only the character's view: the map's overview camera stands down as in a match.
    for (Camera* c : renderer->cameras()) c->entity().SetActive(false);
    Entity* character = world.Instantiate("MyPlayer", {-18.4f, 0, 0}, Quaternion::identity);
    tick(60);
    auto* gun = character->GetComponentInChildren<GraviGun>();
    ASSERT_NE(gun, nullptr);
    const Transform& cam = gun->camera->transform();
    Entity* box =
        world.Instantiate("Box", cam.position() + cam.forward() * 6.5f + Vector3(0, -1, 0),
                          Quaternion::Euler(0, 25, 0));
    tick(60);  // it lands
    // Pitch the view down onto it, pick it up, and look up again: the box rises on the beam.
    world.input().SetAxis("Mouse Y", -1.5f);
    tick(1);
    world.input().SetAxis("Mouse Y", 0);
    tick(5);
    world.input().SetButton("Fire", true);
    tick(1);
    world.input().SetButton("Fire", false);
    tick(1);
    ASSERT_TRUE(gun->take) << "the box is carried";
    world.input().SetAxis("Mouse Y", 1.0f);
    tick(5);
    world.input().SetAxis("Mouse Y", 0);
    world.input().SetAxis("Mouse X", 1.0f);
    tick(10);
    world.input().SetAxis("Mouse X", 0);
    tick(85);
    renderer->SetDrawing(true);
    tick(5);
    EXPECT_GT(box->transform().position().y, 1.5f) << "lifted a metre off the sand";
    Entity* beam = gun->beam.Get();
    ASSERT_NE(beam, nullptr);
    EXPECT_TRUE(beam->activeInHierarchy());

    const TextureImage withBeam = renderer->ReadPixels();
    if (const char* path = std::getenv("GRAVBOX_GRAVGUN_SHOT")) WritePng(path, withBeam, nullptr);
    // The same frame without the beam (nothing else moves): what differs is the beam.
    beam->GetComponent<MeshRenderer>()->SetEnabled(false);
    world.Tick(0);
    const TextureImage without = renderer->ReadPixels();
    EXPECT_GT(ChangedPixels(withBeam, without), 400) << "pixels of the beam";
  }
  window.reset();
}

}  // namespace
}  // namespace gb::game
