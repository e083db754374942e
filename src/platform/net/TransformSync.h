// TransformSync: the network's pose synchronisation, configured on a template.
//
//   {"type": "TransformSync", "syncVelocity": true, "interpolationDelay": 0.1, "snapDistance": 5}
//
// The controlling client streams the entity's world position and rotation (and, if asked, its
// velocity in units/s, taken from how far it moved since the last tick). Remote copies show the
// pose from a short buffer interpolationDelay behind the newest sample, so they move smoothly
// between packets whatever the loss; past the newest sample they run on for at most
// maxExtrapolation seconds, then hold. Two samples further apart than snapDistance are a
// teleport: the copy jumps instead of sliding across the map. Poses that are not finite or lie
// beyond kMaxPoseCoordinate (PoseLimits.h) are neither sent nor taken in (logged once each way).
#pragma once

#include <array>
#include <cstddef>

#include "platform/net/NetStream.h"
#include "platform/net/NetworkBehaviour.h"

namespace gb {

class TransformSync : public NetworkBehaviour, public StreamObserver {
  GB_COMPONENT(TransformSync, NetworkBehaviour)
 public:
  bool syncPosition = true;
  bool syncRotation = true;
  bool syncVelocity = false;        // stream the velocity too (better runs past a lost packet)
  float interpolationDelay = 0.1f;  // s the shown pose stays behind the newest sample
  float snapDistance = 5;           // units; a longer step between two samples is a teleport
  float maxExtrapolation = 0.2f;    // s a copy may run ahead of its newest sample

  void OnStreamWrite(NetStream& stream) override;
  void OnStreamRead(NetStream& stream) override;
  void Update() override;
  void OnOwnershipChanged(int previousOwnerActorNr) override;
  static void Reflect(TypeBuilder<TransformSync>& t);

  std::size_t bufferedSamples() const { return count_; }

 private:
  struct Sample {
    double time = 0;  // s, on the sender's clock
    Vector3 position;
    Quaternion rotation;
    Vector3 velocity;  // units/s
  };
  static constexpr std::size_t kCapacity = 16;  // 0.8 s at 20 ticks/s

  const Sample& At(std::size_t i) const { return samples_[(first_ + i) % kCapacity]; }
  void Push(const Sample& s);
  void Clear();
  int ViewIdForLog() const;

  std::array<Sample, kCapacity> samples_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  double offset_ = 0;  // s, local arrival minus sender time, close to the fastest packet's
  bool haveOffset_ = false;
  Vector3 lastSentPosition_;
  double lastSentTime_ = -1;
  bool warnedRead_ = false;   // a refused incoming pose was logged
  bool warnedWrite_ = false;  // an unusable own pose was logged
};

}  // namespace gb
