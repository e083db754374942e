// Transform sync: a ring of timed pose samples, read back at a fixed delay behind the sender.
#include "platform/net/TransformSync.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "platform/engine/Entity.h"
#include "platform/net/NetworkService.h"
#include "platform/net/PoseLimits.h"
#include "platform/net/StreamQuantize.h"

namespace gb {

namespace {
constexpr float kPoseAgeStep = 0.001f;  // s per wire step of a physics pose's age
constexpr float kMaxPoseAge = 0.1f;     // s; a step is 0.02 s, so more is a fault

void SendVector(NetStream& stream, Vector3 v, float step) {
  if (step <= 0) {
    stream.Send(v);
    return;
  }
  stream.Send(QuantizeFloat(v.x, step));
  stream.Send(QuantizeFloat(v.y, step));
  stream.Send(QuantizeFloat(v.z, step));
}

// A Vector3, or three numbers (counts of step, or floats); fallback (and ok false) otherwise.
Vector3 ReceiveVector(NetStream& stream, float step, Vector3 fallback, bool& ok) {
  const NetValue& first = stream.Receive();
  if (first.Is(NetValue::Type::Vector3)) return first.AsVector3();
  if (!IsStreamNumber(first)) {
    ok = false;
    return fallback;
  }
  const NetValue& y = stream.Receive();
  const NetValue& z = stream.Receive();
  if (!IsStreamNumber(y) || !IsStreamNumber(z)) {
    ok = false;
    return fallback;
  }
  return {ReadQuantizedFloat(first, step, 0), ReadQuantizedFloat(y, step, 0),
          ReadQuantizedFloat(z, step, 0)};
}

float YawOf(const Quaternion& q) {
  const Vector3 f = q * Vector3::forward;
  return std::atan2(f.x, f.z) * Mathf::Rad2Deg;
}
}  // namespace

void TransformSync::Reflect(TypeBuilder<TransformSync>& t) {
  t.Field("syncPosition", &TransformSync::syncPosition)
      .Field("syncRotation", &TransformSync::syncRotation)
      .Field("syncVelocity", &TransformSync::syncVelocity)
      .Field("interpolationDelay", &TransformSync::interpolationDelay)
      .Field("snapDistance", &TransformSync::snapDistance)
      .Field("maxExtrapolation", &TransformSync::maxExtrapolation)
      .Field("correctionTime", &TransformSync::correctionTime)
      .Field("yawOnly", &TransformSync::yawOnly)
      .Field("positionStep", &TransformSync::positionStep)
      .Field("velocityStep", &TransformSync::velocityStep)
      .Field("angleStep", &TransformSync::angleStep)
      .Field("rotationStep", &TransformSync::rotationStep)
      .Field("physicsTime", &TransformSync::physicsTime)
      .Property("shownTime", &TransformSync::shownTimeForFields, &TransformSync::ReadOnlyTime);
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
  if (syncPosition) SendVector(stream, position, positionStep);
  if (syncRotation) {
    if (!yawOnly && rotationStep > 0) {
      // q and -q are the same rotation: the one with w >= 0 goes out.
      Quaternion q = transform().rotation().normalized();
      if (q.w < 0) q = Quaternion(-q.x, -q.y, -q.z, -q.w);
      stream.Send(QuantizeFloat(q.x, rotationStep));
      stream.Send(QuantizeFloat(q.y, rotationStep));
      stream.Send(QuantizeFloat(q.z, rotationStep));
      stream.Send(QuantizeFloat(q.w, rotationStep));
    } else if (!yawOnly) {
      stream.Send(transform().rotation());
    } else {
      const float yaw = YawOf(transform().rotation());
      stream.Send(angleStep > 0 ? QuantizeFloat(yaw, angleStep) : NetValue(yaw));
    }
  }
  // The physics pose is as old as the part of the frame the steps have not covered yet.
  double age = 0;
  if (physicsTime) {
    const Time& clock = world().time();
    age = std::clamp(static_cast<double>(clock.time - (clock.fixedTime + clock.fixedDeltaTime)),
                     0.0, static_cast<double>(kMaxPoseAge));
  }
  if (syncVelocity) {
    Vector3 velocity;
    const double t = stream.sentTime() - age;
    if (lastSentTime_ >= 0 && t > lastSentTime_) {
      velocity = (position - lastSentPosition_) / static_cast<float>(t - lastSentTime_);
    }
    if (!PoseUsable(velocity)) velocity = Vector3::zero;
    SendVector(stream, velocity, velocityStep);
    lastSentPosition_ = position;
    lastSentTime_ = t;
  }
  if (physicsTime) stream.Send(QuantizeFloat(static_cast<float>(age), kPoseAgeStep));
}

void TransformSync::OnStreamRead(NetStream& stream) {
  Sample s;
  s.time = stream.sentTime();
  s.position = transform().position();
  s.rotation = transform().rotation();
  bool ok = true;
  if (syncPosition) s.position = ReceiveVector(stream, positionStep, s.position, ok);
  if (syncRotation) {
    const NetValue& r = stream.Receive();
    if (r.Is(NetValue::Type::Quaternion)) {
      s.rotation = r.AsQuaternion();
    } else if (IsStreamNumber(r) && !yawOnly && rotationStep > 0) {
      const NetValue& y = stream.Receive();
      const NetValue& z = stream.Receive();
      const NetValue& w = stream.Receive();
      const Quaternion q(
          ReadQuantizedFloat(r, rotationStep, 0), ReadQuantizedFloat(y, rotationStep, 0),
          ReadQuantizedFloat(z, rotationStep, 0), ReadQuantizedFloat(w, rotationStep, 0));
      // Four zeros (or garbage) are no rotation: keep the last one.
      const float n2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
      if (IsStreamNumber(y) && IsStreamNumber(z) && IsStreamNumber(w) && n2 > 0.25f) {
        s.rotation = q;
      } else {
        ok = false;
      }
    } else if (IsStreamNumber(r)) {
      s.rotation = Quaternion::Euler(0, ReadQuantizedFloat(r, angleStep, 0), 0);
    }
  }
  if (syncVelocity) s.velocity = ReceiveVector(stream, velocityStep, Vector3::zero, ok);
  const NetValue& age = stream.Receive();
  if (IsStreamNumber(age))
    s.time -= std::clamp(ReadQuantizedFloat(age, kPoseAgeStep, 0), 0.0f, kMaxPoseAge);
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
    // Dropping the oldest frees the slot the new sample takes: with first_ at 3 and a full ring,
    // first_ becomes 4 and the write lands in slot 3.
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
  lastRender_ = -1;
  guessing_ = false;
  correction_ = Vector3::zero;
  shownTime_ = -1;
}

void TransformSync::OnOwnershipChanged(int) {
  Clear();
  // Makes the next write start afresh instead of measuring velocity from a position sent before
  // the change.
  lastSentTime_ = -1;
}

bool TransformSync::Evaluate(double renderTime, Vector3& position, Quaternion& rotation,
                             std::size_t& from) const {
  from = 0;
  const Sample& oldest = At(0);
  const Sample& newest = At(count_ - 1);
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
    // Extrapolating from samples a hair apart in time can still overshoot: never past the bound.
    if (!PoseUsable(position)) position = newest.position;
    // Keep the newest two: a copy without streamed velocity takes it from them.
    from = count_ >= 2 ? count_ - 2 : 0;
    return renderTime > newest.time;
  }
  if (renderTime <= oldest.time) {
    position = oldest.position;
    rotation = oldest.rotation;
    return false;
  }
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
  from = i;
  return false;
}

