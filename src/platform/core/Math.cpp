// Out-of-line math: the scalar helpers, vector and rotation operations, colours and matrices.
#include "platform/core/Math.h"

#include <cctype>
#include <cstring>

namespace gb {

// ---------------------------------------------------------------------------------------------
// Mathf

bool Mathf::Approximately(float a, float b) {
  // The tolerance is the larger of a relative part, one millionth of the bigger magnitude, and a
  // fixed floor. For 1000 and 1000.0005 it is about 0.001, so they match. Near zero the relative
  // part shrinks to nothing and the floor takes over.
  return Abs(b - a) < Max(1e-6f * Max(Abs(a), Abs(b)), Epsilon * 8.0f);
}

// The ends may come in either order: from 10 to 0, the value 2.5 gives -7.5 / -10 = 0.75. Equal
// ends would divide by zero, so they give 0.
float Mathf::InverseLerp(float a, float b, float v) {
  if (a == b) return 0.0f;
  return Clamp01((v - a) / (b - a));
}

// Returning target itself inside the last step makes the value land exactly, with no overshoot. A
// negative maxDelta fails that test and moves away: 5 towards 10 by -2 gives 3.
float Mathf::MoveTowards(float current, float target, float maxDelta) {
  if (Abs(target - current) <= maxDelta) return target;
  return current + Sign(target - current) * maxDelta;
}

// Floor makes negative input wrap upwards, where fmod would keep its sign: Repeat(-30, 360) is -30
// + 360 = 330. DeltaAngle and PingPong both rely on this.
float Mathf::Repeat(float t, float length) {
  // Written as a negated comparison so that a NaN length is caught along with zero and negative
  // ones.
  if (!(length > 0.0f)) return 0.0f;
  float r = t - std::floor(t / length) * length;
  // Rounding can land exactly on length (tiny negative t) or a hair outside.
  if (r >= length || r < 0.0f) r = 0.0f;
  return r;
}

// A triangle wave built on Repeat with a double period. With length 3, t = 4 stays 4 in the period
// of 6 and comes out as 3 - |4 - 3| = 2, already on the way back.
float Mathf::PingPong(float t, float length) {
  if (!(length > 0.0f)) return 0.0f;
  t = Repeat(t, length * 2.0f);
  return length - Abs(t - length);
}

// The result is the signed short way round, above -180 and up to 180. From 350 to 10, -340 wraps
// to 20; from 10 to 350, 340 becomes -20. An exact half turn stays +180.
float Mathf::DeltaAngle(float current, float target) {
  float delta = Repeat(target - current, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}

// The result is not wrapped: halfway from 350 to 10 is 360, not 0.
float Mathf::LerpAngle(float a, float b, float t) {
  return a + DeltaAngle(a, b) * Clamp01(t);
}

float Mathf::MoveTowardsAngle(float current, float target, float maxDelta) {
  const float delta = DeltaAngle(current, target);
  // Within reach the caller's own target is returned, not current + delta, so going from 350 to 10
  // with a step of 30 ends on 10 and not 370. A smaller step of 5 goes through MoveTowards and
  // gives 355.
  if (-maxDelta < delta && delta < maxDelta) return target;
  return MoveTowards(current, current + delta, maxDelta);
}

// Steps a critically damped spring towards target. The velocity is the caller's state: it must be
// kept between calls and belongs to one moving value. From 0 to 10 at rest, with smoothTime 1 and
// deltaTime 0.1, omega is 2, decay about 0.819, the output about 0.17 and the new velocity about
// 3.28.
float Mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime,
                        float deltaTime, float maxSpeed) {
  // A step of no time leaves velocity as it was, so a paused frame does not disturb the motion.
  if (!(deltaTime > 0.0f)) return current;
  // The lower bound keeps omega finite when smoothTime is zero or negative.
  smoothTime = Max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * deltaTime;
  // Pade-style approximation of exp(-x), accurate enough for any frame step.
  const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float originalTarget = target;
  const float maxChange = maxSpeed * smoothTime;
  // Speed is limited by shortening the distance the spring sees, not by cutting the velocity. With
  // maxSpeed 5 and smoothTime 0.5, a gap of 10 is treated as 2.5, and target is moved to match.
  // The real target stays in originalTarget for the overshoot test below.
  const float change = Clamp(current - target, -maxChange, maxChange);
  target = current - change;
  // Both the new velocity and the output are worked out from this one term, which needs the
  // velocity from before the step, so it has to be computed before velocity is overwritten.
  const float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  // Never pass the target: stop on it with zero velocity.
  if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
    output = originalTarget;
    velocity = 0.0f;
  }
  return output;
}

