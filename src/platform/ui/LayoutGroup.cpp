/*
 * Measures and places an entity's children in a line along one axis, 0 for x and 1 for y, so one
 * body serves both rows and columns. StackSize adds up sizes in canvas units, while Stack turns
 * them into pixel rects at the scale it is given. Both filter children through IsLaidOut and take
 * sizes from UiLayout::LayoutSize, so a change to the filter or the spacing in one must be made in
 * the other.
 */
#include "platform/ui/LayoutGroup.h"

#include "platform/engine/Entity.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiLayout.h"

namespace gb {

bool LayoutGroup::IsLaidOut(const Entity& child) {
  if (!child.activeSelf() || child.destroyed()) return false;
  const RectTransform* rt = child.GetComponent<RectTransform>();
  return rt && !rt->ignoreLayout;
}

Vector2 LayoutGroup::StackSize(int along) const {
  const int across = 1 - along;
  float sum = 0, widest = 0;
  int n = 0;
  for (const Entity* c : entity().children()) {
    if (!IsLaidOut(*c)) continue;
    const Vector2 s = UiLayout::LayoutSize(*c);
    const float a[2] = {s.x, s.y};
    sum += a[along];
    widest = Mathf::Max(widest, a[across]);
    ++n;
  }
  // Gaps lie between neighbours only: widths 50 and 30 with spacing 10 and padding 5 on each side
  // give 100.
  if (n > 1) sum += spacing * static_cast<float>(n - 1);
  const float padAlong = along == 0 ? padding.left + padding.right : padding.top + padding.bottom;
  const float padAcross = along == 0 ? padding.top + padding.bottom : padding.left + padding.right;
  return along == 0 ? Vector2{sum + padAlong, widest + padAcross}
                    : Vector2{widest + padAcross, sum + padAlong};
}

void LayoutGroup::Stack(int along, const Rect& rect, float scale, std::vector<Rect>& out) const {
  const auto& children = entity().children();
  // The caller's vector may already hold rects, so child i's rect lives at base + i.
  const size_t base = out.size();
  int n = 0;
  float sum = 0;
  for (const Entity* c : children) {
    if (IsLaidOut(*c)) {
      const Vector2 s = UiLayout::LayoutSize(*c);
      sum += (along == 0 ? s.x : s.y) * scale;
      ++n;
      // An empty slot keeps one rect per child; the second pass fills it once the spare room is
      // known.
      out.push_back({});
    } else {
      out.push_back(UiLayout::PlaceOne(*c, rect, scale));
    }
  }
  if (n == 0) return;

  const Rect inner{rect.x + padding.left * scale, rect.y + padding.bottom * scale,
                   rect.width - (padding.left + padding.right) * scale,
                   rect.height - (padding.top + padding.bottom) * scale};
  const float gap = spacing * scale;
  const float innerAlong = along == 0 ? inner.width : inner.height;
  const bool expandAlong = along == 0 ? childControlWidth && childForceExpandWidth
                                      : childControlHeight && childForceExpandHeight;
  const bool expandAcross = along == 0 ? childControlHeight && childForceExpandHeight
                                       : childControlWidth && childForceExpandWidth;
  // Three 60-pixel children with 15-pixel gaps in 300 leave 90 spare, so each grows by 30 when
  // expanding. Negative spare gives no share: children keep their size and overflow.
  const float spare = innerAlong - sum - gap * static_cast<float>(n - 1);
  const float share = expandAlong && spare > 0 ? spare / static_cast<float>(n) : 0;
  const float total = sum + share * static_cast<float>(n) + gap * static_cast<float>(n - 1);

  // Where the block starts along the axis: rows from the top, columns from the left.
  float cursor = along == 0 ? inner.x + (inner.width - total) * AnchorX(childAlignment)
                            : inner.yMax() - (inner.height - total) * (1 - AnchorY(childAlignment));
  for (size_t k = 0; k < children.size(); ++k) {
    // Reversal changes only the order of placing; the rect still goes to the child's own slot.
    const size_t i = reverseArrangement ? children.size() - 1 - k : k;
    const Entity& c = *children[i];
    if (!IsLaidOut(c)) continue;
    const Vector2 s = UiLayout::LayoutSize(c) * scale;
    Rect& r = out[base + i];
    if (along == 0) {
      r.width = s.x + share;
      r.height = expandAcross ? inner.height : s.y;
      r.x = cursor;
      r.y = inner.y + (inner.height - r.height) * AnchorY(childAlignment);
      cursor += r.width + gap;
    } else {
      r.height = s.y + share;
      r.width = expandAcross ? inner.width : s.x;
      // With y up, the cursor is the next child's top edge: from 400, a height of 50 gives y 350,
      // and a gap of 10 moves the cursor to 340.
      r.y = cursor - r.height;
      r.x = inner.x + (inner.width - r.width) * AnchorX(childAlignment);
      cursor = r.y - gap;
    }
  }
}

}  // namespace gb
