// GridLayoutGroup: children in rows of constraintCount cells of cellSize, left to right and
// top to bottom (see LayoutGroup for which children take part, padding and spacing, which here
// is the gap both between columns and between rows). The block of cells is placed in the group
// by childAlignment; the children's own sizes are ignored. With fitToContent the group's height
// becomes its rows' (a grid that grows as entries are added, for a ScrollRect's content).
//
//   {"type": "GridLayoutGroup", "cellSize": [150, 52], "constraintCount": 4, "spacing": 10}
#pragma once

#include <nlohmann/json.hpp>

#include "platform/ui/LayoutGroup.h"

namespace gb {

class GridLayoutGroup : public LayoutGroup {
  GB_COMPONENT(GridLayoutGroup, LayoutGroup)
 public:
  GridLayoutGroup() { childAlignment = TextAnchor::UpperCenter; }

  Vector2 cellSize{100, 100};  // canvas units
  int constraintCount = 2;     // columns; less than 1 counts as 1

  int columns() const { return constraintCount < 1 ? 1 : constraintCount; }
  Vector2 ContentSize() const override;
  void Arrange(const Rect& rect, float scale, std::vector<Rect>& out) const override;
  int axis() const override { return 1; }

  static void Reflect(TypeBuilder<GridLayoutGroup>& t) {
    t.Field("cellSize", &GridLayoutGroup::cellSize)
        .Field("constraintCount", &GridLayoutGroup::constraintCount);
  }
};

}  // namespace gb