float Mathf::SmoothDampAngle(float current, float target, float& velocity, float smoothTime,
                             float deltaTime, float maxSpeed) {
  // Moves target to the equivalent angle nearest current, so the spring takes the short way: from
  // 350, a target of 10 becomes 370. The result can therefore leave the 0 to 360 range.
  target = current + DeltaAngle(current, target);
  return SmoothDamp(current, target, velocity, smoothTime, deltaTime, maxSpeed);
}

// ---------------------------------------------------------------------------------------------
// Vector2

const Vector2 Vector2::zero{0, 0};
const Vector2 Vector2::one{1, 1};
const Vector2 Vector2::up{0, 1};
const Vector2 Vector2::down{0, -1};
const Vector2 Vector2::left{-1, 0};
const Vector2 Vector2::right{1, 0};

// A vector of length 1e-5 or less counts as having no direction and gives exactly zero, so a
// caller can test the result against zero.
Vector2 Vector2::normalized() const {
  const float m = magnitude();
  return m > 1e-5f ? *this / m : zero;
}

Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float t) {
  t = Mathf::Clamp01(t);
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

Vector2 Vector2::MoveTowards(Vector2 current, Vector2 target, float maxDelta) {
  const Vector2 to = target - current;
  const float sqrDist = to.sqrMagnitude();
  // Squares are compared to save a root. The sign check matters because squaring would hide it: a
  // maxDelta of -2 would become 4 and snap to a target 1 away instead of moving off. The zero test
  // keeps the division below from dividing by zero.
  if (sqrDist == 0.0f || (maxDelta >= 0.0f && sqrDist <= maxDelta * maxDelta)) return target;
  return current + to / std::sqrt(sqrDist) * maxDelta;
}

Vector2 Vector2::ClampMagnitude(Vector2 v, float maxLength) {
  // The root is taken only for a vector that is too long: (3, 4) limited to 2 becomes (1.2, 1.6).
  if (v.sqrMagnitude() > maxLength * maxLength) return v.normalized() * maxLength;
  return v;
}

// The lengths appear in both the cross and the dot product and cancel in atan2, so neither vector
// has to be unit length. Dropping the sign of the cross product keeps the result between 0 and
// 180.
float Vector2::Angle(Vector2 from, Vector2 to) {
  if (from.sqrMagnitude() < 1e-20f || to.sqrMagnitude() < 1e-20f) return 0.0f;
  const float cross = from.x * to.y - from.y * to.x;
  return std::atan2(std::fabs(cross), Dot(from, to)) * Mathf::Rad2Deg;
}

float Vector2::SignedAngle(Vector2 from, Vector2 to) {
  const float angle = Angle(from, to);
  // Positive means counter-clockwise with x right and y up: from right to up is +90. Exactly
  // opposite vectors have a zero cross product and give +180.
  return from.x * to.y - from.y * to.x < 0.0f ? -angle : angle;
}

Vector2 Vector2::SmoothDamp(Vector2 current, Vector2 target, Vector2& velocity, float smoothTime,
                            float deltaTime, float maxSpeed) {
  // The z parts start at zero and stay zero through the 3D version, so nothing is lost when they
  // are dropped. The velocity has to be copied back afterwards because the 3D version updates this
  // local copy.
  Vector3 v{velocity.x, velocity.y, 0};
  const Vector3 out = Vector3::SmoothDamp({current.x, current.y, 0}, {target.x, target.y, 0}, v,
                                          smoothTime, deltaTime, maxSpeed);
  velocity = {v.x, v.y};
  return {out.x, out.y};
}

// ---------------------------------------------------------------------------------------------
// Vector3

const Vector3 Vector3::zero{0, 0, 0};
const Vector3 Vector3::one{1, 1, 1};
const Vector3 Vector3::up{0, 1, 0};
const Vector3 Vector3::down{0, -1, 0};
const Vector3 Vector3::left{-1, 0, 0};
const Vector3 Vector3::right{1, 0, 0};
const Vector3 Vector3::forward{0, 0, 1};
const Vector3 Vector3::back{0, 0, -1};

namespace {

// Any unit vector perpendicular to the unit vector n.
Vector3 AnyPerpendicular(Vector3 n) {
  // Cross with the world axis least aligned with n, so the result is never short.
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  // The smallest component of a unit vector is at most about 0.577, so the cross product is at
  // least about 0.816 long and normalizes cleanly. For up, x is the smallest, so the axis is right
  // and the result is back.
  Vector3 axis =
      ax <= ay && ax <= az ? Vector3::right : (ay <= az ? Vector3::up : Vector3::forward);
  return Vector3::Cross(n, axis).normalized();
}

// Moves length from towards to by at most maxDelta (negative: away), used for magnitudes.
float ClampedMove(float from, float to, float maxDelta) {
  // The two directions are handled apart so that the step stops at to from either side: 3 towards
  // 5 by 1 and 5 towards 3 by 1 both give 4.
  const float delta = to - from;
  if (delta > 0.0f) return from + Mathf::Min(delta, maxDelta);
  return from - Mathf::Min(-delta, maxDelta);
}

}  // namespace

Vector3 Vector3::normalized() const {
  const float m = magnitude();
  return m > 1e-5f ? *this / m : zero;
}

Vector3 Vector3::Min(Vector3 a, Vector3 b) {
  return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
}

Vector3 Vector3::Max(Vector3 a, Vector3 b) {
  return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
}

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) {
  return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

// No clamp here, so t outside 0 to 1 extrapolates along the line: 1.5 lands half the distance
// beyond b. Slerp clamps t itself before using this.
Vector3 Vector3::LerpUnclamped(Vector3 a, Vector3 b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
  const Vector3 to = target - current;
  const float sqrDist = to.sqrMagnitude();
  if (sqrDist == 0.0f || (maxDelta >= 0.0f && sqrDist <= maxDelta * maxDelta)) return target;
  return current + to / std::sqrt(sqrDist) * maxDelta;
}

// Direction and length move separately, each under its own limit, and are multiplied together at
// the end. A negative maxRadians never reaches the early return for a finished turn and so rotates
// away from target.
Vector3 Vector3::RotateTowards(Vector3 current, Vector3 target, float maxRadians,
                               float maxMagnitude) {
  const float currentMag = current.magnitude();
  const float targetMag = target.magnitude();
  // A vector this short has no usable direction to turn, so the whole step becomes a straight
  // move.
  if (currentMag <= 1e-5f || targetMag <= 1e-5f) return MoveTowards(current, target, maxMagnitude);
  const Vector3 from = current / currentMag;
  const Vector3 to = target / targetMag;
  const float newMag = ClampedMove(currentMag, targetMag, maxMagnitude);
  const float angle = std::atan2(Cross(from, to).magnitude(), Dot(from, to));  // radians, [0, pi]
  // With almost no angle between them, the cross product is too short to give an axis, and a
  // straight move is as good as a turn.
  if (angle <= 1e-6f) return MoveTowards(current, target, maxMagnitude);
  if (maxRadians >= angle) return to * newMag;
  // Near a half turn the cross product vanishes too, while every perpendicular axis is equally
  // valid, so one is picked. The same choice is made in Slerp.
  const Vector3 axis =
      angle >= Mathf::PI - 1e-4f ? AnyPerpendicular(from) : Cross(from, to).normalized();
  return (Quaternion::AngleAxis(maxRadians * Mathf::Rad2Deg, axis) * from) * newMag;
}

// The direction turns at an even rate while the length is interpolated on its own. Halfway from
// (2, 0, 0) to (0, 4, 0) the length is 3 and the turn 45 degrees, giving about (2.12, 2.12, 0); a
// plain Lerp would cut the corner at (1, 2, 0).
Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t) {
  t = Mathf::Clamp01(t);
  const float aMag = a.magnitude();
  const float bMag = b.magnitude();
  if (aMag <= 1e-5f || bMag <= 1e-5f) return LerpUnclamped(a, b, t);
  const Vector3 from = a / aMag;
  const Vector3 to = b / bMag;
  const float mag = aMag + (bMag - aMag) * t;
  const float angle = std::atan2(Cross(from, to).magnitude(), Dot(from, to));
  if (angle <= 1e-6f) return LerpUnclamped(from, to, t).normalized() * mag;
  const Vector3 axis =
      angle >= Mathf::PI - 1e-4f ? AnyPerpendicular(from) : Cross(from, to).normalized();
  return (Quaternion::AngleAxis(angle * t * Mathf::Rad2Deg, axis) * from) * mag;
}

