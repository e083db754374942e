// The character's look block of the state stream: the owner sends its vertical look angle and
// aiming weight each network tick; every copy eases its smoothed values towards the last ones
// received (9 x frame time of the way per frame, all of it once that reaches 1).
//
//   auto* look = character->GetComponent<V_LookSync>();
//   look->v_look_angel_lerp;   // degrees, what a spine bend would use
//
// On the wire the angle is a count of 0.01 degree steps and the weight of 0.01 steps (msgpack
// ints, 3 bytes and 1 byte instead of two 5-byte float32); a plain float is read as it is.
#pragma once

#include <vector>

#include "platform/net/NetStream.h"
#include "platform/net/NetworkBehaviour.h"

namespace gb::game {

class PlayerMyController;

class V_LookSync : public NetworkBehaviour, public StreamObserver {
  GB_COMPONENT(V_LookSync, NetworkBehaviour)
 public:
  static constexpr float kSmoothing = 9;       // per second; x frame time, clamped to 1
  static constexpr float kAngleStep = 0.01f;   // degrees per wire step
  static constexpr float kWeightStep = 0.01f;  // aiming weight per wire step

  Handle<PlayerMyController> player_controller;  // same entity, taken when created
  std::vector<Handle<Entity>> upperBodyChain;    // spine bones of the model
  float v_look_angel_network = 0;                // degrees, last received
  float v_look_angel_lerp = 0;                   // degrees, smoothed
  float aimingWeightControl_network = 0;         // 0..1, last received
  float aimingWeightControl_lerp = 0;            // 0..1, smoothed

  void Awake() override;
  void Update() override;
  void OnStreamWrite(NetStream& stream) override;
  void OnStreamRead(NetStream& stream) override;

  // One frame of smoothing towards the received values (what Update does with the frame time).
  void Smooth(float dt);

  static void Reflect(TypeBuilder<V_LookSync>& t);
};

}  // namespace gb::game
