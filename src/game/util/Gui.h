// The game's immediate-mode GUI: labels drawn for one frame through the UI module's labels, with
// a text style and a GUI colour that tints whatever is drawn, the way the classic immediate GUI
// works (drawn colour = style's normal text colour x GUI colour).
//
//   Gui gui(world().ui());
//   GUIStyle style;  style.fontSize = 20;
//   gui.color = Color(1, 1, 1, 0.5f);             // half transparent from here on
//   gui.Label(Rect(10, 10, 200, 30), "Ready", style);
#pragma once

#include <string>

#include "platform/core/Math.h"
#include "platform/ui/Rect.h"

namespace gb {
class UiSystem;
}

namespace gb::game {

struct GUIStyleState {
  Color textColor = Color::white;
};

struct GUIStyle {
  GUIStyleState normal;
  int fontSize = 14;  // pixels
  TextAnchor alignment = TextAnchor::UpperLeft;
};

class Gui {
 public:
  explicit Gui(UiSystem& ui) : ui_(ui) {}

  // Tints every label drawn from now on.
  Color color = Color::white;

  // Queues a label for this frame; rect in pixels from the bottom-left corner, text may hold
  // colour mark-up.
  void Label(const Rect& rect, const std::string& text, const GUIStyle& style);

  UiSystem& ui() const { return ui_; }

 private:
  UiSystem& ui_;
};

}  // namespace gb::game
