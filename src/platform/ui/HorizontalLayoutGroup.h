// HorizontalLayoutGroup: children side by side from the left (see LayoutGroup). By default
// they keep their own width and fill the group's height.
#pragma once

#include "platform/ui/LayoutGroup.h"

namespace gb {

class HorizontalLayoutGroup : public LayoutGroup {
  GB_COMPONENT(HorizontalLayoutGroup, LayoutGroup)
 public:
  HorizontalLayoutGroup() { childForceExpandHeight = true; }
  Vector2 ContentSize() const override { return StackSize(0); }
  void Arrange(const Rect& rect, float scale, std::vector<Rect>& out) const override {
    Stack(0, rect, scale, out);
  }
  int axis() const override { return 0; }
};

}  // namespace gb
