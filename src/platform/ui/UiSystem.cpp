/*
 * Flattens the active entities under enabled canvases into a draw list ordered by canvas sort
 * order, and reads that list backwards to find what a pointer hits. Each pointer entry point
 * rebuilds the list, hit-tests, updates hover and then sends events to the nearest ancestor that
 * takes them. Press, drag and hover targets live in a per-pointer record between calls. One input
 * field at a time has the focus and one dropdown may be expanded, which changes how hits are
 * resolved. The helpers for simulated input check that an element is reachable, then go through
 * the same pointer or text paths as real input.
 */
#include "platform/ui/UiSystem.h"

#include <algorithm>

#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiLayout.h"

namespace gb {

namespace {

bool Clips(const Entity& e) {
  const ScrollRect* s = e.GetComponent<ScrollRect>();
  return s && s->enabled();
}

// An entity without such a graphic is passed over by hit tests, yet its handlers can still get
// events that bubble up from a child that was hit.
bool IsRaycastTarget(const Entity& e) {
  for (const auto& c : e.components())
    if (const auto* g = dynamic_cast<const Graphic*>(c.get()))
      if (g->raycastTarget && g->isActiveAndEnabled()) return true;
  return false;
}

// Whether an active, enabled handler on e takes this kind of event.
bool Takes(const Entity& e, uint32_t kind) {
  for (const auto& c : e.components()) {
    if (!c->isActiveAndEnabled()) continue;
    if (const auto* h = dynamic_cast<const PointerHandler*>(c.get()))
      if (h->HandledPointerEvents() & kind) return true;
  }
  return false;
}

// The nearest of from and its ancestors that takes kind.
Entity* FindTaker(Entity* from, uint32_t kind) {
  for (Entity* e = from; e; e = e->parent())
    if (Takes(*e, kind)) return e;
  return nullptr;
}

using HandlerFn = void (PointerHandler::*)(const PointerEvent&);

// Calls fn on every active, enabled handler of e (taking kind; 0 for enter and exit, which go to
// every handler). Stops if a handler destroys the entity.
void Send(Entity* e, uint32_t kind, HandlerFn fn, const PointerEvent& ev) {
  if (!e) return;
  const Handle<Entity> alive(e);
  // A handler may add or remove components, so the size is read again on each pass and the handle
  // is tested before e is touched.
  for (size_t i = 0; alive.Get() && i < e->components().size(); ++i) {
    Component* c = e->components()[i].get();
    if (!c->isActiveAndEnabled()) continue;
    auto* h = dynamic_cast<PointerHandler*>(c);
    if (!h || (kind && !(h->HandledPointerEvents() & kind))) continue;
    (h->*fn)(ev);
  }
}

// Climbs from a to the first entity that b lies under. Null when b is null or in another tree,
// which makes UpdateHover run its loops all the way to the root.
Entity* CommonAncestor(Entity* a, Entity* b) {
  if (!b) return nullptr;
  for (Entity* x = a; x; x = x->parent())
    if (b->IsChildOf(x)) return x;
  return nullptr;
}

}  // namespace

UiSystem::UiSystem(World& world) : world_(world) {}

UiSystem::~UiSystem() {
  world_.RemoveSystem(this);
  // Another UiSystem may have been set in the meantime; that one must stay.
  if (world_.tryUi() == this) world_.SetUi(nullptr);
}

// The world owns the system; the returned pointer is only for use while the world keeps it.
UiSystem* InstallUi(World& world) {
  UiSystem* ui = world.OwnSystem(std::make_unique<UiSystem>(world));
  world.SetUi(ui);
  return ui;
}

void UiSystem::SetScreenSize(float width, float height) {
  // A window of 0 by 0 counts as 1 by 1, so canvas scale factors are not worked out from an empty
  // screen.
  screen_ = {Mathf::Max(1.0f, width), Mathf::Max(1.0f, height)};
}

// ---- draw list --------------------------------------------------------------------------------

void UiSystem::AddLayer(const Canvas* canvas, Entity* root, const Rect& rect, const Rect& clip,
                        float scale) {
  // The layer's begin and end are filled in by BuildDrawList once its subtree has been visited.
  layers_.push_back({canvas, root, rect, clip, scale});
}

// Stops at the first enabled canvas on each branch; canvases below it are dealt with by Visit. An
// inactive entity cuts off its whole subtree.
void UiSystem::FindRootCanvases(Entity* e) {
  if (!e->activeInHierarchy()) return;
  if (const Canvas* c = UiLayout::EnabledCanvas(*e)) {
    const Rect screen{0, 0, screen_.x, screen_.y};
    AddLayer(c, e, screen, screen, c->ScaleFactor(screen_));
    return;
  }
  for (Entity* child : e->children()) FindRootCanvases(child);
}

void UiSystem::Visit(Entity* e, const Rect& rect, const Rect& clip, float scale,
                     const Canvas* canvas) {
  // A parent goes in before its children, so they are drawn over it and are met first by the
  // backward search in RaycastItems.
  collected_.push_back({e, rect, clip, scale, canvas});
  // scratch_ serves as a stack shared by all levels of the recursion: this level's rects start at
  // base and are dropped again at the end.
  const size_t base = scratch_.size();
  UiLayout::PlaceChildren(*e, rect, scale, scratch_);
  // A scroll area clips its children but not itself, so its own item keeps the incoming clip.
  const Rect childClip = Clips(*e) ? Rect::Intersect(clip, rect) : clip;
  const auto& kids = e->children();
  for (size_t i = 0; i < kids.size(); ++i) {
    Entity* c = kids[i];
    // Skipped only here, after placement, because scratch_ holds a rect for inactive children too
    // and the indices must match.
    if (!c->activeInHierarchy()) continue;
    const Rect r = scratch_[base + i];  // a copy: visiting c grows scratch_
    // Such a canvas becomes a layer of its own, but keeps the rect, clip and scale it has at this
    // place in the tree. One without overrideSorting is drawn in line with its parent's canvas.
    if (const Canvas* own = UiLayout::EnabledCanvas(*c); own && own->overrideSorting) {
      AddLayer(own, c, r, childClip, scale);
      continue;
    }
    Visit(c, r, childClip, scale, canvas);
  }
  scratch_.resize(base);
}

const std::vector<UiDrawItem>& UiSystem::BuildDrawList() {
  collected_.clear();
  layers_.clear();
  scratch_.clear();
  for (Entity* r : world_.roots()) FindRootCanvases(r);
  // Nested canvases with their own sort order add layers while their parents are visited.
  for (size_t l = 0; l < layers_.size(); ++l) {
    // Copied because Visit may append to layers_ and move its elements; for the same reason begin
    // and end are written through the index. The loop reads the size anew and so reaches the added
    // layers.
    const Layer layer = layers_[l];
    layers_[l].begin = collected_.size();
    Visit(layer.root, layer.rect, layer.clip, layer.scale, layer.canvas);
    layers_[l].end = collected_.size();
  }
  // Stable by sort order; insertion sort, as there are only a handful of canvases.
  layerOrder_.clear();
  // Only a strictly greater order is shifted, so equal ones keep the order they were found in:
  // sort orders 0, 5, 0 give layers 0, 2, 1.
  for (size_t l = 0; l < layers_.size(); ++l) {
    size_t at = layerOrder_.size();
    layerOrder_.push_back(l);
    while (at > 0 &&
           layers_[layerOrder_[at - 1]].canvas->sortOrder > layers_[l].canvas->sortOrder) {
      layerOrder_[at] = layerOrder_[at - 1];
      --at;
    }
    layerOrder_[at] = l;
  }
  items_.clear();
  for (size_t l : layerOrder_)
    items_.insert(items_.end(), collected_.begin() + static_cast<std::ptrdiff_t>(layers_[l].begin),
                  collected_.begin() + static_cast<std::ptrdiff_t>(layers_[l].end));
  return items_;
}

Dropdown* UiSystem::expandedDropdown() const {
  Dropdown* d = expanded_.Get();
  // A dropdown that was disabled or deactivated while open counts as closed, so it does not go on
  // blocking the pointer.
  return d && d->expanded() && d->isActiveAndEnabled() ? d : nullptr;
}

// ---- hit testing ------------------------------------------------------------------------------

Entity* UiSystem::RaycastItems(Vector2 pos) const {
  // Last drawn is topmost, so the search runs from the end. The point must lie in the clip as
  // well, or content scrolled out of view would still catch it.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if (it->clip.Contains(pos) && it->rect.Contains(pos) && IsRaycastTarget(*it->entity))
      return it->entity;
  return nullptr;
}

Entity* UiSystem::Raycast(Vector2 screenPos) {
  BuildDrawList();
  return RaycastItems(screenPos);
}

UiSystem::Hit UiSystem::HitTest(Vector2 pos) {
  Hit hit;
  Dropdown* open = expandedDropdown();
  // Option rows are asked for directly and before the draw list, so a row wins over any control it
  // overlaps. The hit then names the dropdown as entity and the row as option.
  if (open) {
    const int n = static_cast<int>(open->options().size());
    for (int i = 0; i < n; ++i)
      if (open->OptionRect(i).Contains(pos)) {
        hit.entity = &open->entity();
        hit.option = i;
        return hit;
      }
  }
  hit.entity = RaycastItems(pos);
  // The open list covers the screen: only the dropdown itself stays reachable.
  if (open && !(hit.entity && hit.entity->IsChildOf(&open->entity()))) {
    hit.entity = nullptr;
    hit.blocked = true;
  }
  return hit;
}

bool UiSystem::IsPointerOverUi(Vector2 screenPos) {
  BuildDrawList();
  // An open list takes presses anywhere on the screen, so every position counts as over the UI.
  if (expandedDropdown()) return true;
  return RaycastItems(screenPos) != nullptr;
}

// ---- pointers ---------------------------------------------------------------------------------

UiSystem::Pointer UiSystem::TakePointer(int id, Vector2 pos) {
  // Hands out a copy: changes last only once StorePointer is called. An unknown id starts at pos,
  // so its first delta is zero.
  for (const Pointer& p : pointers_)
    if (p.id == id) return p;
  Pointer p;
  p.id = id;
  p.position = p.pressPosition = pos;
  return p;
}

void UiSystem::StorePointer(const Pointer& p) {
  for (Pointer& q : pointers_)
    if (q.id == p.id) {
      q = p;
      return;
    }
  pointers_.push_back(p);
}

void UiSystem::ErasePointer(int id) {
  pointers_.erase(std::remove_if(pointers_.begin(), pointers_.end(),
                                 [id](const Pointer& p) { return p.id == id; }),
                  pointers_.end());
}

PointerEvent UiSystem::MakeEvent(const Pointer& p, Vector2 delta, Entity* hit) const {
  PointerEvent e;
  e.pointerId = p.id;
  e.position = p.position;
  e.delta = delta;
  // Without a press there is no press position to report, so both positions are the same.
  e.pressPosition = p.pressed ? p.pressPosition : p.position;
  e.button = p.button;
  e.dragging = p.dragging;
  e.hit = hit;
  return e;
}

// Moving from A/B/C to A/D sends exit to C and then B, and enter to D; A contains both and hears
// nothing. Each loop goes from the inner entity outwards.
void UiSystem::UpdateHover(Pointer& p, Entity* hover, const PointerEvent& e) {
  Entity* old = p.hover.Get();
  if (old == hover) return;
  Entity* common = CommonAncestor(old, hover);
  for (Entity* x = old; x && x != common; x = x->parent())
    Send(x, 0, &PointerHandler::OnPointerExit, e);
  p.hover = hover;
  for (Entity* x = hover; x && x != common; x = x->parent())
    Send(x, 0, &PointerHandler::OnPointerEnter, e);
  // Ids from 0 up are fingers, which give no hover feedback.
  if (p.id >= 0 || feedback_.empty()) return;
  Entity* target = FindTaker(p.hover.Get(), kPointerClick);
  // Moving between two parts of one button, such as its label and its icon, finds the same click
  // taker and is not reported again.
  if (!target || target == FindTaker(old, kPointerClick)) return;
  const Handle<Entity> alive(target);
  // Runs over a copy, as a listener may add or remove listeners. The handle stops the calls once
  // one of them destroys the target.
  for (UiFeedbackListener* l : std::vector<UiFeedbackListener*>(feedback_))
    if (alive.Get()) l->OnUiHover(*target);
}

void UiSystem::AddFeedbackListener(UiFeedbackListener* listener) {
  // Adding a listener twice has no effect, so it is called once per event and a single removal is
  // enough.
  if (std::find(feedback_.begin(), feedback_.end(), listener) == feedback_.end())
    feedback_.push_back(listener);
}

void UiSystem::RemoveFeedbackListener(UiFeedbackListener* listener) {
  feedback_.erase(std::remove(feedback_.begin(), feedback_.end(), listener), feedback_.end());
}

void UiSystem::PointerDown(int pointerId, Vector2 screenPos, int button) {
  BuildDrawList();
  Pointer p = TakePointer(pointerId, screenPos);
  if (p.pressed) {
    // A second down without an up (a lost event): the first press ends without a click.
    Send(p.press.Get(), kPointerUp, &PointerHandler::OnPointerUp, MakeEvent(p, {}, nullptr));
  }
  const Vector2 delta = screenPos - p.position;
  p.position = screenPos;
  const Hit hit = HitTest(screenPos);
  // Hover comes before the press, so a finger that has just landed sends enter before down.
  UpdateHover(p, hit.entity, MakeEvent(p, delta, hit.entity));

  p.pressed = true;
  p.button = button;
  p.pressPosition = screenPos;
  p.dragging = false;
  p.eligibleForClick = true;
  p.pressOption = -1;
  p.press = nullptr;
  p.drag = nullptr;
  // The press only remembers the row. PointerUp selects it if the release is over the same one.
  if (hit.option >= 0) {
    p.pressOption = hit.option;
    if (Dropdown* open = expandedDropdown()) open->SetHighlightedOption(hit.option);
    StorePointer(p);
    return;
  }
  // A press outside the open list closes it and is used up by that: the control underneath gets no
  // down and no click.
  if (hit.blocked) {
    if (Dropdown* open = expandedDropdown()) open->Hide();
    p.eligibleForClick = false;
    StorePointer(p);
    return;
  }
  // A press outside the field being edited ends its edit.
  if (InputField* f = focused_.Get())
    if (!hit.entity || !hit.entity->IsChildOf(&f->entity())) f->DeactivateInputField();

  const PointerEvent ev = MakeEvent(p, delta, hit.entity);
  // An entity that takes down events becomes the press target and is told at once. Failing that,
  // the nearest click taker is remembered without any event, so that controls which handle only
  // clicks still work.
  if (Entity* press = FindTaker(hit.entity, kPointerDown)) {
    p.press = press;
    Send(press, kPointerDown, &PointerHandler::OnPointerDown, ev);
  } else {
    p.press = FindTaker(hit.entity, kPointerClick);
  }
  // Looked up apart from the press target, so a list can be dragged by a button that lies in it.
  p.drag = FindTaker(hit.entity, kDrag);
  StorePointer(p);
}

void UiSystem::PointerMove(int pointerId, Vector2 screenPos) {
  BuildDrawList();
  Pointer p = TakePointer(pointerId, screenPos);
  const Vector2 delta = screenPos - p.position;
  p.position = screenPos;
  const Hit hit = HitTest(screenPos);
  UpdateHover(p, hit.entity, MakeEvent(p, delta, hit.entity));
  // Off the rows the option is negative, which is passed on as well so the old highlight does not
  // stay.
  if (Dropdown* open = expandedDropdown()) open->SetHighlightedOption(hit.option);

  if (p.pressed && (delta.x != 0 || delta.y != 0)) {
    // Measured from the press, not from the last move: with a threshold of 10, two moves of 6
    // pixels the same way start the drag on the second, at 12.
    if (!p.dragging && Vector2::Distance(screenPos, p.pressPosition) >= dragThreshold) {
      p.dragging = true;
      // Dragging something else (a list under a button) takes the press away from the button.
      Entity* press = p.press.Get();
      Entity* drag = p.drag.Get();
      // With one entity taking both press and drag, the press goes on and can still end in a
      // click.
      if (press && drag && press != drag) {
        Send(press, kPointerUp, &PointerHandler::OnPointerUp, MakeEvent(p, delta, hit.entity));
        p.press = nullptr;
        p.eligibleForClick = false;
      }
    }
    // Every movement reaches the drag target, from the first pixel: joysticks need them all.
    Send(p.drag.Get(), kDrag, &PointerHandler::OnDrag, MakeEvent(p, delta, hit.entity));
  }
  StorePointer(p);
}

void UiSystem::PointerUp(int pointerId, Vector2 screenPos, int button) {
  BuildDrawList();
  Pointer p = TakePointer(pointerId, screenPos);
  const Vector2 delta = screenPos - p.position;
  p.position = screenPos;
  // The events of a release carry the button that was let go; without a press the stored button is
  // left alone.
  if (p.pressed) p.button = button;
  const Hit hit = HitTest(screenPos);
  if (p.pressed) {
    const PointerEvent ev = MakeEvent(p, delta, hit.entity);
    if (p.pressOption >= 0) {
      Dropdown* open = expandedDropdown();
      // Sliding to another row or off the list before letting go selects nothing and leaves the
      // list open.
      if (open && hit.option == p.pressOption) open->SelectOption(p.pressOption);
    } else if (Entity* press = p.press.Get()) {
      Send(press, kPointerUp, &PointerHandler::OnPointerUp, ev);
      // press is looked up again because OnPointerUp may have destroyed it. The release must lead
      // to the same click taker: letting go on another part of the button still clicks, letting go
      // elsewhere does not.
      if (p.eligibleForClick && p.press.Get() && FindTaker(hit.entity, kPointerClick) == press) {
        const Handle<Entity> alive(press);
        Send(press, kPointerClick, &PointerHandler::OnPointerClick, ev);
        for (UiFeedbackListener* l : std::vector<UiFeedbackListener*>(feedback_))
          if (alive.Get()) l->OnUiClick(*press);
      }
    }
    // The press state is cleared before the hover update below, so the exit and enter events made
    // there report no drag.
    p.pressed = false;
    p.dragging = false;
    p.press = nullptr;
    p.drag = nullptr;
    p.pressOption = -1;
  }
  if (pointerId >= 0) {
    // A lifted finger is no longer anywhere.
    UpdateHover(p, nullptr, MakeEvent(p, delta, nullptr));
    ErasePointer(pointerId);
  } else {
    // A pointer with a negative id stays on screen after the release, so its record and hover are
    // kept.
    UpdateHover(p, hit.entity, MakeEvent(p, delta, hit.entity));
    StorePointer(p);
  }
}

void UiSystem::PointerCancel(int pointerId) {
  bool known = false;
  for (const Pointer& q : pointers_) known = known || q.id == pointerId;
  // Without this check TakePointer would make up a new pointer at the origin.
  if (!known) return;
  Pointer p = TakePointer(pointerId, {});
  // The press target is released but gets no click, whatever lies under the pointer.
  if (p.pressed)
    Send(p.press.Get(), kPointerUp, &PointerHandler::OnPointerUp, MakeEvent(p, {}, nullptr));
  p.pressed = false;
  UpdateHover(p, nullptr, MakeEvent(p, {}, nullptr));
  ErasePointer(pointerId);
}

void UiSystem::Scroll(Vector2 screenPos, Vector2 notches) {
  BuildDrawList();
  const Hit hit = HitTest(screenPos);
  // While a list is open the wheel does nothing, over its rows or outside it, so content behind it
  // stays still.
  if (hit.blocked || hit.option >= 0) return;
  // Built by hand, since scrolling neither needs nor changes a stored pointer.
  PointerEvent e;
  e.pointerId = kMouseLeftPointer;
  e.position = e.pressPosition = screenPos;
  e.scrollDelta = notches;
  e.hit = hit.entity;
  Send(FindTaker(hit.entity, kScroll), kScroll, &PointerHandler::OnScroll, e);
}

// ---- keyboard ---------------------------------------------------------------------------------

void UiSystem::SetFocus(InputField* field) {
  // The previous field is deactivated while it is still the focused one; the new field is entered
  // afterwards.
  InputField* current = focused_.Get();
  if (current && current != field) current->DeactivateInputField();
  focused_ = field;
  // Typed keys are the field's, not the game's.
  world_.input().SetTextCapture(field != nullptr);
}

void UiSystem::ReleaseFocus(InputField* field) {
  // A release by a field that has already lost the focus changes nothing, and text capture follows
  // whichever field holds it now.
  if (focused_.Get() == field) focused_ = nullptr;
  world_.input().SetTextCapture(focused_.Get() != nullptr);
}

void UiSystem::SetExpanded(Dropdown* dropdown) {
  Dropdown* current = expanded_.Get();
  // Closing the previous list first keeps at most one open.
  if (current && current != dropdown) current->Hide();
  expanded_ = dropdown;
}

void UiSystem::ReleaseExpanded(Dropdown* dropdown) {
  if (expanded_.Get() == dropdown) expanded_ = nullptr;
}

void UiSystem::TextInput(const std::string& utf8) {
  InputField* f = focused_.Get();
  // New text is added at the end; there is no caret position. The result goes through
  // SetTextFromUser like any other edit by the user.
  if (f && f->isFocused()) f->SetTextFromUser(f->text() + utf8);
}

void UiSystem::Backspace() {
  InputField* f = focused_.Get();
  if (!f || !f->isFocused() || f->text().empty()) return;
  std::string s = f->text();
  // Steps back over UTF-8 continuation bytes (10xxxxxx) so a whole code point goes. For "aé",
  // bytes 61 C3 A9, i moves from 2 to 1 and erase(1) leaves "a".
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  s.erase(i);
  f->SetTextFromUser(s);
}

void UiSystem::Enter() {
  InputField* f = focused_.Get();
  if (f && f->isFocused()) f->Submit();
}

void UiSystem::Cancel() {
  InputField* f = focused_.Get();
  if (f && f->isFocused()) f->Cancel();
}

bool UiSystem::EditKey(KeyCode key) {
  // True means the key was used up, even if Backspace found nothing to delete. False leaves the
  // key to the caller.
  if (!focused_.Get()) return false;
  switch (key) {
    case KeyCode::Backspace:
      Backspace();
      return true;
    case KeyCode::Return:
    case KeyCode::KeypadEnter:
      Enter();
      return true;
    case KeyCode::Escape:
      Cancel();
      return true;
    default:
      return false;
  }
}

// ---- labels -----------------------------------------------------------------------------------

void UiSystem::Label(const Rect& rect, std::string text, Color color, bool outline) {
  // Labels are kept apart from the draw list, so they never take part in hit tests.
  UiLabel l;
  l.rect = rect;
  l.text = std::move(text);
  l.color = color;
  l.outline = outline;
  labels_.push_back(std::move(l));
}

// ---- sim helpers ------------------------------------------------------------------------------

Entity* UiSystem::FindElement(std::string_view pathOrName) const {
  // Falling back to inactive entities lets Click refuse with "inactive" instead of "no such
  // element".
  if (Entity* e = world_.Find(pathOrName)) return e;
  return world_.FindIncludingInactive(pathOrName);
}

// Returns false so that callers can log and fail in one statement.
bool UiSystem::Refuse(const char* what, const std::string& element, const std::string& why) {
  world_.log().Warn("UI {} '{}' refused: {}", what, element, why);
  return false;
}

// Presses the element at its centre as a user would, after checking that the press would reach it.
// True means that the press and release were sent, not that a handler did something.
bool UiSystem::Click(Entity* element) {
  if (!element) return Refuse("click", "", "no such element");
  const std::string path = EntityPath(element);
  if (!element->activeInHierarchy()) return Refuse("click", path, "inactive");
  if (const Selectable* s = element->GetComponent<Selectable>(); s && !s->IsInteractable())
    return Refuse("click", path, "not interactable");
  BuildDrawList();
  const UiDrawItem* item = nullptr;
  for (const UiDrawItem& i : items_)
    if (i.entity == element) item = &i;
  if (!item) return Refuse("click", path, "not on an active canvas");
  const Vector2 centre = item->rect.center();
  // Only the centre counts: an element still partly visible is refused when its centre is clipped
  // away.
  if (!item->clip.Contains(centre)) return Refuse("click", path, "scrolled out of view");
  const Hit hit = HitTest(centre);
  if (hit.blocked) return Refuse("click", path, "covered by an open dropdown list");
  if (!hit.entity) return Refuse("click", path, "nothing to press at its centre");
  // A hit on a child, such as a button's label, is fine because events bubble up from there.
  if (!hit.entity->IsChildOf(element))
    return Refuse("click", path, "covered by '" + EntityPath(hit.entity) + "'");
  // The simulated pointer has its own id, so the press state of other pointers is not disturbed.
  PointerDown(kSimPointerId, centre);
  PointerUp(kSimPointerId, centre);
  return true;
}

bool UiSystem::Click(std::string_view pathOrName) {
  Entity* e = FindElement(pathOrName);
  if (!e) return Refuse("click", std::string(pathOrName), "no such element");
  return Click(e);
}

bool UiSystem::ChooseOption(Entity* element, int index) {
  Dropdown* d = element ? element->GetComponent<Dropdown>() : nullptr;
  const std::string path = EntityPath(element);
  if (!d) return Refuse("option choice on", path, "not a dropdown");
  // Valid indices run from 0 to size - 1: with three options 2 is accepted, while 3 and -1 are
  // refused.
  if (index < 0 || index >= static_cast<int>(d->options().size()))
    return Refuse("option choice on", path, "no option " + std::to_string(index));
  // A closed list is opened by a real click, so whatever makes Click refuse makes this fail too,
  // with the reason already logged.
  if (!d->expanded() && !Click(element)) return false;
  if (!expandedDropdown()) return Refuse("option choice on", path, "its list did not open");
  // Asked for only now that the list is open. The press below records the row at this point and
  // the release selects it.
  const Vector2 centre = d->OptionRect(index).center();
  PointerDown(kSimPointerId, centre);
  PointerUp(kSimPointerId, centre);
  return true;
}

bool UiSystem::ChooseOption(std::string_view pathOrName, int index) {
  Entity* e = FindElement(pathOrName);
  if (!e) return Refuse("option choice on", std::string(pathOrName), "no such element");
  return ChooseOption(e, index);
}

bool UiSystem::TypeText(Entity* element, const std::string& text, bool submit) {
  InputField* f = element ? element->GetComponent<InputField>() : nullptr;
  const std::string path = EntityPath(element);
  if (!f) return Refuse("typing into", path, "not an input field");
  if (!f->isFocused() && !Click(element)) return false;
  if (!f->isFocused()) return Refuse("typing into", path, "it did not take the focus");
  // Replaces the whole text, unlike TextInput, which appends.
  f->SetTextFromUser(text);
  // Enter submits the focused field, which the checks above have made sure is this one.
  if (submit) Enter();
  return true;
}

bool UiSystem::TypeText(std::string_view pathOrName, const std::string& text, bool submit) {
  Entity* e = FindElement(pathOrName);
  if (!e) return Refuse("typing into", std::string(pathOrName), "no such element");
  return TypeText(e, text, submit);
}

}  // namespace gb
