// Image: a filled rectangle in its colour, optionally with a material or a texture by name.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "platform/ui/Graphic.h"

namespace gb {

class Image : public Graphic {
  GB_COMPONENT(Image, Graphic)
 public:
  MaterialRef material;  // drawn with this material's texture or pattern, tinted by color
  std::string sprite;    // a texture name the renderer knows; used when no material is given
  float fillAmount = 1;  // 0..1 of the width drawn, from the left (bars)

  static void Reflect(TypeBuilder<Image>& t) {
    t.Field("material", &Image::material)
        .Field("sprite", &Image::sprite)
        .Field("fillAmount", &Image::fillAmount);
  }
};

}  // namespace gb
