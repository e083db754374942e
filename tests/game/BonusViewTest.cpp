// Bonuses as a player sees them, drawn in a real window (run under Xvfb): one of each kind in a
// row on the Desert sand in front of the character, each showing only its own visual. With
// GRAVBOX_BONUS_SHOTS=DIR the frame is written there as screenshot-bonuses.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MatchRig.h"
#include "game/match/GameManager.h"
#include "game/sandbox/Bonus.h"
#include "game/sandbox/BonusManager.h"
#include "platform/render/ImageIo.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"

namespace gb::game::match_test {
namespace {

std::vector<Entity*> BonusViewBonuses(World& world) {
  std::vector<Entity*> out;
  for (Entity* e : world.roots())
    if (e->GetComponent<Bonus>()) out.push_back(e);
  return out;
}

// Pixels close to a colour (the lit faces of a bonus' material).
int PixelsNear(const TextureImage& img, int r, int g, int b, int tolerance) {
  int n = 0;
  for (size_t i = 0; i + 3 < img.rgba.size(); i += 4)
    if (std::abs(img.rgba[i] - r) < tolerance && std::abs(img.rgba[i + 1] - g) < tolerance &&
        std::abs(img.rgba[i + 2] - b) < tolerance)
      ++n;
  return n;
}

TEST(BonusView, OneOfEachKindOnTheSand) {
  std::string error;
  WindowOptions o;
  o.title = "gravbox bonus view test";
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
    renderer->SetDrawing(false);  // the set-up frames are not looked at
    host.net->ConnectUsingSettings("bonus-view");
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inLobby(); }));
    host.net->CreateRoom("Dunes", {});
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inRoom(); }));
    host.world->LoadSceneNow("Desert");
    ASSERT_TRUE(rig.RunUntil([&] {
      GameManager* gm = GameManager::Instance(*host.world);
      return gm && gm->player;
    }));
    BonusManager* bm = BonusManager::Instance(*host.world);
    ASSERT_NE(bm, nullptr);
    bm->max_bonus_count = 0;  // only the row below
    for (Entity* e : BonusViewBonuses(*host.world)) host.net->Destroy(e);
    rig.Step();

    Entity* ann = GameManager::Instance(*host.world)->player.Get();
    const Vector3 spot(0, 0.05f, -30);
    ann->transform().SetPosition(spot);
    ann->transform().SetRotation(Quaternion::identity);
    for (int type = 0; type < 5; ++type) {
      const Vector3 at = spot + Vector3(-4.4f + 2.2f * type, 1, 7 + (type % 2) * 1.5f);
      ASSERT_NE(host.net->InstantiateRoomObject("Bonus", at, Quaternion::identity,
                                                {NetValue(type), NetValue(20 + type)}),
                nullptr);
    }
    rig.Run(1.1f);
    renderer->SetDrawing(true);
    rig.Run(0.1f);
    const TextureImage shot = renderer->ReadPixels();
    if (const char* dir = std::getenv("GRAVBOX_BONUS_SHOTS"))
      WritePng(std::string(dir) + "/screenshot-bonuses.png", shot, nullptr);

    // Every bonus shows its own visual and no other.
    const char* const kVisuals[] = {"Health", "M4A1", "AK47", "Shotgun", "RPG"};
    int seen = 0;
    for (Entity* e : BonusViewBonuses(*host.world)) {
      const Bonus* b = e->GetComponent<Bonus>();
      for (int v = 0; v < 5; ++v) {
        Entity* visual = e->FindChild(std::string("Visuals/") + kVisuals[v]);
        ASSERT_NE(visual, nullptr);
        EXPECT_EQ(visual->activeSelf(), v == b->type) << kVisuals[v];
      }
      ++seen;
    }
    EXPECT_EQ(seen, 5);
    // The health kit's green and the weapon crates' colours are on screen.
    EXPECT_GT(PixelsNear(shot, 0x22, 0xc8, 0x4a, 60), 80) << "health kit";
    EXPECT_GT(PixelsNear(shot, 0xc8, 0x26, 0x2e, 60), 80) << "shotgun crate";
  }
}

}  // namespace
}  // namespace gb::game::match_test
