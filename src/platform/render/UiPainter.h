// Draws the UI widget model with Dear ImGui's draw lists: images (colour, material, sprite, fill),
// texts with their colour runs, wrapping, alignment and outline, the looks of buttons, toggles,
// input fields and dropdowns (with the open option list over everything), and the immediate-mode
// labels; the focused input field gets ImGui's real text editing (caret, selection, clipboard).
// Everything is placed from UiSystem's draw list, so what is drawn is exactly what is hit.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Rect.h"
#include "platform/ui/TextMarkup.h"

struct ImFont;
struct ImDrawList;

namespace gb {

class Renderer;
class World;
class InputField;
struct Material;

class UiPainter {
 public:
  explicit UiPainter(Renderer& renderer);
  ~UiPainter();
  // Before the frame's drawing: sizes the UI to the screen, builds its draw list and tells
  // whether an opaque element (a plain, fully opaque image) covers the whole screen, so nothing
  // drawn under the UI can show.
  bool Prepare(World& world);
  // Inside an ImGui frame, after NewFrame and Prepare.
  void Draw(World& world);

  // Text drawing shared with the overlay: runs laid out in rect (pixels, top-left origin, y
  // down), wrapped at its width when wrap is set.
  struct TextStyle {
    float size = 14;               // pixels
    float alignX = 0, alignY = 0;  // 0 left/top .. 1 right/bottom
    bool wrap = true;
    bool outline = false;
    Color outlineColor = Color::black;
    float outlineSize = 1;  // pixels
  };
  void DrawRuns(ImDrawList* dl, const std::vector<TextRun>& runs, float x, float y, float w,
                float h, const TextStyle& style);

  ImFont* font() const { return font_; }
  // The field ImGui's editor held the keyboard for in the last frame (typed text goes to it while
  // the field keeps the focus); null when the editor is not active.
  InputField* editorField() const;

 private:
  struct Piece {
    int run;
    size_t begin, end;  // bytes into the run's text
    float width;
    bool space, newline;
  };
  struct Line {
    size_t first, last;  // pieces [first, last)
    float width;
  };
  unsigned int TextureOf(const Material& m);
  unsigned int SpriteTexture(const std::string& name);
  void DrawEditor(InputField& field, const Rect& rect, float scale, float screenH);

  Renderer& renderer_;
  ImFont* font_ = nullptr;
  ImFont* bold_ = nullptr;
  std::map<int, unsigned int> materialTextures_;
  std::map<std::string, unsigned int> spriteTextures_;
  std::vector<Piece> pieces_;
  std::vector<Line> lines_;
  std::vector<TextRun> scratchRuns_;
  Handle<InputField> editing_;
  char editBuffer_[1024] = {};
  bool editorActive_ = false;
  bool wasActive_ = false;   // the editor held the keyboard in the last frame it was drawn
  bool caretToEnd_ = false;  // put the caret after the text once it takes the keyboard
};

}  // namespace gb
