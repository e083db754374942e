// Animator: named animation parameters (floats with damping, bools, ints, triggers) that
// behaviour code writes and a model's animation (and the network's animation sync) reads.
//
//   animator->SetFloat("bSpeed", 1.0f, 0.35f, dt);   // damped towards 1 over ~0.35 s
//   animator->SetBool("death", true);
//   animator->SetTrigger("Damaged");                  // true until consumed or reset
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"

namespace gb {

class Animator : public Component {
  GB_COMPONENT(Animator, Component)
 public:
  float GetFloat(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  // Moves the parameter towards value with a critically damped spring taking about dampTime
  // seconds (the damping velocity is kept per parameter); dampTime 0 sets it at once.
  void SetFloat(std::string_view name, float value, float dampTime, float deltaTime);
  bool GetBool(std::string_view name) const;
  void SetBool(std::string_view name, bool value);
  int GetInteger(std::string_view name) const;
  void SetInteger(std::string_view name, int value);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool GetTrigger(std::string_view name) const;
  // Reads and clears a trigger (what an animation state machine does when it fires).
  bool ConsumeTrigger(std::string_view name);

  const std::map<std::string, float, std::less<>>& floats() const { return floats_; }
  const std::map<std::string, bool, std::less<>>& bools() const { return bools_; }

  // Parameters as JSON {"name": value}, for dumps and the inspector.
  Json GetParameters() const;
  void SetParameters(Json j);

  static void Reflect(TypeBuilder<Animator>& t);

 private:
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, float, std::less<>> velocities_;
  std::map<std::string, bool, std::less<>> bools_;
  std::map<std::string, int, std::less<>> ints_;
  std::map<std::string, bool, std::less<>> triggers_;
};

}  // namespace gb
