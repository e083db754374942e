// Animator sync: chosen parameters out on the owner, into the copy's Animator elsewhere.
#include "platform/net/AnimatorSync.h"

#include <nlohmann/json.hpp>

#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/net/StreamQuantize.h"

namespace gb {

void AnimatorSync::Reflect(TypeBuilder<AnimatorSync>& t) {
  t.Field("animator", &AnimatorSync::animator)
      .Field("floatParameters", &AnimatorSync::floatParameters)
      .Field("boolParameters", &AnimatorSync::boolParameters)
      .Field("floatDampTime", &AnimatorSync::floatDampTime)
      .Field("floatStep", &AnimatorSync::floatStep);
}

// Tries the assigned handle, then this entity, then its children, and stores the result in the
// handle. The search runs again only while the handle gives null.
Animator* AnimatorSync::Target() {
  if (Animator* a = animator.Get()) return a;
  Animator* a = entity().GetComponent<Animator>();
  if (!a) a = entity().GetComponentInChildren<Animator>(true);
  animator = a;
  return a;
}

void AnimatorSync::OnStreamWrite(NetStream& stream) {
  Animator* a = Target();
  for (const std::string& name : floatParameters) {
    // Without an Animator zeros are sent, so the number of values stays what the reader expects.
    const float value = a ? a->GetFloat(name) : 0.0f;
    stream.Send(floatStep > 0 ? QuantizeFloat(value, floatStep) : NetValue(value));
  }
  if (boolParameters.empty()) return;
  int32_t bits = 0;
  // Parameters 0 and 2 set give 1 | 4 = 5. Stopping at 31 keeps the sign bit of the int32 out of
  // use.
  for (std::size_t i = 0; i < boolParameters.size() && i < kMaxPackedBools; ++i)
    if (a && a->GetBool(boolParameters[i])) bits |= int32_t{1} << i;
  stream.Send(bits);
}

void AnimatorSync::OnStreamRead(NetStream& stream) {
  Animator* a = Target();
  floatTargets_.resize(floatParameters.size(), 0.0f);
  floatReceived_.resize(floatParameters.size(), false);
  for (std::size_t i = 0; i < floatParameters.size(); ++i) {
    const NetValue& v = stream.Receive();
    // The value has already been taken from the stream, so skipping it leaves the later parameters
    // aligned.
    if (!IsStreamNumber(v)) continue;
    floatTargets_[i] = ReadQuantizedFloat(v, floatStep > 0 ? floatStep : 1.0f, 0);
    // The first value is taken as it is; damping from 0 would show a wrong pose for a while.
    if (!floatReceived_[i] && a) a->SetFloat(floatParameters[i], floatTargets_[i]);
    floatReceived_[i] = true;
  }
  if (boolParameters.empty()) return;
  // The type of this value tells the packed form from the one with a Bool per parameter.
  const NetValue& first = stream.Receive();
  if (first.Is(NetValue::Type::Int)) {
    const int32_t bits = first.AsInt();
    for (std::size_t i = 0; i < boolParameters.size() && i < kMaxPackedBools; ++i)
      if (a) a->SetBool(boolParameters[i], (bits >> i) & 1);
    return;
  }
  // One Bool per parameter.
  for (std::size_t i = 0; i < boolParameters.size(); ++i) {
    // The first value was received above; receiving again for index 0 would shift every parameter
    // by one.
    const NetValue& v = i == 0 ? first : stream.Receive();
    if (v.Is(NetValue::Type::Bool) && a) a->SetBool(boolParameters[i], v.AsBool());
  }
}

void AnimatorSync::Update() {
  // The controlling side is the source of the values, and a copy has no targets before its first
  // read.
  if (floatTargets_.empty() || isMine()) return;
  Animator* a = Target();
  if (!a) return;
  const float dt = world().time().deltaTime;
  const std::size_t n = std::min(floatParameters.size(), floatTargets_.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Parameters without a received number keep what the Animator has.
    if (floatReceived_[i]) a->SetFloat(floatParameters[i], floatTargets_[i], floatDampTime, dt);
  }
}

}  // namespace gb
