/*
 * Draws the game's UI through ImGui, in screen pixels. Prepare has the UI system build its draw
 * list for the current screen size and reports whether one opaque image covers everything; Draw
 * then walks that list, so Prepare comes first. Images become rectangles, text goes through
 * DrawRuns, which wraps and aligns it, and the focused input field gets a real ImGui text box laid
 * over it. Textures are uploaded on first use and kept by material id or sprite name until the
 * painter is destroyed, so a current GL context is needed throughout.
 */
#include "platform/render/UiPainter.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/render/ImGuiBackend.h"
#include "platform/render/ImageIo.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Ui.h"

namespace gb {

namespace fs = std::filesystem;

namespace {

// DrawEditor divides by this to get its window font scale, so it must match the size the TrueType
// fonts are loaded at.
constexpr float kAtlasPixels = 40;  // glyphs are rasterised at this size and scaled

// Clamps each channel and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. Without the
// clamp, a channel above 1 would spill into its neighbour's bits.
ImU32 ToImColor(Color c) {
  auto b = [](float v) { return static_cast<int>(Mathf::Clamp01(v) * 255.0f + 0.5f); };
  return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a));
}

// The game's own font when the data folder ships one, else the system's DejaVu, else ImGui's
// built-in bitmap font (small, but always there).
fs::path FindFont(const fs::path& dataDir, const char* file, const char* system) {
  // The error_code overloads report an unreadable folder as "not there" instead of throwing.
  std::error_code ec;
  if (!dataDir.empty() && fs::exists(dataDir / "fonts" / file, ec)) return dataDir / "fonts" / file;
  const fs::path sys = fs::path("/usr/share/fonts/truetype/dejavu") / system;
  if (fs::exists(sys, ec)) return sys;
  return {};
}

// Whether a sprite name can only reach data/textures.
bool SafeSpriteName(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  const fs::path p(name);
  // Joining a folder with an absolute path drops the folder, so such a name would leave
  // data/textures altogether.
  if (p.is_absolute() || p.has_root_name()) return false;
  // Checked part by part, so "a/../b" is refused while a file called "a..b" is accepted.
  for (const auto& part : p)
    if (part == ".." || part == ".") return false;
  return true;
}

// The caller owns the returned texture. It is left bound to GL_TEXTURE_2D.
unsigned int Upload(const TextureImage& img) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // Unpack alignment is context-wide state. Setting it here keeps the tightly packed rows right
  // whatever an earlier upload left: with 8, an image of odd width would be read skewed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               img.rgba.data());
  // No mipmaps are uploaded, and GL's default minifying filter needs them; without this line the
  // texture would be incomplete and not sample properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return id;
}

}  // namespace

// Needs a current ImGui context. The default font has to be added first: ImGui falls back to
// Fonts[0], and so does the code below when no TrueType font loads.
UiPainter::UiPainter(Renderer& renderer) : renderer_(renderer) {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->AddFontDefault();  // the overlay's small crisp font stays the default
  const fs::path dataDir = renderer.world().assets().dataDir();
  ImFontConfig cfg;
  cfg.OversampleH = 2;
  cfg.OversampleV = 2;
  const fs::path regular = FindFont(dataDir, "ui.ttf", "DejaVuSans.ttf");
  const fs::path bold = FindFont(dataDir, "ui-bold.ttf", "DejaVuSans-Bold.ttf");
  if (!regular.empty())
    font_ = io.Fonts->AddFontFromFileTTF(regular.string().c_str(), kAtlasPixels, &cfg);
  if (!bold.empty())
    bold_ = io.Fonts->AddFontFromFileTTF(bold.string().c_str(), kAtlasPixels, &cfg);
  if (!font_) {
    renderer.world().log().Warn("UI: no TrueType font found, using the built-in bitmap font");
    font_ = io.Fonts->Fonts[0];
  }
}

// The GL context must still be current. Missing sprites are cached as 0, which glDeleteTextures
// ignores.
UiPainter::~UiPainter() {
  for (auto& [id, tex] : materialTextures_) glDeleteTextures(1, &tex);
  for (auto& [name, tex] : spriteTextures_) glDeleteTextures(1, &tex);
}

