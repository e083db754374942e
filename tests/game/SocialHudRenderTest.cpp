// The feed and the scoreboard as a player sees them: drawn into a real window over the match,
// lines readable over the 3D view, the board in the middle of the screen with its rows in order
// and the local player's row marked. GRAVBOX_SHOTS=DIR also writes the two frames as PNGs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "game/SocialRig.h"
#include "platform/render/ImageIo.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"

namespace gb::game::match_test {
namespace {

class SocialHudRender : public SocialMatchTest {
 protected:
  // Share of the pixels of a screen rect (pixels, bottom-left origin) that are near white: the
  // feed's white text.
  double BrightShare(const Rect& r) const {
    int bright = 0, all = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); y += 2)
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); x += 2) {
        const Color c = renderer->ReadPixel(x, y);
        bright += c.r > 0.9f && c.g > 0.9f && c.b > 0.9f;
        ++all;
      }
    return all ? static_cast<double>(bright) / all : 0;
  }
  void Shot(const std::string& name) {
    if (const char* dir = std::getenv("GRAVBOX_SHOTS"))
      renderer->SaveScreenshot(std::string(dir) + "/" + name);
  }

  // The drawing client's world goes before the window it draws into.
  void TearDown() override {
    if (drawn) rig.Remove(*drawn).reset();
    window.reset();
  }

  std::unique_ptr<Window> window;
  MatchClient* drawn = nullptr;
  std::unique_ptr<MaterialLibrary> materials;
  Renderer* renderer = nullptr;
};

TEST_F(SocialHudRender, TheFeedReadsOverTheViewAndTheBoardShowsTheRowsInOrder) {
  std::string error;
  WindowOptions o;
  o.title = "gravbox scores and chat test";
  o.width = 1280;
  o.height = 720;
  o.vsync = false;
  o.resizable = false;
  window = Window::Create(o, &error);
  ASSERT_NE(window, nullptr) << "OpenGL could not start (run under xvfb-run): " << error;
  materials = std::make_unique<MaterialLibrary>(rig.assets());
  MatchClient& ann = Enter("Ann", [&](MatchClient& c) {
    renderer = Renderer::Install(*c.world, window.get(), materials.get());
    drawn = &c;
  });
  ASSERT_TRUE(renderer->ok()) << renderer->error();
  MatchClient& ben = Enter("Ben");
  MatchClient& kim = Enter("Kim");
  rig.Run(2.5f);  // the join notices are gone

  // A short fight, as the feed tells it.
  Scores(ben)->KillMessageToAll("Ann", "Ben");
  rig.Run(0.1f);
  Gui(ben)->SendMessageChat("nice shot <b>Ann</b>");
  rig.Run(0.1f);
  Scores(kim)->KillMessageToAll("Explosion", "Kim");
  rig.Run(0.1f);
  Gui(ann)->SendMessageChat("thanks!");
  rig.Run(0.1f);
  Gui(kim)->SendMessageChat(
      "that crate was mine, I was going to stand on it to reach the roof of the water tower");
  rig.Run(0.2f);
  ASSERT_EQ(Lines(ann).size(), 5u);
  // The long one wraps to two rows and takes them: no line covers another.
  for (int i = 0; i + 1 < Gui(ann)->chat->childCount(); ++i)
    EXPECT_LE(Gui(ann)->chat->GetChild(i + 1)->GetComponent<RectTransform>()->screenRect().yMax(),
              Gui(ann)->chat->GetChild(i)->GetComponent<RectTransform>()->screenRect().y + 0.5f);

  const Rect feed = Gui(ann)->chat->GetComponent<RectTransform>()->screenRect();
  const Rect board = Gui(ann)->players_list->GetComponent<RectTransform>()->screenRect();
  rig.Step();
  Shot("screenshot-chat.png");
  const double textShare = BrightShare(Rect{feed.x, feed.y + feed.height - 4 * 33, 300, 4 * 33});
  EXPECT_GT(textShare, 0.01) << "white text in the feed's top rows";

  ann.world->input().SetButton("Score", true);
  rig.Step();
  ann.world->input().SetButton("Score", false);
  rig.Step();
  ASSERT_TRUE(Gui(ann)->players_list->activeSelf());
  EXPECT_EQ(Scores(ann)->ShownRows(),
            Json::parse(R"([["Ann","1","0"],["Ben","0","0"],["Kim","0","0"]])"));
  rig.Step();
  Shot("screenshot-scoreboard.png");
  // The panel's dark blue behind the rows, in its lower part (no rows there with three).
  const Color panel = renderer->ReadPixel(static_cast<int>(board.x + board.width / 2),
                                          static_cast<int>(board.y + 20));
  EXPECT_LT(panel.r, 0.2f);
  EXPECT_LT(panel.g, 0.2f);
  EXPECT_LT(panel.b, 0.25f);
  // Ann's own row (the top one) is marked in orange; the second is not.
  Entity* top = Scores(ann)->players_button_list[0].Get();
  Entity* second = Scores(ann)->players_button_list[1].Get();
  const Rect topRect = top->GetComponent<RectTransform>()->screenRect();
  const Rect secondRect = second->GetComponent<RectTransform>()->screenRect();
  EXPECT_GT(topRect.y, secondRect.y) << "the first row is drawn above the second";
  const Color mark = renderer->ReadPixel(static_cast<int>(topRect.x + 4),
                                         static_cast<int>(topRect.y + topRect.height / 2));
  const Color plain = renderer->ReadPixel(static_cast<int>(secondRect.x + 4),
                                          static_cast<int>(secondRect.y + secondRect.height / 2));
  EXPECT_GT(mark.r - mark.b, plain.r - plain.b + 0.1f) << "warmer than an unmarked row";
}

}  // namespace
}  // namespace gb::game::match_test
