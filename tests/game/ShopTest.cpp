// The camouflage shop on the real menu scene: the first opening, buying at 3000 coins, unlocks
// shared by every weapon, what "Default" stores, and how far a preview and a choice reach.
// Under a display, ShopRender draws the page and the advert page into a real window;
// GRAVBOX_SHOTS=DIR writes them as screenshot-shop.png and screenshot-advert.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "game/MatchRig.h"
#include "game/customisation/CamoMaterials.h"
#include "game/customisation/Reklama.h"
#include "game/customisation/SelectCamo.h"
#include "game/customisation/ShopScreen.h"
#include "platform/ads/Ads.h"
#include "platform/engine/World.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Text.h"

namespace gb::game::match_test {
namespace {

constexpr const char* kShopGuns = "Shop Stage/Shop Guns/Guns";
constexpr const char* kShopPanel = "Canvas/ShopPage/Panel";
const char* const kShopWeapons[] = {"GravityGun",      "M4A1",   "AK47", "Shotgun",     "RPG",
                                    "GrenadeLauncher", "Sniper", "SMG",  "FlameThrower"};

class ShopTest : public ::testing::Test {
 protected:
  MatchClient& Open(int coins = -1, Window* window = nullptr) {
    auto store = SettingsStore::OpenInMemory();
    if (coins >= 0) {
      store->SetInt("FirstTimeBalance", 1);
      store->SetInt("Coins", coins);
    }
    return OpenWith(std::move(store), window);
  }
  MatchClient& OpenWith(std::unique_ptr<SettingsStore> store, Window* window = nullptr) {
    MatchClient& c = rig.AddClient("p", "", std::move(store));
    materials = std::make_unique<MaterialLibrary>(rig.assets());
    renderer = Renderer::Install(*c.world, window, materials.get());
    c.world->LoadSceneNow("MainMenu");
    rig.Step(2);
    c.Find<ShopScreen>("Menu")->Open();
    rig.Step(2);
    return c;
  }
  SelectCamo* Shop(MatchClient& c) { return c.Find<SelectCamo>("Canvas/ShopPage"); }
  Dropdown* List(MatchClient& c, const char* name) {
    return c.Find<Dropdown>(std::string(kShopPanel) + "/" + name);
  }
  std::string Material(MatchClient& c, const std::string& part) {
    MeshRenderer* r = c.Find<MeshRenderer>(std::string(kShopGuns) + "/" + part);
    return r ? r->material().name : "<missing>";
  }
  bool BuyShown(MatchClient& c) {
    return c.world->FindIncludingInactive(std::string(kShopPanel) + "/Buy")->activeSelf();
  }
  // Picks option i of a list as a player would (its listeners run).
  void Pick(MatchClient& c, const char* list, int i) {
    List(c, list)->SetValue(i);
    rig.Step();
  }
  int CamoOption(MatchClient& c, const std::string& name) {
    const auto& o = List(c, "Camos")->options();
    for (std::size_t i = 0; i < o.size(); ++i)
      if (o[i] == name) return static_cast<int>(i);
    return -1;
  }

