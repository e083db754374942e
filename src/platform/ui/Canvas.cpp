#include "platform/ui/Canvas.h"

#include <cmath>

#include "platform/engine/Entity.h"

namespace gb {

float Canvas::ScaleFactor(Vector2 screenSize) const {
  if (!scaleWithScreenSize) return constantScaleFactor > 0 ? constantScaleFactor : 1.0f;
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screenSize.x <= 0 ||
      screenSize.y <= 0)
    return 1.0f;
  // Blending in log space makes a screen twice as wide and half as tall come out at scale 1.
  const float logWidth = std::log2(screenSize.x / referenceResolution.x);
  const float logHeight = std::log2(screenSize.y / referenceResolution.y);
  return std::exp2(Mathf::Lerp(logWidth, logHeight, matchWidthOrHeight));
}

bool Canvas::isRootCanvas() const {
  for (const Entity* e = entity().parent(); e; e = e->parent())
    if (e->GetComponent<Canvas>()) return false;
  return true;
}

}  // namespace gb
