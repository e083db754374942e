// Weapons as a player sees them, drawn in a real window (run under Xvfb): two players on the
// Desert map, one firing a rifle at the other and at a crate (muzzle flash, tracers, blood and
// impact dust), then looking through the sniper scope (black surround, round view, crosshair).
// With GRAVBOX_WEAPON_SHOTS=DIR the two frames are written there as screenshot-weapons.png and
// screenshot-scope.png, with weapon-1.png .. weapon-8.png: each weapon in the hands, from the side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "MatchRig.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerMyController.h"
#include "game/util/FindObject.h"
#include "game/weapons/SniperScopeToggle.h"
#include "game/weapons/WeaponManager.h"
#include "platform/render/Camera.h"
#include "platform/render/ImageIo.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/ui/Toggle.h"

namespace gb::game::match_test {
namespace {

// Pixels that came out much brighter than in the calm frame (flash, tracers).
int BrighterPixels(const TextureImage& calm, const TextureImage& img) {
  int n = 0;
  if (calm.rgba.size() != img.rgba.size()) return 0;
  for (size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
    const int before = calm.rgba[i] + calm.rgba[i + 1] + calm.rgba[i + 2];
    const int after = img.rgba[i] + img.rgba[i + 1] + img.rgba[i + 2];
    if (after > before + 150) ++n;
  }
  return n;
}
bool IsBlack(const TextureImage& img, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * img.width + x) * 4;
  return img.rgba[i] < 12 && img.rgba[i + 1] < 12 && img.rgba[i + 2] < 12;
}

TEST(WeaponView, AFireFightAndTheScopeAsThePlayerSeesThem) {
  std::string error;
  WindowOptions o;
  o.title = "gravbox weapon view test";
  o.width = 1280;
  o.height = 720;
  o.vsync = false;
  o.resizable = false;
  std::unique_ptr<Window> window = Window::Create(o, &error);
  ASSERT_NE(window, nullptr) << "OpenGL could not start (run under xvfb-run): " << error;
  {
    MatchRig rig;
    MatchClient& host = rig.AddClient("host");
    MatchClient& guest = rig.AddClient("guest");
    MaterialLibrary materials(rig.assets());
    Renderer* renderer = Renderer::Install(*host.world, window.get(), &materials);
    ASSERT_TRUE(renderer->ok()) << renderer->error();
    for (MatchClient* c : {&host, &guest}) c->net->ConnectUsingSettings("weapon-view");
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inLobby() && guest.net->inLobby(); }));
    host.net->SetNickName("Ann");
    guest.net->SetNickName("Ben");
    host.net->CreateRoom("Dunes", {});
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inRoom(); }));
    guest.net->JoinRoom("Dunes");
    ASSERT_TRUE(rig.RunUntil([&] { return guest.net->inRoom(); }));
    host.world->LoadSceneNow("Desert");
    guest.world->LoadSceneNow("Desert");
    ASSERT_TRUE(rig.RunUntil([&] {
      GameManager* a = GameManager::Instance(*host.world);
      GameManager* b = GameManager::Instance(*guest.world);
      return a && b && a->player && b->player;
    }));
    Entity* ann = GameManager::Instance(*host.world)->player.Get();
    Entity* ben = GameManager::Instance(*guest.world)->player.Get();

    // Ann on open sand facing +z; Ben a dozen metres ahead, a crate beside him.
    const Vector3 spot(0, 0.05f, -30);
    ann->transform().SetPosition(spot);
    ann->transform().SetRotation(Quaternion::identity);
    ben->transform().SetPosition(spot + Vector3(0.75f, 0, 7.5f));
    ben->transform().SetRotation(Quaternion::Euler(0, 200, 0));
    host.net->InstantiateRoomObject("Box", spot + Vector3(2.2f, 0.5f, 9), Quaternion::identity);
    rig.Run(1.5f);
    Camera* cam = Camera::main(*host.world);
    ASSERT_NE(cam, nullptr);

    auto* wm = ann->GetComponent<WeaponManager>();
    wm->ChangeWeapon(1);
    rig.Step();
    const TextureImage calm = renderer->ReadPixels();

    // Hold fire and keep the frame just after a shot, flash and tracer still up.
    host.world->input().SetButton("Fire", true);
    TextureImage shot;
    int shots = 0;
    for (int frame = 0; frame < 120 && shots < 4; ++frame) {
      const int before = wm->raysCast();
      rig.Step();
      if (wm->raysCast() > before) ++shots;
      if (shots == 4 && wm->raysCast() > before) {
        rig.Step();  // the flash's first particles are out a frame after the shot
        shot = renderer->ReadPixels();
      }
    }
    host.world->input().SetButton("Fire", false);
    ASSERT_EQ(shots, 4);
    EXPECT_GT(BrighterPixels(calm, shot), 40) << "the flash and the tracer are drawn";
    if (const char* dir = std::getenv("GRAVBOX_WEAPON_SHOTS"))
      WritePng(std::string(dir) + "/screenshot-weapons.png", shot, nullptr);

    // The sniper rifle, scoped in two steps.
    rig.Run(0.3f);
    wm->ChangeWeapon(WeaponManager::kSniperSlot);
    rig.Step();
    Entity* hud = host.world->FindWithTag("PlayerCanvas");
    ASSERT_NE(hud, nullptr);
    Entity* aim = FindObject::Find(hud, "SniperAim");
    ASSERT_NE(aim, nullptr);
    EXPECT_TRUE(aim->activeSelf());
    aim->GetComponent<Toggle>()->SetIsOn(true);
    aim->GetComponent<SniperScopeToggle>()->ZoomButton();
    rig.Run(0.3f);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 10);
    const TextureImage scope = renderer->ReadPixels();
    EXPECT_TRUE(IsBlack(scope, 20, 360)) << "the surround is black";
    EXPECT_TRUE(IsBlack(scope, 1260, 360));
    EXPECT_FALSE(IsBlack(scope, 700, 400)) << "the view is open";
    if (const char* dir = std::getenv("GRAVBOX_WEAPON_SHOTS")) {
      WritePng(std::string(dir) + "/screenshot-scope.png", scope, nullptr);
      // Each weapon in the character's hands, from the side, aiming.
      aim->GetComponent<Toggle>()->SetIsOn(false);
      Entity* side = host.world->CreateEntity("Side Camera");
      side->SetTag("MainCamera");
      auto* sideCam = side->AddComponent<Camera>();
      sideCam->depth = 10;
      sideCam->fieldOfView = 30;
      ann->GetComponent<PlayerMyController>()->aiming = true;
      for (int slot = 1; slot < static_cast<int>(wm->weapons.size()); ++slot) {
        wm->ChangeWeapon(slot);
        const Vector3 at = ann->transform().position() + Vector3(2.2f, 1.45f, 0.5f);
        side->transform().SetPosition(at);
        side->transform().SetRotation(Quaternion::Euler(8, -90, 0));
        rig.Run(0.4f);
        WritePng(std::string(dir) + "/weapon-" + std::to_string(slot) + ".png",
                 renderer->ReadPixels(), nullptr);
      }
    }
  }
  window.reset();
}

}  // namespace
}  // namespace gb::game::match_test
