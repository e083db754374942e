// Transform sync: a ring of timed pose samples, read back at a fixed delay behind the sender.
#include "platform/net/TransformSync.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "platform/engine/Entity.h"
#include "platform/net/NetworkService.h"
#include "platform/net/PoseLimits.h"

namespace gb {

void TransformSync::Reflect(TypeBuilder<TransformSync>& t) {
  t.Field("syncPosition", &TransformSync::syncPosition)
      .Field("syncRotation", &TransformSync::syncRotation)
      .Field("syncVelocity", &TransformSync::syncVelocity)
      .Field("interpolationDelay", &TransformSync::interpolationDelay)
      .Field("snapDistance", &TransformSync::snapDistance)
      .Field("maxExtrapolation", &TransformSync::maxExtrapolation);
}

int TransformSync::ViewIdForLog() const {
  const NetworkIdentity* id = identity();
  return id ? id->viewId() : 0;
}

void TransformSync::OnStreamWrite(NetStream& stream) {
  const Vector3 position = transform().position();
  // A pose nobody could use (a body fallen out of the world, a NaN from physics) is not sent:
  // the copies keep the last good one, and the other entities of the batch are not touched.
  if (!PoseUsable(position) || !PoseUsable(transform().rotation())) {
    if (!warnedWrite_) {
      warnedWrite_ = true;
      world().log().Warn(
          "view {}: pose ({}, {}, {}) is not finite or beyond {:g} m; not streamed until it is "
          "(logged once)",
          ViewIdForLog(), position.x, position.y, position.z, kMaxPoseCoordinate);
    }
    return;
  }
  if (syncPosition) stream.Send(position);
  if (syncRotation) stream.Send(transform().rotation());
  if (syncVelocity) {
    Vector3 velocity;
    const double t = stream.sentTime();
    if (lastSentTime_ >= 0 && t > lastSentTime_) {
      velocity = (position - lastSentPosition_) / static_cast<float>(t - lastSentTime_);
    }
    if (!PoseUsable(velocity)) velocity = Vector3::zero;
    stream.Send(velocity);
    lastSentPosition_ = position;
    lastSentTime_ = t;
  }
}

void TransformSync::OnStreamRead(NetStream& stream) {
  Sample s;
  s.time = stream.sentTime();
  s.position = transform().position();
  s.rotation = transform().rotation();
  if (syncPosition) s.position = stream.Receive().AsVector3(s.position);
  if (syncRotation) s.rotation = stream.Receive().AsQuaternion(s.rotation);
  if (syncVelocity) s.velocity = stream.Receive().AsVector3();
  if (!PoseUsable(s.position) || !PoseUsable(s.rotation) || !PoseUsable(s.velocity)) {
    if (!warnedRead_) {
      warnedRead_ = true;
      world().log().Warn(
          "view {} from actor {}: a pose that is not finite or beyond {:g} m was refused "
          "(further ones are not logged)",
          ViewIdForLog(), stream.senderActorNr(), kMaxPoseCoordinate);
    }
    return;
  }
  s.rotation = s.rotation.normalized();
  if (count_ > 0) {
    const double newest = At(count_ - 1).time;
    if (s.time < newest - 1.0) {
      Clear();  // another sender (or a restarted clock): start over
    } else if (s.time <= newest) {
      return;
    }
  }
  Push(s);
  NetworkService* net = network();
  const double arrival = net ? net->time() : s.time;
  const double d = arrival - s.time;
  // Follow the fastest packet at once, a slower link gradually; a big jump resets.
  if (!haveOffset_ || d < offset_ || d - offset_ > 1.0) {
    offset_ = d;
    haveOffset_ = true;
  } else {
    offset_ += (d - offset_) * 0.05;
  }
}

void TransformSync::Push(const Sample& s) {
  if (count_ == kCapacity) {
    first_ = (first_ + 1) % kCapacity;
    --count_;
  }
  samples_[(first_ + count_) % kCapacity] = s;
  ++count_;
}

void TransformSync::Clear() {
  first_ = 0;
  count_ = 0;
  haveOffset_ = false;
}

void TransformSync::OnOwnershipChanged(int) {
  Clear();
  lastSentTime_ = -1;
}

void TransformSync::Update() {
  if (count_ == 0) return;
  NetworkService* net = network();
  if (!net || isMine()) {
    Clear();  // the local client drives it now
    return;
  }
  const double renderTime = net->time() - offset_ - interpolationDelay;
  const Sample& oldest = At(0);
  const Sample& newest = At(count_ - 1);
  Vector3 position;
  Quaternion rotation;
  if (renderTime >= newest.time) {
    Vector3 velocity = newest.velocity;
    if (!syncVelocity) {
      velocity = Vector3::zero;
      if (count_ >= 2) {
        const Sample& prev = At(count_ - 2);
        const double dt = newest.time - prev.time;
        if (dt > 0 && Vector3::Distance(prev.position, newest.position) <= snapDistance) {
          velocity = (newest.position - prev.position) / static_cast<float>(dt);
        }
      }
    }
    const double ahead = std::min(renderTime - newest.time, static_cast<double>(maxExtrapolation));
    position = newest.position + velocity * static_cast<float>(std::max(0.0, ahead));
    rotation = newest.rotation;
  } else if (renderTime <= oldest.time) {
    position = oldest.position;
    rotation = oldest.rotation;
  } else {
    std::size_t i = 0;
    while (i + 2 < count_ && At(i + 1).time <= renderTime) ++i;
    const Sample& a = At(i);
    const Sample& b = At(i + 1);
    if (Vector3::Distance(a.position, b.position) > snapDistance) {
      position = a.position;  // a teleport: stay until b is due, then jump
      rotation = a.rotation;
    } else {
      const float f = static_cast<float>((renderTime - a.time) / (b.time - a.time));
      position = Vector3::LerpUnclamped(a.position, b.position, f);
      rotation = Quaternion::Slerp(a.rotation, b.rotation, f);
    }
    // Samples before a are no longer needed.
    first_ = (first_ + i) % kCapacity;
    count_ -= i;
  }
  // Extrapolating from samples a hair apart in time can still overshoot: never past the bound.
  if (!PoseUsable(position)) position = newest.position;
  if (syncPosition && syncRotation) {
    transform().SetPositionAndRotation(position, rotation);
  } else if (syncPosition) {
    transform().SetPosition(position);
  } else if (syncRotation) {
    transform().SetRotation(rotation);
  }
}

}  // namespace gb
