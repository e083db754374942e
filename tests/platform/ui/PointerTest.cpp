// Pointer routing: clicks, presses, drags, hover, bubbling and several fingers at once.
#include "UiFixture.h"
#include "platform/input/InputBindings.h"

namespace gb::test {
namespace {

// Both buttons append their letter to one shared string, so a test can check which button clicked,
// how many times and in what order. The tests compare the whole string, so an extra click fails
// them just as a missing one does.
class ClickTest : public UiTest {
 protected:
  // A covers x 0 to 100 and B covers x 200 to 300. The gap between them gives the tests points
  // such as (150, 50) that hit neither button.
  ClickTest() {
    Entity* canvas = MakeCanvas();
    a = Widget<Button>(canvas, "A", 0, 0, 100, 100);
    b = Widget<Button>(canvas, "B", 200, 0, 100, 100);
    a->onClick.AddListener([this] { clicks += "A"; });
    b->onClick.AddListener([this] { clicks += "B"; });
  }
  Button *a, *b;
  std::string clicks;
};

TEST_F(ClickTest, ClickNeedsDownAndUpOnTheSameButton) {
  struct Case {
    const char* name;
    std::vector<Vector2> path;  // down at the first point, moves, up at the last
    const char* clicks;
  };
  // The last case below releases at (260, 60), not where it pressed: a click needs the same button
  // at both ends, not the same point.
  const Vector2 onA{50, 50}, onB{250, 50}, outside{150, 50};
  const Case cases[] = {
      {"down and up on A", {onA, onA}, "A"},
      {"down on A, up on B", {onA, onB}, ""},
      {"down on A, up outside", {onA, outside}, ""},
      {"down on A, out and back", {onA, outside, onA}, "A"},
      {"down outside, up on A", {outside, onA}, ""},
      {"down on B, up on B after wandering over A", {onB, onA, {260, 60}}, "B"},
  };
  // The cases share one pair of buttons, so the string is cleared for each one. Each path ends
  // with an up, which keeps a press from carrying over into the next case.
  for (const Case& c : cases) {
    clicks.clear();
    ui->PointerDown(0, c.path.front());
    // Walks the inner points only. A two-point path skips the loop, while {onA, outside, onA}
    // makes one move, to the outside point.
    for (size_t i = 1; i + 1 < c.path.size(); ++i) ui->PointerMove(0, c.path[i]);
    // The pointer travels to the release point before the up, as a real one would. When down and
    // up share a point this is a move of zero length.
    ui->PointerMove(0, c.path.back());
    ui->PointerUp(0, c.path.back());
    EXPECT_EQ(clicks, c.clicks) << c.name;
  }
}

TEST_F(ClickTest, OnlyAnInteractableButtonClicksAndStatesFollowThePointer) {
  // A move without a press is enough to hover, because a mouse has a position even with no button
  // down.
  ui->PointerMove(kMouseLeftPointer, {50, 50});
  EXPECT_EQ(a->state(), SelectionState::Hovered);
  EXPECT_EQ(a->stateColor(), a->highlightedColor);
  ui->PointerDown(kMouseLeftPointer, {50, 50});
  EXPECT_EQ(a->state(), SelectionState::Pressed);
  // Leaving while held drops the pressed look but not the press itself: moving back to (60, 50)
  // shows Pressed again without a second down, and the release there still clicks.
  ui->PointerMove(kMouseLeftPointer, {150, 50});
  EXPECT_EQ(a->state(), SelectionState::Normal) << "held, but not over it";
  ui->PointerMove(kMouseLeftPointer, {60, 50});
  EXPECT_EQ(a->state(), SelectionState::Pressed);
  ui->PointerUp(kMouseLeftPointer, {60, 50});
  EXPECT_EQ(a->state(), SelectionState::Hovered) << "the mouse stays over it after the click";
  EXPECT_EQ(clicks, "A");

  // The mouse still rests at (60, 50) on A, so this also checks that Disabled wins over Hovered.
  a->SetInteractable(false);
  EXPECT_EQ(a->state(), SelectionState::Disabled);
  Tap({50, 50});
  EXPECT_EQ(clicks, "A");
  a->SetInteractable(true);
  // The right mouse button presses but does not click.
  ui->PointerDown(-2, {50, 50}, 1);
  ui->PointerUp(-2, {50, 50}, 1);
  EXPECT_EQ(clicks, "A");
  // A plain tap must click again, which shows that neither the disabled spell nor the other mouse
  // button left a press stuck. The string has collected both clicks by now, hence "AA".
  Tap({50, 50});
  EXPECT_EQ(clicks, "AA");
}

TEST_F(ClickTest, ALiftedFingerLeavesButACancelledPressDoesNotClick) {
  // This complete tap is the one click expected at the end; the press that follows adds nothing to
  // it.
  Tap({50, 50}, 3);
  EXPECT_FALSE(a->isHovered()) << "fingers exit when lifted";
  ui->PointerDown(3, {50, 50});
  // A cancel ends the press without a click, although the finger is still over A, and returns the
  // button to Normal instead of leaving it Pressed.
  ui->PointerCancel(3);
  EXPECT_EQ(clicks, "A");
  EXPECT_EQ(a->state(), SelectionState::Normal);
}

TEST_F(UiTest, ClicksBubbleFromLabelsAndImagesToTheNearestHandler) {
  Entity* canvas = MakeCanvas();
  auto* button = Widget<Button>(canvas, "Button", 0, 0, 100, 100);
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  // A raycast-target image inside the button, with no handler of its own.
  Box(&button->entity(), "Icon", 10, 10, 20, 20);
  Tap({15, 15});
  EXPECT_EQ(clicks, 1);
  // A handler that takes only enter/exit does not swallow the click either.
  Entity* hoverOnly = Box(&button->entity(), "HoverOnly", 50, 50, 20, 20);
  // With no kinds set the probe declines the press, which then goes on to the button around it.
  // Enter and exit are still delivered, since they do not depend on the mask.
  auto* probe = hoverOnly->AddComponent<PointerProbe>();
  probe->kinds = 0;
  Tap({55, 55});
  EXPECT_EQ(clicks, 2);
  // The whole list is compared, so a Down, Up or Click that reached the probe would fail here. The
  // Exit comes from lifting the finger.
  EXPECT_EQ(probe->events, (std::vector<std::string>{"Enter 0", "Exit 0"}));
  // One that takes the down keeps the press (and so the click) to itself.
  probe->kinds = kPointerDown | kPointerUp | kPointerClick;
  Tap({55, 55});
  EXPECT_EQ(clicks, 2);
}

// The path goes over Left, the bare panel, Right and then x 500, beyond the panel's edge at 300.
// The panel counts as entered while the pointer is on a child, so it gets a single Enter and a
// single Exit for the whole trip.
TEST_F(UiTest, EnterAndExitFollowTheHierarchy) {
  Entity* canvas = MakeCanvas();
  Entity* panel = Box(canvas, "Panel", 0, 0, 300, 100);
  auto* panelProbe = panel->AddComponent<PointerProbe>();
  auto* left = Box(panel, "Left", 0, 0, 100, 100)->AddComponent<PointerProbe>();
  auto* right = Box(panel, "Right", 200, 0, 100, 100)->AddComponent<PointerProbe>();
  ui->PointerMove(kMouseLeftPointer, {50, 50});
  ui->PointerMove(kMouseLeftPointer, {150, 50});  // the panel between its children
  ui->PointerMove(kMouseLeftPointer, {250, 50});
  ui->PointerMove(kMouseLeftPointer, {500, 50});
  EXPECT_EQ(left->events, (std::vector<std::string>{"Enter -1", "Exit -1"}));
  EXPECT_EQ(right->events, (std::vector<std::string>{"Enter -1", "Exit -1"}));
  EXPECT_EQ(panelProbe->events, (std::vector<std::string>{"Enter -1", "Exit -1"}))
      << "moving between children does not leave the parent";
}

TEST_F(UiTest, DragStaysWithTheElementThatTookTheDown) {
  Entity* canvas = MakeCanvas();
  auto* stick = Box(canvas, "Stick", 0, 0, 100, 100)->AddComponent<PointerProbe>();
  stick->kinds = kPointerDown | kPointerUp | kDrag;
  // This probe keeps the default mask of all kinds, so any down, up or drag sent to it by mistake
  // would show in its log. The loop at the end checks for that.
  auto* other = Box(canvas, "Other", 300, 0, 100, 100)->AddComponent<PointerProbe>();
  ui->PointerDown(0, {50, 50});
  ui->PointerMove(0, {52, 50});  // under any drag threshold: still a drag
  ui->PointerMove(0, {200, 80});
  ui->PointerMove(0, {350, 50});  // over another element
  ui->PointerMove(0, {350, 50});  // no movement, no drag
  ui->PointerUp(0, {350, 50});
  // Stops the test on a wrong count, because the lines below index the drags directly.
  ASSERT_EQ(stick->drags.size(), 3u);
  // Deltas run from the previous position, not from the press: 52 - 50 gives 2, then 200 - 52
  // gives 148 and 80 - 50 gives 30.
  EXPECT_EQ(stick->drags[0].delta, Vector2(2, 0));
  EXPECT_EQ(stick->drags[1].delta, Vector2(148, 30));
  EXPECT_EQ(stick->drags[2].position, Vector2(350, 50));
  EXPECT_EQ(stick->drags[2].pressPosition, Vector2(50, 50));
  // The hit names what lies under the pointer, which may differ from the element receiving the
  // drag.
  EXPECT_EQ(stick->drags[2].hit, &other->entity());
  EXPECT_TRUE(stick->drags[2].dragging);
  EXPECT_EQ(stick->events.back(), "Up 0") << "the up goes to the stick, wherever it happens";
  for (const std::string& e : other->events) EXPECT_TRUE(e == "Enter 0" || e == "Exit 0") << e;
}

TEST_F(UiTest, TwoFingersEachKeepTheirOwnTarget) {
  Entity* canvas = MakeCanvas();
  auto* stick = Box(canvas, "Stick", 0, 0, 200, 200)->AddComponent<PointerProbe>();
  auto* pad = Box(canvas, "Pad", 600, 0, 600, 700)->AddComponent<PointerProbe>();
  stick->kinds = pad->kinds = kPointerDown | kPointerUp | kDrag;
  ui->PointerDown(0, {100, 100});
  ui->PointerDown(1, {900, 300});
  ui->PointerMove(0, {130, 100});
  ui->PointerMove(1, {910, 320});
  // The pad also takes drags, but this finger was pressed on the stick, so the stick gets the
  // move: 900 - 130 is a delta of 770. Coming back gives 140 - 900 = -760 and 90 - 100 = -10.
  ui->PointerMove(0, {900, 100});  // the stick's finger wanders onto the pad
  // Finger 1 lifts while finger 0 is also over the pad. The up must end finger 1's press alone,
  // and finger 0 goes on dragging the stick afterwards.
  ui->PointerUp(1, {910, 320});
  ui->PointerMove(0, {140, 90});
  ui->PointerUp(0, {140, 90});
  ASSERT_EQ(stick->drags.size(), 3u);
  for (const PointerEvent& e : stick->drags) EXPECT_EQ(e.pointerId, 0);
  EXPECT_EQ(stick->drags[0].delta, Vector2(30, 0));
  EXPECT_EQ(stick->drags[1].delta, Vector2(770, 0));
  EXPECT_EQ(stick->drags[2].delta, Vector2(-760, -10));
  ASSERT_EQ(pad->drags.size(), 1u);
  EXPECT_EQ(pad->drags[0].pointerId, 1);
  EXPECT_EQ(pad->drags[0].delta, Vector2(10, 20));
  auto count = [](const std::vector<std::string>& v, const std::string& s) {
    return std::count(v.begin(), v.end(), s);
  };
  // Each element gets one up from its own finger and none from the other, although both fingers
  // were over the pad for a while.
  EXPECT_EQ(count(stick->events, "Up 0"), 1);
  EXPECT_EQ(count(stick->events, "Up 1"), 0);
  EXPECT_EQ(count(pad->events, "Up 1"), 1);
  EXPECT_EQ(count(pad->events, "Up 0"), 0);
}

TEST_F(UiTest, TwoFingersPressTwoButtonsAtOnce) {
  Entity* canvas = MakeCanvas();
  auto* fire = Widget<Button>(canvas, "Fire", 0, 0, 100, 100);
  auto* jump = Widget<Button>(canvas, "Jump", 200, 0, 100, 100);
  int fires = 0, jumps = 0;
  fire->onClick.AddListener([&] { ++fires; });
  jump->onClick.AddListener([&] { ++jumps; });
  ui->PointerDown(0, {50, 50});
  ui->PointerDown(1, {250, 50});
  EXPECT_TRUE(fire->isPressed());
  EXPECT_TRUE(jump->isPressed());
  // Releasing one finger clicks Jump and must leave Fire held, so press state has to be kept per
  // pointer.
  ui->PointerUp(1, {250, 50});
  EXPECT_TRUE(fire->isPressed());
  ui->PointerUp(0, {50, 50});
  EXPECT_EQ(fires, 1);
  EXPECT_EQ(jumps, 1);
}

TEST_F(UiTest, InputButtonHoldsAVirtualButtonWhilePressed) {
  // "Jump" as the game binds it: a bound name needs no registration.
  world.input().SetBindings(LoadInputBindings(GRAVBOX_DATA_DIR "/input/bindings.json"));
  Entity* canvas = MakeCanvas();
  Entity* jumpEntity = Box(canvas, "Jump", 0, 0, 100, 100);
  auto* jump = jumpEntity->AddComponent<InputButton>();
  jump->buttonName = "Jump";
  // Both fingers land on the same element, so the virtual button must stay held until the last of
  // them is gone, not until the first up.
  ui->PointerDown(0, {50, 50});
  ui->PointerDown(1, {60, 60});
  world.Tick(0.02f);
  EXPECT_TRUE(world.input().GetButtonDown("Jump"));
  ui->PointerUp(0, {50, 50});
  world.Tick(0.02f);
  EXPECT_TRUE(world.input().GetButton("Jump")) << "the second finger still holds it";
  // Finger 1 never sends an up in this test. Deactivating the entity has to release the button by
  // itself, or the game would see Jump held for good.
  jumpEntity->SetActive(false);  // hidden while held: let go
  world.Tick(0.02f);
  EXPECT_FALSE(world.input().GetButton("Jump"));
  EXPECT_TRUE(world.input().GetButtonUp("Jump"));
}

}  // namespace
}  // namespace gb::test
