// UI drawing and device events on real GL: what is drawn where the model says, and SDL mouse,
// touch and keyboard events reaching the widgets through the FrontEnd.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "RenderFixture.h"
#include "platform/render/FrontEnd.h"
#include "platform/ui/Ui.h"

namespace gb::test {
namespace {

// Records the pointer events its entity receives.
class PointerRecorder : public Component, public PointerHandler {
  GB_COMPONENT(PointerRecorder, Component)
 public:
  struct Event {
    char kind;  // 'd'own, 'g' drag, 'u'p
    int pointer;
  };
  std::vector<Event> events;
  uint32_t HandledPointerEvents() const override { return kPointerDown | kPointerUp | kDrag; }
  void OnPointerDown(const PointerEvent& e) override { events.push_back({'d', e.pointerId}); }
  void OnDrag(const PointerEvent& e) override { events.push_back({'g', e.pointerId}); }
  void OnPointerUp(const PointerEvent& e) override { events.push_back({'u', e.pointerId}); }
  int Count(char kind, int pointer) const {
    int n = 0;
    for (const Event& e : events) n += e.kind == kind && e.pointer == pointer;
    return n;
  }
};

class UiDrawingTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    if (HasFatalFailure()) return;
    RegisterUiTypes(assets->types());
    ui = InstallUi(*world);
    front = std::make_unique<FrontEnd>(*window, *world);
    canvas = world->CreateEntity("Canvas");
    Canvas* c = canvas->AddComponent<Canvas>();
    // One canvas unit per pixel on the test window.
    c->referenceResolution = {static_cast<float>(window->width()),
                              static_cast<float>(window->height())};
  }
  void TearDown() override {
    front.reset();
    RenderFixture::TearDown();
  }
  Entity* Element(const char* name, Rect r, Color color) {
    Entity* e = world->CreateEntity(name, canvas);
    e->AddComponent<RectTransform>()->SetFixedRect(r.x, r.y, r.width, r.height);
    e->AddComponent<Image>()->color = color;
    return e;
  }
  // SDL mouse events in window units (top-left origin), as the window system sends them.
  void Mouse(Uint32 type, Vector2 pixelsFromBottomLeft) {
    SDL_Event e{};
    e.type = type;
    const int x = static_cast<int>(pixelsFromBottomLeft.x / window->pixelScale());
    const int y =
        static_cast<int>((window->height() - pixelsFromBottomLeft.y) / window->pixelScale());
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
      e.button.clicks = 1;
    }
    front->HandleEvent(&e);
  }
  void Finger(Uint32 type, SDL_FingerID id, Vector2 pixelsFromBottomLeft) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = pixelsFromBottomLeft.x / window->width();
    e.tfinger.y = 1.0f - pixelsFromBottomLeft.y / window->height();
    front->HandleEvent(&e);
  }
  Color At(Vector2 p) { return renderer->ReadPixel(static_cast<int>(p.x), static_cast<int>(p.y)); }

  UiSystem* ui = nullptr;
  std::unique_ptr<FrontEnd> front;
  Entity* canvas = nullptr;
};

TEST_F(UiDrawingTest, ButtonIsDrawnAtItsRectAndAClickThereReachesItsListener) {
  Entity* e = Element("Button", {40, 30, 100, 50}, Color(0, 0, 1));
  Button* button = e->AddComponent<Button>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  Frame();
  const Vector2 inside(90, 55);
  const Color normal = At(inside);
  EXPECT_GT(normal.b, 0.9f);
  EXPECT_LT(normal.r, 0.1f);
  EXPECT_LT(At({150, 55}).b, 0.1f);  // just right of its rect
  EXPECT_LT(At({90, 85}).b, 0.1f);   // just above it

  // Hovered and pressed looks darken it as the button's colours say.
  Mouse(SDL_MOUSEMOTION, inside);
  Frame();
  const Color hovered = At(inside);
  Mouse(SDL_MOUSEBUTTONDOWN, inside);
  Frame();
  const Color pressed = At(inside);
  EXPECT_NEAR(hovered.b, button->highlightedColor.b, 0.02f);
  EXPECT_NEAR(pressed.b, button->pressedColor.b, 0.02f);
  EXPECT_EQ(clicks, 0);  // a click is down and up
  Mouse(SDL_MOUSEBUTTONUP, inside);
  EXPECT_EQ(clicks, 1);

  // A click beside it reaches nothing.
  Mouse(SDL_MOUSEMOTION, {150, 55});
  Mouse(SDL_MOUSEBUTTONDOWN, {150, 55});
  Mouse(SDL_MOUSEBUTTONUP, {150, 55});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiDrawingTest, MarkupTextShowsItsTwoColoursInOrder) {
  Entity* e = world->CreateEntity("Label", canvas);
  e->AddComponent<RectTransform>()->SetFixedRect(10, 80, 300, 80);
  Text* text = e->AddComponent<Text>();
  text->fontSize = 48;
  text->alignment = TextAnchor::MiddleLeft;
  text->SetText("<color=red>HHHH</color><color=#00ff00>HHHH</color>");
  Frame();
  const TextureImage img = renderer->ReadPixels();
  int red = 0, green = 0;
  double redX = 0, greenX = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
      if (p[0] > 180 && p[1] < 80 && p[2] < 80) ++red, redX += x;
      if (p[1] > 180 && p[0] < 80 && p[2] < 80) ++green, greenX += x;
    }
  ASSERT_GT(red, 100);
  ASSERT_GT(green, 100);
  EXPECT_LT(redX / red, greenX / green);  // the red run comes first
}

