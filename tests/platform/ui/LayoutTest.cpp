// Rects: the canvas scaler, the anchor model, layout groups and scroll views.
#include <algorithm>
#include <cmath>

#include "UiFixture.h"

namespace gb::test {
namespace {

// match weighs the two ratios of screen to reference size: 0 takes the width, 1 the height, and
// values between blend them.
struct ScaleCase {
  Vector2 screen;
  float match;
  float scale;
};

// The reference size is 1280 by 720. A 2560 by 720 screen has ratios 2 and 1, so match 0 gives 2
// and match 1 gives 1. At 0.5 the logarithms are averaged: 2 to the power (1 + 0) / 2 is the
// square root of 2, where a plain average would give 1.5.
TEST(CanvasScaler, ScaleFollowsWidthHeightOrTheirLogBlend) {
  const ScaleCase cases[] = {
      {{1280, 720}, 0.5f, 1}, {{2560, 1440}, 0.5f, 2}, {{640, 360}, 0, 0.5f},
      {{2560, 720}, 0, 2},    {{2560, 720}, 1, 1},     {{2560, 720}, 0.5f, std::sqrt(2.0f)},
      {{2560, 360}, 0.5f, 1},  // twice as wide, half as tall: the blend cancels out
  };
  Canvas canvas;
  for (const ScaleCase& c : cases) {
    canvas.matchWidthOrHeight = c.match;
    EXPECT_NEAR(canvas.ScaleFactor(c.screen), c.scale, 1e-5f)
        << c.screen.x << "x" << c.screen.y << " match " << c.match;
  }
  canvas.scaleWithScreenSize = false;
  canvas.constantScaleFactor = 1.5f;
  // The screen is twice the reference size, yet the constant factor is returned unchanged.
  EXPECT_FLOAT_EQ(canvas.ScaleFactor({2560, 1440}), 1.5f);
}

// The size is the span between the anchors plus sizeDelta, and the pivot sits at its place in that
// span plus the position. In "stretched_with_margins" the width is 1280 - 20 = 1260, centred on
// 640, so x is 640 - 630 = 10. In "top_right_corner" x is 1280 - 10 - 100 = 1170.
TEST_F(UiTest, AnchorsPivotAndSizePlaceTheRect) {
  struct Case {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, size, position;
    Rect expected;
  };
  const Case cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}, {590, 335, 100, 50}},
      {"top_right_corner", {1, 1}, {1, 1}, {1, 1}, {100, 50}, {-10, -10}, {1170, 660, 100, 50}},
      {"bottom_left_pivot", {0, 0}, {0, 0}, {0, 0}, {30, 40}, {5, 6}, {5, 6, 30, 40}},
      {"stretched_with_margins",
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {-20, -40},
       {0, 0},
       {10, 20, 1260, 680}},
      {"stretched_across_only", {0, 1}, {1, 1}, {0.5f, 1}, {0, 60}, {0, 0}, {0, 660, 1280, 60}},
  };
  Entity* canvas = MakeCanvas();
  for (const Case& c : cases) {
    Entity* e = world.CreateEntity(c.name, canvas);
    auto* rt = e->AddComponent<RectTransform>();
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    rt->sizeDelta = c.size;
    rt->anchoredPosition = c.position;
    EXPECT_EQ(rt->screenRect(), c.expected) << c.name;
  }
}

TEST_F(UiTest, RectHelpersAndScreenPosition) {
  Entity* canvas = MakeCanvas();
  Entity* panel = Box(canvas, "Panel", 100, 100, 400, 300);
  auto* rt = world.CreateEntity("Inner", panel)->AddComponent<RectTransform>();
  // The margins are left, right, top, bottom. In the 400 by 300 panel at (100, 100) this gives x =
  // 100 + 10, y = 100 + 40, width = 400 - 10 - 20 and height = 300 - 30 - 40.
  rt->Stretch(10, 20, 30, 40);
  EXPECT_EQ(rt->screenRect(), Rect(110, 140, 370, 230));
  rt->SetFixedRect(5, 5, 50, 20);
  EXPECT_EQ(rt->screenRect(), Rect(105, 105, 50, 20));
  // The pivot lands where asked, wherever the anchors are.
  rt->SetAnchoredRect({1, 1}, {0.5f, 0.5f}, {0, 0}, {50, 20});
  rt->SetScreenPosition({300, 250});
  EXPECT_EQ(rt->screenPosition(), Vector2(300, 250));
  // The pivot is the centre of a 50 by 20 rect, so the corner lies 25 left of and 10 below (300,
  // 250).
  EXPECT_EQ(rt->screenRect(), Rect(275, 240, 50, 20));
  // Without a RectTransform an element fills its parent.
  Entity* bare = world.CreateEntity("Bare", panel);
  EXPECT_EQ(UiLayout::ComputePlacement(*bare, ui->screenSize()).rect, Rect(100, 100, 400, 300));
}

