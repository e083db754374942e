// The shared helpers: FindObject and MyUtils.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/util/MyUtils.h"
#include "platform/engine/World.h"
#include "platform/ui/UiSystem.h"

namespace gb::game {
namespace {

// Checks the shared helpers mostly by tables of inputs and expected results. The fixture gives a
// world to the tests that need entities, a log or a UI; the others call MyUtils directly and sit
// in a separate suite, because gtest does not allow TEST and TEST_F under one suite name. Tests of
// random helpers run a second generator from the same seed beside the one under test, so values
// and the number of draws can be compared exactly.
class UtilTest : public ::testing::Test {
 protected:
  Assets assets{GRAVBOX_DATA_DIR};
  World world{{.name = "util", .seed = 11}, assets};
};

// Root
//   A
//     Dup      <- first "Dup" in pre-order, though deeper than the second
//   B (inactive)
//     Deep (inactive)
//   Dup
TEST_F(UtilTest, FindWalksPreOrderThroughInactiveEntities) {
  Entity* root = world.CreateEntity("Root");
  Entity* a = world.CreateEntity("A", root);
  Entity* dupInA = world.CreateEntity("Dup", a);
  Entity* b = world.CreateEntity("B", root);
  Entity* deep = world.CreateEntity("Deep", b);
  Entity* dupInRoot = world.CreateEntity("Dup", root);
  deep->SetActive(false);
  b->SetActive(false);

  struct Case {
    const char* name;
    Entity* expected;
  };
  // The search includes the starting entity itself and is case-sensitive, so "deep" finds nothing.
  // An empty name gives null as well.
  const Case cases[] = {{"Root", root},    {"Deep", deep},       {"B", b},     {"Dup", dupInA},
                        {"deep", nullptr}, {"Missing", nullptr}, {"", nullptr}};
  for (const Case& c : cases) EXPECT_EQ(FindObject::Find(root, c.name), c.expected) << c.name;

  EXPECT_EQ(FindObject::Find(a, "Dup"), dupInA);
  EXPECT_EQ(FindObject::Find(b, "Dup"), nullptr) << "only under the parent";
  EXPECT_EQ(FindObject::Find(nullptr, "Root"), nullptr);

  // A copy being destroyed this frame is passed over for the live one.
  world.Destroy(dupInA);
  EXPECT_EQ(FindObject::Find(root, "Dup"), dupInRoot);
}

TEST(MyUtilsTest, ClampAngleWrapsOnceThenClamps) {
  struct Case {
    float angle, min, max, expected;
  };
  // An angle strictly beyond 360 either way is moved by 360 once, then clamped: -370 becomes -10,
  // while -1080 only gets to -720. Exactly 360 or -360 is left alone. The wide limits in some rows
  // keep the clamp from hiding that there is a single wrap; 100 within 80 shows the clamp by
  // itself.
  const Case cases[] = {
      {-370, -80, 80, -10},    {370, -80, 80, 10},         {-720, -400, 400, -360},
      {725, -1000, 1000, 365}, {-1080, -2000, 2000, -720}, {1090, -2000, 2000, 730},
      {-360, -400, 400, -360}, {360, -400, 400, 360},      {100, -80, 80, 80},
      {-100, -80, 80, -80},    {45, -80, 80, 45},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(MyUtils::ClampAngle(c.angle, c.min, c.max), c.expected)
        << c.angle << " in [" << c.min << ", " << c.max << "]";
}

TEST(MyUtilsTest, IsStringEmptyOnlyForNothingAndSpaces) {
  EXPECT_TRUE(MyUtils::IsStringEmpty(static_cast<const char*>(nullptr)));
  struct Case {
    const char* text;
    bool empty;
  };
  // Only the space character counts as blank, so a tab or a newline makes the string non-empty.
  const Case cases[] = {{"   ", true},   {"", true},    {" ", true}, {"\t", false},
                        {"  a ", false}, {"\n", false}, {"x", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(MyUtils::IsStringEmpty(c.text), c.empty) << '"' << c.text << '"';
    EXPECT_EQ(MyUtils::IsStringEmpty(std::string(c.text)), c.empty) << '"' << c.text << '"';
  }
  // The explicit length is needed: built from a plain C string, the view would end at the NUL,
  // hold one space and count as empty.
  EXPECT_FALSE(MyUtils::IsStringEmpty(std::string_view(" \0 ", 3))) << "a NUL is a character";
}

TEST_F(UtilTest, CLogWritesOneColouredLinePerPiece) {
  struct Case {
    const char *tag, *message;
    std::vector<std::string> lines;
  };
  // Tag and message are joined first and then split at every $, with empty pieces kept: "a" and
  // "b$$c" make "ab$$c", hence "ab", "" and "c". Empty input still writes one line, and braces and
  // percent signs go through as plain text.
  const Case cases[] = {
      {"a", "b$$c", {"<color=red>ab</color>", "<color=red></color>", "<color=red>c</color>"}},
      {"", "", {"<color=red></color>"}},
      {"x$",
       "{} 100%$",
       {"<color=red>x</color>", "<color=red>{} 100%</color>", "<color=red></color>"}},
  };
  for (const Case& c : cases) {
    // Throws away lines captured earlier, so that each case sees only what its own call wrote.
    world.log().TakeCaptured();
    MyUtils::CLog(world.log(), c.tag, c.message, "red");
    std::vector<std::string> written;
    for (const LogLine& line : world.log().TakeCaptured()) written.push_back(line.text);
    EXPECT_EQ(written, c.lines) << c.tag << c.message;
  }
}

TEST(MyUtilsTest, RandomHelpersDrawFromTheGivenGeneratorInOrder) {
  Random mine(42), reference(42);
  for (float t : {0.0f, 0.05f, 3.0f}) {
    const float v = MyUtils::RandomValue(mine, t);
    // Also checks that the helper draws exactly once; an extra draw would put the two generators
    // out of step for the rest of the loop.
    EXPECT_EQ(v, reference.Range(-t, t));
    EXPECT_LE(std::abs(v), t);
    const Vector3 r = MyUtils::RandomVector(mine, t);
    // Drawn in three statements because C++ leaves the evaluation order of function arguments
    // open; inside the Vector3 call the draws could come in another order.
    const float x = reference.Range(-t, t);
    const float y = reference.Range(-t, t);
    const float z = reference.Range(-t, t);
    EXPECT_EQ(r, Vector3(x, y, z)) << "drawn x, then y, then z";
  }
}

TEST(MyUtilsTest, RandomValueReachesBothEnds) {
  Random random(5);
  // Each bound starts at the opposite end, so the draws have to pull it across the range.
  float lo = 1, hi = -1;
  // Each end zone is 0.001 wide in a range of 2, so 20000 draws should land there about 10 times.
  // The fixed seed makes the outcome repeatable.
  for (int i = 0; i < 20000; ++i) {
    const float v = MyUtils::RandomValue(random, 1);
    ASSERT_GE(v, -1);
    ASSERT_LE(v, 1);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_LT(lo, -0.999f);
  EXPECT_GT(hi, 0.999f);
}

TEST(MyUtilsTest, CreateRandomStringIndexesTheAlphabet) {
  ASSERT_EQ(MyUtils::kRandomStringAlphabet.size(), 60u);
  Random random(9), reference(9);
  // These two calls must not draw anything: `reference` is not advanced for them, and the
  // characters below are compared with it from its first draw.
  EXPECT_EQ(MyUtils::CreateRandomString(random, 0), "");
  EXPECT_EQ(MyUtils::CreateRandomString(random, -3), "");
  const std::string s = MyUtils::CreateRandomString(random, 500);
  ASSERT_EQ(s.size(), 500u);
  for (size_t i = 0; i < s.size(); ++i)
    ASSERT_EQ(s[i], MyUtils::kRandomStringAlphabet[reference.Range(0, 60)]) << "character " << i;
  EXPECT_EQ(s.find_first_of("lI"), std::string::npos);
}

TEST(MyUtilsTest, Texture1x1HoldsTheColourAsBytes) {
  struct Case {
    Color color;
    std::vector<uint8_t> rgba;
  };
  // Channels are limited to 0..1, scaled by 255 and rounded to the nearest byte: 0.5 gives 127.5
  // and so 128, 0.25 gives 63.75 and so 64, while 2 and -1 end up as 255 and 0.
  const Case cases[] = {
      {Color(1, 0.5f, 0, 0.25f), {255, 128, 0, 64}},
      {Color(2, -1, 0.2f, 1), {255, 0, 51, 255}},
  };
  for (const Case& c : cases) {
    const TextureImage t = MyUtils::CreateTexture1x1(c.color);
    EXPECT_EQ(t.width, 1);
    EXPECT_EQ(t.height, 1);
    EXPECT_EQ(t.rgba, c.rgba);
  }
}

TEST_F(UtilTest, DrawOutlineTextDrawsFourOutlinesThenTheText) {
  UiSystem* ui = InstallUi(world);
  Gui gui(*ui);
  const Color tint(1, 1, 1, 0.5f);
  gui.color = tint;
  GUIStyle style;
  style.fontSize = 22;
  const Color out(0.5f, 0, 0, 1), in = Color::yellow;
  MyUtils::DrawOutlineText(gui, Rect(100, 50, 200, 30), "Score", style, out, in, 4);

  const std::vector<UiLabel>& labels = ui->labels();
  ASSERT_EQ(labels.size(), 5u);
  // A thickness of 4 shifts each outline by half of it, so x = 100 becomes 98 and 102, and y = 50
  // becomes 48 and 52. The unshifted text comes last, to lie on top of its outlines.
  const Rect rects[] = {{98, 50, 200, 30},
                        {102, 50, 200, 30},
                        {100, 48, 200, 30},
                        {100, 52, 200, 30},
                        {100, 50, 200, 30}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(labels[i].rect, rects[i]) << "label " << i;
    EXPECT_EQ(labels[i].text, "Score");
    EXPECT_EQ(labels[i].fontSize, 22);
  }
  // The outline is drawn with the GUI colour set to it (so it tints itself), the text with the
  // caller's GUI colour.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(labels[i].color, out * out) << "outline " << i;
  // A label's colour is the style's text colour times the GUI colour, so the tint's alpha of 0.5
  // halves the text's alpha, while the outline's red comes out as 0.5 * 0.5 = 0.25.
  EXPECT_EQ(labels[4].color, in * tint);
  EXPECT_EQ(gui.color, tint) << "GUI colour restored";
  // The call changes the caller's style, so a style used again afterwards draws in the inner
  // colour.
  EXPECT_EQ(style.normal.textColor, in) << "the style keeps the inner colour";
}

}  // namespace
}  // namespace gb::game
