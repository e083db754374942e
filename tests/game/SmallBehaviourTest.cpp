// The small scene behaviours: the spinners' angles after a number of frames or seconds, the
// turntable turning with a drag only inside its area, the quality selector listing, setting and
// saving the level, and the link buttons opening web addresses only.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/GameTypes.h"
#include "game/util/FpsDisplay.h"
#include "game/util/GraphicSettings.h"
#include "game/util/Rotate.h"
#include "game/util/Rotate1.h"
#include "game/util/RotateIcon.h"
#include "game/util/RotateObjectOnTouch.h"
#include "game/util/RotateVisual.h"
#include "game/util/Url.h"
#include "game/util/Url2.h"
#include "game/util/Url3.h"
#include "game/util/WebLink.h"
#include "platform/engine/World.h"
#include "platform/input/KeyCode.h"
#include "platform/render/FrontEnd.h"
#include "platform/render/Renderer.h"
#include "platform/store/SettingsStore.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Text.h"
#include "platform/ui/Ui.h"

namespace gb::game {
namespace {

// Checks the small behaviours in a World that has no window: a test creates an entity, adds the
// component, sets its fields or the input, and advances time. Behaviours act during Tick, so
// anything they read must be in place before the frame that is checked. Rotations are compared as
// one angle to a worked orientation, text and log lines as strings. The quality and link tests
// call the component's methods directly, as a UI event would.
class SmallBehaviourTest : public ::testing::Test {
 protected:
  // The types go into the registry of assets, which world was built on, before a test body adds
  // its first component.
  SmallBehaviourTest() { RegisterAllTypes(assets.types()); }
  // Degrees between the entity's rotation and the given Euler rotation.
  static float AngleTo(const Entity* e, Vector3 euler) {
    // The result is one unsigned angle, so near 0 means the same orientation, and whole turns do
    // not count: a yaw of 350 matches one of -10.
    return Quaternion::Angle(e->transform().rotation(), Quaternion::Euler(euler));
  }
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) world.Tick(dt);
  }

  // Declared before world, which is constructed from it; members are destroyed in reverse, so
  // assets also outlives world.
  Assets assets{GRAVBOX_DATA_DIR};
  World world{{.name = "small", .seed = 5}, assets};
};

// The read-out's average starts from 0 and moves a tenth of the way each frame, so the first
// 0.02 s frame reads as 2 ms; with an interval it waits that long between refreshes.
TEST_F(SmallBehaviourTest, FpsDisplayAveragesTheFrameTimeFromZero) {
  auto store = SettingsStore::OpenInMemory();
  store->SetInt("ShowFps", 1);
  world.SetStore(store.get());
  Entity* e = world.CreateEntity("FrameRate");
  auto* label = e->AddComponent<Text>();
  auto* fps = e->AddComponent<FpsDisplay>();
  ASSERT_EQ(fps->text.Get(), label) << "the text of its own entity";
  world.Tick(0.02f);
  EXPECT_EQ(label->text(), "2.0 ms (500 fps)");
  // The average is now 0.0038 s, and 1 / 0.0038 is 263.2, shown as 263.
  world.Tick(0.02f);
  EXPECT_EQ(label->text(), "3.8 ms (263 fps)") << "0.002 + (0.02 - 0.002) x 0.1";
  fps->interval = 0.09f;
  // Zeroed so that the wait counts from here, whatever the earlier frames left in the timer.
  fps->timer = 0;
  Frames(4, 0.02f);
  EXPECT_EQ(label->text(), "3.8 ms (263 fps)") << "0.08 s of 0.09: not refreshed yet";
  world.Tick(0.02f);
  EXPECT_NE(label->text(), "3.8 ms (263 fps)") << "0.1 s: refreshed";
  store->SetInt("ShowFps", 0);
  // One 0.02 s frame is well short of the 0.09 s interval, so hiding does not wait for the next
  // refresh.
  world.Tick(0.02f);
  EXPECT_EQ(label->text(), "") << "hidden with the setting";
  // The store is a local, destroyed when this body ends and so before the fixture's world; the
  // world has to let go of it first.
  world.SetStore(nullptr);
}

