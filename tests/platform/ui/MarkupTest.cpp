// The colour mark-up parser: a table of inputs and their runs, and a property check over random
// garbage that it never throws and never loses or invents text.
#include <gtest/gtest.h>

#include <random>

#include "platform/ui/Text.h"
#include "platform/ui/TextMarkup.h"

namespace gb {
namespace {

// A mid grey that no tag in these tests asks for, so a run left in the base colour can be told
// from a run coloured by a tag.
const Color kBase{0.5f, 0.5f, 0.5f, 1};
// The result expected of #00FF00: two hex digits a channel, each over 255. The tag gives no fourth
// pair, and on a base with alpha 1 the run comes out with alpha 1.
const Color kGreen{0, 1, 0, 1};

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores. The runs are compared as a whole list, so neighbours of the
// same style have to be written as one run.
struct MarkupCase {
  const char* name;
  const char* text;
  std::vector<TextRun> runs;
};

// The braces fill a TextRun by position: text, colour, bold, italic.
TextRun Span(const char* t, Color c, bool bold = false, bool italic = false) {
  return {t, c, bold, italic};
}

class MarkupTable : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupTable, ParsesIntoRuns) {
  const MarkupCase& c = GetParam();
  EXPECT_EQ(ParseMarkup(c.text, kBase), c.runs) << c.text;
}

// A tag the parser does not accept stays in the text, and a closer counts only while a tag of its
// own kind is open. So in unknown_colour_is_text the opener is refused, its closer then has
// nothing to close, and the input comes out as one run. In nested, the first closer goes back to
// red for "c" and the second to the base for "d". In hex_lower_with_alpha the last pair, 80, is
// 128 of 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupTable,
    ::testing::Values(
        MarkupCase{"plain", "hello", {Span("hello", kBase)}}, MarkupCase{"empty", "", {}},
        MarkupCase{"chat_line",
                   "<color=red>Bob:</color> hi",
                   {Span("Bob:", Color::red), Span(" hi", kBase)}},
        MarkupCase{"kill_line",
                   "<color=green>Ann</color>  was killed by <color=red>Bob</color> ",
                   {Span("Ann", Color::green), Span("  was killed by ", kBase),
                    Span("Bob", Color::red), Span(" ", kBase)}},
        MarkupCase{"hex", "<color=#00FF00>g</color>", {Span("g", kGreen)}},
        MarkupCase{
            "hex_lower_with_alpha", "<color=#00ff0080>g", {Span("g", {0, 1, 0, 128 / 255.0f})}},
        MarkupCase{"name_any_case", "<COLOR=Red>x</Color>", {Span("x", Color::red)}},
        MarkupCase{"quoted_value", "<color=\"blue\">b</color>", {Span("b", Color::blue)}},
        MarkupCase{"nested",
                   "<color=red>a<color=blue>b</color>c</color>d",
                   {Span("a", Color::red), Span("b", Color::blue), Span("c", Color::red),
                    Span("d", kBase)}},
        MarkupCase{"unclosed_lasts_to_the_end",
                   "x<color=red>abc",
                   {Span("x", kBase), Span("abc", Color::red)}},
        MarkupCase{"stray_closer_is_text", "a</color>b", {Span("a</color>b", kBase)}},
        MarkupCase{"unknown_colour_is_text",
                   "<color=nosuch>x</color>",
                   {Span("<color=nosuch>x</color>", kBase)}},
        MarkupCase{"short_hex_is_text", "<color=#12>x", {Span("<color=#12>x", kBase)}},
        MarkupCase{"unterminated_tag_is_text", "<color=red", {Span("<color=red", kBase)}},
        MarkupCase{"heart_is_text", "I <3 you", {Span("I <3 you", kBase)}},
        MarkupCase{"angle_brackets_are_text", "a < b > c", {Span("a < b > c", kBase)}},
        MarkupCase{
            "other_tags_are_text", "<size=20>big</size>", {Span("<size=20>big</size>", kBase)}},
        MarkupCase{"second_opener_restarts_the_tag",
                   "<<color=red>r",
                   {Span("<", kBase), Span("r", Color::red)}},
        MarkupCase{"empty_span_leaves_no_run", "a<color=red></color>b", {Span("ab", kBase)}},
        MarkupCase{"bold_and_italic",
                   "<b>B</b> <i>I</i>",
                   {Span("B", kBase, true), Span(" ", kBase), Span("I", kBase, false, true)}},
        MarkupCase{"stray_bold_closer_is_text", "</b>x", {Span("</b>x", kBase)}},
        MarkupCase{"kinds_close_independently",
                   "<b><color=red>x</b>y</color>",
                   {Span("x", Color::red, true), Span("y", Color::red)}}),
    [](const auto& info) { return std::string(info.param.name); });

