// Text: a label with colour mark-up (see TextMarkup.h), drawn in its rect.
//
//   text->SetText("<color=red>Bob:</color> hi");
//   for (const TextRun& run : text->runs()) ...   // what the renderer draws, in order
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/ui/Graphic.h"
#include "platform/ui/Rect.h"
#include "platform/ui/TextMarkup.h"

namespace gb {

class Text : public Graphic {
  GB_COMPONENT(Text, Graphic)
 public:
  // Dark grey and not a raycast target: a label over the 3D view must not swallow touches (a
  // button's label still passes clicks to the button's own image).
  Text() {
    color = Color(0.196f, 0.196f, 0.196f, 1.0f);
    raycastTarget = false;
  }

  const std::string& text() const { return text_; }
  void SetText(const std::string& text) { text_ = text; }

  int fontSize = 14;  // canvas units
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool bold = false;
  bool outline = false;
  Color outlineColor = Color::black;
  float outlineSize = 1;  // canvas units the outline reaches out
  bool richText = true;   // false: mark-up shows as typed

  // The text split into styled runs (the mark-up parsed unless richText is off); kept until the
  // text, colour, bold or richText change.
  const std::vector<TextRun>& runs() const;
  // What a reader sees: the text without its mark-up.
  std::string plainText() const;

  static void Reflect(TypeBuilder<Text>& t) {
    t.Property("text", &Text::text, &Text::SetText)
        .Field("fontSize", &Text::fontSize)
        .Enum("alignment", &Text::alignment, TextAnchorNames())
        .Field("bold", &Text::bold)
        .Field("outline", &Text::outline)
        .Field("outlineColor", &Text::outlineColor)
        .Field("outlineSize", &Text::outlineSize)
        .Field("richText", &Text::richText)
        .Op("SetText", &Text::SetText);
  }

 private:
  std::string text_;
  mutable std::vector<TextRun> runs_;
  mutable std::string parsedText_;
  mutable Color parsedColor_;
  mutable bool parsedBold_ = false, parsedRich_ = true, parsed_ = false;
};

}  // namespace gb
