// Each map drawn the same after the view turns full circle: what comes into and goes out of view
// changes the renderer's batches every frame, and each prop must keep its own mesh and material.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "game/GameTypes.h"
#include "game/player/PlayerTypes.h"
#include "platform/audio/Audio.h"
#include "platform/engine/EngineTypes.h"
#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/ImageIo.h"
#include "platform/render/Material.h"
#include "platform/render/RenderTypes.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/ui/Ui.h"

namespace gb::game {
namespace {

// Mean difference of two frames in 0..255 per channel, and the share of pixels off by more
// than a quarter of the range in some channel.
struct Difference {
  double mean = 0, bigShare = 0;
};
Difference Compare(const TextureImage& a, const TextureImage& b) {
  Difference d;
  if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return {255, 1};
  size_t big = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      const int delta = std::abs(a.rgba[i + c] - b.rgba[i + c]);
      d.mean += delta;
      worst = std::max(worst, delta);
    }
    if (worst > 64) ++big;
  }
  const size_t pixels = a.rgba.size() / 4;
  d.mean /= 3.0 * static_cast<double>(pixels);
  d.bigShare = static_cast<double>(big) / static_cast<double>(pixels);
  return d;
}

class MapView : public ::testing::TestWithParam<const char*> {};

TEST_P(MapView, LooksTheSameAfterTheViewTurnsFullCircle) {
  const std::string map = GetParam();
  std::string error;
  WindowOptions o;
  o.title = "gravbox map view test";
  o.width = 480;
  o.height = 270;
  o.vsync = false;
  o.resizable = false;
  std::unique_ptr<Window> window = Window::Create(o, &error);
  ASSERT_NE(window, nullptr) << "OpenGL could not start (run under xvfb-run): " << error;
  {
    Assets assets(GRAVBOX_DATA_DIR);
    TypeRegistry& types = assets.types();
    RegisterAllTypes(types);
    MaterialLibrary materials(assets);
    World world(WorldOptions{.name = map}, assets);
    InstallNetworkService(world);
    InstallPhysics(world);
    Renderer* renderer = Renderer::Install(world, window.get(), &materials);
    ASSERT_TRUE(renderer->ok()) << renderer->error();
    world.LoadSceneNow(map);
    ASSERT_EQ(world.activeSceneName(), map);
    for (int i = 0; i < 5; ++i) world.Tick(1.0f / 60);
    // The overview camera the map shows before a match.
    Camera* cam = nullptr;
    for (Camera* c : renderer->cameras())
      if (c->isActiveAndEnabled()) cam = cam ? cam : c;
    ASSERT_NE(cam, nullptr);
    const Quaternion start = cam->transform().rotation();

    world.Tick(1.0f / 60);
    const TextureImage before = renderer->ReadPixels();
    const int drawnBefore = renderer->stats().renderersDrawn;
    for (int step = 1; step <= 24; ++step) {
      cam->transform().SetRotation(Quaternion::Euler(0, 15.0f * step, 0) * start);
      world.Tick(1.0f / 60);
      if (step == 12 && std::getenv("GRAVBOX_SHOTS"))
        renderer->SaveScreenshot(std::string(std::getenv("GRAVBOX_SHOTS")) + "/" + map +
                                 "-180.png");
    }
    cam->transform().SetRotation(start);
    world.Tick(1.0f / 60);
    const TextureImage after = renderer->ReadPixels();
    if (const char* dir = std::getenv("GRAVBOX_SHOTS")) {
      WritePng(std::string(dir) + "/" + map + "-before.png", before, nullptr);
      WritePng(std::string(dir) + "/" + map + "-after.png", after, nullptr);
    }
    EXPECT_EQ(renderer->stats().renderersDrawn, drawnBefore);
    const Difference d = Compare(before, after);
    // Only what moves by itself (water, dust, swaying props) may differ.
    EXPECT_LT(d.mean, 2.0) << "mean difference per channel";
    EXPECT_LT(d.bigShare, 0.01) << "share of pixels that changed colour";
  }
  window.reset();
}

INSTANTIATE_TEST_SUITE_P(Maps, MapView,
                         ::testing::Values("Desert", "Field", "Construct", "Builders", "Alien Base",
                                           "Underground", "Race Track", "Railways", "Western"),
                         [](const auto& info) {
                           std::string n = info.param;
                           n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
                           return n;
                         });

}  // namespace
}  // namespace gb::game
