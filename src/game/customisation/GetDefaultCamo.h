// A shop weapon model's own look: what "Default" dresses it in.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Json.h"

namespace gb::game {

class GetDefaultCamo : public Component {
  GB_COMPONENT(GetDefaultCamo, Component)
 public:
  MaterialRef DefaultMat;

  static void Reflect(TypeBuilder<GetDefaultCamo>& t) {
    t.Field("DefaultMat", &GetDefaultCamo::DefaultMat);
  }
};

}  // namespace gb::game
