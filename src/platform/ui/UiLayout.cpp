/*
 * Computes pixel rects from the top canvas downwards, handing each parent's rect to its children.
 * Parents with an enabled layout group let the group arrange the children; otherwise each child is
 * placed alone by PlaceOne. PlaceChildren does one level and applies the scroll shift, and
 * ComputePlacement repeats it along the path to one element, narrowing the clip on the way.
 * Activity of entities is not checked here.
 */
#include "platform/ui/UiLayout.h"

#include <algorithm>

#include "platform/engine/Entity.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"

namespace gb {

namespace {

const LayoutGroup* ActiveGroup(const Entity& e) {
  const LayoutGroup* g = e.GetComponent<LayoutGroup>();
  return g && g->enabled() ? g : nullptr;
}

const ScrollRect* ActiveScroll(const Entity& e) {
  const ScrollRect* s = e.GetComponent<ScrollRect>();
  return s && s->enabled() ? s : nullptr;
}

}  // namespace

const Canvas* UiLayout::EnabledCanvas(const Entity& e) {
  const Canvas* c = e.GetComponent<Canvas>();
  return c && c->enabled() ? c : nullptr;
}

const Canvas* UiLayout::RootCanvasOf(const Entity& e) {
  const Canvas* root = nullptr;
  // The climb goes on past the first hit, so a canvas nested in another yields the outer one.
  for (const Entity* a = &e; a; a = a->parent())
    if (const Canvas* c = EnabledCanvas(*a)) root = c;
  return root;
}

Vector2 UiLayout::LayoutSize(const Entity& e) {
  const RectTransform* rt = e.GetComponent<RectTransform>();
  Vector2 size = rt ? rt->sizeDelta : Vector2{};
  if (const LayoutGroup* g = ActiveGroup(e); g && g->fitToContent) {
    const Vector2 content = g->ContentSize();
    if (g->axis() == 0)
      size.x = content.x;
    else
      size.y = content.y;
  }
  return size;
}

Rect UiLayout::PlaceOne(const Entity& child, const Rect& parentRect, float scale) {
  const RectTransform* rt = child.GetComponent<RectTransform>();
  if (!rt) return parentRect;
  Rect r = rt->PlaceIn(parentRect, scale);
  if (const LayoutGroup* g = ActiveGroup(child); g && g->fitToContent) {
    // Resized about the pivot, whatever the anchors say, like a content size fitter.
    const Vector2 content = g->ContentSize() * scale;
    // With width 100, pivot.x 0.5 and content 60, x moves right by (100 - 60) * 0.5 = 20, so the
    // pivot point stays at 50 from the old left edge.
    if (g->axis() == 0) {
      r.x += (r.width - content.x) * rt->pivot.x;
      r.width = content.x;
    } else {
      r.y += (r.height - content.y) * rt->pivot.y;
      r.height = content.y;
    }
  }
  return r;
}

void UiLayout::PlaceChildren(const Entity& parent, const Rect& parentRect, float scale,
                             std::vector<Rect>& out, bool scroll) {
  // out may already hold rects of other parents, so this parent's children start at base, not at
  // 0.
  const size_t base = out.size();
  const auto& children = parent.children();
  if (const LayoutGroup* g = ActiveGroup(parent)) {
    g->Arrange(parentRect, scale, out);
  } else {
    for (const Entity* c : children) out.push_back(PlaceOne(*c, parentRect, scale));
  }
  if (!scroll) return;
  if (const ScrollRect* s = ActiveScroll(parent)) {
    const Entity* content = s->content.Get();
    for (size_t i = 0; i < children.size(); ++i) {
      if (children[i] != content) continue;
      Rect& r = out[base + i];
      const Vector2 offset = s->ClampedOffset(parentRect, r, scale);
      // The offset is in canvas units, hence the scale. A positive offset lowers x but raises y.
      r.x -= offset.x * scale;
      r.y += offset.y * scale;
    }
  }
}

UiPlacement UiLayout::ComputePlacement(const Entity& e, Vector2 screenSize) {
  // The chain from the root canvas down to e.
  thread_local std::vector<const Entity*> chain;
  thread_local std::vector<Rect> rects;
  chain.clear();
  const Canvas* root = nullptr;
  size_t rootAt = 0;
  for (const Entity* a = &e; a; a = a->parent()) {
    chain.push_back(a);
    if (const Canvas* c = EnabledCanvas(*a)) {
      root = c;
      // chain runs from e (index 0) upwards and later hits overwrite earlier ones, so rootAt ends
      // at the outermost enabled canvas.
      rootAt = chain.size() - 1;
    }
  }
  UiPlacement p;
  if (!root) return p;
  p.canvas = root;
  p.scale = root->ScaleFactor(screenSize);
  p.rect = p.clip = Rect{0, 0, screenSize.x, screenSize.y};
  // For e under a panel under the canvas, rootAt is 2: the first pass places the panel, the second
  // e. When e is the root canvas the loop is skipped and it keeps the full screen.
  for (size_t k = rootAt; k > 0; --k) {
    const Entity& parent = *chain[k];
    const Entity* child = chain[k - 1];
    rects.clear();
    PlaceChildren(parent, p.rect, p.scale, rects);
    // Must come before p.rect is replaced below: the clip is the scroll area's own rect, not the
    // child's.
    if (ActiveScroll(parent)) p.clip = Rect::Intersect(p.clip, p.rect);
    const auto& kids = parent.children();
    const size_t i = static_cast<size_t>(std::find(kids.begin(), kids.end(), child) - kids.begin());
    p.rect = rects[i];
    // A nested canvas changes only the canvas reported; the scale stays that of the root.
    if (const Canvas* c = EnabledCanvas(*child); c && c->overrideSorting) p.canvas = c;
  }
  return p;
}

}  // namespace gb
