// A single offline world over the real data folder with physics, for the character's tests: a
// flat frictionless floor (so a body's speed is exactly what the controller asks for), the
// "MyPlayer" template, and frames of one physics step each.
#pragma once

#include "platform/engine/Json.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/audio/SoundTypes.h"
#include "game/customisation/CustomisationTypes.h"
#include "game/player/PlayerMyController.h"
#include "game/player/PlayerTypes.h"
#include "game/sandbox/SandboxTypes.h"
#include "game/weapons/WeaponTypes.h"
#include "platform/audio/Audio.h"
#include "platform/engine/EngineTypes.h"
#include "platform/engine/World.h"
#include "platform/net/NetTypes.h"
#include "platform/physics/Physics.h"
#include "platform/render/RenderTypes.h"
#include "platform/ui/Ui.h"

namespace gb::player_test {

inline void RegisterTypesForPlayer(TypeRegistry& types) {
  RegisterEngineTypes(types);
  RegisterPhysicsTypes(types);
  RegisterNetTypes(types);
  RegisterUiTypes(types);
  RegisterRenderTypes(types);
  RegisterAudioTypes(types);
  game::RegisterPlayerTypes(types);
  game::RegisterSoundTypes(types);          // the template's CharacterSounds
  game::RegisterSandboxTypes(types);        // the template's gravity gun
  game::RegisterWeaponTypes(types);         // the weapon manager and the weapons in its hands
  game::RegisterCustomisationTypes(types);  // the camouflage on each weapon
}

// A component with the reflected fields other parts of the character expose ("death",
// "rotation", the MOTION_TYPE_* values), standing in for them where a test needs one set.
class LinkedFieldsProbe : public Component {
  GB_COMPONENT(LinkedFieldsProbe, Component)
 public:
  bool death = false;
  bool rotation = false;
  float MOTION_TYPE_MOVEMENT_DIRECTIONAL = 0, MOTION_TYPE_MOVEMENT_BASE = 0;
  float MOTION_TYPE_ATTACK = 0, MOTION_TYPE_RELOAD = 0;
  static void Reflect(TypeBuilder<LinkedFieldsProbe>& t) {
    t.Field("death", &LinkedFieldsProbe::death)
        .Field("rotation", &LinkedFieldsProbe::rotation)
        .Field("MOTION_TYPE_MOVEMENT_DIRECTIONAL",
               &LinkedFieldsProbe::MOTION_TYPE_MOVEMENT_DIRECTIONAL)
        .Field("MOTION_TYPE_MOVEMENT_BASE", &LinkedFieldsProbe::MOTION_TYPE_MOVEMENT_BASE)
        .Field("MOTION_TYPE_ATTACK", &LinkedFieldsProbe::MOTION_TYPE_ATTACK)
        .Field("MOTION_TYPE_RELOAD", &LinkedFieldsProbe::MOTION_TYPE_RELOAD);
  }
};

class PlayerTestWorld {
 public:
  static constexpr float kStep = 0.02f;  // s: every frame runs exactly one physics step

  PlayerTestWorld() : assets_(GRAVBOX_DATA_DIR) {
    RegisterTypesForPlayer(assets_.types());
    world_ = std::make_unique<World>(WorldOptions{.name = "player"}, assets_);
    physics_ = InstallPhysics(*world_);
  }

  World& world() { return *world_; }
  Physics& physics() { return *physics_; }
  VirtualInput& input() { return world_->input(); }

  // Level geometry with its top at y = 0.
  Entity* Floor(float friction = 0) {
    Entity* floor = world_->CreateEntity("Floor");
    floor->SetLayer(9);
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->transform().SetLocalScale({200, 1, 200});
    floor->AddComponent<BoxCollider>()->SetFriction(friction);
    return floor;
  }

  // The character standing on the floor (after a few steps to settle on it).
  Entity* Character(Vector3 at = {}, Quaternion rotation = Quaternion::identity) {
    Entity* c = world_->Instantiate("MyPlayer", at, rotation);
    character_ = c;
    Frames(10);
    return c;
  }
  game::PlayerMyController& Controller() {
    return *character_->GetComponent<game::PlayerMyController>();
  }
  Rigidbody& Body() { return *character_->GetComponent<Rigidbody>(); }

  void Frame(float dt = kStep) { world_->Tick(dt); }
  void Frames(int n, float dt = kStep) {
    for (int i = 0; i < n; ++i) world_->Tick(dt);
  }
  // Holds a virtual button down for one frame (buttons are sampled at the frame's start).
  void Tap(const char* button) {
    input().SetButton(button, true);
    Frame();
    input().SetButton(button, false);
    Frame();
  }

 private:
  Assets assets_;
  std::unique_ptr<World> world_;
  Physics* physics_ = nullptr;
  Entity* character_ = nullptr;
};

}  // namespace gb::player_test