// The cache key is the material's id alone, so a texture that changes under the same id keeps its
// first upload here.
unsigned int UiPainter::TextureOf(const Material& m) {
  auto it = materialTextures_.find(m.id);
  if (it != materialTextures_.end()) return it->second;
  // UI colours are blended as stored (sRGB), so the texture goes up as plain RGBA.
  const unsigned int id = Upload(renderer_.materials().Texture(m));
  materialTextures_[m.id] = id;
  return id;
}

// Returns 0 for a refused, missing or unreadable sprite; Draw then fills a plain rectangle
// instead.
unsigned int UiPainter::SpriteTexture(const std::string& name) {
  auto it = spriteTextures_.find(name);
  if (it != spriteTextures_.end()) return it->second;
  unsigned int id = 0;
  if (SafeSpriteName(name)) {
    const fs::path dir = renderer_.world().assets().dataDir() / "textures";
    TextureImage img;
    // The name is tried as given first, so both "coin.png" and "coin" find coin.png. A file that
    // exists but cannot be read does not end the search.
    for (const char* ext : {"", ".png", ".jpg"}) {
      std::error_code ec;
      const fs::path p = dir / (name + ext);
      if (fs::is_regular_file(p, ec) && ReadImageFile(p, img, nullptr)) break;
    }
    if (!img.rgba.empty()) id = Upload(img);
  }
  if (!id) renderer_.world().log().Warn("UI: no sprite '{}' in data/textures", name);
  spriteTextures_[name] = id;  // remembered either way, so a missing one is logged once
  return id;
}

