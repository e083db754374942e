// Finds a named element under a parent, hidden ones included: how the HUD, vehicle and shop code
// reach the HUD and menu pieces they show and hide.
//
//   Entity* hud = world().FindWithTag("PlayerCanvas");
//   if (Entity* stick = FindObject::Find(hud, "JoyStick")) stick->SetActive(false);
#pragma once

#include <string_view>

#include "platform/engine/Entity.h"

namespace gb::game {

class FindObject {
 public:
  // The first entity named exactly name (case-sensitive) among parent and its descendants,
  // active or not, in depth-first pre-order: the parent, then each child followed by its own
  // subtree, children in sibling order. Entities already being destroyed are skipped, so a HUD
  // replaced in the same frame is never found through its dying copy. Null when none matches or
  // parent is null.
  static Entity* Find(Entity* parent, std::string_view name);
};

}  // namespace gb::game
