// Two players on Desert, drawn from the guest's view: the host's character stands a few metres
// ahead with its name over its head as an outlined label. With GRAVBOX_SCREENSHOT_DIR set the
// frame is written there as screenshot-name-label.png (the one in docs/).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "game/MatchRig.h"
#include "game/player/NickName.h"
#include "game/player/PlayerMyController.h"
#include "platform/render/Camera.h"
#include "platform/render/ImageIo.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"

namespace gb::game::match_test {
namespace {

Entity* OwnCharacter(MatchClient& c) {
  for (Entity* e : c.world->FindAllWithTag("Player")) {
    auto* id = e->GetComponent<NetworkIdentity>();
    if (id && id->isMine() && e->GetComponent<PlayerMyController>()) return e;
  }
  return nullptr;
}

TEST(NameLabelRender, TheHostsNameShowsOutlinedOverItsCharacterOnTheGuestsScreen) {
  std::string error;
  WindowOptions o;
  o.title = "gravbox name label test";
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
    Renderer* renderer = Renderer::Install(*guest.world, window.get(), &materials);
    ASSERT_TRUE(renderer->ok()) << renderer->error();
    renderer->SetDrawing(false);  // the set-up frames are not looked at
    host.net->SetNickName("Ann");
    guest.net->SetNickName("Ben");
    host.net->ConnectUsingSettings("label-test");
    guest.net->ConnectUsingSettings("label-test");
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inLobby() && guest.net->inLobby(); }));
    RoomOptions room;
    room.props = {{"Map", NetValue("Desert")}};
    host.net->CreateRoom("Dunes", room);
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inRoom(); }));
    host.net->LoadLevel("Desert");
    guest.net->JoinRoom("Dunes");
    ASSERT_TRUE(rig.RunUntil([&] { return guest.net->inRoom(); }));
    guest.net->LoadLevel("Desert");
    ASSERT_TRUE(rig.RunUntil([&] { return OwnCharacter(host) && OwnCharacter(guest); }, 10));
    rig.Run(0.5f);

    // The host walks into the guest's view: 7 m ahead of its camera, facing it.
    const Camera* eye = Camera::main(*guest.world);
    ASSERT_NE(eye, nullptr);
    Entity* ann = OwnCharacter(host);
    const int viewId = ann->GetComponent<NetworkIdentity>()->viewId();
    Vector3 ahead = eye->transform().forward();
    ahead.y = 0;
    ahead = ahead.normalized();
    Vector3 spot = OwnCharacter(guest)->transform().position() + ahead * 5.5f;
    spot += Vector3::Cross(Vector3::up, ahead) * 0.6f;  // a little right of the guest's own
    ann->transform().SetPositionAndRotation(spot, Quaternion::LookRotation(-ahead));
    ann->GetComponent<PlayerMyController>()->rotateDirection_current = -ahead;  // keeps facing it
    rig.Run(1.0f);
    Entity* copy = &guest.net->Find(viewId)->entity();
    Entity* label = copy->FindChild("NickName");
    ASSERT_NE(label, nullptr);
    // What the health component does when it starts on a remote copy.
    label->SetActive(true);
    label->GetComponent<NickName>()->SetNickname("Ann");
    renderer->SetDrawing(true);
    rig.Run(0.2f);

    ASSERT_EQ(guest.ui->labels().size(), 1u);
    const UiLabel& queued = guest.ui->labels()[0];
    EXPECT_EQ(queued.text, "Ann");
    const Vector3 at =
        Camera::main(*guest.world)->WorldToScreenPoint(label->transform().position());
    ASSERT_GT(at.z, 0);
    ASSERT_GT(at.x, 100);
    ASSERT_LT(at.x, 1180);

    // In the text's box over the head: white letters and their black outline.
    int white = 0, black = 0;
    const int size = queued.fontSize;
    for (int y = static_cast<int>(at.y) + 1; y < static_cast<int>(at.y) + size * 3 / 2; ++y)
      for (int x = static_cast<int>(at.x) - size * 2; x < static_cast<int>(at.x) + size * 2; ++x) {
        const Color c = renderer->ReadPixel(x, y);
        if (c.r > 0.9f && c.g > 0.9f && c.b > 0.9f) ++white;
        if (c.r < 0.1f && c.g < 0.1f && c.b < 0.1f) ++black;
      }
    EXPECT_GT(white, 20) << "the letters";
    EXPECT_GT(black, 20) << "their outline";
    if (const char* dir = std::getenv("GRAVBOX_SCREENSHOT_DIR")) {
      EXPECT_TRUE(renderer->SaveScreenshot(std::string(dir) + "/screenshot-name-label.png", &error))
          << error;
    }
  }
}

}  // namespace
}  // namespace gb::game::match_test
