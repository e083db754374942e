// Removes its entity `time` seconds after the entity was created: locally, or with
// `NetworkDestroy` through the network service for everybody (only the client that controls the
// entity may; elsewhere the request is not made). Short-lived effects clean themselves up with
// it:
//
//   {"type": "DestroyTime", "time": 4}                              // this client's copy only
//   {"type": "DestroyTime", "time": 4, "NetworkDestroy": true}      // a networked effect
//
// The time counts from creation, not from the first frame, so an entity made at t is gone at
// the end of the first frame that reaches t + time, never a frame earlier.
#pragma once

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb::game {

class DestroyTime : public Component {
  GB_COMPONENT(DestroyTime, Component)
 public:
  float time = 0;               // s after creation
  bool NetworkDestroy = false;  // remove it through the network service rather than locally

  // Waits `seconds`, then asks the network service to destroy the entity for everybody.
  Routine Delay(float seconds);

  void Awake() override;
  void Start() override;

  static void Reflect(TypeBuilder<DestroyTime>& t) {
    t.Field("time", &DestroyTime::time).Field("NetworkDestroy", &DestroyTime::NetworkDestroy);
  }

 private:
  void DestroyForEverybody();
  float createdAt_ = 0;  // s, frame clock
};

}  // namespace gb::game