// Works in three passes: cut the runs into pieces, group the pieces into lines, then draw each
// line. x and y are the box's top-left corner with y down; alignX and alignY run from 0 (left,
// top) to 1 (right, bottom).
void UiPainter::DrawRuns(ImDrawList* dl, const std::vector<TextRun>& runs, float x, float y,
                         float w, float h, const TextStyle& style) {
  if (runs.empty() || style.size <= 0) return;
  ImFont* regular = font_;
  // Break into words, spaces and newlines, measured in the run's face.
  pieces_.clear();
  // A piece never spans two runs, so a word whose style changes halfway is two pieces and may also
  // wrap at that point. Splitting by bytes is fine for UTF-8, as no multi-byte character contains
  // a space or newline byte.
  for (int r = 0; r < static_cast<int>(runs.size()); ++r) {
    const std::string& t = runs[r].text;
    ImFont* f = runs[r].bold && bold_ ? bold_ : regular;
    size_t i = 0;
    while (i < t.size()) {
      Piece p{r, i, i, 0, false, false};
      if (t[i] == '\n') {
        p.end = i + 1;
        p.newline = true;
      } else if (t[i] == ' ') {
        while (i < t.size() && t[i] == ' ') ++i;
        p.end = i;
        p.space = true;
      } else {
        while (i < t.size() && t[i] != ' ' && t[i] != '\n') ++i;
        p.end = i;
      }
      // Newline pieces keep width 0.
      if (!p.newline)
        p.width = f->CalcTextSizeA(style.size, FLT_MAX, 0, t.data() + p.begin, t.data() + p.end).x;
      i = p.end;
      pieces_.push_back(p);
    }
  }
  // Greedy lines: a word that does not fit starts a new line (spaces at a break vanish).
  lines_.clear();
  // A line is a half-open range of piece indices, first up to but not including last, plus its
  // width.
  Line line{0, 0, 0};
  for (size_t i = 0; i < pieces_.size(); ++i) {
    const Piece& p = pieces_[i];
    if (p.newline) {
      line.last = i;
      lines_.push_back(line);
      line = {i + 1, i + 1, 0};
      continue;
    }
    // The half pixel absorbs rounding: in a box 100 wide, a line of 60 still takes a word of 40.4
    // but not one of 40.6. Requiring some width already lets a word wider than the box overflow on
    // its own line rather than leave an empty one before it.
    if (style.wrap && !p.space && line.width > 0 && line.width + p.width > w + 0.5f) {
      // Drop the trailing spaces of the finished line from its width.
      size_t end = i;
      // With "aa" (30), a space (5) and "bb" (30) in a box of 50, 35 + 30 does not fit: end steps
      // back from 2 to 1, the width becomes 30, and the next line starts at piece 2.
      float width = line.width;
      while (end > line.first && pieces_[end - 1].space) width -= pieces_[--end].width;
      line.last = end;
      line.width = width;
      lines_.push_back(line);
      line = {i, i, 0};
    }
    // A wrap starts its line with a word, so what this catches is spaces after an explicit
    // newline. The very first line keeps its indentation.
    if (p.space && line.width == 0 && line.first == i && !lines_.empty()) {
      line.first = i + 1;  // no leading spaces on a wrapped line
      continue;
    }
    line.width += p.width;
  }
  // The last line is pushed even when empty, so "a\n" counts as two lines when the block is
  // aligned.
  line.last = pieces_.size();
  lines_.push_back(line);

  const float lineHeight = style.size * 1.15f;
  const float blockH = lineHeight * static_cast<float>(lines_.size());
  float cy = y + (h - blockH) * style.alignY;
  const float o = style.outline ? Mathf::Max(1.0f, style.outlineSize) : 0;
  const ImU32 outlineCol = ToImColor(style.outlineColor);
  for (const Line& l : lines_) {
    float cx = x + (w - l.width) * style.alignX;
    for (size_t i = l.first; i < l.last; ++i) {
      const Piece& p = pieces_[i];
      if (p.newline) continue;
      if (!p.space) {
        const TextRun& run = runs[p.run];
        ImFont* f = run.bold && bold_ ? bold_ : regular;
        const char* b = run.text.data() + p.begin;
        const char* e = run.text.data() + p.end;
        // The outline is eight shifted copies drawn beneath the word. Its alpha is multiplied by
        // the run's, so fading text takes its outline with it.
        if (o > 0) {
          Color oc = style.outlineColor;
          oc.a *= run.color.a;
          const ImU32 col = ToImColor(oc);
          (void)outlineCol;
          const float d[8][2] = {{-o, 0},  {o, 0},  {0, -o}, {0, o},
                                 {-o, -o}, {o, -o}, {-o, o}, {o, o}};
          for (const auto& dd : d)
            dl->AddText(f, style.size, ImVec2(cx + dd[0], cy + dd[1]), col, b, e);
        }
        const ImU32 col = ToImColor(run.color);
        dl->AddText(f, style.size, ImVec2(cx, cy), col, b, e);
        // No bold face: a second pass one pixel over thickens the strokes.
        if (run.bold && !bold_) dl->AddText(f, style.size, ImVec2(cx + 1, cy), col, b, e);
      }
      // Spaces draw nothing but still move the pen.
      cx += p.width;
    }
    cy += lineHeight;
  }
}

// Null unless the last Draw found the text box holding the keyboard; a field merely focused is not
// enough.
InputField* UiPainter::editorField() const {
  return editorActive_ ? editing_.Get() : nullptr;
}