TEST_F(UiTest, RectsScaleWithTheScreen) {
  Entity* canvas = MakeCanvas();
  Entity* panel = Box(canvas, "Panel", 10, 20, 100, 50);
  Entity* child = Box(panel, "Child", 5, 5, 10, 10);
  ui->SetScreenSize(2560, 1440);
  EXPECT_EQ(panel->GetComponent<RectTransform>()->screenRect(), Rect(20, 40, 200, 100));
  // Offsets add up in canvas units before scaling: x = (10 + 5) * 2 = 30 and y = (20 + 5) * 2 =
  // 50.
  EXPECT_EQ(child->GetComponent<RectTransform>()->screenRect(), Rect(30, 50, 20, 20));
  // Not under a canvas: no rect.
  Entity* loose = Box(nullptr, "Loose", 10, 10, 10, 10);
  EXPECT_EQ(loose->GetComponent<RectTransform>()->screenRect(), Rect());
}

// A list 200 wide and 300 high holding rows of 40, 60 and 20. Padding leaves 190 by 280 for the
// rows, with gaps of 4. y grows upwards, so the first row has the highest y, and the figures in
// the tests count down from 300 - 10 = 290.
class VerticalGroupTest : public UiTest {
 protected:
  VerticalGroupTest() {
    list = Box(MakeCanvas(), "List", 0, 0, 200, 300, false);
    group = list->AddComponent<VerticalLayoutGroup>();
    group->padding = {5, 5, 10, 10};
    group->spacing = 4;
    a = Row("A", 40);
    b = Row("B", 60);
    c = Row("C", 20);
  }
  // Its own position is the group's to override.
  Entity* Row(const std::string& name, float height) {
    return Box(list, name, 999, 999, 50, height);
  }
  Rect R(Entity* e) { return e->GetComponent<RectTransform>()->screenRect(); }
  Entity* list;
  VerticalLayoutGroup* group;
  Entity *a, *b, *c;
};

TEST_F(VerticalGroupTest, StacksChildrenTopDownInSiblingOrder) {
  // A starts at 290 - 40 = 250, B at 250 - 4 - 60 = 186 and C at 186 - 4 - 20 = 162. The width 190
  // replaces the rows' own 50.
  EXPECT_EQ(R(a), Rect(5, 250, 190, 40));
  EXPECT_EQ(R(b), Rect(5, 186, 190, 60));
  EXPECT_EQ(R(c), Rect(5, 162, 190, 20));
}

TEST_F(VerticalGroupTest, RelaysOutWhenChildrenChange) {
  b->SetActive(false);
  // C moves up into B's place: 250 - 4 - 20 = 226. The rect is read straight after the change,
  // with no tick.
  EXPECT_EQ(R(c), Rect(5, 226, 190, 20)) << "deactivated rows leave no gap";
  b->SetActive(true);
  c->SetSiblingIndex(0);
  EXPECT_EQ(R(c), Rect(5, 270, 190, 20)) << "reordered rows move";
  EXPECT_EQ(R(a), Rect(5, 226, 190, 40));
  Entity* d = Row("D", 10);
  EXPECT_EQ(R(d), Rect(5, 148, 190, 10)) << "added rows go last";
  world.Destroy(a);
  // Destroy is followed by a tick before the rects are read, unlike the other changes in this
  // test.
  world.Tick(0.016f);
  EXPECT_EQ(R(b), Rect(5, 206, 190, 60)) << "removed rows leave no gap";
  EXPECT_EQ(R(d), Rect(5, 192, 190, 10));
  // A child that ignores the layout keeps its anchors and takes no room.
  d->GetComponent<RectTransform>()->ignoreLayout = true;
  // Once ignored, D shows the position and the width of 50 it was created with, which the group
  // had overridden until now.
  EXPECT_EQ(R(d), Rect(999, 999, 50, 10));
}

