// The UI's text mark-up: <color=red>…</color>, <color=#RRGGBB>…</color> (or #RRGGBBAA, a quoted
// value, any colour name Color::Parse knows), <b>…</b> and <i>…</i>, nested freely.
//
//   ParseMarkup("<color=red>Bob:</color> hi", Color::white)
//     -> [{"Bob:", red}, {" hi", white}]
//
// Never throws. A tag that opens and is never closed lasts to the end of the text. A closer with
// nothing open, an unknown tag ("<3", "<size=20>") or a colour it cannot read is plain text and
// shows as typed. A tag's colour keeps the text's own alpha multiplied in, so fading text fades
// its coloured parts too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"

namespace gb {

struct TextRun {
  std::string text;
  Color color;
  bool bold = false;
  bool italic = false;
  bool operator==(const TextRun& o) const = default;
};

// Replaces out with the runs of text: none empty, neighbours always differ in style.
void ParseMarkup(std::string_view text, Color baseColor, bool baseBold, std::vector<TextRun>& out);
std::vector<TextRun> ParseMarkup(std::string_view text, Color baseColor = Color::white,
                                 bool baseBold = false);
// The text with its mark-up taken out (what a reader sees).
std::string StripMarkup(std::string_view text);

}  // namespace gb
