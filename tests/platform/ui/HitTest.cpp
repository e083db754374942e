// Which element a pointer lands on: topmost first, skipping what is hidden or not a target.
#include <functional>

#include "UiFixture.h"

namespace gb::test {
namespace {

TEST_F(UiTest, TopmostTargetWins) {
  Entity* canvas = MakeCanvas();
  // Back spans 0 to 200 and Front 50 to 150 on both axes, while Child spans 10 to 40. (75, 75)
  // thus lies in Back and Front, and (20, 20) in Back and Child.
  Entity* back = Box(canvas, "Back", 0, 0, 200, 200);
  Entity* front = Box(canvas, "Front", 50, 50, 100, 100);
  Entity* child = Box(back, "Child", 10, 10, 30, 30);
  EXPECT_EQ(ui->Raycast({75, 75}), front) << "a later sibling draws over an earlier one";
  EXPECT_EQ(ui->Raycast({20, 20}), child) << "a child draws over its parent";
  EXPECT_EQ(ui->Raycast({180, 20}), back);
  EXPECT_EQ(ui->Raycast({500, 500}), nullptr);
  // Edges: left and bottom inside, right and top outside.
  EXPECT_EQ(ui->Raycast({150, 100}), back);
  // x = 50 is Front's left edge and counts as inside, while x = 150 above is its right edge and
  // does not. Two boxes that share an edge therefore do not both claim it.
  EXPECT_EQ(ui->Raycast({50, 100}), front);
}

TEST_F(UiTest, HiddenAndNonTargetElementsAreSkipped) {
  Entity* canvas = MakeCanvas();
  Entity* back = Box(canvas, "Back", 0, 0, 200, 200);
  Entity* front = Box(canvas, "Front", 0, 0, 200, 200);
  const Vector2 at{100, 100};
  // apply takes Front out of the hit test and undo brings it back. Each round first asserts that
  // Front is hit, so an undo that did not work stops the test at the next step.
  struct Step {
    const char* what;
    std::function<void()> apply, undo;
  };
  Image* image = front->GetComponent<Image>();
  const Step steps[] = {
      {"inactive entity", [&] { front->SetActive(false); }, [&] { front->SetActive(true); }},
      {"disabled image", [&] { image->SetEnabled(false); }, [&] { image->SetEnabled(true); }},
      {"image not a raycast target", [&] { image->raycastTarget = false; },
       [&] { image->raycastTarget = true; }},
      {"inactive canvas", [&] { canvas->SetActive(false); }, [&] { canvas->SetActive(true); }},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(ui->Raycast(at), front) << s.what;
    s.apply();
    // Turning off the canvas takes Back away as well, so that step expects nothing. The
    // std::string makes this compare the text and not two literal pointers.
    EXPECT_EQ(ui->Raycast(at), s.what == std::string("inactive canvas") ? nullptr : back) << s.what;
    s.undo();
  }
  // A transparent image is still a target (that is how touch areas are made); a label is not.
  image->color.a = 0;
  EXPECT_EQ(ui->Raycast(at), front);
  // Created last and without a RectTransform, so it fills the canvas above Front. It would win the
  // raycast if text were a target.
  Entity* label = world.CreateEntity("Label", canvas);
  label->AddComponent<Text>()->SetText("over everything");
  EXPECT_EQ(ui->Raycast(at), front);
  EXPECT_FALSE(ui->IsPointerOverUi({500, 500}));
  EXPECT_TRUE(ui->IsPointerOverUi(at));
}

TEST_F(UiTest, CanvasesStackBySortOrderThenHierarchy) {
  Entity* high = MakeCanvas("High", 5);
  Entity* low = MakeCanvas("Low", 0);
  Entity* a = Box(high, "A", 0, 0, 100, 100);
  Entity* b = Box(low, "B", 0, 0, 100, 100);
  EXPECT_EQ(ui->Raycast({50, 50}), a) << "the higher sort order is on top though made first";
  // The new order must count at the very next raycast, without a tick in between.
  high->GetComponent<Canvas>()->sortOrder = 0;
  EXPECT_EQ(ui->Raycast({50, 50}), b) << "equal sort orders: the later root is on top";
  // The draw list says the same, back to front.
  const auto& items = ui->BuildDrawList();
  // Canvases have entries of their own, hence four. The last entry is drawn on top, so B at the
  // end agrees with the raycast above.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].entity, high);
  EXPECT_EQ(items[1].entity, a);
  EXPECT_EQ(items[2].entity, low);
  EXPECT_EQ(items[3].entity, b);
}

TEST_F(UiTest, NestedCanvasesShareTheRootScaleAndMaySortOnTheirOwn) {
  Entity* root = MakeCanvas("Root");
  Entity* panel = Box(root, "Panel", 100, 100, 200, 200, false);
  Entity* nested = world.CreateEntity("Nested", panel);
  nested->AddComponent<Canvas>();
  Entity* inner = Box(nested, "Inner", 10, 10, 50, 50);
  Entity* cover = Box(root, "Cover", 100, 100, 200, 200);  // later sibling over the panel
  // Panel starts at 100 and Inner 10 further in, so Inner lands at (100 + 10) * 2 = 220 and is 50
  // * 2 = 100 wide. The nested canvas must not apply the scale a second time.
  ui->SetScreenSize(2560, 1440);                           // scale 2
  // Inner fills the nested canvas (no RectTransform: stretch) at 200..400 px, then 20 px in.
  EXPECT_EQ(inner->GetComponent<RectTransform>()->screenRect(), Rect(220, 220, 100, 100));
  EXPECT_EQ(ui->Raycast({250, 250}), cover);
  nested->GetComponent<Canvas>()->overrideSorting = true;
  nested->GetComponent<Canvas>()->sortOrder = 1;
  EXPECT_EQ(ui->Raycast({250, 250}), inner) << "its own sort order lifts it over the cover";
  // (210, 210) is left of and below Inner, which begins at 220. The lifted canvas has no target
  // there, so the hit falls through to Cover.
  EXPECT_EQ(ui->Raycast({210, 210}), cover);
  const auto& items = ui->BuildDrawList();
  EXPECT_EQ(items.back().entity, inner);
  EXPECT_EQ(items.back().canvas, nested->GetComponent<Canvas>());
  // The item names the nested canvas as its own but carries the root's scale.
  EXPECT_FLOAT_EQ(items.back().scale, 2);
}

TEST_F(UiTest, ElementsOutsideAnyCanvasAreNotDrawnOrHit) {
  Entity* loose = Box(nullptr, "Loose", 0, 0, 100, 100);
  EXPECT_EQ(ui->Raycast({50, 50}), nullptr);
  // The draw list must agree with the raycast here as well: a box without a parent has no canvas
  // to appear on.
  for (const UiDrawItem& item : ui->BuildDrawList()) EXPECT_NE(item.entity, loose);
}

}  // namespace
}  // namespace gb::test
