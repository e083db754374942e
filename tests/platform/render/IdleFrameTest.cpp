// Idle screens: under an opaque full-screen UI element the 3D scene is not drawn, a frame
// that would draw what the window shows already is neither drawn nor presented, and what the
// window shows (and a screenshot of it) after idling is exactly the first frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "RenderFixture.h"
#include "platform/render/FrontEnd.h"
#include "platform/render/ImageIo.h"
#include "platform/ui/Ui.h"

namespace gb::test {
namespace {

class IdleFrameTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    if (HasFatalFailure()) return;
    RegisterUiTypes(assets->types());
    InstallUi(*world);
    front = std::make_unique<FrontEnd>(*window, *world);
    AddCamera({0, 0, -5});
    AddMesh("box", "red", {0, 0, 0}, {3, 3, 3});
    Entity* canvas = world->CreateEntity("Canvas");
    canvas->AddComponent<Canvas>()->referenceResolution = {static_cast<float>(window->width()),
                                                           static_cast<float>(window->height())};
    Entity* bg = world->CreateEntity("Background", canvas);
    auto* rt = bg->AddComponent<RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    background = bg->AddComponent<Image>();
    background->color = Color(0.05f, 0.07f, 0.11f, 1);
    Entity* button = world->CreateEntity("Button", canvas);
    button->AddComponent<RectTransform>()->SetFixedRect(20, 20, 120, 40);
    button->AddComponent<Image>()->color = Color(0.95f, 0.64f, 0.23f, 1);
    button->AddComponent<Text>()->SetText("Play");
  }
  void TearDown() override {
    front.reset();
    RenderFixture::TearDown();
  }
  // What the app's loop does each frame.
  void LoopFrame() {
    front->PumpEvents();
    Frame();
    front->Present();
  }
  // Loop frames until one is left undrawn: the window system's first events (shown, exposed)
  // each ask for a redraw. False when none is within 20 frames.
  bool SettleIdle() {
    for (int i = 0; i < 20; ++i) {
      LoopFrame();
      if (renderer->stats().unchanged) return true;
    }
    return false;
  }
  static bool Same(const TextureImage& a, const TextureImage& b) {
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
  }

  std::unique_ptr<FrontEnd> front;
  Image* background = nullptr;
};

TEST_F(IdleFrameTest, AnIdleCoveredMenuIsDrawnOnceAndAScreenshotAfterIdlingEqualsTheFirstFrame) {
  front->PumpEvents();
  Frame();
  ASSERT_TRUE(renderer->stats().sceneCovered);
  EXPECT_FALSE(renderer->stats().unchanged);
  EXPECT_EQ(renderer->stats().meshDrawCalls, 0) << "the scene under the background is not drawn";
  EXPECT_EQ(renderer->stats().cameras, 0);
  const TextureImage first = renderer->ReadPixels();
  const Color centre = Centre();
  EXPECT_NEAR(centre.r, 0.05f, 0.02f) << "the background, not the red box";
  front->Present();

  ASSERT_TRUE(SettleIdle());
  const uint64_t before = renderer->unchangedFrames();
  const int idle = 20;
  const auto shot = std::filesystem::temp_directory_path() / "gravbox-idle-menu.png";
  std::filesystem::remove(shot);
  front->ScheduleScreenshot(shot, idle);
  for (int i = 0; i < idle; ++i) LoopFrame();
  // Every idle frame but the screenshot's (and at most one refresh) was left as shown.
  EXPECT_GE(renderer->unchangedFrames() - before, static_cast<uint64_t>(idle - 3));
  ASSERT_TRUE(front->screenshotTaken());
  TextureImage saved;
  std::string error;
  ASSERT_TRUE(ReadImageFile(shot, saved, &error)) << error;
  EXPECT_TRUE(Same(saved, first)) << "the screenshot after idling is the first frame";
  std::filesystem::remove(shot);
}

TEST_F(IdleFrameTest, AChangeIsDrawnAtOnceAndAnUncoveredSceneIsAlwaysDrawn) {
  ASSERT_TRUE(SettleIdle());
  background->color = Color(0.2f, 0.6f, 0.2f, 1);
  Frame();
  EXPECT_FALSE(renderer->stats().unchanged);
  EXPECT_TRUE(renderer->presentNeeded());
  EXPECT_NEAR(Centre().g, 0.6f, 0.03f);
  front->Present();

  // A see-through background lets the scene show: drawn every frame.
  background->color = Color(0.05f, 0.07f, 0.11f, 0.5f);
  for (int i = 0; i < 3; ++i) {
    Frame();
    EXPECT_FALSE(renderer->stats().sceneCovered);
    EXPECT_FALSE(renderer->stats().unchanged);
    EXPECT_GT(renderer->stats().meshDrawCalls, 0);
    const Color c = Centre();
    EXPECT_GT(c.r, c.b + 0.1f) << "the red box shows through";
    front->Present();
  }

  // A redraw asked for (the window was exposed) is drawn even when nothing changed.
  background->color = Color(0.05f, 0.07f, 0.11f, 1);
  ASSERT_TRUE(SettleIdle());
  renderer->RequestRedraw();
  Frame();
  EXPECT_FALSE(renderer->stats().unchanged);
  front->Present();
}

}  // namespace
}  // namespace gb::test
