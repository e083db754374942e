// The on-screen joystick and touch pad, driven by real pointer events through the UI module on
// the HUD pieces of data/templates (JoyStick, LookPad) under a canvas.
#include <gtest/gtest.h>

#include "platform/engine/Json.h"

#include <memory>

#include "game/match/Joystick.h"
#include "game/match/TouchControlsTypes.h"
#include "game/match/TouchPad.h"
#include "platform/engine/World.h"
#include "platform/ui/Ui.h"

namespace gb::game {
namespace {

// Drives the on-screen stick and look pad with pointer events and reads the result back from the
// input axes, as the game would. Pointer events go through the UI to whichever piece lies under
// them; the stick writes its axes during the event itself, while the pad's turn is read after a
// frame has run. Several effects, such as the knob snapping back, also wait for a frame, so the
// order of events and Frame calls in each test matters.
constexpr int kFinger = 0;

// A world holding just a canvas with the two controls. Each test gets its own, so touches and axis
// values don't carry over from one to the next.
class TouchControlsTest : public ::testing::Test {
 protected:
  TouchControlsTest() {
    // The component types have to be registered before the templates that use them are built.
    RegisterUiTypes(assets.types());
    RegisterTouchControlTypes(assets.types());
    ui = InstallUi(world);
    hud =
        world.InstantiateJson(Json::parse(R"({"name": "Canvas", "components": [{"type": "Canvas"}],
                        "children": [{"template": "LookPad"}, {"template": "JoyStick"}]})"),
                              "test hud");
    stick = hud->FindChild("JoyStick")->GetComponent<Joystick>();
    pad = hud->FindChild("LookPad")->GetComponent<TouchPad>();
    knob = hud->FindChild("JoyStick/Knob");
    base = hud->FindChild("JoyStick/Base");
    // Runs one frame so that the controls start; the stick measures its base then, and the tests
    // rely on that position.
    Frame();
  }

  void Frame() { world.Tick(1.0f / 60); }
  Vector2 Axes() {
    return {world.input().GetAxis("Horizontal"), world.input().GetAxis("Vertical")};
  }
  Vector2 Look() { return {world.input().GetAxis("Mouse X"), world.input().GetAxis("Mouse Y")}; }
  static Vector2 ScreenPos(Entity* e) { return e->GetComponent<RectTransform>()->screenPosition(); }
  Vector2 StickCentre() { return ScreenPos(&stick->entity()); }

