// UTF-8 cuts at character boundaries and replacement of malformed bytes.
#include "platform/core/Utf8.h"

#include <gtest/gtest.h>

namespace gb {
namespace {

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Utf8, TruncateNeverCutsACharacterInHalf) {
  struct Case {
    std::string text;
    // Counts bytes, not characters.
    std::size_t maxBytes;
    std::string expected;
  };
  const std::string euro = "\xE2\x82\xAC";       // 3 bytes
  const std::string cjk = "\xE5\x90\x8D";        // 名, 3 bytes
  const std::string emoji = "\xF0\x9F\x98\x80";  // 4 bytes
  // A character that does not fit whole is dropped whole. 17 emoji are 68 bytes and exactly 16
  // fill the 64, so nothing is wasted there; "a" plus a euro sign is 4 bytes, and a limit of 3
  // leaves just the "a".
  const Case cases[] = {
      {"Alice", 64, "Alice"},
      {"Alice", 3, "Ali"},
      {Repeat(euro, 24), 64, Repeat(euro, 21)},  // 72 bytes in: 63 out, not 64
      {Repeat(cjk, 30), 64, Repeat(cjk, 21)},
      {Repeat(emoji, 17), 64, Repeat(emoji, 16)},
      {"a" + euro, 3, "a"},
      {"", 10, ""},
      {euro, 0, ""},
  };
  for (const Case& c : cases) {
    const std::string got = Utf8Truncate(c.text, c.maxBytes);
    EXPECT_EQ(got, c.expected) << c.text << " / " << c.maxBytes;
    EXPECT_LE(got.size(), c.maxBytes);
    EXPECT_TRUE(Utf8Valid(got));
  }
}

TEST(Utf8, MalformedBytesAreFoundAndReplaced) {
  struct Case {
    std::string text;
    bool valid;
    std::string sanitized;
  };
  // U+FFFD takes 3 bytes, so sanitized text can be longer than its input: the last case grows from
  // 4 bytes to 12.
  const std::string fffd = "\xEF\xBF\xBD";
  // Each bad byte gets its own replacement, not each broken sequence. The literal "a\xFF" "b" is
  // split because b is a hex digit and would otherwise be read as part of the escape.
  const Case cases[] = {
      {"plain", true, "plain"},
      {"\xE2\x82\xAC", true, "\xE2\x82\xAC"},
      {"a\xFF"
       "b",
       false, "a" + fffd + "b"},
      {"\x80", false, fffd},                                   // stray continuation
      {"\xE2\x82", false, fffd + fffd},                        // cut short
      {"\xC0\xAF", false, fffd + fffd},                        // overlong '/'
      {"\xED\xA0\x80", false, fffd + fffd + fffd},             // a surrogate
      {"\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8Valid(c.text), c.valid) << c.sanitized;
    EXPECT_EQ(Utf8Sanitize(c.text), c.sanitized);
    EXPECT_TRUE(Utf8Valid(Utf8Sanitize(c.text)));
  }
}

}  // namespace
}  // namespace gb
