// Clicks and keyboard focus through the path a real window's input takes: SDL's event queue, the
// FrontEnd's pump, ImGui's text editing of the focused field and the UI model, frame after frame.
// A click always reaches the widget under it in that one click, and the focus follows it, even
// while ImGui edits a field's text.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "platform/input/VirtualInput.h"
#include "platform/render/FrontEnd.h"
#include "platform/ui/Ui.h"

namespace gb::test {
namespace {

class UiFocusTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    if (HasFatalFailure()) return;
    RegisterUiTypes(assets->types());
    ui = InstallUi(*world);
    front = std::make_unique<FrontEnd>(*window, *world);
    canvas = world->CreateEntity("Canvas");
    Canvas* c = canvas->AddComponent<Canvas>();
    c->referenceResolution = {static_cast<float>(window->width()),
                              static_cast<float>(window->height())};
    // Whatever earlier tests left in the queue is not this test's input.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    front.reset();
    RenderFixture::TearDown();
  }

  // A text field with its text child; onEndEdit calls are recorded.
  InputField* AddField(const char* name, Rect r, std::vector<std::string>* ended) {
    Entity* e = world->CreateEntity(name, canvas);
    e->AddComponent<RectTransform>()->SetFixedRect(r.x, r.y, r.width, r.height);
    e->AddComponent<Image>()->color = Color::white;
    InputField* f = e->AddComponent<InputField>();
    Entity* label = world->CreateEntity("Text", e);
    label->AddComponent<RectTransform>()->Stretch(4, 4, 2, 2);
    Text* shown = label->AddComponent<Text>();
    shown->fontSize = 18;
    shown->color = Color::black;
    f->textComponent = shown;
    if (ended) f->onEndEdit.AddListener([ended](const std::string& t) { ended->push_back(t); });
    return f;
  }
  Button* AddButton(const char* name, Rect r, int* clicks) {
    Entity* e = world->CreateEntity(name, canvas);
    e->AddComponent<RectTransform>()->SetFixedRect(r.x, r.y, r.width, r.height);
    e->AddComponent<Image>()->color = Color(0.9f, 0.6f, 0.2f);
    Button* b = e->AddComponent<Button>();
    b->onClick.AddListener([clicks] { ++*clicks; });
    return b;
  }

  // ---- input as the window system delivers it: into SDL's queue ----
  Uint32 WindowId() const { return SDL_GetWindowID(static_cast<SDL_Window*>(window->sdlWindow())); }
  SDL_Point WindowUnits(Vector2 pixelsFromBottomLeft) const {
    return {static_cast<int>(pixelsFromBottomLeft.x / window->pixelScale()),
            static_cast<int>((window->height() - pixelsFromBottomLeft.y) / window->pixelScale())};
  }
  // The pointer really moves (ImGui reads the system's pointer too) and SDL reports it.
  void MoveTo(Vector2 p) {
    const SDL_Point w = WindowUnits(p);
    SDL_WarpMouseInWindow(static_cast<SDL_Window*>(window->sdlWindow()), w.x, w.y);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = WindowId();
    e.motion.x = w.x;
    e.motion.y = w.y;
    SDL_PushEvent(&e);
  }
  void MouseButton(Uint32 type, Vector2 p) {
    const SDL_Point w = WindowUnits(p);
    SDL_Event e{};
    e.type = type;
    e.button.windowID = WindowId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = w.x;
    e.button.y = w.y;
    SDL_PushEvent(&e);
  }
  // A quick click, as a tool or a brisk hand makes it: move, down and up before the next frame.
  void Click(Vector2 p) {
    MoveTo(p);
    MouseButton(SDL_MOUSEBUTTONDOWN, p);
    MouseButton(SDL_MOUSEBUTTONUP, p);
  }
  void Type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = WindowId();
    std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
    SDL_PushEvent(&e);
  }
  void Key(SDL_Scancode code, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = WindowId();
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
  }
  // One frame of the game loop.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      front->PumpEvents();
      Frame();
      front->Present();
    }
  }

  UiSystem* ui = nullptr;
  std::unique_ptr<FrontEnd> front;
  Entity* canvas = nullptr;
};

