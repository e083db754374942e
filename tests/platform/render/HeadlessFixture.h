// A world with a headless Renderer (no window): cameras, particles, quality and materials work,
// nothing is drawn. Needs no display.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/Assets.h"
#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/render/Material.h"
#include "platform/render/RenderTypes.h"
#include "platform/render/Renderer.h"

namespace gb::test {

class HeadlessFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    assets = std::make_unique<Assets>(GRAVBOX_TEST_DIR "/platform/render/data");
    RegisterRenderTypes(assets->types());
    materials = std::make_unique<MaterialLibrary>(*assets);
    world = std::make_unique<World>(WorldOptions{.name = "headless"}, *assets);
    renderer = Renderer::Install(*world, nullptr, materials.get());
  }
  void TearDown() override {
    world.reset();
    materials.reset();
    assets.reset();
  }
  void Frames(int n, float dt = 0.02f) {
    for (int i = 0; i < n; ++i) world->Tick(dt);
  }

  std::unique_ptr<Assets> assets;
  std::unique_ptr<MaterialLibrary> materials;
  std::unique_ptr<World> world;
  Renderer* renderer = nullptr;
};

}  // namespace gb::test