// Lays a transparent, borderless ImGui window over the field's text, which Draw leaves out
// meanwhile. Keystrokes edit editBuffer_, and changes are handed to the field at the end.
void UiPainter::DrawEditor(InputField& field, const Rect& rect, float scale, float screenH) {
  Text* text = field.textComponent.Get();
  const float size = (text ? static_cast<float>(text->fontSize) : 14.0f) * scale;
  const Rect r = text ? text->GetComponent<RectTransform>()
                            ? text->GetComponent<RectTransform>()->screenRect()
                            : rect
                      : rect;
  // True on a field's first frame of editing, and again after Submit or a loss of focus has
  // cleared editing_.
  const bool starting = editing_.Get() != &field;
  if (starting) {
    editing_ = &field;
    wasActive_ = false;
    std::strncpy(editBuffer_, field.text().c_str(), sizeof(editBuffer_) - 1);
    editBuffer_[sizeof(editBuffer_) - 1] = 0;
  } else if (!editorActive_ && field.text() != editBuffer_) {
    // Text that reached the field before the editor took the keyboard.
    std::strncpy(editBuffer_, field.text().c_str(), sizeof(editBuffer_) - 1);
  }
  const float top = screenH - r.yMax();
  // Centres one line of text vertically. The box is 1.3 sizes high, the glyphs plus 0.15 padding
  // above and below: size 20 gives 26, which in a field 40 high starts 7 below its top.
  ImGui::SetNextWindowPos(ImVec2(r.x, top + (r.height - size * 1.3f) * 0.5f));
  ImGui::SetNextWindowSize(ImVec2(Mathf::Max(r.width, 20.0f), size * 1.3f + 4));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, size * 0.15f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, ToImColor(text ? text->color : Color::black));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, IM_COL32(80, 140, 255, 110));
  ImGui::Begin("##ui-input-field", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  ImGui::PushFont(font_);
  ImGui::SetWindowFontScale(size / kAtlasPixels);
  ImGui::SetNextItemWidth(-1);
  // Applies to the next widget, so it has to stay ahead of InputText.
  if (starting) ImGui::SetKeyboardFocusHere();
  ImGuiInputTextFlags flags = 0;
  if (field.contentType == ContentType::IntegerNumber) flags |= ImGuiInputTextFlags_CharsDecimal;
  if (field.contentType == ContentType::DecimalNumber) flags |= ImGuiInputTextFlags_CharsScientific;
  // Every edit goes through the field's own validation (limit, digits), so what ImGui shows is
  // always what the field holds.
  flags |= ImGuiInputTextFlags_CallbackEdit | ImGuiInputTextFlags_CallbackAlways;
  // Taking the keyboard puts the caret after the text, nothing selected: what was typed since
  // the click (before the editor was up) stays, and typing goes on after it, as the UI model's
  // own text input does.
  if (!wasActive_) caretToEnd_ = true;
  auto validate = [](ImGuiInputTextCallbackData* d) -> int {
    auto* self = static_cast<UiPainter*>(d->UserData);
    // This event comes every frame while the box is active, so the flag makes the caret jump once;
    // otherwise the user could never move it.
    if (d->EventFlag == ImGuiInputTextFlags_CallbackAlways) {
      if (self->caretToEnd_) {
        d->CursorPos = d->SelectionStart = d->SelectionEnd = d->BufTextLen;
        self->caretToEnd_ = false;
      }
      return 0;
    }
    InputField* f = self->editing_.Get();
    if (!f) return 0;
    const std::string_view typed(d->Buf, static_cast<size_t>(d->BufTextLen));
    const std::string valid = f->Validate(typed);
    // The text is replaced only when validation changed it, as rewriting it also moves the caret.
    if (valid != typed) {
      d->DeleteChars(0, d->BufTextLen);
      d->InsertChars(0, valid.c_str());
    }
    return 0;
  };
  // An id of its own per field: to ImGui, moving the focus to another field is another widget,
  // never the same one carrying its edit state along.
  ImGui::PushID(&field);
  ImGui::InputText("##edit", editBuffer_, sizeof(editBuffer_), flags, validate, this);
  ImGui::PopID();
  // The IsItem calls refer to the last widget submitted, so they must follow InputText before
  // another one is added.
  editorActive_ = wasActive_ = ImGui::IsItemActive();
  // Losing the keyboard alone is not a submit: clicking elsewhere also deactivates the box. Enter
  // must be pressed in the same frame.
  const bool submitted =
      ImGui::IsItemDeactivated() && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)));
  ImGui::PopFont();
  ImGui::End();
  // The counts must equal the three colours and three style values pushed above, or the styles
  // leak into other windows.
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
  // The text goes in before Submit, so the field submits what was typed last.
  if (field.text() != editBuffer_) field.SetTextFromUser(editBuffer_);
  if (submitted) {
    field.Submit();
    editing_ = nullptr;
  }
}

