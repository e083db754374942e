// Virtual input: frame edges, bindings, axis smoothing, virtual sources and "moved last wins".
#include "platform/input/VirtualInput.h"

#include <gtest/gtest.h>

#include "platform/core/Log.h"

namespace gb {
namespace {

// The game's bindings, from the data folder as every world gets them.
const InputBindings& GameBindings() {
  static const InputBindings bindings = LoadInputBindings(GRAVBOX_DATA_DIR "/input/bindings.json");
  return bindings;
}

// At 3 units per second, a frame moves a keyboard axis by 0.3.
constexpr float kFrame = 0.1f;  // s; a long frame keeps the smoothing numbers round

// Groups the three answers for one key or button, so a single comparison also catches a flag that
// should have been false.
struct Edges {
  bool held, down, up;
  bool operator==(const Edges&) const = default;
};

// GoogleTest finds this operator and uses it to print readable values when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Edges& e) {
  return out << "{held " << e.held << ", down " << e.down << ", up " << e.up << "}";
}

Edges KeyEdges(const VirtualInput& input, KeyCode key) {
  return {input.GetKey(key), input.GetKeyDown(key), input.GetKeyUp(key)};
}

Edges ButtonEdges(const VirtualInput& input, const char* name) {
  return {input.GetButton(name), input.GetButtonDown(name), input.GetButtonUp(name)};
}

// The first frame of a press counts as held and down together; the release frame is up but no
// longer held.
constexpr Edges kIdle{false, false, false}, kPressed{true, true, false}, kHeld{true, false, false},
    kReleased{false, false, true};

TEST(VirtualInput, DownStaysTrueForTheWholeFrameAndOnlyThatFrame) {
  VirtualInput input(nullptr, GameBindings());
  input.SetKey(KeyCode::Space, true);
  EXPECT_EQ(KeyEdges(input, KeyCode::Space), kIdle);  // not sampled yet
  input.BeginFrame(kFrame);
  for (int fixedStep = 0; fixedStep < 5; ++fixedStep) {  // every reader of the frame sees it
    EXPECT_EQ(KeyEdges(input, KeyCode::Space), kPressed);
    EXPECT_EQ(ButtonEdges(input, "Jump"), kPressed);
  }
  input.BeginFrame(kFrame);
  EXPECT_EQ(KeyEdges(input, KeyCode::Space), kHeld);
  EXPECT_EQ(ButtonEdges(input, "Jump"), kHeld);
  input.SetKey(KeyCode::Space, false);
  input.BeginFrame(kFrame);
  EXPECT_EQ(KeyEdges(input, KeyCode::Space), kReleased);
  EXPECT_EQ(ButtonEdges(input, "Jump"), kReleased);
  input.BeginFrame(kFrame);
  EXPECT_EQ(KeyEdges(input, KeyCode::Space), kIdle);
  EXPECT_EQ(ButtonEdges(input, "Jump"), kIdle);
}

TEST(VirtualInput, PressAndReleaseBetweenFramesCountsAsOneDownThenUp) {
  VirtualInput input(nullptr, GameBindings());
  input.SetKey(KeyCode::Mouse0, true);
  input.SetKey(KeyCode::Mouse0, false);
  input.BeginFrame(kFrame);
  EXPECT_EQ(KeyEdges(input, KeyCode::Mouse0), kPressed);
  EXPECT_TRUE(input.GetMouseButtonDown(0));
  EXPECT_EQ(ButtonEdges(input, "Fire"), kPressed);
  input.BeginFrame(kFrame);
  EXPECT_EQ(KeyEdges(input, KeyCode::Mouse0), kReleased);
  EXPECT_TRUE(input.GetMouseButtonUp(0));
  EXPECT_EQ(ButtonEdges(input, "Fire"), kReleased);
  input.BeginFrame(kFrame);
  EXPECT_EQ(ButtonEdges(input, "Fire"), kIdle);

  // Released and pressed again between frames while held: a fresh down, no up.
  input.SetKey(KeyCode::R, true);
  input.BeginFrame(kFrame);
  input.SetKey(KeyCode::R, false);
  input.SetKey(KeyCode::R, true);
  input.BeginFrame(kFrame);
  EXPECT_EQ(KeyEdges(input, KeyCode::R), kPressed);
  EXPECT_EQ(ButtonEdges(input, "Reload"), kPressed);

  // Key repeat (down written again while down) is not a new press.
  input.SetKey(KeyCode::R, true);
  input.BeginFrame(kFrame);
  EXPECT_EQ(ButtonEdges(input, "Reload"), kHeld);
}

TEST(VirtualInput, DefaultButtonBindings) {
  const struct {
    const char* button;
    KeyCode key;
  } bindings[] = {
      {"Fire", KeyCode::Mouse0},     {"Aim", KeyCode::Mouse1},    {"Sit", KeyCode::C},
      {"Jump", KeyCode::Space},      {"Run", KeyCode::LeftShift}, {"Reload", KeyCode::R},
      {"NextWeapon", KeyCode::Q},    {"Remove", KeyCode::X},      {"Rotate", KeyCode::E},
      {"Freeze", KeyCode::F},        {"Plus", KeyCode::Equals},   {"Plus", KeyCode::Plus},
      {"Plus", KeyCode::KeypadPlus}, {"Minus", KeyCode::Minus},   {"Pause", KeyCode::Escape},
      {"Score", KeyCode::Tab},       {"Music", KeyCode::M},       {"Submit", KeyCode::Return},
      {"Cancel", KeyCode::Escape},
  };
  for (const auto& b : bindings) {
    VirtualInput input(nullptr, GameBindings());
    input.SetKey(b.key, true);
    input.BeginFrame(kFrame);
    EXPECT_EQ(ButtonEdges(input, b.button), kPressed) << b.button << " from " << KeyName(b.key);
    input.SetKey(b.key, false);
    input.BeginFrame(kFrame);
    EXPECT_EQ(ButtonEdges(input, b.button), kReleased) << b.button << " from " << KeyName(b.key);
  }
  // Keys of one button do not leak into another.
  VirtualInput input(nullptr, GameBindings());
  input.SetKey(KeyCode::Space, true);
  input.BeginFrame(kFrame);
  EXPECT_FALSE(input.GetButton("Fire"));
  EXPECT_FALSE(input.GetButton("Run"));
}

TEST(VirtualInput, MouseWheelTapsNextWeaponEachTurningFrame) {
  VirtualInput input(nullptr, GameBindings());
  input.AddMouseWheel(1);
  input.AddMouseWheel(1);
  input.BeginFrame(kFrame);
  EXPECT_EQ(ButtonEdges(input, "NextWeapon"), kPressed);
  EXPECT_EQ(input.mouseScrollDelta(), 2.0f);
  input.SetMouseWheel(-1);  // either direction
  input.BeginFrame(kFrame);
  EXPECT_EQ(ButtonEdges(input, "NextWeapon"), kPressed);
  input.BeginFrame(kFrame);
  EXPECT_EQ(ButtonEdges(input, "NextWeapon"), kReleased);
  EXPECT_EQ(input.mouseScrollDelta(), 0.0f);
}

TEST(VirtualInput, HudButtonOrKeysHoldTheButton) {
  VirtualInput input(nullptr, GameBindings());
  input.RegisterButton("Fire");
  input.SetButton("Fire", true);
  EXPECT_FALSE(input.GetButton("Fire"));  // seen from the next frame on
  input.BeginFrame(kFrame);
  EXPECT_EQ(ButtonEdges(input, "Fire"), kPressed);
  input.SetKey(KeyCode::Mouse0, true);
  input.BeginFrame(kFrame);
  EXPECT_TRUE(input.GetButton("Fire"));
  input.ReleaseButton("Fire");  // the mouse still holds it
  input.BeginFrame(kFrame);
  EXPECT_EQ(ButtonEdges(input, "Fire"), kHeld);
  input.SetKey(KeyCode::Mouse0, false);
  input.BeginFrame(kFrame);
  EXPECT_EQ(ButtonEdges(input, "Fire"), kReleased);

  // A HUD tap between frames behaves like a key tap.
  input.PressButton("Fire");
  input.ReleaseButton("Fire");
  input.BeginFrame(kFrame);
  EXPECT_EQ(ButtonEdges(input, "Fire"), kPressed);
  input.BeginFrame(kFrame);
  EXPECT_EQ(ButtonEdges(input, "Fire"), kReleased);
}

TEST(VirtualInput, ScriptedHoldAcrossFramesIsLikeAHeldKey) {
  VirtualInput scripted(nullptr, GameBindings()), keyed(nullptr, GameBindings());
  scripted.SetButton("Jump", true);  // a bound name needs no registration
  keyed.SetKey(KeyCode::Space, true);
  scripted.SetAxis("Vertical", 1);
  for (int frame = 0; frame < 6; ++frame) {
    scripted.BeginFrame(kFrame);
    keyed.BeginFrame(kFrame);
    EXPECT_EQ(ButtonEdges(scripted, "Jump"), ButtonEdges(keyed, "Jump")) << "frame " << frame;
    EXPECT_EQ(ButtonEdges(scripted, "Jump"), frame == 0 ? kPressed : kHeld);
    EXPECT_EQ(scripted.GetAxis("Vertical"), 1.0f);
  }
  scripted.SetButton("Jump", false);
  keyed.SetKey(KeyCode::Space, false);
  scripted.BeginFrame(kFrame);
  keyed.BeginFrame(kFrame);
  EXPECT_EQ(ButtonEdges(scripted, "Jump"), kReleased);
  EXPECT_EQ(ButtonEdges(keyed, "Jump"), kReleased);
}

TEST(VirtualInput, KeyboardAxesSmoothSnapAndFallBack) {
  VirtualInput input(nullptr, GameBindings());
  const auto frame = [&] { input.BeginFrame(kFrame); };
  input.SetKey(KeyCode::D, true);
  frame();
  EXPECT_NEAR(input.GetAxis("Horizontal"), 0.3f, 1e-5f);  // sensitivity 3/s
  EXPECT_EQ(input.GetAxisRaw("Horizontal"), 1.0f);
  frame();
  EXPECT_NEAR(input.GetAxis("Horizontal"), 0.6f, 1e-5f);
  input.SetKey(KeyCode::D, false);
  frame();
  EXPECT_NEAR(input.GetAxis("Horizontal"), 0.3f, 1e-5f);  // gravity 3/s
  EXPECT_EQ(input.GetAxisRaw("Horizontal"), 0.0f);
  input.SetKey(KeyCode::LeftArrow, true);  // reversing snaps through 0 first
  frame();
  EXPECT_NEAR(input.GetAxis("Horizontal"), -0.3f, 1e-5f);
  EXPECT_EQ(input.GetAxisRaw("Horizontal"), -1.0f);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(input.GetAxis("Horizontal"), -1.0f);  // clamped at the target
  input.SetKey(KeyCode::RightArrow, true);        // both ways at once cancel out
  frame();
  EXPECT_EQ(input.GetAxisRaw("Horizontal"), 0.0f);
  EXPECT_NEAR(input.GetAxis("Horizontal"), -0.7f, 1e-5f);

  const struct {
    KeyCode key;
    const char* axis;
    float raw;
  } keys[] = {{KeyCode::W, "Vertical", 1},    {KeyCode::UpArrow, "Vertical", 1},
              {KeyCode::S, "Vertical", -1},   {KeyCode::DownArrow, "Vertical", -1},
              {KeyCode::A, "Horizontal", -1}, {KeyCode::RightArrow, "Horizontal", 1}};
  for (const auto& k : keys) {
    VirtualInput fresh(nullptr, GameBindings());
    fresh.SetKey(k.key, true);
    fresh.BeginFrame(kFrame);
    EXPECT_EQ(fresh.GetAxisRaw(k.axis), k.raw) << KeyName(k.key);
  }
}

TEST(VirtualInput, MouseAxesAreTheFramesDeltaTimesSensitivity) {
  VirtualInput input(nullptr, GameBindings());
  input.AddMouseDelta({10, -20});
  input.AddMouseDelta({5, 0});
  input.SetMousePosition({100, 200});
  input.BeginFrame(kFrame);
  EXPECT_NEAR(input.GetAxis("Mouse X"), 1.5f, 1e-5f);
  EXPECT_NEAR(input.GetAxis("Mouse Y"), -2.0f, 1e-5f);  // y up is positive
  EXPECT_NEAR(input.GetAxisRaw("Mouse X"), 1.5f, 1e-5f);
  EXPECT_EQ(input.mouseDelta(), Vector2(15, -20));
  EXPECT_EQ(input.mousePosition(), Vector2(100, 200));
  input.BeginFrame(kFrame);
  EXPECT_EQ(input.GetAxis("Mouse X"), 0.0f);
  EXPECT_EQ(input.mouseDelta(), Vector2::zero);
  EXPECT_EQ(input.mousePosition(), Vector2(100, 200));
  input.mouseSensitivity = 0.5f;
  input.AddMouseDelta({4, 0});
  input.BeginFrame(kFrame);
  EXPECT_EQ(input.GetAxis("Mouse X"), 2.0f);
}

// The player's sensitivity factor and vertical inversion change the mouse only: a touch pad
// writing the same axes keeps its own values.
TEST(VirtualInput, ThePlayersMouseFactorAndInversionScaleOnlyTheMouse) {
  VirtualInput input(nullptr, GameBindings());
  input.mouseSensitivityScale = 2.5f;
  input.invertMouseY = true;
  input.AddMouseDelta({4, 10});
  input.BeginFrame(kFrame);
  EXPECT_NEAR(input.GetAxis("Mouse X"), 4 * 0.1f * 2.5f, 1e-5f);
  EXPECT_NEAR(input.GetAxis("Mouse Y"), -10 * 0.1f * 2.5f, 1e-5f);  // mouse up looks down
  input.RegisterAxis("Mouse Y");
  input.SetAxis("Mouse Y", 0.7f);  // the touch pad's finger
  EXPECT_EQ(input.GetAxis("Mouse Y"), 0.7f);
}

TEST(VirtualInput, RegisteringAgainReplacesTheAxisAndResetsIt) {
  VirtualInput input(nullptr, GameBindings());
  input.RegisterAxis("Horizontal");
  input.SetAxis("Horizontal", 0.5f);
  EXPECT_EQ(input.GetAxis("Horizontal"), 0.5f);  // axes are seen at once
  input.RegisterAxis("Horizontal");
  EXPECT_TRUE(input.IsAxisRegistered("Horizontal"));
  EXPECT_EQ(input.GetAxis("Horizontal"), 0.0f);
  input.SetAxis("Horizontal", 0.5f);
  EXPECT_EQ(input.GetAxis("Horizontal"), 0.5f);

  input.RegisterAxis("Throttle");  // a HUD-only axis
  input.SetAxis("Throttle", 0.4f);
  EXPECT_EQ(input.GetAxis("Throttle"), 0.4f);
  EXPECT_EQ(input.GetAxisRaw("Throttle"), 0.4f);
  input.RegisterAxis("Throttle");
  EXPECT_EQ(input.GetAxis("Throttle"), 0.0f);
  input.UnregisterAxis("Throttle");
  EXPECT_FALSE(input.IsAxisKnown("Throttle"));

  input.UnregisterAxis("Horizontal");  // back to the keyboard alone
  EXPECT_FALSE(input.IsAxisRegistered("Horizontal"));
  EXPECT_EQ(input.GetAxis("Horizontal"), 0.0f);
}

TEST(VirtualInput, WhicheverSourceMovedLastWins) {
  VirtualInput input(nullptr, GameBindings());
  input.RegisterAxis("Horizontal");
  input.SetKey(KeyCode::D, true);
  for (int i = 0; i < 5; ++i) input.BeginFrame(kFrame);
  EXPECT_EQ(input.GetAxis("Horizontal"), 1.0f);  // keyboard moved, the axis never did
  input.SetAxis("Horizontal", -1);
  EXPECT_EQ(input.GetAxis("Horizontal"), -1.0f);  // joystick moved last
  EXPECT_EQ(input.GetAxisRaw("Horizontal"), -1.0f);
  input.BeginFrame(kFrame);
  EXPECT_EQ(input.GetAxis("Horizontal"), -1.0f);  // the held key is not moving
  input.SetKey(KeyCode::D, false);
  input.BeginFrame(kFrame);
  EXPECT_NEAR(input.GetAxis("Horizontal"), 0.7f, 1e-5f);  // the key let go: keyboard moved
  EXPECT_EQ(input.GetAxisRaw("Horizontal"), 0.0f);
  input.SetAxis("Horizontal", -1);  // the same value again is not a move
  EXPECT_NEAR(input.GetAxis("Horizontal"), 0.7f, 1e-5f);
  input.SetAxis("Horizontal", -0.5f);
  EXPECT_EQ(input.GetAxis("Horizontal"), -0.5f);

  // Touch pad against mouse on the look axes.
  input.RegisterAxis("Mouse X");
  input.SetAxis("Mouse X", 0.8f);
  input.BeginFrame(kFrame);
  EXPECT_EQ(input.GetAxis("Mouse X"), 0.8f);  // the mouse did not move
  input.AddMouseDelta({30, 0});
  input.BeginFrame(kFrame);
  EXPECT_NEAR(input.GetAxis("Mouse X"), 3.0f, 1e-5f);
  input.SetAxis("Mouse X", 0.1f);
  EXPECT_EQ(input.GetAxis("Mouse X"), 0.1f);
}

TEST(VirtualInput, UnknownNamesReadAsZeroAndLogOnce) {
  Logger log("input-test");
  const LogLevel saved = Log::StderrLevel();
  Log::SetStderrLevel(LogLevel::Off);
  VirtualInput input(&log, GameBindings());
  EXPECT_EQ(input.GetAxis("Nope"), 0.0f);
  EXPECT_EQ(input.GetAxisRaw("Nope"), 0.0f);
  input.SetAxis("Nope", 1);  // no registration appears from a write
  EXPECT_EQ(input.GetAxis("Nope"), 0.0f);
  EXPECT_FALSE(input.GetButton("Nope"));
  EXPECT_FALSE(input.GetButtonDown("Nope"));
  input.SetButton("Nope", true);
  input.BeginFrame(kFrame);
  EXPECT_FALSE(input.GetButtonUp("Nope"));
  EXPECT_FALSE(input.GetButton("Nope"));
  EXPECT_EQ(input.GetAxis("Other"), 0.0f);
  EXPECT_FALSE(input.GetButton("fire"));  // names are case-sensitive
  const std::vector<LogLine> lines = log.TakeCaptured();
  ASSERT_EQ(lines.size(), 4u);  // axis Nope, button Nope, axis Other, button fire
  EXPECT_EQ(lines[0].level, LogLevel::Warn);
  EXPECT_NE(lines[0].text.find("\"Nope\""), std::string::npos);
  EXPECT_NE(lines[1].text.find("button"), std::string::npos);
  EXPECT_NE(lines[2].text.find("\"Other\""), std::string::npos);
  EXPECT_NE(lines[3].text.find("\"fire\""), std::string::npos);
  Log::SetStderrLevel(saved);

  VirtualInput silent;  // no logger is fine
  EXPECT_EQ(silent.GetAxis("Nope"), 0.0f);
}

TEST(VirtualInput, UnregisteringAHeldButtonReleasesIt) {
  VirtualInput input(nullptr, GameBindings());
  input.RegisterButton("On/Off");
  input.SetButton("On/Off", true);
  input.BeginFrame(kFrame);
  EXPECT_EQ(ButtonEdges(input, "On/Off"), kPressed);
  input.RegisterButton("Jump");
  input.SetButton("Jump", true);
  input.BeginFrame(kFrame);
  input.UnregisterButton("Jump");
  input.BeginFrame(kFrame);
  EXPECT_EQ(ButtonEdges(input, "Jump"), kReleased);
  EXPECT_TRUE(input.IsButtonKnown("Jump"));  // still bound to Space
  input.UnregisterButton("On/Off");
  EXPECT_FALSE(input.IsButtonKnown("On/Off"));
}

TEST(VirtualInput, AnyKeyMouseButtonsAndReleaseAll) {
  VirtualInput input(nullptr, GameBindings());
  input.BeginFrame(kFrame);
  EXPECT_FALSE(input.anyKey());
  input.SetKey(KeyCode::None, true);  // ignored
  input.SetKey(KeyCode::Mouse2, true);
  input.BeginFrame(kFrame);
  EXPECT_TRUE(input.anyKey());
  EXPECT_TRUE(input.anyKeyDown());
  EXPECT_TRUE(input.GetMouseButton(2));
  EXPECT_FALSE(input.GetMouseButton(0));
  EXPECT_FALSE(input.GetMouseButton(7));
  EXPECT_FALSE(input.GetMouseButton(-1));
  EXPECT_FALSE(input.GetKey(KeyCode::None));
  input.BeginFrame(kFrame);
  EXPECT_FALSE(input.anyKeyDown());
  input.SetKey(KeyCode::W, true);
  input.BeginFrame(kFrame);
  input.ReleaseAll();
  input.BeginFrame(kFrame);
  EXPECT_FALSE(input.anyKey());
  EXPECT_TRUE(input.GetMouseButtonUp(2));
  EXPECT_TRUE(input.GetKeyUp(KeyCode::W));
}

TEST(KeyCode, NamesRoundTripAndParseLeniently) {
  // Covers each value below the count, so a key whose name is missing or shared with another one
  // fails.
  for (int i = 1; i < kKeyCount; ++i) {
    const KeyCode key = static_cast<KeyCode>(i);
    EXPECT_EQ(KeyFromName(KeyName(key)), key) << KeyName(key);
  }
  // Letter case is ignored and short forms such as "esc" are accepted, but the whole name has to
  // match: "Spac" and "Spacebar" both fail. "Count" marks the end of the enum and is not a key.
  const struct {
    const char* text;
    KeyCode key;
  } cases[] = {{"a", KeyCode::A},
               {"Z", KeyCode::Z},
               {"7", KeyCode::Alpha7},
               {"space", KeyCode::Space},
               {"LEFTSHIFT", KeyCode::LeftShift},
               {"Enter", KeyCode::Return},
               {"esc", KeyCode::Escape},
               {"F12", KeyCode::F12},
               {"mouse1", KeyCode::Mouse1},
               {"Equals", KeyCode::Equals},
               {"", KeyCode::None},
               {"Spacebar", KeyCode::None},
               {"Spac", KeyCode::None},
               {"Count", KeyCode::None}};
  for (const auto& c : cases) EXPECT_EQ(KeyFromName(c.text), c.key) << c.text;
  EXPECT_STREQ(KeyName(KeyCode::Mouse0), "Mouse0");
  EXPECT_STREQ(KeyName(KeyCode::Count), "None");
}

}  // namespace
}  // namespace gb