  // Declared before the world, which is built from it. Members are destroyed in reverse order, so
  // the world goes first and its assets outlive it.
  Assets assets{GRAVBOX_DATA_DIR};
  World world{{.name = "touch", .seed = 3}, assets};
  UiSystem* ui = nullptr;
  Entity* hud = nullptr;
  Joystick* stick = nullptr;
  TouchPad* pad = nullptr;
  Entity* knob = nullptr;
  Entity* base = nullptr;
};

// For values that come out of layout or scaling, where float rounding makes an exact comparison
// too strict.
void ExpectNear(Vector2 actual, Vector2 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
}

TEST_F(TouchControlsTest, TemplatesBuildTheHudPieces) {
  EXPECT_FALSE(stick->auto_);
  EXPECT_EQ(stick->joy_model.Get(), knob);
  EXPECT_EQ(stick->joy_sphere.Get(), base);
  // Given in screen pixels; at the canvas's design size the base is centred 180 px from the left
  // and bottom edges.
  EXPECT_EQ(stick->startpos, Vector3(180, 180, 0)) << "the base, measured when it started";
  ExpectNear(ScreenPos(knob), StickCentre(), "knob rests on the base");
  EXPECT_TRUE(world.input().IsAxisRegistered("Horizontal"));
  EXPECT_TRUE(world.input().IsAxisRegistered("Mouse X"));
  // Each area takes its own touches.
  EXPECT_EQ(ui->Raycast(StickCentre()), &stick->entity());
  EXPECT_EQ(ui->Raycast({1000, 400}), &pad->entity());
}

TEST_F(TouchControlsTest, AnyDragGivesAUnitDirection) {
  struct Case {
    int pointer;
    Vector2 direction;
  };
  const Case cases[] = {{kFinger, {1, 0}},
                        {kFinger, {0, -1}},
                        {kFinger, {0.6f, 0.8f}},
                        {kMouseLeftPointer, {-0.8f, 0.6f}}};
  for (const Case& c : cases) {
    // One drag ends inside the 50 px radius and the other well outside it, yet both must give the
    // same deflection.
    for (float pixels : {10.0f, 200.0f}) {
      const Vector2 from = StickCentre();
      ui->PointerDown(c.pointer, from);
      EXPECT_EQ(Axes(), Vector2::zero) << "a touch alone writes nothing";
      ui->PointerMove(c.pointer, from + c.direction * pixels);
      ExpectNear(Axes(), c.direction, "full deflection whatever the drag length");
      EXPECT_NEAR(Axes().magnitude(), 1.0f, 1e-5f);
      ui->PointerUp(c.pointer, from + c.direction * pixels);
      // Lets the release finish, so that the next round starts with the knob at rest.
      Frame();
    }
  }
}

TEST_F(TouchControlsTest, RadiusLimitsTheKnob) {
  ASSERT_EQ(stick->radius, 50);
  const Vector2 from = StickCentre();
  ui->PointerDown(kFinger, from);
  ui->PointerMove(kFinger, from + Vector2(200, 0));
  // The finger is 200 px out, but the knob stops at the radius while the direction stays the same.
  ExpectNear(ScreenPos(knob), from + Vector2(50, 0), "knob 50 px right of the base");
  ExpectNear(stick->currpos, from + Vector2(50, 0), "currpos");
  EXPECT_EQ(stick->joydelta, Vector3(1, 0, 0));
  EXPECT_EQ(Axes(), Vector2(1, 0));
  // Inside the radius the knob follows the finger exactly.
  ui->PointerMove(kFinger, from + Vector2(-20, 30));
  // The offset is about 36 px long, under the limit of 50, so nothing is cut off.
  ExpectNear(ScreenPos(knob), from + Vector2(-20, 30), "knob under the finger");
}

TEST_F(TouchControlsTest, FixedStickReleasesAtOnceAndSnapsBackNextFrame) {
  const Vector2 from = StickCentre();
  // Lands slightly off centre on purpose: a fixed stick measures from its base, not from where the
  // finger went down, so the next move still points straight up.
  ui->PointerDown(kFinger, from + Vector2(5, 5));
  ui->PointerMove(kFinger, from + Vector2(0, 40));
  ui->PointerUp(kFinger, from + Vector2(0, 40));
  EXPECT_EQ(Axes(), Vector2::zero) << "released at once";
  EXPECT_FALSE(stick->touch);
  EXPECT_TRUE(stick->returnJoystick);
  ExpectNear(ScreenPos(knob), from + Vector2(0, 40), "knob still out until the frame");
  Frame();
  ExpectNear(ScreenPos(knob), from, "snapped back to the base");
  EXPECT_TRUE(knob->activeSelf());
  EXPECT_TRUE(base->activeSelf());
  EXPECT_FALSE(stick->returnJoystick);
  // Directions are kept on the ground plane: up on the screen becomes +z, and y stays 0.
  EXPECT_EQ(stick->lastDelta, Vector3(0, 0, 1)) << "the last direction is kept";
}

TEST_F(TouchControlsTest, FloatingStickAppearsUnderTheFingerAndHidesNextFrame) {
  stick->auto_ = true;
  // Well away from the resting place, so a base that failed to move under the finger would be
  // noticed.
  const Vector2 touchAt = StickCentre() + Vector2(-60, 70);
  ui->PointerDown(kFinger, touchAt);
  EXPECT_TRUE(knob->activeSelf());
  EXPECT_TRUE(base->activeSelf());
  ExpectNear(ScreenPos(base), touchAt, "base under the finger");
  ExpectNear(ScreenPos(knob), touchAt, "knob under the finger");
  EXPECT_EQ(stick->startpos, Vector3(touchAt.x, touchAt.y, 0));
  // Three pixels down from the touch. Measured from the old centre, the same point would be up and
  // to the left.
  ui->PointerMove(kFinger, touchAt + Vector2(0, -3));
  EXPECT_EQ(Axes(), Vector2(0, -1)) << "measured from where the finger went down";
  ui->PointerUp(kFinger, touchAt + Vector2(0, -3));
  EXPECT_EQ(Axes(), Vector2::zero);
  EXPECT_TRUE(knob->activeSelf()) << "hidden on the next frame, not at once";
  Frame();
  EXPECT_FALSE(knob->activeSelf());
  EXPECT_FALSE(base->activeSelf());
}

TEST_F(TouchControlsTest, OnlyTheFingerHoldingTheStickDrivesIt) {
  const Vector2 from = StickCentre();
  ui->PointerDown(kFinger, from);
  ui->PointerMove(kFinger, from + Vector2(30, 0));
  // The second finger also lands on the stick and drags upwards. Neither its move nor its release
  // may change the axes or let go for the first finger.
  ui->PointerDown(1, from + Vector2(0, 10));
  ui->PointerMove(1, from + Vector2(0, 60));
  ui->PointerUp(1, from + Vector2(0, 60));
  EXPECT_EQ(Axes(), Vector2(1, 0));
  EXPECT_TRUE(stick->touch);
  ui->PointerUp(kFinger, from + Vector2(30, 0));
  EXPECT_EQ(Axes(), Vector2::zero);
}

TEST_F(TouchControlsTest, HidingTheStickFreesItsAxesAndLetsGoOfTheFinger) {
  const Vector2 from = StickCentre();
  ui->PointerDown(kFinger, from);
  ui->PointerMove(kFinger, from + Vector2(-30, 0));
  ASSERT_EQ(Axes(), Vector2(-1, 0));
  stick->entity().SetActive(false);  // what getting into a vehicle does
  // Disabling must unregister the axes and not just zero them, or the hidden stick would keep its
  // claim on them.
  EXPECT_FALSE(world.input().IsAxisRegistered("Horizontal"));
  EXPECT_FALSE(world.input().IsAxisRegistered("Vertical"));
  EXPECT_EQ(Axes(), Vector2::zero);
  stick->entity().SetActive(true);
  EXPECT_TRUE(world.input().IsAxisRegistered("Horizontal"));
  EXPECT_FALSE(stick->touch);
  ExpectNear(ScreenPos(knob), from, "knob back on the base");
  // The finger that was lost is not followed any more.
  ui->PointerMove(kFinger, from + Vector2(0, 30));
  EXPECT_EQ(Axes(), Vector2::zero);
  // Ends the old touch before a new one starts, since the stick picks up a finger only when it
  // goes down.
  ui->PointerUp(kFinger, from + Vector2(0, 30));
  ui->PointerDown(kFinger, from);
  ui->PointerMove(kFinger, from + Vector2(0, 30));
  EXPECT_EQ(Axes(), Vector2(0, 1)) << "a new touch works";
}

TEST_F(TouchControlsTest, EnablingReplacesAnEarlierRegistration) {
  // Leaves a value behind, then lets another registration of the same axis set 0.7 while the stick
  // is off. Neither may survive when it is enabled again.
  world.input().SetAxis("Horizontal", 0.5f);
  stick->SetEnabled(false);
  world.input().RegisterAxis("Horizontal");
  world.input().SetAxis("Horizontal", 0.7f);
  stick->SetEnabled(true);
  EXPECT_TRUE(world.input().IsAxisRegistered("Horizontal"));
  EXPECT_EQ(world.input().GetAxis("Horizontal"), 0) << "fresh registration, value reset";
}

TEST_F(TouchControlsTest, ResetFixedStickStillMeasuresFromItsBase) {
  const Vector2 from = StickCentre();
  ui->PointerDown(kFinger, from);
  ui->PointerMove(kFinger, from + Vector2(0, 25));
  stick->Reset();
  EXPECT_FALSE(knob->activeSelf());
  // The stored start position is now the screen corner, so the next touch has to measure the base
  // again.
  EXPECT_EQ(stick->startpos, Vector3::zero);
  EXPECT_EQ(stick->joydelta, Vector3::zero);
  EXPECT_FALSE(stick->touch);
  EXPECT_EQ(Axes(), Vector2::zero) << "nothing keeps walking after a reset";
  ui->PointerUp(kFinger, from + Vector2(0, 25));
  Frame();
  // Measured from the screen corner, this drag would point up and to the right.
  ui->PointerDown(kFinger, from);
  EXPECT_TRUE(knob->activeSelf());
  ui->PointerMove(kFinger, from + Vector2(-10, 0));
  // The finger is at (170, 180). Seen from the corner that would read as roughly (0.69, 0.73)
  // instead of straight left.
  EXPECT_EQ(Axes(), Vector2(-1, 0));
}

TEST_F(TouchControlsTest, FixedBaseFollowsAScreenResize) {
  ui->SetScreenSize(2560, 1440);  // twice the canvas's design size: everything doubles
  const Vector2 from = StickCentre();
  // The base was at 180 and the scale is 2560 / 1280 = 2, which gives 360.
  ASSERT_NEAR(from.x, 360, 1e-3f);
  ui->PointerDown(kFinger, from);
  ui->PointerMove(kFinger, from + Vector2(10, 0));
  // With the start position left at the old (180, 180), this drag would come out as a diagonal.
  EXPECT_EQ(Axes(), Vector2(1, 0));
  ui->PointerUp(kFinger, from + Vector2(10, 0));
  Frame();
  ExpectNear(ScreenPos(knob), from, "back on the resized base");
  // Resized while the knob is out (fullscreen toggled mid-drag).
  ui->PointerDown(kFinger, from);
  ui->PointerMove(kFinger, from + Vector2(0, 20));
  ui->SetScreenSize(1280, 720);
  // Released at a point from the large screen. The knob must return to where the base is now, not
  // to where it was when the drag began.
  ui->PointerUp(kFinger, from + Vector2(0, 20));
  Frame();
  ExpectNear(ScreenPos(knob), {180, 180}, "back on the base at its new place");
}

TEST_F(TouchControlsTest, TouchPadTurnsByATenthAndStopsWhenTheFingerRests) {
  const Vector2 at{1000, 400};
  ui->PointerDown(kFinger, at);
  ui->PointerMove(kFinger, at + Vector2(30, -20));
  EXPECT_TRUE(pad->drag);
  // Resting: two more frames still turn, the third stops.
  const Vector2 expected[] = {{3, -2}, {3, -2}, {0, 0}, {0, 0}};
  for (int frame = 0; frame < 4; ++frame) {
    Frame();
    ExpectNear(Look(), expected[frame], ("frame " + std::to_string(frame)).c_str());
  }
  EXPECT_TRUE(pad->drag) << "the finger is still down";
  ui->PointerMove(kFinger, at + Vector2(40, -15));
  Frame();
  // The movement runs from the finger's last position, not from where it went down: (40, -15) less
  // (30, -20) is (10, 5), which gives (1, 0.5).
  ExpectNear(Look(), {1, 0.5f}, "moving again turns by a tenth of the movement");
  ui->PointerUp(kFinger, at + Vector2(40, -15));
  EXPECT_FALSE(pad->drag);
  // Cleared by the release itself, before any frame runs, so no leftover turn reaches the camera.
  EXPECT_EQ(pad->x, 0);
  Frame();
  EXPECT_EQ(Look(), Vector2::zero);
}

TEST_F(TouchControlsTest, TouchPadKeepsTheLastMovementOfAFrame) {
  const Vector2 at{900, 300};
  ui->PointerDown(kFinger, at);
  ui->PointerMove(kFinger, at + Vector2(50, 0));
  ui->PointerMove(kFinger, at + Vector2(54, 2));
  Frame();
  // From (50, 0) to (54, 2) is (4, 2), hence (0.4, 0.2). Adding up both events would give 5.4
  // across.
  ExpectNear(Look(), {0.4f, 0.2f}, "the last event's movement");
}

TEST_F(TouchControlsTest, OnlyTheFingerOnThePadTurnsTheView) {
  const Vector2 at{900, 300};
  ui->PointerDown(kFinger, at);
  ui->PointerMove(kFinger, at + Vector2(20, 0));
  ui->PointerDown(1, {1100, 200});
  ui->PointerMove(1, {1100, 260});
  // Lifting the second finger must not end the first one's drag either.
  ui->PointerUp(1, {1100, 260});
  EXPECT_TRUE(pad->drag);
  Frame();
  ExpectNear(Look(), {2, 0}, "the second finger is ignored");
}

TEST_F(TouchControlsTest, HidingThePadStopsTheTurnAndFreesItsAxes) {
  const Vector2 at{900, 300};
  ui->PointerDown(kFinger, at);
  ui->PointerMove(kFinger, at + Vector2(20, 0));
  Frame();
  ASSERT_NEAR(Look().x, 2, 1e-5f);
  pad->entity().SetActive(false);
  EXPECT_FALSE(world.input().IsAxisRegistered("Mouse X"));
  pad->entity().SetActive(true);
  // The finger never came up, but hiding the pad has dropped it, so this frame must not resume the
  // turn.
  Frame();
  EXPECT_FALSE(pad->drag);
  EXPECT_EQ(Look(), Vector2::zero);
}

TEST_F(TouchControlsTest, TheMouseDrivesThePadLikeAFinger) {
  const Vector2 at{1100, 500};
  // A move with no button down must not start a drag; it only leaves the pointer where the press
  // will happen.
  ui->PointerMove(kMouseLeftPointer, at);  // hovering first, as a real mouse does
  ui->PointerDown(kMouseLeftPointer, at);
  ui->PointerMove(kMouseLeftPointer, at + Vector2(-10, 0));
  Frame();
  ExpectNear(Look(), {-1, 0}, "mouse drag on the look area");
}

}  // namespace
}  // namespace gb::game