// The same spring as Mathf::SmoothDamp, run on whole vectors. Components are not damped one by
// one, because the speed limit and the overshoot test have to act on the distance to the target.
Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime,
                            float deltaTime, float maxSpeed) {
  if (!(deltaTime > 0.0f)) return current;
  smoothTime = Mathf::Max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * deltaTime;
  const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const Vector3 originalTarget = target;
  Vector3 change = current - target;
  const float maxChange = maxSpeed * smoothTime;
  const float sqrChange = change.sqrMagnitude();
  // Scaling the whole vector keeps its direction; clamping each component would bend the path when
  // maxSpeed applies.
  if (sqrChange > maxChange * maxChange) change = change / std::sqrt(sqrChange) * maxChange;
  target = current - change;
  const Vector3 temp = (velocity + change * omega) * deltaTime;
  velocity = (velocity - temp * omega) * decay;
  Vector3 output = target + (change + temp) * decay;
  // A positive dot product means the output lies beyond the target as seen from current. Going
  // from x = 0 to 10 and arriving at 10.5 gives 10 * 0.5 = 5, so the motion stops on the target.
  if (Dot(originalTarget - current, output - originalTarget) > 0.0f) {
    output = originalTarget;
    velocity = zero;
  }
  return output;
}

// Dividing by the squared length means onNormal need not be unit: (3, 4, 0) onto (2, 0, 0) is 6 /
// 4 = 1.5 times it, or (3, 0, 0). A normal that is too short gives zero, which makes
// ProjectOnPlane return v unchanged.
Vector3 Vector3::Project(Vector3 v, Vector3 onNormal) {
  const float sqrMag = Dot(onNormal, onNormal);
  if (sqrMag < Mathf::Epsilon) return zero;
  return onNormal * (Dot(v, onNormal) / sqrMag);
}

Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 planeNormal) {
  return v - Project(v, planeNormal);
}

