// A headless world with every game type, for the vehicle tests: cars from their templates, the
// chase camera on bare entities.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "game/GameTypes.h"
#include "platform/engine/World.h"
#include "platform/physics/Physics.h"

namespace gb::vehicle_test {

class VehicleTestWorld {
 public:
  static constexpr float kStep = 0.02f;  // s: every frame runs exactly one physics step

  VehicleTestWorld() : assets_(GRAVBOX_DATA_DIR) {
    game::RegisterAllTypes(assets_.types());
    world_ = std::make_unique<World>(WorldOptions{.name = "vehicles"}, assets_);
    physics_ = InstallPhysics(*world_);
  }

  World& world() { return *world_; }
  Physics& physics() { return *physics_; }

  // Level geometry (layer 9) with its top at y = 0.
  Entity* Floor() {
    Entity* floor = world_->CreateEntity("Floor");
    floor->SetLayer(9);
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->transform().SetLocalScale({400, 1, 400});
    floor->AddComponent<BoxCollider>();
    return floor;
  }

  void Frames(int n, float dt = kStep) {
    for (int i = 0; i < n; ++i) world_->Tick(dt);
  }

 private:
  Assets assets_;
  std::unique_ptr<World> world_;
  Physics* physics_ = nullptr;
};

}  // namespace gb::vehicle_test
