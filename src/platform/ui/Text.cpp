/*
 * Splits the text into styled runs on demand and reuses them until an input changes.
 */
#include "platform/ui/Text.h"

namespace gb {

const std::vector<TextRun>& Text::runs() const {
  // The style fields are public and written without notice, so each call compares them with the
  // values last parsed.
  if (!parsed_ || parsedText_ != text_ || !(parsedColor_ == color) || parsedBold_ != bold ||
      parsedRich_ != richText) {
    if (richText) {
      ParseMarkup(text_, color, bold, runs_);
    } else {
      runs_.clear();
      if (!text_.empty()) runs_.push_back({text_, color, bold, false});
    }
    parsedText_ = text_;
    parsedColor_ = color;
    parsedBold_ = bold;
    parsedRich_ = richText;
    parsed_ = true;
  }
  return runs_;
}

std::string Text::plainText() const {
  std::string plain;
  for (const TextRun& r : runs()) plain += r.text;
  return plain;
}

}  // namespace gb
