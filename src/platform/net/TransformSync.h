// TransformSync: the network's pose synchronisation, configured on a template.
//
//   {"type": "TransformSync", "syncVelocity": true, "interpolationDelay": 0.1, "snapDistance": 5}
//   {"type": "TransformSync", "syncVelocity": true, "yawOnly": true,     // a character
//    "positionStep": 0.005, "velocityStep": 0.01, "angleStep": 0.01}
//
// The controlling client streams the entity's world position and rotation (and, if asked, its
// velocity in units/s, taken from how far it moved since the last tick). Remote copies show the
// pose from a short buffer interpolationDelay behind the newest sample, so they move smoothly
// between packets whatever the loss; past the newest sample they run on for at most
// maxExtrapolation seconds, then hold. Two samples further apart than snapDistance are a
// teleport: the copy jumps instead of sliding across the map. Poses that are not finite or lie
// beyond kMaxPoseCoordinate (PoseLimits.h) are neither sent nor taken in (logged once each way).
//
// A guess past the newest sample that a later sample proves wrong (the owner stopped or turned
// while packets were lost) is blended out over correctionTime instead of jumping.
//
// Wire (one block): position, rotation, velocity, each only when synchronised, then with
// physicsTime how much older than the stream's time the pose is (ms, an int, 1 byte). By default
// position and velocity are Vector3 (3 x float32) and rotation a Quaternion. With a step > 0
// each is sent as counts of that step (msgpack ints: 1..3 bytes for the usual values instead of
// 5); yawOnly sends the rotation as one yaw angle (degrees, in angleStep steps, or a float32
// when angleStep is 0) for bodies that only turn about world up. With rotationStep > 0 (and not
// yawOnly) a full rotation goes as its four components in counts of that step (w kept >= 0;
// the reader normalises), 4 x 1..3 bytes instead of the Quaternion's 18: a tumbling prop. A reader
// takes any form (a Vector3 or three numbers, a Quaternion, four numbers or a yaw); ints count
// steps of the reader's own settings, which the template gives both sides.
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
  float correctionTime = 0.1f;      // s over which a corrected guess is blended out
  bool yawOnly = false;             // rotation sent as a yaw angle about world up
  float positionStep = 0;           // units per wire step; 0: float32
  float velocityStep = 0;           // units/s per wire step; 0: float32
  float angleStep = 0;              // degrees per wire step of the yaw; 0: float32
  float rotationStep = 0;           // per wire step of each quaternion component; 0: Quaternion
  // The pose is a physics body's, moved in fixed steps (no interpolation): it is stamped with
  // the time of the latest step rather than the frame's, so the copy does not see the steps'
  // beat against the frame rate (up to one step, 0.02 s, of wobble in time).
  bool physicsTime = false;

  void OnStreamWrite(NetStream& stream) override;
  void OnStreamRead(NetStream& stream) override;
  void Update() override;
  void OnOwnershipChanged(int previousOwnerActorNr) override;
  static void Reflect(TypeBuilder<TransformSync>& t);

  std::size_t bufferedSamples() const { return count_; }
  // Remote copies: the sender's clock time of the pose shown (s; -1 before any).
  double shownTime() const { return shownTime_; }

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
  // The pose at renderTime from the buffer; true when it was a guess past the newest sample.
  // Returns the index of the sample interpolation started from (samples before it are spent).
  bool Evaluate(double renderTime, Vector3& position, Quaternion& rotation,
                std::size_t& from) const;
  float shownTimeForFields() const { return static_cast<float>(shownTime_); }
  void ReadOnlyTime(float) {}

  std::array<Sample, kCapacity> samples_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  double offset_ = 0;  // s, local arrival minus sender time, close to the fastest packet's
  bool haveOffset_ = false;
  double lastRender_ = -1;  // s, sender clock of the last pose shown
  bool guessing_ = false;   // the last pose shown was run on past the newest sample
  Vector3 correction_;      // units, what is still being blended out of a corrected guess
  Vector3 shownPosition_;
  double shownTime_ = -1;
  Vector3 lastSentPosition_;
  double lastSentTime_ = -1;
  bool warnedRead_ = false;   // a refused incoming pose was logged
  bool warnedWrite_ = false;  // an unusable own pose was logged
};

}  // namespace gb