TEST_F(VerticalGroupTest, AlignmentExpansionReverseAndFitToContent) {
  group->childForceExpandWidth = false;
  group->childAlignment = TextAnchor::LowerCenter;
  // Block of 40 + 60 + 20 + 2 gaps = 128 at the bottom of the 280 inner height.
  EXPECT_EQ(R(c), Rect(75, 10, 50, 20));
  EXPECT_EQ(R(a), Rect(75, 98, 50, 40));

  group->childAlignment = TextAnchor::UpperLeft;
  group->childForceExpandHeight = true;  // 280 - 128 = 152 spare, 50.67 each
  EXPECT_NEAR(R(a).height, 40 + 152.0f / 3, 1e-3f);
  // The last row ends exactly at the bottom padding, so the shared spare height fills the list
  // without a remainder.
  EXPECT_NEAR(R(c).y, 10, 1e-3f);

  group->childForceExpandHeight = false;
  group->reverseArrangement = true;
  // Reversed, C comes first at the top: 290 - 20 = 270. Its width stays 50 because width expansion
  // is still off.
  EXPECT_EQ(R(c), Rect(5, 270, 50, 20));

  group->reverseArrangement = false;
  group->fitToContent = true;  // 10 + 40 + 4 + 60 + 4 + 20 + 10 = 148, kept at the bottom pivot
  EXPECT_EQ(R(list), Rect(0, 0, 200, 148));
  // Rows now count down from the shrunken top edge: 148 - 10 - 40 = 98.
  EXPECT_EQ(R(a), Rect(5, 98, 50, 40));
}

TEST_F(UiTest, HorizontalGroupStacksLeftToRightAndFillsHeight) {
  Entity* bar = Box(MakeCanvas(), "Bar", 0, 0, 300, 50, false);
  auto* g = bar->AddComponent<HorizontalLayoutGroup>();
  g->spacing = 10;
  Entity* x = Box(bar, "X", 0, 0, 40, 20);
  Entity* y = Box(bar, "Y", 0, 0, 60, 20);
  // Widths stay at 40 and 60, so Y starts at 40 + 10 = 50. The height of 20 grows to the bar's 50.
  EXPECT_EQ(x->GetComponent<RectTransform>()->screenRect(), Rect(0, 0, 40, 50));
  EXPECT_EQ(y->GetComponent<RectTransform>()->screenRect(), Rect(50, 0, 60, 50));
}

// Cells of one size in rows of constraintCount, left to right then down, the block aligned in
// the group; hidden children leave no hole; fitting, the group is as tall as its rows.
TEST_F(UiTest, GridGroupFillsRowsOfCells) {
  Entity* grid = Box(MakeCanvas(), "Grid", 0, 0, 400, 300, false);
  auto* g = grid->AddComponent<GridLayoutGroup>();
  g->cellSize = {80, 30};
  g->constraintCount = 3;
  g->spacing = 10;
  g->padding = {5, 5, 20, 20};
  std::vector<Entity*> cells;
  for (int i = 0; i < 7; ++i) cells.push_back(Box(grid, "C" + std::to_string(i), 999, 999, 5, 5));
  auto R = [](Entity* e) { return e->GetComponent<RectTransform>()->screenRect(); };
  // Block: 3 x 80 + 2 x 10 = 260 wide, centred in the 390 inner width from x 5: left at 70.
  // Rows from the top of the inner rect (300 - 20 = 280) down, 30 high, 10 apart.
  EXPECT_EQ(R(cells[0]), Rect(70, 250, 80, 30));
  EXPECT_EQ(R(cells[2]), Rect(250, 250, 80, 30));
  EXPECT_EQ(R(cells[3]), Rect(70, 210, 80, 30));
  EXPECT_EQ(R(cells[6]), Rect(70, 170, 80, 30));
  EXPECT_EQ(g->ContentSize(), (Vector2{270, 150}));  // 3 rows: 110 + 40 padding
  cells[1]->SetActive(false);
  EXPECT_EQ(R(cells[2]), Rect(160, 250, 80, 30)) << "a hidden cell leaves no hole";
  EXPECT_EQ(R(cells[4]), Rect(70, 210, 80, 30));
  g->childAlignment = TextAnchor::UpperLeft;
  EXPECT_EQ(R(cells[0]), Rect(5, 250, 80, 30));
  g->fitToContent = true;  // 2 rows of the 6 shown: 30 + 10 + 30 + 40 = 110, at the bottom pivot
  EXPECT_EQ(R(grid), Rect(0, 0, 400, 110));
  EXPECT_EQ(R(cells[0]), Rect(5, 60, 80, 30));
  g->constraintCount = 0;  // counts as one column: 6 rows, 6 x 30 + 5 x 10 + 40 = 270 tall
  EXPECT_EQ(R(grid), Rect(0, 0, 400, 270));
  EXPECT_EQ(R(cells[2]), Rect(5, 180, 80, 30)) << "the second cell shown, in the second row";
}

