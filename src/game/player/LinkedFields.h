// Reads a named bool or float field of a component reached through a plain Handle<Component>:
// how the character reads the parts that other components of the same template provide (the
// health component's "death", the gravity gun's "rotation", the weapon manager's motion types)
// without depending on their classes. Those reads become typed handles as the components land.
//
// An empty handle gives the fallback silently: the part is simply not on this character. A
// component that is there but has no such field (a misspelt name) or a field of another type
// also gives the fallback, and says so in the log once per reader, linked component and field:
//
//   LinkedFields links_;                                   // a member of the reading component
//   links_.ReadBool(player_manager.Get(), "death", false, world().log());
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"

namespace gb {
class Logger;
}

namespace gb::game {

class LinkedFields {
 public:
  bool ReadBool(const Component* component, std::string_view field, bool fallback,
                Logger& log) const;
  float ReadFloat(const Component* component, std::string_view field, float fallback,
                  Logger& log) const;

  // How many distinct faults have been logged (each once).
  std::size_t warnings() const { return warned_.size(); }

 private:
  // The field's value, or null (and a line logged once) when it cannot be read.
  Json Read(const Component* component, std::string_view field, const char* type,
            bool (Json::*is)() const, Logger& log) const;

  mutable std::vector<std::string> warned_;  // "Type.field" of the faults logged
};

}  // namespace gb::game