Vector3 Vector3::Reflect(Vector3 direction, Vector3 normal) {
  // Unlike Project, nothing is divided by the normal's length, so normal must be a unit vector.
  // (1, -1, 0) off a floor facing up becomes (1, 1, 0).
  return direction - normal * (2.0f * Dot(normal, direction));
}

Vector3 Vector3::ClampMagnitude(Vector3 v, float maxLength) {
  const float sqrMag = v.sqrMagnitude();
  if (sqrMag > maxLength * maxLength) return v / std::sqrt(sqrMag) * maxLength;
  return v;
}

float Vector3::Angle(Vector3 from, Vector3 to) {
  if (from.sqrMagnitude() < 1e-20f || to.sqrMagnitude() < 1e-20f) return 0.0f;
  // atan2 keeps precision for tiny and near-opposite angles where acos loses it.
  return std::atan2(Cross(from, to).magnitude(), Dot(from, to)) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
  const float angle = Angle(from, to);
  // The sign says on which side of axis the turn lies: from right to up is +90 about forward and
  // -90 about back. Only the direction of axis counts, not its length.
  return Dot(axis, Cross(from, to)) < 0.0f ? -angle : angle;
}

// ---------------------------------------------------------------------------------------------
// Quaternion

const Quaternion Quaternion::identity{0, 0, 0, 1};

namespace {

// Rotation from an orthonormal basis (the columns right, up, forward).
Quaternion FromBasis(Vector3 r, Vector3 u, Vector3 f) {
  // The first digit is the row and the second the column. The three vectors must be unit,
  // perpendicular and right-handed, as LookRotation builds them, or the matrix is no rotation and
  // the formulas below do not hold.
  const float m00 = r.x, m10 = r.y, m20 = r.z;
  const float m01 = u.x, m11 = u.y, m21 = u.z;
  const float m02 = f.x, m12 = f.y, m22 = f.z;
  const float trace = m00 + m11 + m22;
  Quaternion q;
  // Each branch first derives a component that is large enough to divide by, with s being four
  // times that component. The identity has trace 3, so s is 4 and w is 1. A half turn about x has
  // trace -1 and w = 0, which would divide by zero here, so the next branch solves for x instead.
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return Quaternion::Normalize(q);
}

// Wraps degrees into [0, 360) without ever returning 360 or -0.
float WrapDegrees(double degrees) {
  double r = std::fmod(degrees, 360.0);
  // The remainder keeps the sign of its input, so -30 becomes 330 here.
  if (r < 0.0) r += 360.0;
  float f = static_cast<float>(r);
  // Checked after narrowing to float because the rounding happens there: -1e-9 wraps to just under
  // 360 in double but becomes 360 as a float.
  if (f >= 360.0f || f <= 0.0f) f = 0.0f;
  return f;
}

}  // namespace

