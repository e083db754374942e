// Light: the scene's directional light (the sun). It shines along its entity's forward; the
// renderer uses the one enabled first and gives it a shadow map when shadows are on.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"

namespace gb {

class Light : public Component {
  GB_COMPONENT(Light, Component)
 public:
  Color color = Color(1.0f, 0.96f, 0.88f);  // sRGB
  float intensity = 1.0f;                   // multiplies color
  bool shadows = true;
  float shadowStrength = 0.85f;  // 0 no darkening .. 1 black shadows
  float shadowDistance = 80;     // m from the camera that shadows reach
  float shadowBias = 0.0015f;    // depth bias in light-space units against acne

  static void Reflect(TypeBuilder<Light>& t) {
    t.Field("color", &Light::color);
    t.Field("intensity", &Light::intensity);
    t.Field("shadows", &Light::shadows);
    t.Field("shadowStrength", &Light::shadowStrength);
    t.Field("shadowDistance", &Light::shadowDistance);
    t.Field("shadowBias", &Light::shadowBias);
  }
};

}  // namespace gb
