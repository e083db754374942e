/*
 * Builds a UiLabel from text and style, multiplying the tint in at once, so later changes to color
 * leave queued labels alone.
 */
#include "game/util/Gui.h"

#include "platform/ui/UiSystem.h"

namespace gb::game {

void Gui::Label(const Rect& rect, const std::string& text, const GUIStyle& style) {
  UiLabel label;
  label.rect = rect;
  label.text = text;
  label.color = style.normal.textColor * color;
  label.fontSize = style.fontSize;
  label.alignment = style.alignment;
  ui_.Label(std::move(label));
}

}  // namespace gb::game