// Dividing the sine by the axis length lets the caller pass an axis of any usable length and still
// get a unit quaternion. 90 degrees about up gives (0, 0.707, 0, 0.707).
Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  const float mag = axis.magnitude();
  if (mag < 1e-20f) return identity;
  const float half = degrees * Mathf::Deg2Rad * 0.5f;
  const float s = std::sin(half) / mag;
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float x, float y, float z) {
  const float hx = x * Mathf::Deg2Rad * 0.5f, hy = y * Mathf::Deg2Rad * 0.5f,
              hz = z * Mathf::Deg2Rad * 0.5f;
  const Quaternion qx{std::sin(hx), 0, 0, std::cos(hx)};
  const Quaternion qy{0, std::sin(hy), 0, std::cos(hy)};
  const Quaternion qz{0, 0, std::sin(hz), std::cos(hz)};
  // Products apply right to left: z first, then x, then y. The decomposition in eulerAngles
  // assumes this same order, so one cannot change without the other.
  return qy * qx * qz;
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  const Vector3 f = forward.normalized();
  // The exact comparison works because normalized returns precisely zero for a vector that is too
  // short.
  if (f == Vector3::zero) return identity;
  const Vector3 rawRight = Vector3::Cross(up, f);
  // The cross product grows with the length of up, so the limit grows with it: a long up almost
  // along forward is still seen as parallel.
  if (rawRight.sqrMagnitude() < 1e-12f * Mathf::Max(1.0f, up.sqrMagnitude())) {
    // Up is parallel to forward (or zero): tilt from the rest pose, as if pitching the head.
    return FromToRotation(Vector3::forward, f);
  }
  // Re-orthogonalise: for an up almost along forward the cross product alone is imprecise.
  const Vector3 r = (rawRight - f * Vector3::Dot(rawRight, f)).normalized();
  // Both inputs are unit and perpendicular, so this is already unit length. The order of the
  // operands keeps the basis right-handed.
  const Vector3 u = Vector3::Cross(f, r);
  return FromBasis(r, u, f);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  const Vector3 a = from.normalized();
  const Vector3 b = to.normalized();
  if (a == Vector3::zero || b == Vector3::zero) return identity;
  const float d = Vector3::Dot(a, b);
  if (d >= 1.0f - 1e-7f) return identity;
  // For opposite directions both the cross product and 1 + d used below go to zero, leaving no
  // axis to normalize.
  if (d <= -1.0f + 1e-6f) {
    // Half turn: about up when possible, so a level direction stays level.
    Vector3 axis = Vector3::Cross(a, Vector3::up);
    // Crossing twice leaves the part of up that is perpendicular to a, which for a level direction
    // is up itself. When a points straight up or down there is no such part, and some
    // perpendicular is used.
    axis = axis.sqrMagnitude() > 1e-6f ? Vector3::Cross(axis, a).normalized() : AnyPerpendicular(a);
    // Half of 180 degrees has cosine 0 and sine 1, so the axis itself is the vector part.
    return {axis.x, axis.y, axis.z, 0.0f};
  }
  const Vector3 c = Vector3::Cross(a, b);
  // The cross product has length sin and d is cos of the full angle; with 1 added, the four values
  // are proportional to the half-angle quaternion, and no trigonometry is needed. At 90 degrees
  // they are 1 and 1, which normalize to 0.707 each.
  return Normalize({c.x, c.y, c.z, 1.0f + d});
}

// Dividing by the squared length gives the true inverse for a quaternion that is not unit too.
// Zero or NaN input gives identity.
Quaternion Quaternion::Inverse(Quaternion q) {
  const float n = Dot(q, q);
  if (!(n > 0.0f)) return identity;
  const float inv = 1.0f / n;
  return {-q.x * inv, -q.y * inv, -q.z * inv, q.w * inv};
}