// Builds the frame's draw list even when the answer is false. Only a single image counts as cover:
// two opaque halves side by side do not.
bool UiPainter::Prepare(World& world) {
  UiSystem* ui = world.tryUi();
  if (!ui) return false;
  const float screenW = static_cast<float>(renderer_.screenWidth());
  const float screenH = static_cast<float>(renderer_.screenHeight());
  ui->SetScreenSize(screenW, screenH);
  for (const UiDrawItem& item : ui->BuildDrawList()) {
    const Image* img = item.entity->GetComponent<Image>();
    // Textured images may have see-through pixels and a partly filled one leaves a gap, so only
    // plain, full colour rectangles qualify.
    if (!img || !img->isActiveAndEnabled() || !img->material.empty() || !img->sprite.empty() ||
        img->fillAmount < 1)
      continue;
    Color col = img->color;
    if (const Selectable* s = item.entity->GetComponent<Selectable>()) col = col * s->stateColor();
    if (col.a < 1) continue;
    // Only the part inside the clip is visible: on a 1280 x 720 screen, a full-size image clipped
    // to a height of 700 does not cover it.
    const float x0 = std::max(item.rect.x, item.clip.x), y0 = std::max(item.rect.y, item.clip.y);
    const float x1 = std::min(item.rect.xMax(), item.clip.xMax());
    const float y1 = std::min(item.rect.yMax(), item.clip.yMax());
    if (x0 <= 0 && y0 <= 0 && x1 >= screenW && y1 >= screenH) return true;
  }
  return false;
}

