// UiSystem: the world's UI front door. It routes pointer and keyboard events to the widgets,
// builds the draw list the renderer walks, keeps the immediate-mode labels of the frame, and
// clicks elements by name for the sim harness.
//
//   UiSystem* ui = InstallUi(world);            // owned by the world, also its service
//   ui->SetScreenSize(1920, 1080);              // pixels, whenever the window changes
//   ui->PointerDown(0, {400, 300});             // pixels from the bottom-left corner, y up
//   ui->PointerMove(0, {420, 310});             // drags go to what took the down
//   ui->PointerUp(0, {420, 310});
//   for (const UiDrawItem& item : ui->BuildDrawList()) ...   // back to front
//   if (!ui->IsPointerOverUi(mouse)) Shoot();
//   ui->Click("Canvas/MainMenu/Connect");       // sim: a real down and up at its centre
//
// Events are delivered at once, on the calling (main) thread; call them between frames or from
// inside one, never from another thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/engine/Handle.h"
#include "platform/engine/World.h"
#include "platform/input/KeyCode.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Rect.h"

namespace gb {

class Canvas;

// One element to draw: the renderer draws the Graphic, Selectable and text components found on
// entity inside rect, clipped to clip.
struct UiDrawItem {
  Entity* entity = nullptr;
  Rect rect;                       // pixels, bottom-left origin
  Rect clip;                       // pixels: nothing of it shows (or is hit) outside
  float scale = 1;                 // pixels per canvas unit: font sizes and outlines
  const Canvas* canvas = nullptr;  // the canvas whose sort order it is drawn in
};

// An immediate-mode label, drawn for the frame it was queued in.
struct UiLabel {
  Rect rect;         // pixels, bottom-left origin
  std::string text;  // may hold colour mark-up
  Color color = Color::white;
  bool outline = false;
  Color outlineColor = Color::black;
  int fontSize = 14;  // pixels
  TextAnchor alignment = TextAnchor::UpperLeft;
};

// Hears of the UI's feedback moments, for sounds or haptics: a mouse moving onto a clickable
// element, and a click reaching one. Fingers give no hover (they only touch what they press).
class UiFeedbackListener {
 public:
  virtual ~UiFeedbackListener() = default;
  virtual void OnUiHover(Entity& /*element*/) {}
  virtual void OnUiClick(Entity& /*element*/) {}
};

class UiSystem : public WorldSystem {
 public:
  static constexpr Vector2 kDefaultScreenSize{1280, 720};
  // The finger id the sim helpers press with.
  static constexpr int kSimPointerId = 1000;

  explicit UiSystem(World& world);
  ~UiSystem() override;
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  void SetScreenSize(float width, float height);  // pixels
  Vector2 screenSize() const { return screen_; }

  // ---- pointers (ids: see PointerHandler.h) ----
  void PointerDown(int pointerId, Vector2 screenPos, int button = 0);
  void PointerMove(int pointerId, Vector2 screenPos);
  void PointerUp(int pointerId, Vector2 screenPos, int button = 0);
  // The pointer is gone without a release (touch cancelled, window left): up without a click.
  void PointerCancel(int pointerId);
  // Mouse wheel, in notches (y > 0 up), over the element under screenPos.
  void Scroll(Vector2 screenPos, Vector2 notches);
  // Whether a press there would land on the UI (an open dropdown list covers the whole screen).
  bool IsPointerOverUi(Vector2 screenPos);
  // The topmost active raycast target at a point, or null.
  Entity* Raycast(Vector2 screenPos);
  // Pixels a held pointer moves before a drag of another element cancels its click.
  float dragThreshold = 10;

  // ---- keyboard, to the focused input field ----
  void TextInput(const std::string& utf8);  // appended
  void Backspace();                         // drops the last character
  void Enter();                             // submits
  void Cancel();                            // ends the edit without submitting (Escape)
  // A key going down while a field is focused: Backspace, Return/KeypadEnter and Escape edit
  // it as above (the window and the sim both send keys through here). True when it did.
  bool EditKey(KeyCode key);
  InputField* focused() const { return focused_.Get(); }