Quaternion Quaternion::Normalize(Quaternion q) {
  // Most rotations handed in (poses physics simulated, products of unit ones) are unit to the
  // last bit already: the division below would give them back unchanged.
  const float dot = Dot(q, q);
  if (dot == 1.0f) return q;
  const float mag = std::sqrt(dot);
  // Zero, NaN and infinite input all end as identity, so callers such as TRS and SlerpUnclamped
  // can count on a unit rotation.
  if (!(mag >= Mathf::Epsilon) || !std::isfinite(mag)) return identity;
  const float inv = 1.0f / mag;
  return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  const Quaternion d = Inverse(Normalize(a)) * Normalize(b);
  const float v = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // A quaternion and its negative are the same rotation, so the sign of w is dropped, which limits
  // the result to 0 to 180 degrees.
  return 2.0f * std::atan2(v, std::fabs(d.w)) * Mathf::Rad2Deg;
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  a = Normalize(a);
  b = Normalize(b);
  float cosTheta = Dot(a, b);
  if (cosTheta < 0.0f) {  // the short way round
    b = {-b.x, -b.y, -b.z, -b.w};
    cosTheta = -cosTheta;
  }
  float wa, wb;
  // Close together, sinTheta nears zero and the division would lose precision. Below about 1.8
  // degrees of theta, a rotation of 3.6 degrees, straight weights are nearly the same, and the
  // Normalize at the end restores the length.
  if (cosTheta > 0.9995f) {
    wa = 1.0f - t;
    wb = t;
  } else {
    // Here cosTheta lies between 0 and 0.9995, so acos stays in its domain. For rotations 90
    // degrees apart theta is 45 degrees, and t = 0.5 gives both weights 0.541.
    const float theta = std::acos(cosTheta);
    const float sinTheta = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / sinTheta;
    wb = std::sin(t * theta) / sinTheta;
  }
  return Normalize(
      {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

// Cheaper than Slerp but not even in speed: the turn runs faster in the middle of the range. The
// inputs are not normalized first, so a longer one pulls the result towards itself.
Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
  t = Mathf::Clamp01(t);
  if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
  const float s = 1.0f - t;
  return Normalize({a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t, a.w * s + b.w * t});
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
  const float angle = Angle(from, to);
  if (angle == 0.0f) return Normalize(to);
  // The angle becomes a fraction of the way: 90 degrees apart with a limit of 30 gives t = 1/3.
  // The cap of 1 prevents overshoot, and the unclamped version lets a negative maxDegrees turn
  // away from to.
  return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegrees / angle));
}

Vector3 Quaternion::eulerAngles() const {
  // In double, so the poles (x = +-90) and their neighbourhood stay exact enough to round trip.
  double qx = x, qy = y, qz = z, qw = w;
  const double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
  if (!(n > 0.0)) return Vector3::zero;
  qx /= n, qy /= n, qz /= n, qw /= n;
  // The rotation matrix entries that R = Ry(y) Rx(x) Rz(z) needs.
  const double m02 = 2 * (qx * qz + qw * qy);
  const double m22 = 1 - 2 * (qx * qx + qy * qy);
  const double m12 = 2 * (qy * qz - qw * qx);      // -sin(x)
  const double m10 = 2 * (qx * qy + qw * qz);      // cos(x) sin(z)
  const double m11 = 1 - 2 * (qx * qx + qz * qz);  // cos(x) cos(z)
  const double m00 = 1 - 2 * (qy * qy + qz * qz);
  const double m20 = 2 * (qx * qz - qw * qy);
  // As a root this is never negative, so x comes out between -90 and 90 before wrapping; a pitch
  // of -10 is returned as 350. Using it with atan2 instead of taking asin of m12 keeps precision
  // near the poles.
  const double cosX = std::sqrt(m10 * m10 + m11 * m11);
  const double ex = std::atan2(-m12, cosX);
  double ey, ez;
  if (cosX > 1e-9) {
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    // Gimbal lock: y and z turn about the same axis; put it all in y.
    ez = 0.0;
    // The entries used for y in the other branch vanish here, so y is read from the first column.
    // At x = 90 only y - z counts: y 30 with z 10 is the same rotation as y 20 with z 0.
    ey = std::atan2(-m20, m00);
  }
  constexpr double toDeg = 180.0 / 3.14159265358979323846;
  return {WrapDegrees(ex * toDeg), WrapDegrees(ey * toDeg), WrapDegrees(ez * toDeg)};
}

void Quaternion::ToAngleAxis(float& degrees, Vector3& axis) const {
  const Quaternion q = Normalize(*this);
  const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  // With no turn there is no axis to recover, so right stands in for it, keeping the returned axis
  // unit length.
  if (s < 1e-7f) {
    degrees = 0.0f;
    axis = Vector3::right;
    return;
  }
  // A negative w is not flipped, so angles run up to 360: w = -0.707 gives 2 * 135 = 270 degrees
  // about the stored axis.
  degrees = 2.0f * std::atan2(s, q.w) * Mathf::Rad2Deg;
  axis = Vector3{q.x, q.y, q.z} / s;
}

// ---------------------------------------------------------------------------------------------
// Color