  MatchRig rig;
  std::unique_ptr<MaterialLibrary> materials;
  Renderer* renderer = nullptr;
};

TEST_F(ShopTest, TheFirstOpeningStoresDefaultForEveryWeaponAndShowsDefaultLooks) {
  MatchClient& c = Open();
  EXPECT_EQ(c.store->GetInt("FirstTime"), 1);
  ASSERT_EQ(List(c, "Guns")->options().size(), std::size(kShopWeapons));
  for (const char* w : kShopWeapons) {
    EXPECT_EQ(c.store->GetString(std::string("CurCamo") + w, "<none>"), "default") << w;
    // Every shop model has a twin of the same name in the character, where the match reads it.
    EXPECT_NE(c.world->FindIncludingInactive(std::string(kShopGuns) + "/" + w), nullptr) << w;
  }
  EXPECT_EQ(List(c, "Camos")->value(), 0);
  EXPECT_EQ(List(c, "Camos")->options()[0], "Default");
  EXPECT_EQ(Material(c, "GravityGun/Body"), "gravitygun_default");
  EXPECT_TRUE(c.world->Find(std::string(kShopGuns) + "/GravityGun"));
  EXPECT_FALSE(c.world->Find(std::string(kShopGuns) + "/M4A1"));
  // Every camouflage on offer is a material found by its lower-cased name.
  for (const MaterialRef& m : Shop(c)->allCamos) {
    const gb::Material* found = materials->Get(CamoMaterials::Lower(m.name));
    ASSERT_NE(found, nullptr) << m.name;
    EXPECT_EQ(found->name, m.name);
  }
}

TEST_F(ShopTest, BuyingCostsThreeThousandAndUnlocksForEveryWeapon) {
  struct Case {
    int coins;
    bool bought;
    int after;
  };
  for (const Case& k : {Case{2999, false, 2999}, Case{3000, true, 0}, Case{4250, true, 1250}}) {
    SCOPED_TRACE(k.coins);
    MatchClient& c = Open(k.coins);
    const int tiger = CamoOption(c, "Tiger");
    ASSERT_GT(tiger, 0);
    Pick(c, "Camos", tiger);
    // Previewed on the model's parts, not stored yet.
    EXPECT_EQ(Material(c, "GravityGun/Body"), "Tiger");
    EXPECT_EQ(c.store->GetString("CurCamoGravityGun"), "default");
    EXPECT_TRUE(BuyShown(c));
    Shop(c)->BuyForCamoCoins();
    rig.Step();
    EXPECT_EQ(c.store->GetInt("Coins"), k.after);
    // The unlock flag is the material's lower-cased name.
    EXPECT_EQ(c.store->GetInt("tiger"), k.bought ? 1 : 0);
    EXPECT_FALSE(c.store->HasKey("Tiger"));
    EXPECT_EQ(c.store->GetString("CurCamoGravityGun"), k.bought ? "tiger" : "default");
    EXPECT_EQ(BuyShown(c), !k.bought);
    Text* balance = c.Find<Text>("Canvas/Wallet/Balance");
    const std::string message = c.Find<Text>(std::string(kShopPanel) + "/Message")->text();
    if (k.bought) {
      EXPECT_EQ(balance->text(), "Coins: " + std::to_string(k.after));
      EXPECT_EQ(message, "");
      // Another weapon takes it without paying again.
      Pick(c, "Guns", 3);  // the shotgun
      Pick(c, "Camos", tiger);
      EXPECT_FALSE(BuyShown(c));
      EXPECT_EQ(c.store->GetString("CurCamoShotgun"), "tiger");
      EXPECT_EQ(c.store->GetInt("Coins"), k.after);
    } else {
      EXPECT_EQ(balance->text(), "Coins: 2999");
      EXPECT_NE(message.find("Not enough coins"), std::string::npos) << message;
    }
    rig.Remove(c).reset();
  }
}

TEST_F(ShopTest, DefaultStoresTheWeaponsOwnMaterialName) {
  MatchClient& c = Open(0);
  c.store->SetInt("woodland", 1);
  Pick(c, "Guns", 1);  // M4A1
  Pick(c, "Camos", CamoOption(c, "Woodland"));
  EXPECT_EQ(c.store->GetString("CurCamoM4A1"), "woodland");
  Pick(c, "Camos", 0);
  EXPECT_EQ(c.store->GetString("CurCamoM4A1"), "rifle_default");
  EXPECT_FALSE(BuyShown(c));
  // On the next visit the stored name is neither "default" nor an offered camouflage: the model
  // keeps the materials it had and the list is left where it was.
  MeshRenderer* receiver = c.Find<MeshRenderer>(std::string(kShopGuns) + "/M4A1/Receiver");
  receiver->SetMaterial(MaterialRef("gun_metal"));
  List(c, "Camos")->SetValueWithoutNotify(3);
  Shop(c)->OnGunSelect();
  EXPECT_EQ(receiver->material().name, "gun_metal");
  EXPECT_EQ(List(c, "Camos")->value(), 3);
}

TEST_F(ShopTest, APreviewReachesDirectChildrenAChoiceTheWholeModel) {
  MatchClient& c = Open(0);
  Entity* gun = c.world->FindIncludingInactive(std::string(kShopGuns) + "/M4A1");
  // A renderer on the model itself and one a level deeper than its parts.
  gun->AddComponent<MeshRenderer>()->SetMaterial(MaterialRef("rifle_default"));
  Entity* deep = c.world->CreateEntity("Deep", gun->GetChild(0));
  deep->AddComponent<SkinnedMeshRenderer>()->SetMaterial(MaterialRef("rifle_default"));
  Pick(c, "Guns", 1);
  Pick(c, "Camos", CamoOption(c, "Desert"));
  EXPECT_EQ(gun->GetChild(0)->GetComponent<MeshRenderer>()->material().name, "Desert");
  EXPECT_EQ(gun->GetComponent<MeshRenderer>()->material().name, "rifle_default");
  EXPECT_EQ(deep->GetComponent<SkinnedMeshRenderer>()->material().name, "rifle_default");
  // Locked: choosing another weapon and coming back shows the stored look again, everywhere.
  c.store->SetString("CurCamoM4A1", "urban");
  Pick(c, "Guns", 0);
  EXPECT_EQ(c.store->GetString("CurCamoGravityGun"), "default");
  Pick(c, "Guns", 1);
  EXPECT_EQ(gun->GetComponent<MeshRenderer>()->material().name, "Urban");
  EXPECT_EQ(gun->GetChild(0)->GetComponent<MeshRenderer>()->material().name, "Urban");
  EXPECT_EQ(deep->GetComponent<SkinnedMeshRenderer>()->material().name, "Urban");
  EXPECT_EQ(List(c, "Camos")->options()[List(c, "Camos")->value()], "Urban");
}

TEST_F(ShopTest, ShopRender) {
  std::string error;
  WindowOptions o;
  o.title = "gravbox shop test";
  o.width = 1280;
  o.height = 720;
  o.vsync = false;
  o.resizable = false;
  std::unique_ptr<Window> window = Window::Create(o, &error);
  if (!window) GTEST_SKIP() << "no display (run under xvfb-run): " << error;
  {
    auto store = SettingsStore::OpenInMemory();
    store->SetInt("FirstTimeBalance", 1);
    store->SetInt("Coins", 1250);
    store->SetInt("ads.loadDelaySeconds", 0);
    MatchClient& c = OpenWith(std::move(store), window.get());
    ASSERT_TRUE(renderer->ok()) << renderer->error();
    Pick(c, "Guns", 1);
    Pick(c, "Camos", CamoOption(c, "Tiger"));
    Shop(c)->BuyForCamoCoins();  // 1250 coins: refused, and the page says why
    rig.Step(3);
    // The page's panel is drawn on the right (dark blue), the model on the left in the tiger
    // camouflage's orange over the camera's dark clear colour.
    const Color panel = renderer->ReadPixel(1250, 150);
    EXPECT_GT(panel.b, panel.r);
    int orange = 0;
    for (int y = 100; y < 620; y += 4)
      for (int x = 20; x < 780; x += 4) {
        const Color p = renderer->ReadPixel(x, y);
        orange += p.r > 0.6f && p.g > 0.3f && p.b < 0.3f;
      }
    EXPECT_GT(orange, 200);
    const char* dir = std::getenv("GRAVBOX_SHOTS");
    if (dir) renderer->SaveScreenshot(std::string(dir) + "/screenshot-shop.png");

    // The stand-in advert's page over the menu.
    c.ads->Init(std::string(48, 'a'), AdTypes::Interstitial, true);
    rig.Run(2.5f);
    ASSERT_TRUE(c.ads->IsLoaded());
    c.ads->Show();
    rig.Step(4);
    ASSERT_NE(c.world->Find("AdvertPanel"), nullptr);
    // Full screen: the menu and the shop are covered.
    const Color page = renderer->ReadPixel(1000, 150);
    EXPECT_LT(page.r + page.g + page.b, 0.3f);
    if (dir) renderer->SaveScreenshot(std::string(dir) + "/screenshot-advert.png");
    rig.Remove(c).reset();
  }
  window.reset();
}

}  // namespace
}  // namespace gb::game::match_test
