// RenderSettings: the look of a scene's air and sky. Put one on any entity of the scene; the
// renderer uses the one enabled first (defaults when there is none).
#pragma once

#include <nlohmann/json.hpp>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"

namespace gb {

enum class FogMode { Off, Linear, Exponential, ExponentialSquared };

class RenderSettings : public Component {
  GB_COMPONENT(RenderSettings, Component)
 public:
  Color ambientLight = Color(0.42f, 0.45f, 0.50f);  // sRGB light from everywhere
  Color groundColor = Color(0.30f, 0.27f, 0.22f);   // sRGB ambient from below (hemisphere)
  Color skyColor = Color(0.35f, 0.55f, 0.85f);      // sRGB zenith of the sky
  Color horizonColor = Color(0.78f, 0.85f, 0.92f);  // sRGB sky at the horizon
  FogMode fogMode = FogMode::Linear;
  Color fogColor = Color(0.75f, 0.82f, 0.90f);  // sRGB
  float fogDensity = 0.01f;                     // per metre, for the exponential modes
  float fogStart = 60;                          // m, linear mode
  float fogEnd = 450;                           // m, linear mode
  bool sun = true;                              // draw the sun disc in the sky along the light

  static void Reflect(TypeBuilder<RenderSettings>& t) {
    t.Field("ambientLight", &RenderSettings::ambientLight);
    t.Field("groundColor", &RenderSettings::groundColor);
    t.Field("skyColor", &RenderSettings::skyColor);
    t.Field("horizonColor", &RenderSettings::horizonColor);
    t.Enum("fogMode", &RenderSettings::fogMode,
           {"Off", "Linear", "Exponential", "ExponentialSquared"});
    t.Field("fogColor", &RenderSettings::fogColor);
    t.Field("fogDensity", &RenderSettings::fogDensity);
    t.Field("fogStart", &RenderSettings::fogStart);
    t.Field("fogEnd", &RenderSettings::fogEnd);
    t.Field("sun", &RenderSettings::sun);
  }
};

}  // namespace gb
