/*
 * Sizes and places children in equal cells. ContentSize works in canvas units from the count of
 * laid-out children; Arrange scales that to pixels, aligns the whole block in the padded rect,
 * then fills cells row by row. Both count children with IsLaidOut, so the block matches the cells
 * placed.
 */
#include "platform/ui/GridLayoutGroup.h"

#include "platform/engine/Entity.h"
#include "platform/ui/UiLayout.h"

namespace gb {

namespace {

int GridLaidOutCount(const Entity& e) {
  int n = 0;
  for (const Entity* c : e.children())
    if (LayoutGroup::IsLaidOut(*c)) ++n;
  return n;
}

}  // namespace

Vector2 GridLayoutGroup::ContentSize() const {
  const int n = GridLaidOutCount(entity());
  const int cols = n < columns() ? n : columns();
  // Rounds up: five children in two columns take (5 + 1) / 2 = 3 rows.
  const int rows = n == 0 ? 0 : (n + columns() - 1) / columns();
  const float w =
      cols > 0 ? cellSize.x * static_cast<float>(cols) + spacing * static_cast<float>(cols - 1) : 0;
  const float h =
      rows > 0 ? cellSize.y * static_cast<float>(rows) + spacing * static_cast<float>(rows - 1) : 0;
  return {w + padding.left + padding.right, h + padding.top + padding.bottom};
}

void GridLayoutGroup::Arrange(const Rect& rect, float scale, std::vector<Rect>& out) const {
  const auto& children = entity().children();
  // The caller's vector may already hold rects, so this group's start at base.
  const size_t base = out.size();
  // One slot per child, in children() order; laid-out ones are overwritten below.
  for (const Entity* c : children)
    out.push_back(IsLaidOut(*c) ? Rect{} : UiLayout::PlaceOne(*c, rect, scale));

  const Vector2 content = ContentSize() * scale;
  const Rect inner{rect.x + padding.left * scale, rect.y + padding.bottom * scale,
                   rect.width - (padding.left + padding.right) * scale,
                   rect.height - (padding.top + padding.bottom) * scale};
  const float blockW = content.x - (padding.left + padding.right) * scale;
  const float blockH = content.y - (padding.top + padding.bottom) * scale;
  const float left = inner.x + (inner.width - blockW) * AnchorX(childAlignment);
  const float top = inner.yMax() - (inner.height - blockH) * (1 - AnchorY(childAlignment));
  const float w = cellSize.x * scale, h = cellSize.y * scale, gap = spacing * scale;
  int k = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    // Reversing changes which child takes the next cell, while its rect stays at the child's own
    // index.
    const size_t at = reverseArrangement ? children.size() - 1 - i : i;
    if (!IsLaidOut(*children[at])) continue;
    const int row = k / columns(), col = k % columns();
    Rect& r = out[base + at];
    r.width = w;
    r.height = h;
    r.x = left + static_cast<float>(col) * (w + gap);
    r.y = top - static_cast<float>(row) * (h + gap) - h;
    // Skipped children don't advance k, so they leave no gaps.
    ++k;
  }
}

}  // namespace gb
