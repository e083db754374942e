#include "platform/ui/TextMarkup.h"

#include <cctype>

namespace gb {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

struct Style {
  int bold = 0, italic = 0;  // open <b>/<i> tags, plus one when the base is bold
};

}  // namespace

void ParseMarkup(std::string_view text, Color baseColor, bool baseBold, std::vector<TextRun>& out) {
  out.clear();
  std::vector<Color> colors;  // open <color> tags, innermost last
  Style style{baseBold ? 1 : 0, 0};

  auto emit = [&](std::string_view piece) {
    if (piece.empty()) return;
    const Color c = colors.empty() ? baseColor : colors.back();
    const bool bold = style.bold > 0, italic = style.italic > 0;
    if (out.empty() || !(out.back().color == c) || out.back().bold != bold ||
        out.back().italic != italic)
      out.push_back({std::string(), c, bold, italic});
    out.back().text.append(piece);
  };

  // Applies a tag's body (between < and >); false when it is not mark-up we know.
  auto apply = [&](std::string_view tag) -> bool {
    if (EqualsNoCase(tag, "b")) return ++style.bold, true;
    if (EqualsNoCase(tag, "i")) return ++style.italic, true;
    if (EqualsNoCase(tag, "/b")) {
      if (style.bold <= (baseBold ? 1 : 0)) return false;
      return --style.bold, true;
    }
    if (EqualsNoCase(tag, "/i")) {
      if (style.italic <= 0) return false;
      return --style.italic, true;
    }
    if (EqualsNoCase(tag, "/color")) {
      if (colors.empty()) return false;
      colors.pop_back();
      return true;
    }
    constexpr std::string_view kColor = "color=";
    if (tag.size() > kColor.size() && EqualsNoCase(tag.substr(0, kColor.size()), kColor)) {
      std::string_view value = tag.substr(kColor.size());
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      Color c;
      if (!Color::Parse(value, c)) return false;
      c.a *= baseColor.a;
      colors.push_back(c);
      return true;
    }
    return false;
  };

  size_t plainStart = 0, i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    // The tag ends at the first '>'; another '<' before it means this '<' is plain text.
    size_t end = i + 1;
    while (end < text.size() && text[end] != '>' && text[end] != '<') ++end;
    if (end >= text.size() || text[end] != '>') {
      ++i;
      continue;
    }
    // Text so far takes the style in force before the tag (emit merges equal neighbours, so a
    // tag that turns out to be plain text costs nothing).
    emit(text.substr(plainStart, i - plainStart));
    plainStart = i;
    if (apply(text.substr(i + 1, end - i - 1)))
      plainStart = i = end + 1;
    else
      ++i;
  }
  emit(text.substr(plainStart));
}

std::vector<TextRun> ParseMarkup(std::string_view text, Color baseColor, bool baseBold) {
  std::vector<TextRun> runs;
  ParseMarkup(text, baseColor, baseBold, runs);
  return runs;
}

std::string StripMarkup(std::string_view text) {
  std::string plain;
  for (const TextRun& r : ParseMarkup(text)) plain += r.text;
  return plain;
}

}  // namespace gb