const Color Color::white{1, 1, 1, 1};
const Color Color::black{0, 0, 0, 1};
const Color Color::red{1, 0, 0, 1};
const Color Color::green{0, 1, 0, 1};
const Color Color::blue{0, 0, 1, 1};
// Not pure red plus green: in 8-bit steps this is 255, 235, 4, so parsing "yellow" and "#FFFF00"
// gives different colours.
const Color Color::yellow{1, 0.92156863f, 0.015686275f, 1};
const Color Color::cyan{0, 1, 1, 1};
const Color Color::magenta{1, 0, 1, 1};
const Color Color::gray{0.5f, 0.5f, 0.5f, 1};
const Color Color::grey{0.5f, 0.5f, 0.5f, 1};
const Color Color::clear{0, 0, 0, 0};
const Color Color::orange{1, 0.64705884f, 0, 1};

Color Color::Lerp(Color a, Color b, float t) {
  t = Mathf::Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

bool Color::Parse(const char* text, Color& out) {
  // Building a string_view from a null pointer is undefined, so null has to be refused before the
  // other overload is called.
  if (!text) return false;
  return Parse(std::string_view(text), out);
}

// Accepts '#' with six or eight hex digits, or one of the names below in any case. On failure out
// is left untouched, since it is assigned only once the whole text has been accepted. Spaces are
// not trimmed, so they make the text fail.
bool Color::Parse(std::string_view text, Color& out) {
  auto hexDigit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (!text.empty() && text[0] == '#') {
    if (text.size() != 7 && text.size() != 9) return false;
    // Alpha starts at 1, so the six-digit form is opaque. "#FF8000" gives 255, 128 and 0, or 1,
    // about 0.502 and 0.
    float channels[4] = {0, 0, 0, 1};
    for (std::size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
      const int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
      if (hi < 0 || lo < 0) return false;
      channels[c] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {channels[0], channels[1], channels[2], channels[3]};
    return true;
  }
  struct Named {
    const char* name;
    const Color* color;
  };
  // The names must be in lower case, because only the letters of the input are folded before the
  // comparison.
  static const Named names[] = {{"white", &white}, {"black", &black},     {"red", &red},
                                {"green", &green}, {"blue", &blue},       {"yellow", &yellow},
                                {"cyan", &cyan},   {"magenta", &magenta}, {"gray", &gray},
                                {"grey", &grey},   {"clear", &clear},     {"orange", &orange}};
  for (const Named& n : names) {
    const std::size_t len = std::strlen(n.name);
    // The length has to match first: it keeps the loop inside text, and stops a longer word that
    // merely begins with a colour name from matching.
    if (text.size() != len) continue;
    bool same = true;
    for (std::size_t i = 0; i < len && same; ++i) {
      // The cast is needed because tolower is undefined for negative values, which a plain char
      // can hold for non-ASCII bytes.
      same = std::tolower(static_cast<unsigned char>(text[i])) == n.name[i];
    }
    if (same) {
      out = *n.color;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Matrix4x4

const Matrix4x4 Matrix4x4::identity{};

// Points are scaled first, then rotated, then moved, which is why each rotation column is
// multiplied by one scale component. The entries below use the formula for unit quaternions, hence
// the Normalize. The bottom row is left as a default matrix has it.
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion r, Vector3 s) {
  const Quaternion q = Quaternion::Normalize(r);
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  Matrix4x4 out;
  out.at(0, 0) = (1 - 2 * (yy + zz)) * s.x;
  out.at(1, 0) = 2 * (xy + wz) * s.x;
  out.at(2, 0) = 2 * (xz - wy) * s.x;
  out.at(0, 1) = 2 * (xy - wz) * s.y;
  out.at(1, 1) = (1 - 2 * (xx + zz)) * s.y;
  out.at(2, 1) = 2 * (yz + wx) * s.y;
  out.at(0, 2) = 2 * (xz + wy) * s.z;
  out.at(1, 2) = 2 * (yz - wx) * s.z;
  out.at(2, 2) = (1 - 2 * (xx + yy)) * s.z;
  out.at(0, 3) = t.x;
  out.at(1, 3) = t.y;
  out.at(2, 3) = t.z;
  return out;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float zNear, float zFar) {
  // The cotangent of half the vertical angle: 90 degrees gives 1. The horizontal scale follows
  // from aspect, which must not be zero.
  const float f = 1.0f / std::tan(fovYDegrees * Mathf::Deg2Rad * 0.5f);
  Matrix4x4 out;
  out.at(0, 0) = f / aspect;
  out.at(1, 1) = f;
  // View z in [near, far] -> clip z / w in [-1, 1]; w = +z since the camera looks along +z.
  out.at(2, 2) = (zFar + zNear) / (zFar - zNear);
  // With near 1 and far 3 these two entries are 2 and -3, so z = 1 gives -1 / 1 = -1 and z = 3
  // gives 3 / 3 = 1. The two planes must differ, or the division has no result.
  out.at(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
  out.at(3, 2) = 1.0f;
  // A default matrix has 1 here, which would make w equal z + 1 and spoil the divide.
  out.at(3, 3) = 0.0f;
  return out;
}

// Each axis is scaled and shifted so that its range maps onto -1 to 1: with left 0 and right 800,
// x = 0 becomes -1 and x = 800 becomes 1. Depth grows along +z as in Perspective, but w stays 1.
// Each pair of limits must differ.
Matrix4x4 Matrix4x4::Orthographic(float left, float right, float bottom, float top, float zNear,
                                  float zFar) {
  Matrix4x4 out;
  out.at(0, 0) = 2.0f / (right - left);
  out.at(1, 1) = 2.0f / (top - bottom);
  out.at(2, 2) = 2.0f / (zFar - zNear);
  out.at(0, 3) = -(right + left) / (right - left);
  out.at(1, 3) = -(top + bottom) / (top - bottom);
  out.at(2, 3) = -(zFar + zNear) / (zFar - zNear);
  return out;
}

Matrix4x4 Matrix4x4::LookAtView(Vector3 eye, Quaternion rotation) {
  // The inverse of the camera's pose: transpose the rotation, then undo the translation.
  const Matrix4x4 pose = TRS(Vector3::zero, rotation, Vector3::one);
  Matrix4x4 out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out.at(r, c) = pose.at(c, r);
  }
  for (int r = 0; r < 3; ++r) {
    // Needs the transposed rotation filled in above, so the loops cannot be merged in another
    // order. The result sends eye itself to the origin.
    out.at(r, 3) = -(out.at(r, 0) * eye.x + out.at(r, 1) * eye.y + out.at(r, 2) * eye.z);
  }
  return out;
}

// The right-hand matrix acts first on a point. The product is built in a separate matrix, so
// assigning it back to either operand is fine.
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
  Matrix4x4 out;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      out.at(r, c) = at(r, 0) * o.at(0, c) + at(r, 1) * o.at(1, c) + at(r, 2) * o.at(2, c) +
                     at(r, 3) * o.at(3, c);
    }
  }
  return out;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  const Vector4 v = *this * Vector4{p.x, p.y, p.z, 1.0f};
  // A w of zero marks a point at infinity, which has no finite position, so the undivided values
  // are returned.
  if (v.w == 0.0f) return {v.x, v.y, v.z};
  return {v.x / v.w, v.y / v.w, v.z / v.w};
}

// Skips the bottom row and the divide, which suits matrices from TRS, Orthographic or LookAtView.
// For a Perspective matrix, MultiplyPoint is needed.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
  return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
          at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
          at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
}

