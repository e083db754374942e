// Graphic: what the renderer draws for a UI element (Image, Text) and what the pointer can hit.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"

namespace gb {

class Graphic : public Component {
  GB_COMPONENT(Graphic, Component)
 public:
  Color color = Color::white;
  // Pointer events stop at the topmost raycast target under the pointer; an invisible
  // (alpha 0) image with this set is how a touch area is made.
  bool raycastTarget = true;

  static void Reflect(TypeBuilder<Graphic>& t) {
    t.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
  }
};

}  // namespace gb
