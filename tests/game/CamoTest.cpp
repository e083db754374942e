// A weapon's camouflage on a copy of the character: the received name dresses every renderer of
// the weapon, mesh and skinned alike, " (Instance)" is no part of a name, a name with no material
// gives none, effects (the gravity gun's beam) are left alone, and the owner's start step never
// reads the store for a weapon it does not own. Across real clients: shop_camo_in_play.json.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/MatchRig.h"
#include "game/customisation/ApplyCamoInGame.h"
#include "platform/engine/World.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"

namespace gb::game::match_test {
namespace {

class CamoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client = &rig.AddClient("copy");
    materials = std::make_unique<MaterialLibrary>(rig.assets());
    Renderer::Install(*client->world, nullptr, materials.get());
    World& w = *client->world;
    weapon = w.CreateEntity("M4A1");
    camo = weapon->AddComponent<ApplyCamoInGame>();
    Entity* body = w.CreateEntity("Body", weapon);
    mesh = body->AddComponent<MeshRenderer>();
    mesh->SetMaterial(MaterialRef("rifle_default"));
    skinned = body->AddComponent<SkinnedMeshRenderer>();
    skinned->SetMaterial(MaterialRef("rifle_default"));
    Entity* grip = w.CreateEntity("Grip", w.CreateEntity("Stock", weapon));
    deep = grip->AddComponent<SkinnedMeshRenderer>();
    deep->SetMaterial(MaterialRef("gun_metal"));
    Entity* beam = w.CreateEntity("Beam", weapon);
    effect = beam->AddComponent<MeshRenderer>();
    effect->SetMaterial(MaterialRef("fx_smoke"));
  }

  MatchRig rig;
  MatchClient* client = nullptr;
  std::unique_ptr<MaterialLibrary> materials;
  Entity* weapon = nullptr;
  ApplyCamoInGame* camo = nullptr;
  MeshRenderer* mesh = nullptr;
  SkinnedMeshRenderer* skinned = nullptr;
  SkinnedMeshRenderer* deep = nullptr;
  MeshRenderer* effect = nullptr;
};

TEST_F(CamoTest, TheReceivedNameDressesTheWholeWeapon) {
  struct Case {
    Json name;
    const char* worn;  // by the weapon's surfaces afterwards
  };
  const Case cases[] = {
      {"woodland", "Woodland"},
      {"tiger (Instance)", "Tiger"},
      {"digital (Instance) (Instance)", "Digital"},
      {"rifle_default", "rifle_default"},  // what "Default" in the shop stores
      {"no such camouflage", ""},          // no material: the platform's default look
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name.dump());
    camo->curCamo = k.name;
    camo->SendCamoOverNetwork();
    EXPECT_EQ(mesh->material().name, k.worn);
    EXPECT_EQ(skinned->material().name, k.worn);
    EXPECT_EQ(deep->material().name, k.worn);
    EXPECT_EQ(effect->material().name, "fx_smoke") << "the beam stays a beam";
  }
}

TEST_F(CamoTest, ANullNameLeavesTheTemplateLook) {
  camo->curCamo = nullptr;
  camo->SendCamoOverNetwork();
  rig.Step(2);
  EXPECT_EQ(mesh->material().name, "rifle_default");
  EXPECT_EQ(deep->material().name, "gun_metal");
}

TEST_F(CamoTest, ACopyDressesItselfWhenANewNameArrivesAndNeverReadsTheStore) {
  // This client has its own choice for the rifle; the weapon is not its own.
  client->store->SetString("CurCamoM4A1", "pink");
  rig.Step(2);
  EXPECT_TRUE(camo->curCamo.is_null());
  EXPECT_FALSE(camo->doOnce);
  EXPECT_EQ(mesh->material().name, "rifle_default");
  // The owner's stream writes the name (as the weapon manager does): the next frame shows it.
  camo->curCamo = "urban";
  rig.Step();
  EXPECT_EQ(mesh->material().name, "Urban");
  EXPECT_EQ(deep->material().name, "Urban");
  camo->curCamo = "arctic";
  rig.Step();
  EXPECT_EQ(skinned->material().name, "Arctic");
}

}  // namespace
}  // namespace gb::game::match_test
