// Animator sync: chosen parameters out on the owner, into the copy's Animator elsewhere.
#include "platform/net/AnimatorSync.h"

#include <nlohmann/json.hpp>

#include "platform/engine/Entity.h"
#include "platform/engine/World.h"

namespace gb {

void AnimatorSync::Reflect(TypeBuilder<AnimatorSync>& t) {
  t.Field("animator", &AnimatorSync::animator)
      .Field("floatParameters", &AnimatorSync::floatParameters)
      .Field("boolParameters", &AnimatorSync::boolParameters)
      .Field("floatDampTime", &AnimatorSync::floatDampTime);
}

Animator* AnimatorSync::Target() {
  if (Animator* a = animator.Get()) return a;
  Animator* a = entity().GetComponent<Animator>();
  if (!a) a = entity().GetComponentInChildren<Animator>(true);
  animator = a;
  return a;
}

void AnimatorSync::OnStreamWrite(NetStream& stream) {
  Animator* a = Target();
  for (const std::string& name : floatParameters) stream.Send(a ? a->GetFloat(name) : 0.0f);
  for (const std::string& name : boolParameters) stream.Send(a ? a->GetBool(name) : false);
}

void AnimatorSync::OnStreamRead(NetStream& stream) {
  Animator* a = Target();
  floatTargets_.resize(floatParameters.size(), 0.0f);
  floatReceived_.resize(floatParameters.size(), false);
  for (std::size_t i = 0; i < floatParameters.size(); ++i) {
    const NetValue& v = stream.Receive();
    if (!v.Is(NetValue::Type::Float) && !v.Is(NetValue::Type::Int)) continue;
    floatTargets_[i] = v.AsFloat();
    // The first value is taken as it is; damping from 0 would show a wrong pose for a while.
    if (!floatReceived_[i] && a) a->SetFloat(floatParameters[i], floatTargets_[i]);
    floatReceived_[i] = true;
  }
  for (const std::string& name : boolParameters) {
    const NetValue& v = stream.Receive();
    if (v.Is(NetValue::Type::Bool) && a) a->SetBool(name, v.AsBool());
  }
}

void AnimatorSync::Update() {
  if (floatTargets_.empty() || isMine()) return;
  Animator* a = Target();
  if (!a) return;
  const float dt = world().time().deltaTime;
  const std::size_t n = std::min(floatParameters.size(), floatTargets_.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (floatReceived_[i]) a->SetFloat(floatParameters[i], floatTargets_[i], floatDampTime, dt);
  }
}

}  // namespace gb