// Later items paint over earlier ones. Items and the dropdown go to ImGui's background list,
// beneath its windows, and the text editor is such a window.
void UiPainter::Draw(World& world) {
  UiSystem* ui = world.tryUi();
  const float screenH = static_cast<float>(renderer_.screenHeight());
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  if (!ui) return;
  // ImGui works from the top-left, y down; the UI from the bottom-left, y up.
  auto top = [screenH](const Rect& r) { return screenH - r.yMax(); };

  InputField* focused = ui->focused();
  // Forgetting the field makes focusing it again a fresh start, with the buffer reloaded and the
  // keyboard taken anew.
  if (!focused) editing_ = nullptr;
  // Cleared each frame; DrawEditor sets it again if the focused field is drawn and active.
  editorActive_ = false;
  const Rect* focusedRect = nullptr;
  float focusedScale = 1;

  for (const UiDrawItem& item : ui->drawList()) {
    Entity* e = item.entity;
    const Rect& r = item.rect;
    const Rect& c = item.clip;
    // This also skips recording the focused field's rectangle, so a field that is fully clipped
    // away gets no editor this frame.
    if (c.width <= 0 || c.height <= 0) continue;
    dl->PushClipRect(ImVec2(c.x, top(c)), ImVec2(c.xMax(), top(c) + c.height), true);
    if (Image* img = e->GetComponent<Image>(); img && img->isActiveAndEnabled()) {
      Color col = img->color;
      if (Selectable* s = e->GetComponent<Selectable>()) col = col * s->stateColor();
      const float fill = Mathf::Clamp01(img->fillAmount);
      // The fill cuts the image rather than squeezing it: at 0.25 a 200-pixel image draws 50
      // pixels showing the left quarter of its texture, which is why the UVs below stop at fill
      // too.
      const ImVec2 p0(r.x, top(r)), p1(r.x + r.width * fill, top(r) + r.height);
      unsigned int tex = 0;
      if (!img->material.empty()) {
        // A name the library does not know leaves the image a plain rectangle in its own colour.
        if (const Material* m = renderer_.materials().Get(img->material.name)) {
          col = col * m->color;
          if (m->pattern != MaterialPattern::None || !m->texture.empty()) tex = TextureOf(*m);
        }
      } else if (!img->sprite.empty()) {
        tex = SpriteTexture(img->sprite);
      }
      if (col.a > 0) {
        if (tex)
          dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(tex)), p0, p1,
                       ImVec2(0, 0), ImVec2(fill, 1), ToImColor(col));
        else
          dl->AddRectFilled(p0, p1, ToImColor(col));
      }
    }
    if (Text* t = e->GetComponent<Text>(); t && t->isActiveAndEnabled()) {
      const bool hiddenByEditor = focused && focused->textComponent.Get() == t;
      if (!hiddenByEditor) {
        TextStyle style;
        style.size = static_cast<float>(t->fontSize) * item.scale;
        style.alignX = AnchorX(t->alignment);
        // Flipped because DrawRuns measures from the top.
        style.alignY = 1.0f - AnchorY(t->alignment);
        style.outline = t->outline;
        style.outlineColor = t->outlineColor;
        style.outlineSize = t->outlineSize * item.scale;
        DrawRuns(dl, t->runs(), r.x, top(r), r.width, r.height, style);
      }
    }
    if (focused && e == &focused->entity()) {
      // Points into the draw list, so the list must not be rebuilt before DrawEditor has used it.
      focusedRect = &item.rect;
      focusedScale = item.scale;
    }
    dl->PopClipRect();
  }

  // The open dropdown's option list lies over everything.
  if (Dropdown* d = ui->expandedDropdown()) {
    // The dropdown's own scale sizes its option text; 1 if it is not in the draw list.
    const float scale = [&] {
      for (const UiDrawItem& item : ui->drawList())
        if (item.entity == &d->entity()) return item.scale;
      return 1.0f;
    }();
    Text* caption = d->captionText.Get();
    const Color textColor = caption ? caption->color : Color(0.2f, 0.2f, 0.2f);
    for (int i = 0; i < static_cast<int>(d->options().size()); ++i) {
      const Rect o = d->OptionRect(i);
      const ImVec2 p0(o.x, top(o)), p1(o.xMax(), top(o) + o.height);
      // The highlight wins when the highlighted option is also the selected one.
      Color bg = i == d->highlightedOption() ? Color(0.78f, 0.86f, 1.0f)
                 : i == d->value()           ? Color(0.9f, 0.9f, 0.9f)
                                             : Color::white;
      dl->AddRectFilled(p0, p1, ToImColor(bg));
      dl->AddRect(p0, p1, IM_COL32(160, 160, 160, 255));
      if (i == d->value()) {
        // The selected option's mark: in a row 30 high m is 10.5, giving a bar from 5.25 to 12.6
        // across and 9 high. The text starts at 30 * 0.5 + 6 = 21, clear of it.
        const float m = o.height * 0.35f;
        dl->AddRectFilled(ImVec2(p0.x + m * 0.5f, p0.y + m), ImVec2(p0.x + m * 1.2f, p1.y - m),
                          ToImColor(textColor));
      }
      scratchRuns_.assign(1, TextRun{d->options()[i], textColor, false, false});
      TextStyle style;
      style.size = caption ? static_cast<float>(caption->fontSize) * scale : o.height * 0.5f;
      style.alignY = 0.5f;
      style.wrap = false;
      const float pad = o.height * 0.5f + 6;
      DrawRuns(dl, scratchRuns_, o.x + pad, top(o), o.width - pad, o.height, style);
    }
  }

  // Immediate-mode labels of this frame.
  ImDrawList* fg = ImGui::GetForegroundDrawList();
  // The foreground list lies above ImGui's windows, so labels also cover the text editor and the
  // dropdown.
  for (const UiLabel& l : ui->labels()) {
    ParseMarkup(l.text, l.color, false, scratchRuns_);
    TextStyle style;
    style.size = static_cast<float>(l.fontSize);
    style.alignX = AnchorX(l.alignment);
    style.alignY = 1.0f - AnchorY(l.alignment);
    style.outline = l.outline;
    style.outlineColor = l.outlineColor;
    DrawRuns(fg, scratchRuns_, l.rect.x, top(l.rect), l.rect.width, l.rect.height, style);
  }

  if (focused && focusedRect) DrawEditor(*focused, *focusedRect, focusedScale, screenH);
}

}  // namespace gb