TEST_F(SmallBehaviourTest, RotateTurnsByItsSpeedEveryFrameWhateverTheFrameTime) {
  Entity* e = world.CreateEntity("Spinner");
  auto* r = e->AddComponent<Rotate>();
  r->speed_y = 2;
  // 10 frames, of uneven lengths: 20 degrees all the same.
  Frames(5, 0.01f);
  // A speed per second would give only 2 x 0.55 = 1.1 degrees over these ten frames.
  Frames(5, 0.1f);
  EXPECT_NEAR(AngleTo(e, {0, 20, 0}), 0, 0.05f);
  r->speed_y = 0;
  r->speed_z = -3;
  Frames(4, 0.05f);
  // Four frames at -3 make -12 degrees; the angle is unsigned, so it reads 12 against the earlier
  // yaw.
  EXPECT_NEAR(AngleTo(e, {0, 20, 0}), 12, 0.05f) << "another 12 degrees, about z";
}

TEST_F(SmallBehaviourTest, TimedSpinnersTurnAtTheirRatePerSecond) {
  struct Case {
    const char* what;
    float seconds;
    Vector3 expected;  // Euler degrees after that time
  };
  // Rotate1 and RotateIcon run at their default speeds here; only RotateVisual is given one.
  Entity* slow = world.CreateEntity("Slow");
  slow->AddComponent<Rotate1>();
  Entity* icon = world.CreateEntity("Icon");
  icon->AddComponent<RotateIcon>();
  Entity* visual = world.CreateEntity("Visual");
  visual->AddComponent<RotateVisual>()->speed = 90;
  Frames(100, 0.02f);  // 2 s
  const Case cases[] = {{"Rotate1: 3 deg/s about z", 2, {0, 0, 6}},
                        {"RotateIcon: 50 deg/s clockwise about z", 2, {0, 0, -100}},
                        {"RotateVisual: speed deg/s about y", 2, {0, 180, 0}}};
  // Same order as cases: the loop below pairs the two arrays by index.
  const Entity* entities[] = {slow, icon, visual};
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(AngleTo(entities[i], cases[i].expected), 0, 0.1f) << cases[i].what;
}

TEST_F(SmallBehaviourTest, TurntableTurnsWithADragOnlyInsideItsArea) {
  Entity* table = world.CreateEntity("Turntable");
  auto* t = table->AddComponent<RotateObjectOnTouch>();
  VirtualInput& input = world.input();
  struct Step {
    const char* what;
    bool inArea, held;
    float mouseX;
    float expectedY;  // total yaw afterwards, degrees
  };
  // The steps run on one turntable without a reset, so each expected yaw includes the earlier
  // ones. A unit of mouse movement turns it 15 degrees the other way: 2 gives -30, then -1 adds 15
  // and leaves -15.
  const Step steps[] = {
      {"outside, button held: ignored", false, true, 2, 0},
      {"inside, button up: ignored", true, false, 2, 0},
      {"inside, held, dragging right turns left", true, true, 2, -30},
      {"inside, held, dragging left turns back", true, true, -1, -15},
      {"left the area again: ignored", false, true, 4, -15},
  };
  for (const Step& s : steps) {
    if (s.inArea)
      t->TouchArea();
    else
      t->NotTouchArea();
    input.SetKey(KeyCode::Mouse0, s.held);
    input.SetAxis("Mouse X", s.mouseX);
    world.Tick(1.0f / 60);
    EXPECT_EQ(t->InTouchArea, s.inArea) << s.what;
    EXPECT_NEAR(AngleTo(table, {0, s.expectedY, 0}), 0, 0.05f) << s.what;
  }
  // A finger held on the area counts as the primary pointer.
  input.SetKey(KeyCode::Mouse0, false);
  // The last step left the area, so it has to be entered again before the finger goes down.
  t->TouchArea();
  t->PointerDown();
  input.SetAxis("Mouse X", 1);
  world.Tick(1.0f / 60);
  EXPECT_NEAR(AngleTo(table, {0, -30, 0}), 0, 0.05f);
  // The area is still touched and nothing here resets the axis, so lifting the finger is what must
  // stop the turning.
  t->PointerUp();
  world.Tick(1.0f / 60);
  EXPECT_NEAR(AngleTo(table, {0, -30, 0}), 0, 0.05f) << "lifted: no more turning";
}

