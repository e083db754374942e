/*
 * Looks a field up by name in the component's reflected type and hands it out as Json once its
 * type is checked. ReadBool and ReadFloat share Read, which returns null for each failure. They
 * turn that null into the caller's fallback.
 */
#include "game/player/LinkedFields.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/engine/Json.h"

namespace gb::game {

Json LinkedFields::Read(const Component* component, std::string_view field, const char* type,
                        bool (Json::*is)() const, Logger& log) const {
  if (!component) return nullptr;  // the part is not on this character
  const std::string& owner = component->GetType().name;
  const FieldInfo* info = component->GetType().FindField(field);
  Json value = info ? info->get(*component) : Json();
  if (info && (value.*is)()) return value;
  // Keyed by type name, so two components of the same type share one warning for the same field.
  const std::string key = owner + "." + std::string(field);
  if (std::find(warned_.begin(), warned_.end(), key) == warned_.end()) {
    warned_.push_back(key);
    if (!info)
      log.Warn("{} has no field \"{}\"; reading it as the default (logged once)", owner, field);
    else
      log.Warn("{}.{} is not a {}; reading it as the default (logged once)", owner, field, type);
  }
  return nullptr;
}

bool LinkedFields::ReadBool(const Component* component, std::string_view field, bool fallback,
                            Logger& log) const {
  const Json value = Read(component, field, "bool", &Json::is_boolean, log);
  return value.is_boolean() ? value.get<bool>() : fallback;
}

float LinkedFields::ReadFloat(const Component* component, std::string_view field, float fallback,
                              Logger& log) const {
  const Json value = Read(component, field, "number", &Json::is_number, log);
  // Null is not a number, so this one test covers an empty handle, an unknown field and a wrong
  // type.
  return value.is_number() ? value.get<float>() : fallback;
}

}  // namespace gb::game
