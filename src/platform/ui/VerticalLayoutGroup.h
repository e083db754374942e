// VerticalLayoutGroup: children stacked top to bottom (see LayoutGroup). By default rows keep
// their own height and fill the group's width.
#pragma once

#include "platform/ui/LayoutGroup.h"

namespace gb {

class VerticalLayoutGroup : public LayoutGroup {
  GB_COMPONENT(VerticalLayoutGroup, LayoutGroup)
 public:
  VerticalLayoutGroup() { childForceExpandWidth = true; }
  Vector2 ContentSize() const override { return StackSize(1); }
  void Arrange(const Rect& rect, float scale, std::vector<Rect>& out) const override {
    Stack(1, rect, scale, out);
  }
  int axis() const override { return 1; }
};

}  // namespace gb
