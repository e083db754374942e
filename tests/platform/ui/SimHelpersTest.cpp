// The sim harness's helpers press like a finger and refuse, with a reason in the log, what a
// finger could not press; and the immediate-mode labels live for one frame.
#include "UiFixture.h"

namespace gb::test {
namespace {

// Drives the UI through the calls a simulation uses and checks both their result and the reason
// they log. The fixture has one button under a canvas named "Hud", which gives the path
// "Hud/Respawn", and a counter that shows whether a refused click reached the button after all.
// The other tests cover typing, choosing options and one-frame labels.
class SimClickTest : public UiTest {
 protected:
  SimClickTest() {
    canvas = MakeCanvas("Hud");
    respawn = Widget<Button>(canvas, "Respawn", 0, 0, 100, 100);
    respawn->onClick.AddListener([this] { ++clicks; });
  }
  // Click must refuse, and say why.
  void ExpectRefused(const char* element, const char* why) {
    // Clears out the lines captured so far, so that a reason logged by an earlier refusal cannot
    // pass for this one. Two checks in a row expect "inactive".
    world.log().TakeCaptured();
    EXPECT_FALSE(ui->Click(element)) << element;
    const std::string log = LogText();
    EXPECT_NE(log.find(why), std::string::npos) << log;
  }
  Entity* canvas;
  Button* respawn;
  int clicks = 0;
};

TEST_F(SimClickTest, ClicksByPathAndByName) {
  EXPECT_TRUE(ui->Click("Hud/Respawn"));
  EXPECT_TRUE(ui->Click("Respawn"));
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(respawn->isHovered()) << "the sim's finger is lifted afterwards";
}

// Each obstacle is removed before the next is set up, so a refusal has one cause. Only the
// disabled canvas stays, as the last step.
TEST_F(SimClickTest, RefusesWhatAFingerCouldNotPress) {
  ExpectRefused("Hud/Nothing", "no such element");
  respawn->SetInteractable(false);
  ExpectRefused("Hud/Respawn", "not interactable");
  respawn->SetInteractable(true);
  respawn->entity().SetActive(false);
  ExpectRefused("Hud/Respawn", "inactive");
  respawn->entity().SetActive(true);
  canvas->SetActive(false);
  ExpectRefused("Hud/Respawn", "inactive");
  canvas->SetActive(true);
  // Added after the button under the same parent, so it lies on top and is hit first.
  Entity* cover = Box(canvas, "Cover", 0, 0, 300, 300);
  ExpectRefused("Hud/Respawn", "covered by 'Hud/Cover'");
  cover->SetActive(false);
  respawn->GetComponent<Image>()->raycastTarget = false;
  ExpectRefused("Hud/Respawn", "nothing to press");
  respawn->GetComponent<Image>()->raycastTarget = true;
  canvas->GetComponent<Canvas>()->SetEnabled(false);
  ExpectRefused("Hud/Respawn", "not on an active canvas");
  EXPECT_EQ(clicks, 0);
}

// The label is the topmost hit, but it is a child of the button, so the press still climbs to the
// button. Only an element outside the button's own subtree covers it.
TEST_F(SimClickTest, AButtonsOwnLabelDoesNotCoverIt) {
  Entity* label = Box(&respawn->entity(), "Label", 0, 0, 100, 100, false);
  label->AddComponent<Text>()->raycastTarget = true;  // a target, but inside the button
  EXPECT_TRUE(ui->Click("Hud/Respawn"));
  EXPECT_EQ(clicks, 1);
}

// Two options make 0 and 1 the valid indices, so 2 is refused. The log is not cleared between the
// calls, so one read finds all three reasons.
TEST_F(UiTest, TypeTextAndChooseOptionRefuseTheWrongKindOfElement) {
  Entity* canvas = MakeCanvas();
  Widget<Button>(canvas, "Button", 0, 0, 100, 100);
  EXPECT_FALSE(ui->TypeText("Canvas/Button", "hi"));
  EXPECT_FALSE(ui->ChooseOption("Canvas/Button", 0));
  auto* d = Widget<Dropdown>(canvas, "List", 300, 300, 100, 40);
  d->AddOptions({"a", "b"});
  EXPECT_FALSE(ui->ChooseOption("Canvas/List", 2));
  const std::string log = LogText();
  EXPECT_NE(log.find("not an input field"), std::string::npos) << log;
  EXPECT_NE(log.find("not a dropdown"), std::string::npos) << log;
  EXPECT_NE(log.find("no option 2"), std::string::npos) << log;
  EXPECT_TRUE(ui->ChooseOption("Canvas/List", 1));
  EXPECT_EQ(d->value(), 1);
}

// A label has to be asked for again in each frame that shows it, as one tick empties the list.
TEST_F(UiTest, LabelsLastOneFrame) {
  ui->Label({10, 10, 200, 20}, "<color=red>12</color> fps", Color::white, true);
  ASSERT_EQ(ui->labels().size(), 1u);
  EXPECT_TRUE(ui->labels()[0].outline);
  EXPECT_EQ(ui->labels()[0].rect, Rect(10, 10, 200, 20));
  world.Tick(0.016f);
  EXPECT_TRUE(ui->labels().empty());
}

}  // namespace
}  // namespace gb::test
