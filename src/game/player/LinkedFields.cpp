#include "game/player/LinkedFields.h"

#include <nlohmann/json.hpp>

namespace gb::game {

namespace {
// The field's current value as data, or null when the component or the field is missing.
Json FieldValue(const Component* component, std::string_view field) {
  if (!component) return nullptr;
  const FieldInfo* info = component->GetType().FindField(field);
  if (!info) return nullptr;
  return info->get(*component);
}
}  // namespace

bool ReadBoolField(const Component* component, std::string_view field, bool fallback) {
  const Json value = FieldValue(component, field);
  return value.is_boolean() ? value.get<bool>() : fallback;
}

float ReadFloatField(const Component* component, std::string_view field, float fallback) {
  const Json value = FieldValue(component, field);
  return value.is_number() ? value.get<float>() : fallback;
}

}  // namespace gb::game