// Focus on a field whose text ImGui has been editing over several frames, then one click on a
// button or on another field. The click acts (once) within the next two frames, the first field's
// edit ends with everything typed into it, and what is typed next goes where the focus went.
TEST_F(UiFocusTest, OneClickAfterTypingReachesTheWidgetUnderItAndTheFocusFollows) {
  struct Case {
    const char* name;
    bool toField;         // the click lands on a second field, else on a button
    bool typedSameFrame;  // the last character and the click arrive before one frame
  };
  const Case cases[] = {
      {"field then button", false, false},
      {"field then button, typed in the click's frame", false, true},
      {"field then field", true, false},
      {"field then field, typed in the click's frame", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> endedA, endedB;
    int clicks = 0;
    InputField* a = AddField("Nickname", {20, 170, 200, 40}, &endedA);
    InputField* b = AddField("Limit", {20, 110, 200, 40}, &endedB);
    AddButton("Connect", {20, 30, 200, 50}, &clicks);
    const Vector2 onA(120, 190), onB(120, 130), onButton(120, 55);
    Frames(1);

    Click(onA);
    Frames(2);  // the field takes the focus, ImGui's editor opens over it
    ASSERT_TRUE(a->isFocused());
    Type("Ali");
    Frames(1);
    Type("ce");
    Frames(2);
    ASSERT_EQ(a->text(), "Alice") << "typed text reaches the focused field";
    if (c.typedSameFrame) Type("!");
    Click(c.toField ? onB : onButton);
    Frames(2);
    const std::string typed = c.typedSameFrame ? "Alice!" : "Alice";
    EXPECT_FALSE(a->isFocused()) << "the focus left the first field with the click";
    EXPECT_EQ(a->text(), typed);
    ASSERT_EQ(endedA.size(), 1u);
    EXPECT_EQ(endedA[0], typed);
    if (c.toField) {
      EXPECT_TRUE(b->isFocused()) << "the focus went where the click was";
      Type("123456");
      Frames(2);
      EXPECT_EQ(b->text(), "123456");
      EXPECT_EQ(a->text(), typed) << "nothing typed after the click went into the first field";
      // And straight back, across frames: the same rule holds the other way.
      Click(onA);
      Frames(2);
      EXPECT_TRUE(a->isFocused());
      EXPECT_FALSE(b->isFocused());
      ASSERT_EQ(endedB.size(), 1u);
      EXPECT_EQ(endedB[0], "123456");
      Type("x");
      Frames(2);
      EXPECT_EQ(a->text(), typed + "x");
      EXPECT_EQ(b->text(), "123456");
    } else {
      EXPECT_EQ(clicks, 1) << "one click, one press of the button";
      EXPECT_EQ(ui->focused(), nullptr);
    }
    for (Entity* child : std::vector<Entity*>(canvas->children())) world->Destroy(child);
    Frames(1);
  }
}

// Enter and Backspace pressed and released before one frame are still seen by ImGui's editor.
TEST_F(UiFocusTest, QuickKeysReachTheFieldEditor) {
  std::vector<std::string> ended;
  InputField* a = AddField("Nickname", {20, 170, 200, 40}, &ended);
  Frames(1);
  Click({120, 190});
  Frames(2);
  Type("Bobby");
  Frames(1);
  Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  Frames(3);
  EXPECT_EQ(a->text(), "Bobb");
  Key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  Frames(3);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], "Bobb");
  EXPECT_FALSE(a->isFocused());
}

// Keys typed into a field are the text's: the game never sees them go down, and the Escape that
// ends the edit (without submitting) is not also a press of the game's own Escape.
TEST_F(UiFocusTest, KeysForAFieldNeverReachTheGame) {
  std::vector<std::string> ended, submitted;
  InputField* a = AddField("Chat", {20, 170, 200, 40}, &ended);
  a->onSubmit.AddListener([&](const std::string& t) { submitted.push_back(t); });
  Frames(1);
  Click({120, 190});
  Frames(2);
  ASSERT_TRUE(a->isFocused());
  const VirtualInput& input = world->input();
  bool seen = false;
  auto run = [&](int n) {
    for (int i = 0; i < n; ++i) {
      Frames(1);
      for (KeyCode k : {KeyCode::W, KeyCode::Space, KeyCode::Escape})
        seen |= input.GetKey(k) || input.GetKeyDown(k) || input.GetKeyUp(k);
    }
  };
  Key(SDL_SCANCODE_W, SDLK_w);
  Type("w");
  Key(SDL_SCANCODE_SPACE, SDLK_SPACE);
  Type(" ");
  run(3);
  EXPECT_EQ(a->text(), "w ");
  Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  run(3);
  EXPECT_FALSE(seen) << "a key typed into the field reached the game";
  EXPECT_FALSE(a->isFocused());
  EXPECT_EQ(ended, (std::vector<std::string>{"w "}));
  EXPECT_TRUE(submitted.empty()) << "Escape does not submit";
  // With no field focused the keys are the game's again.
  Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  run(2);
  EXPECT_TRUE(seen);
}

// The overlay's window takes the presses on it; the widgets under it get them once it is gone.
TEST_F(UiFocusTest, APressOnTheOverlayStaysWithTheOverlay) {
  int clicks = 0;
  AddButton("Under", {10, 10, 300, 220}, &clicks);  // the whole test window
  Frames(1);
  renderer->SetOverlayVisible(true);
  Frames(3);         // ImGui sizes a new window on its first frame and shows it from the second
  Click({60, 220});  // near the top-left corner, inside the overlay's window
  Frames(2);
  EXPECT_EQ(clicks, 0);
  renderer->SetOverlayVisible(false);
  Frames(1);
  Click({60, 220});
  Frames(2);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace gb::test