// Leaves out the translation column, as a direction has no position. Scale still applies, so the
// length can change.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z,
          at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
          at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
  return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z + at(0, 3) * v.w,
          at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z + at(1, 3) * v.w,
          at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z + at(2, 3) * v.w,
          at(3, 0) * v.x + at(3, 1) * v.y + at(3, 2) * v.z + at(3, 3) * v.w};
}

Matrix4x4 Matrix4x4::inverse() const {
  // Cofactors from the 2x2 minors of the top and bottom row pairs, in double for precision.
  double a[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) a[r][c] = at(r, c);
  }
  // The s values come from rows 0 and 1, the c values from rows 2 and 3, both numbered by column
  // pair: 01, 02, 03, 12, 13, 23. In the determinant each s is paired with the c of the two other
  // columns, so s0 goes with c5.
  const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  Matrix4x4 out;
  // A matrix that cannot be inverted gives all zeros rather than infinities or NaN. Only an
  // exactly zero determinant is treated so; a tiny one is still divided by.
  if (det == 0.0 || !std::isfinite(det)) {
    for (float& v : out.m) v = 0.0f;
    return out;
  }
  const double inv = 1.0 / det;
  double b[4][4];
  // Each entry is a cofactor, already transposed, over the determinant. For a diagonal of 2, 4, 8,
  // 1, s0 and c5 are both 8 and det is 64, so this entry is 4 * 8 / 64 = 0.5, the inverse of 2.
  b[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv;
  b[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv;
  b[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv;
  b[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv;
  b[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv;
  b[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv;
  b[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv;
  b[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv;
  b[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv;
  b[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv;
  b[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv;
  b[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv;
  b[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv;
  b[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv;
  b[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv;
  b[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out.at(r, c) = static_cast<float>(b[r][c]);
  }
  return out;
}

}  // namespace gb
