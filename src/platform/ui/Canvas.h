// Canvas: the root of a screen-space UI. Its children are laid out in canvas units, designed at
// referenceResolution and scaled to the screen the way the classic canvas scaler does: the scale
// follows the width (matchWidthOrHeight 0), the height (1), or a logarithmic blend of the two.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"

namespace gb {

class Canvas : public Component {
  GB_COMPONENT(Canvas, Component)
 public:
  Vector2 referenceResolution{1280, 720};  // canvas units the layout is designed for
  float matchWidthOrHeight = 0.5f;         // 0..1, see above
  bool scaleWithScreenSize = true;         // false: constantScaleFactor whatever the screen
  float constantScaleFactor = 1;           // pixels per canvas unit when not scaling
  int sortOrder = 0;                       // higher canvases draw over lower ones
  // For a canvas under another one: drawn at its own sortOrder rather than in its parent's
  // order. Nested canvases always share the root canvas's scale and sit in their own rect.
  bool overrideSorting = false;

  // Pixels per canvas unit on a screen of this size (pixels).
  float ScaleFactor(Vector2 screenSize) const;
  // True when no ancestor has a canvas: this one covers the whole screen.
  bool isRootCanvas() const;

  static void Reflect(TypeBuilder<Canvas>& t) {
    t.Field("referenceResolution", &Canvas::referenceResolution)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .Field("scaleWithScreenSize", &Canvas::scaleWithScreenSize)
        .Field("constantScaleFactor", &Canvas::constantScaleFactor)
        .Field("sortOrder", &Canvas::sortOrder)
        .Field("overrideSorting", &Canvas::overrideSorting);
  }
};

}  // namespace gb
