// AnimatorSync: the network's animation-parameter synchronisation, configured on a template.
//
//   {"type": "AnimatorSync", "floatParameters": ["bSpeed", "Direction"],
//    "boolParameters": ["IS_AIMING", "death"], "floatDampTime": 0.1}
//
// The controlling client streams the chosen parameters of the entity's Animator (its own, or
// the first one among its children unless `animator` names one); remote copies write them into
// their Animator: bools at once, floats damped over floatDampTime seconds so they do not step at
// the tick rate.
//
// Wire (one block): the floats in order, each a float32, or with floatStep > 0 a count of that
// step (msgpack int: 1 byte for -32..127 steps, 2 to -128..255, 3 to 16 bits), then the bools
// packed into one int, bool i in bit i (up to 31 bools; one byte for up to 7). A reader also takes
// plain floats for the floats and one Bool per bool parameter.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Animator.h"
#include "platform/net/NetStream.h"
#include "platform/net/NetworkBehaviour.h"

namespace gb {

class AnimatorSync : public NetworkBehaviour, public StreamObserver {
  GB_COMPONENT(AnimatorSync, NetworkBehaviour)
 public:
  static constexpr std::size_t kMaxPackedBools = 31;  // bools past these are not synchronised

  Handle<Animator> animator;
  std::vector<std::string> floatParameters;
  std::vector<std::string> boolParameters;
  float floatDampTime = 0.1f;  // s
  float floatStep = 0;  // wire step of the floats (0: float32); the template gives both sides

  void OnStreamWrite(NetStream& stream) override;
  void OnStreamRead(NetStream& stream) override;
  void Update() override;
  static void Reflect(TypeBuilder<AnimatorSync>& t);

 private:
  Animator* Target();
  std::vector<float> floatTargets_;
  std::vector<bool> floatReceived_;
};

}  // namespace gb