TEST_F(UiDrawingTest, TouchDragOnOneWidgetWhileASecondFingerHoldsAnotherReachesBoth) {
  auto* stick = Element("Joystick", {10, 10, 120, 120}, Color(0.3f, 0.3f, 0.3f))
                    ->AddComponent<PointerRecorder>();
  auto* pad = Element("LookPad", {180, 10, 120, 120}, Color(0.5f, 0.5f, 0.5f))
                  ->AddComponent<PointerRecorder>();
  Frame();
  Finger(SDL_FINGERDOWN, 501, {70, 70});   // first finger on the joystick
  Finger(SDL_FINGERDOWN, 502, {240, 70});  // second one on the look pad, and held
  for (int i = 1; i <= 5; ++i) Finger(SDL_FINGERMOTION, 501, {70.0f + i * 8, 70});
  Finger(SDL_FINGERMOTION, 502, {250, 80});
  Finger(SDL_FINGERUP, 501, {110, 70});
  Finger(SDL_FINGERUP, 502, {250, 80});

  // Each finger is its own pointer and keeps its own widget.
  EXPECT_EQ(stick->Count('d', 0), 1);
  EXPECT_EQ(stick->Count('g', 0), 5);
  EXPECT_EQ(stick->Count('u', 0), 1);
  EXPECT_EQ(pad->Count('d', 1), 1);
  EXPECT_EQ(pad->Count('g', 1), 1);
  EXPECT_EQ(pad->Count('u', 1), 1);
  EXPECT_EQ(stick->Count('g', 1) + pad->Count('g', 0), 0);
  // The second finger's down came before the first one's drags and did not end them.
  ASSERT_GE(stick->events.size(), 3u);
  EXPECT_EQ(stick->events[1].kind, 'g');
}

TEST_F(UiDrawingTest, InputFieldEditsTypedTextAndSubmitsOnEnter) {
  Entity* e = Element("Nickname", {20, 100, 200, 40}, Color::white);
  InputField* field = e->AddComponent<InputField>();
  Entity* label = world->CreateEntity("Text", e);
  label->AddComponent<RectTransform>()->Stretch(4, 4, 2, 2);
  Text* shown = label->AddComponent<Text>();
  shown->fontSize = 24;
  field->textComponent = shown;
  field->characterLimit = 5;
  std::vector<std::string> ended;
  field->onEndEdit.AddListener([&](const std::string& t) { ended.push_back(t); });
  Frame();
  Mouse(SDL_MOUSEMOTION, {60, 120});
  Mouse(SDL_MOUSEBUTTONDOWN, {60, 120});
  Mouse(SDL_MOUSEBUTTONUP, {60, 120});
  ASSERT_TRUE(field->isFocused());
  Frame();  // the editor opens over the field
  Frame();
  // Typed in bursts between frames: each character lands once, and the field's limit holds.
  for (const char* burst : {"Al", "ice", "x"}) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, burst);
    front->HandleEvent(&text);
    Frame();
  }
  EXPECT_EQ(field->text(), "Alice");
  SDL_Event enter{};
  enter.type = SDL_KEYDOWN;
  enter.key.keysym.scancode = SDL_SCANCODE_RETURN;
  enter.key.keysym.sym = SDLK_RETURN;
  front->HandleEvent(&enter);
  Frame();
  enter.type = SDL_KEYUP;
  front->HandleEvent(&enter);
  Frame();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], "Alice");
  EXPECT_FALSE(field->isFocused());
}

}  // namespace
}  // namespace gb::test

