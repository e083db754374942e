// The rules of one networked physics prop, on the prop's root entity next to its body,
// colliders and network identity.
#pragma once

#include "platform/engine/Json.h"
#include "platform/engine/Reflection.h"
#include "platform/net/NetworkBehaviour.h"

namespace gb::game {

class Prop : public NetworkBehaviour {
  GB_COMPONENT(Prop, NetworkBehaviour)
 public:
  bool take = false;        // another client's gravity gun holds it (from the owner's stream)
  bool local_take = false;  // the local player's gravity gun holds it

  static void Reflect(TypeBuilder<Prop>& t) {
    t.Field("take", &Prop::take).Field("local_take", &Prop::local_take);
  }
};

}  // namespace gb::game
