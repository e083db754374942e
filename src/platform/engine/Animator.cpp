/*
 * Keeps named parameters in separate maps by type and converts them to and from one JSON object,
 * which Reflect exposes as a property. Setting a name creates its entry, while reading an unknown
 * one gives zero or false and adds nothing. Damped floats also keep a velocity per name between
 * calls.
 */
#include "platform/engine/Animator.h"

#include <nlohmann/json.hpp>

namespace gb {

template <class M, class V>
static V Lookup(const M& m, std::string_view name, V def) {
  auto it = m.find(name);
  return it == m.end() ? def : it->second;
}

float Animator::GetFloat(std::string_view name) const {
  return Lookup(floats_, name, 0.0f);
}

void Animator::SetFloat(std::string_view name, float value) {
  floats_[std::string(name)] = value;
  // Clears leftover spring speed, so a later damped call starts from rest at this value.
  velocities_[std::string(name)] = 0;
}

void Animator::SetFloat(std::string_view name, float value, float dampTime, float deltaTime) {
  if (dampTime <= 0) return SetFloat(name, value);
  float& current = floats_[std::string(name)];
  float& velocity = velocities_[std::string(name)];
  // Updates both map entries through the references, so repeated calls continue one motion.
  current = Mathf::SmoothDamp(current, value, velocity, dampTime, deltaTime);
}

bool Animator::GetBool(std::string_view name) const {
  return Lookup(bools_, name, false);
}
void Animator::SetBool(std::string_view name, bool value) {
  bools_[std::string(name)] = value;
}
int Animator::GetInteger(std::string_view name) const {
  return Lookup(ints_, name, 0);
}
void Animator::SetInteger(std::string_view name, int value) {
  ints_[std::string(name)] = value;
}
void Animator::SetTrigger(std::string_view name) {
  triggers_[std::string(name)] = true;
}
void Animator::ResetTrigger(std::string_view name) {
  triggers_[std::string(name)] = false;
}
bool Animator::GetTrigger(std::string_view name) const {
  return Lookup(triggers_, name, false);
}

// Clears the flag as it reports it, so several SetTrigger calls before one consume still give a
// single true.
bool Animator::ConsumeTrigger(std::string_view name) {
  auto it = triggers_.find(name);
  if (it == triggers_.end() || !it->second) return false;
  it->second = false;
  return true;
}

Json Animator::GetParameters() const {
  Json j = Json::object();
  for (auto& [k, v] : floats_) j[k] = v;
  for (auto& [k, v] : ints_) j[k] = v;
  for (auto& [k, v] : bools_) j[k] = v;
  // The prefix tells triggers from bools, as both are JSON booleans.
  for (auto& [k, v] : triggers_) j["trigger:" + k] = v;
  return j;
}

void Animator::SetParameters(Json j) {
  // Merges into the maps: names absent from j keep their values, and other value types are
  // skipped.
  if (!j.is_object()) return;
  for (auto& [k, v] : j.items()) {
    // Integers are tested before general numbers because is_number also accepts them: 1 goes to
    // ints_, 1.5 to floats_.
    if (k.rfind("trigger:", 0) == 0 && v.is_boolean())
      triggers_[k.substr(8)] = v.get<bool>();
    else if (v.is_boolean())
      bools_[k] = v.get<bool>();
    else if (v.is_number_integer())
      ints_[k] = v.get<int>();
    else if (v.is_number())
      floats_[k] = v.get<float>();
  }
}

void Animator::Reflect(TypeBuilder<Animator>& t) {
  t.Property("parameters", &Animator::GetParameters, &Animator::SetParameters);
}

}  // namespace gb