  // ---- drawing ----
  // Every active element under an active canvas, back to front: canvases by sort order (ties in
  // hierarchy order), each canvas's elements parents first, later siblings over earlier ones.
  // Pointers into it are valid until the next call.
  const std::vector<UiDrawItem>& BuildDrawList();
  const std::vector<UiDrawItem>& drawList() const { return items_; }
  // The dropdown whose option list is open, drawn over everything (null: none).
  Dropdown* expandedDropdown() const;

  // ---- immediate-mode labels, cleared when the next frame begins ----
  void Label(const Rect& rect, std::string text, Color color, bool outline = false);
  void Label(UiLabel label) { labels_.push_back(std::move(label)); }
  const std::vector<UiLabel>& labels() const { return labels_; }

  // ---- the sim harness: the same events a finger would make, refused with a log line when a
  // finger could not do it ----
  // By path from a top-level entity ("Canvas/Menu/Connect") or by name; active first.
  Entity* FindElement(std::string_view pathOrName) const;
  // A down and an up at the centre of the element's rect, refused when it is missing, inactive,
  // not interactable, off its canvas, scrolled out of view or covered by something else.
  bool Click(Entity* element);
  bool Click(std::string_view pathOrName);
  // Opens the dropdown and clicks option index.
  bool ChooseOption(Entity* dropdown, int index);
  bool ChooseOption(std::string_view pathOrName, int index);
  // Focuses the field with a click, replaces its text as the user's edit, and submits (Enter)
  // when asked.
  bool TypeText(Entity* field, const std::string& text, bool submit = true);
  bool TypeText(std::string_view pathOrName, const std::string& text, bool submit = true);

  // ---- feedback (told after the widgets handled the event) ----
  void AddFeedbackListener(UiFeedbackListener* listener);
  void RemoveFeedbackListener(UiFeedbackListener* listener);

  // ---- used by the widgets ----
  void SetFocus(InputField* field);
  void ReleaseFocus(InputField* field);
  void SetExpanded(Dropdown* dropdown);
  void ReleaseExpanded(Dropdown* dropdown);

  void OnFrameBegin(World&) override { labels_.clear(); }

 private:
  struct Pointer {
    int id = 0;
    bool pressed = false;
    int button = 0;
    Vector2 position, pressPosition;  // pixels
    Handle<Entity> hover, press, drag;
    bool dragging = false;
    bool eligibleForClick = false;
    int pressOption = -1;  // option of the open dropdown it went down on
  };
  struct Hit {
    Entity* entity = nullptr;
    int option = -1;       // an option of the open dropdown
    bool blocked = false;  // outside the open dropdown: closes it and goes nowhere
  };
  struct Layer {
    const Canvas* canvas;
    Entity* root;
    Rect rect, clip;
    float scale;
    size_t begin = 0, end = 0;
  };

  void AddLayer(const Canvas* canvas, Entity* root, const Rect& rect, const Rect& clip,
                float scale);
  void FindRootCanvases(Entity* e);
  void Visit(Entity* e, const Rect& rect, const Rect& clip, float scale, const Canvas* canvas);
  Entity* RaycastItems(Vector2 pos) const;
  Hit HitTest(Vector2 pos);
  Pointer TakePointer(int id, Vector2 pos);
  void StorePointer(const Pointer& p);
  void ErasePointer(int id);
  PointerEvent MakeEvent(const Pointer& p, Vector2 delta, Entity* hit) const;
  void UpdateHover(Pointer& p, Entity* hover, const PointerEvent& e);
  bool Refuse(const char* what, const std::string& element, const std::string& why);

  World& world_;
  Vector2 screen_ = kDefaultScreenSize;
  std::vector<Pointer> pointers_;
  std::vector<UiDrawItem> collected_, items_;
  std::vector<Layer> layers_;
  std::vector<size_t> layerOrder_;
  std::vector<Rect> scratch_;
  std::vector<UiLabel> labels_;
  Handle<InputField> focused_;
  Handle<Dropdown> expanded_;
  std::vector<UiFeedbackListener*> feedback_;
};

// Adds a UiSystem the world owns and registers it as the world's service.
UiSystem* InstallUi(World& world);

}  // namespace gb