void TransformSync::Update() {
  if (count_ == 0) return;
  NetworkService* net = network();
  if (!net || isMine()) {
    Clear();  // the local client drives it now
    return;
  }
  const float dt = std::max(0.0f, world().time().deltaTime);
  double renderTime = net->time() - offset_ - interpolationDelay;
  if (lastRender_ >= 0 && renderTime < lastRender_) renderTime = lastRender_;  // never backwards
  Vector3 position;
  Quaternion rotation;
  std::size_t from = 0;
  const bool guess = Evaluate(renderTime, position, rotation, from);

  // Last frame's pose was a guess past the newest sample: what the buffer says now about that
  // moment shows how wrong it was. Blend that error out instead of jumping by it.
  if (guessing_ && lastRender_ >= 0 && correctionTime > 0) {
    Vector3 then;
    Quaternion unused;
    std::size_t unusedFrom = 0;
    Evaluate(lastRender_, then, unused, unusedFrom);
    const Vector3 error = shownPosition_ - correction_ - then;
    if (error.magnitude() < snapDistance) correction_ += error;
  }
  if (correctionTime > 0) {
    correction_ *= std::exp(-dt / correctionTime);
    if (correction_.magnitude() < 1e-4f) correction_ = Vector3::zero;
  } else {
    correction_ = Vector3::zero;
  }
  if (shownTime_ >= 0 && Vector3::Distance(shownPosition_, position) > snapDistance)
    correction_ = Vector3::zero;  // a teleport is shown as one
  // Samples before the one interpolation starts from are no longer needed.
  first_ = (first_ + from) % kCapacity;
  count_ -= from;

  guessing_ = guess;
  lastRender_ = renderTime;
  shownTime_ = renderTime;
  Vector3 shown = position + correction_;
  if (!PoseUsable(shown)) shown = position;
  shownPosition_ = shown;
  if (syncPosition && syncRotation) {
    transform().SetPositionAndRotation(shown, rotation);
  } else if (syncPosition) {
    transform().SetPosition(shown);
  } else if (syncRotation) {
    transform().SetRotation(rotation);
  }
}

}  // namespace gb