// A named colour replaces red, green and blue but keeps the alpha of the base, so half-transparent
// text stays so inside a tag. The base alpha is 0.5 here because kBase, with alpha 1, could not
// show the difference.
TEST(Markup, TagColoursKeepTheTextsAlpha) {
  const auto runs = ParseMarkup("<color=red>x</color>y", Color(1, 1, 1, 0.5f));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].color, Color(1, 0, 0, 0.5f));
  EXPECT_EQ(runs[1].color, Color(1, 1, 1, 0.5f));
}

// Bold that comes from the base is not an open tag, so the closer matches nothing and stays as
// text in one bold run.
TEST(Markup, BoldBaseCannotBeClosedByMarkup) {
  const auto runs = ParseMarkup("a</b>b", kBase, /*baseBold=*/true);
  EXPECT_EQ(runs, (std::vector<TextRun>{Span("a</b>b", kBase, true)}));
}

TEST(Markup, GarbageNeverThrowsNorLosesText) {
  // Pieces that make tags, near-tags and plain text; mixed at random (seeded).
  const char* pieces[] = {"<",    ">", "/",  "color", "=", "red",      "#FF0000",      "#12",
                          "b",    "i", "\"", "x",     " ", "</color>", "<color=blue>", "<b>",
                          "</i>", "é"};
  // The fixed seed gives the same 2000 inputs on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  for (int n = 0; n < 2000; ++n) {
    std::string text;
    // From 0 to 11 pieces, so the empty input turns up too.
    const int len = static_cast<int>(rng() % 12);
    for (int k = 0; k < len; ++k) text += pieces[rng() % std::size(pieces)];
    std::vector<TextRun> runs;
    ASSERT_NO_THROW(ParseMarkup(text, kBase, false, runs)) << text;
    for (size_t r = 0; r < runs.size(); ++r) {
      EXPECT_FALSE(runs[r].text.empty()) << text;
      if (r > 0) {
        // Runs that touch and agree in colour, bold and italic should have been merged, as when an
        // empty span is dropped from between them.
        EXPECT_FALSE(runs[r].color == runs[r - 1].color && runs[r].bold == runs[r - 1].bold &&
                     runs[r].italic == runs[r - 1].italic)
            << "unmerged neighbours in " << text;
      }
    }
    // Nothing invented: the shown text is the input with some tags taken out, in order.
    std::string joined;
    for (const TextRun& r : runs) joined += r.text;
    size_t at = 0;
    for (char ch : joined) {
      // Takes the first match after the previous one, which finds the text in order if it is there
      // at all. For "ab" in "a<b>b", a matches at 0 and b at 2. It works on bytes, and it fails on
      // added or reordered text but not on lost text.
      at = text.find(ch, at);
      ASSERT_NE(at, std::string::npos) << "'" << joined << "' is not drawn from '" << text << "'";
      ++at;
    }
    // Without a '<' no tag can start, so the whole input has to come back. This is the check that
    // catches lost text.
    if (text.find('<') == std::string::npos) {
      EXPECT_EQ(joined, text);
    }
  }
}

TEST(TextComponent, RunsFollowTextColourAndRichTextSwitch) {
  Text t;
  t.color = kBase;
  t.SetText("<color=red>a</color>b");
  EXPECT_EQ(t.runs(), (std::vector<TextRun>{Span("a", Color::red), Span("b", kBase)}));
  // The colour and the rich-text switch are plain fields, set here with no call to tell the
  // component. The runs must therefore follow them at the next read, even though the text has not
  // changed.
  t.color = Color::blue;
  EXPECT_EQ(t.runs()[1].color, Color::blue);
  t.richText = false;
  EXPECT_EQ(t.runs(), (std::vector<TextRun>{Span("<color=red>a</color>b", Color::blue)}));
  t.richText = true;
  t.SetText("<b>x</b>");
  EXPECT_EQ(t.plainText(), "x");
  EXPECT_TRUE(t.runs()[0].bold);
}

}  // namespace
}  // namespace gb