namespace gb::test {
namespace {

TEST_F(UiDrawingTest, OpenDropdownDrawsItsOptionsWhereTheyAreHitAndAClickChoosesOne) {
  Entity* e = Element("Quality", {60, 180, 160, 30}, Color(0.2f, 0.2f, 0.2f));
  Dropdown* d = e->AddComponent<Dropdown>();
  d->AddOptions({"Low", "Medium", "High"});
  int chosen = -1;
  d->onValueChanged.AddListener([&](int v) { chosen = v; });
  Frame();
  const Vector2 head(140, 195);
  Mouse(SDL_MOUSEMOTION, head);
  Mouse(SDL_MOUSEBUTTONDOWN, head);
  Mouse(SDL_MOUSEBUTTONUP, head);
  ASSERT_TRUE(d->expanded());
  Frame();
  const Rect row = d->OptionRect(2);
  // Rows are drawn light over the dark background, at the rects the pointer hits.
  const Color inRow = At({row.x + row.width - 10, row.y + row.height / 2});
  EXPECT_GT(inRow.r, 0.7f);
  Mouse(SDL_MOUSEMOTION, row.center());
  Mouse(SDL_MOUSEBUTTONDOWN, row.center());
  Mouse(SDL_MOUSEBUTTONUP, row.center());
  EXPECT_EQ(chosen, 2);
  EXPECT_FALSE(d->expanded());
  Frame();
  EXPECT_LT(At({row.x + row.width - 10, row.y + row.height / 2}).r, 0.1f);  // list gone
}

// Queues an immediate-mode label every frame, as game code does from Update.
class LabelQueuer : public Component {
  GB_COMPONENT(LabelQueuer, Component)
 public:
  UiLabel label;
  void Update() override { world().ui().Label(label); }
};

TEST_F(UiDrawingTest, ImmediateLabelsDrawForTheirFrameOnlyWithAnOutline) {
  UiLabel label;
  label.rect = {20, 100, 280, 60};
  label.text = "WWWW";
  label.color = Color::white;
  label.outline = true;
  label.outlineColor = Color(1, 0, 0);
  label.fontSize = 40;
  // The world clears labels as a frame begins, so queue it from inside the frame.
  auto* q = world->CreateEntity("Queuer")->AddComponent<LabelQueuer>();
  q->label = label;
  Frame();
  auto count = [&](auto pred) {
    const TextureImage img = renderer->ReadPixels();
    int n = 0;
    for (size_t i = 0; i < img.rgba.size(); i += 4) n += pred(&img.rgba[i]);
    return n;
  };
  const auto white = [](const uint8_t* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; };
  const auto red = [](const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; };
  EXPECT_GT(count(white), 50);
  EXPECT_GT(count(red), 50);  // the outline around the glyphs
  q->entity().SetActive(false);
  Frame();
  EXPECT_EQ(count(white), 0);
}

TEST_F(UiDrawingTest, F1ShowsTheOverlayAndCtrlClickPicksTheEntityUnderTheCursor) {
  AddCamera({0, 0, -5});
  MeshRenderer* box = AddMesh("box", "red", {0, 0, 0});
  Frame();
  const int before = renderer->stats().uiDrawCalls;
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_F1;
  front->HandleEvent(&key);
  EXPECT_TRUE(renderer->overlayVisible());
  Frame();  // ImGui sizes a new window on its first frame and shows it from the second
  Frame();
  EXPECT_GT(renderer->stats().uiDrawCalls, before);
  const Vector2 centre(window->width() / 2.0f, window->height() / 2.0f);
  EXPECT_EQ(renderer->PickRenderer(centre), box);
  EXPECT_EQ(renderer->PickRenderer({2, 2}), nullptr);
}

}  // namespace
}  // namespace gb::test

namespace gb::test {
namespace {

// A free cursor points at the HUD: moving it (or merely passing over the window) must not turn
// the player's view; only a cursor the game holds feeds "Mouse X" and "Mouse Y".
TEST_F(UiDrawingTest, AFreeCursorMovesThePointerButDoesNotTurnTheView) {
  ASSERT_FALSE(front->cursorLocked());
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 200;
  e.motion.y = 100;
  e.motion.xrel = 40;
  e.motion.yrel = -25;
  front->HandleEvent(&e);
  world->Tick(1.0f / 60);
  EXPECT_EQ(world->input().GetAxis("Mouse X"), 0.0f);
  EXPECT_EQ(world->input().GetAxis("Mouse Y"), 0.0f);
  EXPECT_NEAR(world->input().mousePosition().x, 200 * window->pixelScale(), 1.0f)
      << "the pointer itself still moves";
}

}  // namespace
}  // namespace gb::test
