/*
 * Searches an entity tree recursively; a destroyed entity cuts off its whole subtree, and the
 * first match ends the search.
 */
#include "game/util/FindObject.h"

namespace gb::game {

Entity* FindObject::Find(Entity* parent, std::string_view name) {
  if (!parent || parent->destroyed()) return nullptr;
  if (parent->name() == name) return parent;
  for (Entity* child : parent->children())
    if (Entity* found = Find(child, name)) return found;
  return nullptr;
}

}  // namespace gb::game