namespace gb {
namespace {

// While a text field has the keyboard no reader sees a keyboard key, named buttons and keyboard
// axes included; a key that was down during the capture stays the text's until it is released,
// even after the capture ends, while the mouse and the HUD's virtual sources go on working.
TEST(VirtualInput, TextCaptureWithholdsKeysUntilTheyAreReleased) {
  VirtualInput input(nullptr, GameBindings());
  input.SetKey(KeyCode::W, true);  // walking when the chat opens
  input.BeginFrame(kFrame);
  ASSERT_EQ(input.GetAxisRaw("Vertical"), 1);

  input.SetTextCapture(true);
  input.SetKey(KeyCode::Space, true);   // typed while the field has the keyboard
  input.SetKey(KeyCode::Mouse0, true);  // the mouse is not the keyboard
  input.PressButton("Sit");             // nor is a HUD button
  input.BeginFrame(kFrame);
  EXPECT_EQ(KeyEdges(input, KeyCode::W), kReleased) << "a held key lets go once";
  EXPECT_EQ(input.GetAxisRaw("Vertical"), 0);
  EXPECT_EQ(KeyEdges(input, KeyCode::Space), kIdle);
  EXPECT_EQ(ButtonEdges(input, "Jump"), kIdle);
  EXPECT_EQ(ButtonEdges(input, "Fire"), kPressed);
  EXPECT_EQ(ButtonEdges(input, "Sit"), kPressed);
  EXPECT_FALSE(input.anyKeyDown() && input.GetKeyDown(KeyCode::Space));

  // Escape goes down and the field closes at once (the capture ends before the next frame):
  // the game never sees that Escape, nor the keys still held from the typing.
  input.SetKey(KeyCode::Escape, true);
  input.SetTextCapture(false);
  input.BeginFrame(kFrame);
  EXPECT_EQ(ButtonEdges(input, "Pause"), kIdle);
  EXPECT_EQ(KeyEdges(input, KeyCode::Escape), kIdle);
  EXPECT_EQ(KeyEdges(input, KeyCode::W), kIdle);
  EXPECT_EQ(ButtonEdges(input, "Jump"), kIdle);
  EXPECT_EQ(input.GetAxisRaw("Vertical"), 0);

  // Released and pressed again, each is the game's once more.
  for (KeyCode k : {KeyCode::W, KeyCode::Space, KeyCode::Escape}) input.SetKey(k, false);
  input.BeginFrame(kFrame);
  for (KeyCode k : {KeyCode::W, KeyCode::Space}) input.SetKey(k, true);
  input.BeginFrame(kFrame);
  EXPECT_EQ(KeyEdges(input, KeyCode::W), kPressed);
  EXPECT_EQ(ButtonEdges(input, "Jump"), kPressed);
  EXPECT_EQ(input.GetAxisRaw("Vertical"), 1);

  // A tap that comes and goes inside one capture is nobody's press, then or later.
  input.SetTextCapture(true);
  input.SetKey(KeyCode::R, true);
  input.SetKey(KeyCode::R, false);
  input.BeginFrame(kFrame);
  input.SetTextCapture(false);
  EXPECT_EQ(ButtonEdges(input, "Reload"), kIdle);
  input.BeginFrame(kFrame);
  EXPECT_EQ(ButtonEdges(input, "Reload"), kIdle);
}

}  // namespace
}  // namespace gb