// A view spanning y 300 to 400 over five rows of 40. The content is anchored to the view's top
// edge with its pivot there, so fitting it to the rows' 200 makes it grow downwards and leaves 100
// hanging out below.
class ScrollTest : public UiTest {
 protected:
  ScrollTest() {
    view = Box(MakeCanvas(), "View", 0, 300, 200, 100);
    scroll = view->AddComponent<ScrollRect>();
    content = world.CreateEntity("Content", view);
    auto* rt = content->AddComponent<RectTransform>();
    rt->anchorMin = {0, 1};
    rt->anchorMax = {1, 1};
    rt->pivot = {0.5f, 1};
    rt->sizeDelta = {0, 0};
    auto* g = content->AddComponent<VerticalLayoutGroup>();
    g->fitToContent = true;
    g->childControlHeight = false;
    scroll->content = content;
    for (int i = 0; i < 5; ++i)
      rows.push_back(Widget<Button>(content, "Row" + std::to_string(i), 0, 0, 200, 40));
  }
  Rect R(Component* c) { return c->GetComponent<RectTransform>()->screenRect(); }
  Entity *view, *content;
  ScrollRect* scroll;
  std::vector<Button*> rows;
};

TEST_F(ScrollTest, OffsetMovesTheContentWithinItsOverhang) {
  EXPECT_EQ(R(rows[0]), Rect(0, 360, 200, 40));
  // Five rows down from 400 gives 400 - 200 = 200, well below the view's lower edge at 300.
  EXPECT_EQ(R(rows[4]), Rect(0, 200, 200, 40));
  scroll->SetScrollOffset({0, 50});
  EXPECT_EQ(R(rows[0]), Rect(0, 410, 200, 40));
  scroll->SetScrollOffset({0, 500});  // 200 of content in a 100 view: at most 100
  EXPECT_EQ(scroll->scrollOffset, Vector2(0, 100));
  // At the full offset of 100 the last row has moved from 200 to 300 and sits exactly on the
  // view's lower edge.
  EXPECT_EQ(R(rows[4]), Rect(0, 300, 200, 40));
  scroll->SetScrollOffset({0, -5});
  EXPECT_EQ(scroll->scrollOffset, Vector2(0, 0));
}

TEST_F(ScrollTest, ContentOutsideTheViewIsNeitherHitNorClickable) {
  int clicks = 0;
  rows[3]->onClick.AddListener([&] { ++clicks; });
  // Row 0 shows at the top of the view; row 3 (y 240..280) lies below it, on the screen but
  // clipped, until scrolled to.
  EXPECT_EQ(ui->Raycast({100, 380}), &rows[0]->entity());
  // The point lies within row 3's own rect, so a hit test that ignored the clip would return that
  // row.
  EXPECT_EQ(ui->Raycast({100, 260}), nullptr);
  const auto& items = ui->BuildDrawList();
  auto row3 = std::find_if(items.begin(), items.end(),
                           [&](const UiDrawItem& i) { return i.entity == &rows[3]->entity(); });
  // The clipped row stays in the draw list with its clip rect. The ASSERT also guards the
  // dereference below.
  ASSERT_NE(row3, items.end());
  EXPECT_EQ(row3->clip, Rect(0, 300, 200, 100)) << "the renderer clips it to the view";
  EXPECT_FALSE(ui->Click(&rows[3]->entity()));
  EXPECT_NE(LogText().find("scrolled out of view"), std::string::npos) << LogText();
  scroll->SetScrollOffset({0, 100});
  // The offset of 100 lifts row 3 from 240..280 to 340..380, inside the view, so the same call now
  // succeeds.
  EXPECT_TRUE(ui->Click(&rows[3]->entity()));
  EXPECT_EQ(clicks, 1);
}

TEST_F(ScrollTest, DraggingOnARowScrollsAndCancelsTheRowsClick) {
  int clicks = 0;
  rows[0]->onClick.AddListener([&] { ++clicks; });
  // Row 0 spans y 360 to 400, so the press starts on its button and not on bare list.
  ui->PointerDown(0, {100, 380});
  EXPECT_EQ(rows[0]->state(), SelectionState::Pressed);
  ui->PointerMove(0, {100, 410});  // finger up 30 px: content follows
  EXPECT_EQ(scroll->scrollOffset, Vector2(0, 30));
  EXPECT_FALSE(rows[0]->isPressed()) << "the list took the press over";
  ui->PointerUp(0, {100, 410});
  EXPECT_EQ(clicks, 0);
  // Wheel down shows later rows.
  ui->Scroll({100, 350}, {0, -1});
  // One wheel step adds 30 to the 30 left by the drag, which is still below the limit of 100.
  EXPECT_EQ(scroll->scrollOffset, Vector2(0, 60));
}

}  // namespace
}  // namespace gb::test