TEST_F(SmallBehaviourTest, QualitySelectorListsSetsAndSavesTheLevel) {
  InstallUi(world);
  std::unique_ptr<SettingsStore> store = SettingsStore::OpenInMemory();
  // Stored before the renderer is installed, which takes its starting level from the store.
  store->SetInt(QualitySettings::kStoreKey, 1);
  Renderer* renderer = Renderer::Install(world, nullptr, nullptr, nullptr, store.get());
  ASSERT_EQ(renderer->quality().GetQualityLevel(), 1);
  Entity* canvas = world.CreateEntity("Canvas");
  Entity* e = world.CreateEntity("Quality", canvas);
  auto* list = e->AddComponent<Dropdown>();
  auto* gs = e->AddComponent<GraphicSettings>();
  gs->dropDown = list;
  // The selector fills the list and picks the current entry during this frame.
  world.Tick(1.0f / 60);
  EXPECT_EQ(list->options(), (std::vector<std::string>{"Low", "Medium", "High", "Ultra"}));
  EXPECT_EQ(list->value(), 1) << "the current level is selected";

  struct Case {
    int choice, level;
  };
  // Starting from level 1, each choice differs from the level before it, so a call that did
  // nothing would fail.
  for (const Case c : {Case{3, 3}, Case{0, 0}, Case{2, 2}}) {
    // Changes the selection without raising the dropdown's event, which leaves the explicit
    // SetQuality call to apply it.
    list->SetValueWithoutNotify(c.choice);
    gs->SetQuality();
    EXPECT_EQ(renderer->quality().GetQualityLevel(), c.level);
    // The fallback of -1 is no valid level, so a missing key cannot pass for level 0.
    EXPECT_EQ(store->GetInt(QualitySettings::kStoreKey, -1), c.level) << "saved at once";
  }
}

TEST(WebLinkTest, OnlyWebAddressesAreOpened) {
  struct Case {
    const char* url;
    bool web;
  };
  // A link needs http or https in either case, then a host that is not empty. Spaces, line breaks,
  // double quotes and backticks are refused, and so is a space before the scheme.
  const Case cases[] = {
      {"https://example.com/maker", true},
      {"http://example.com", true},
      {"HTTPS://Example.com/a?b=c#d", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"https://", false},
      {"https:///path", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n&rm -rf", false},
      {"https://example.com/\"quoted\"", false},
      {"https://example.com/`cmd`", false},
      {"example.com", false},
      {"", false},
      {" https://example.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FrontEnd::IsWebLink(c.url), c.web) << c.url;
}

TEST_F(SmallBehaviourTest, LinkButtonsRefuseWhatIsNotAWebAddress) {
  Entity* e = world.CreateEntity("Links");
  auto* a = e->AddComponent<Url>();
  auto* b = e->AddComponent<Url2>();
  auto* c = e->AddComponent<Url3>();
  a->link = "file:///etc/passwd";
  b->link = "https://example.com";  // headless: no window to open it from
  c->link = "";
  // Called for its effect, not its result; the lines logged by the three calls are read from the
  // second Capture below.
  world.log().Capture();
  a->url();
  b->url2();
  c->url3();
  // The file address and the empty link count as refused, while the valid one gets as far as the
  // missing window. Matching is by substring, so rewording either log message changes these
  // counts.
  int refused = 0, noWindow = 0;
  for (const LogLine& line : world.log().Capture()) {
    if (line.text.find("not a web address") != std::string::npos) ++refused;
    if (line.text.find("no window") != std::string::npos) ++noWindow;
  }
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(noWindow, 1);
  // Even a valid address returns false when there is no window. The call comes after the counting,
  // so its own log line is not included.
  EXPECT_FALSE(OpenWebLink(world, "https://example.com"));
}

}  // namespace
}  // namespace gb::game
