// Vectors, quaternions, colours and the scalar helpers every module shares.
//
// Coordinates are left-handed: x right, y up, z forward. Angles are degrees unless a name says
// radians. Euler angles (x, y, z) mean: rotate z degrees about world z, then x about world x, then
// y about world y, so Euler(x, y, z) == AngleAxis(y, up) * AngleAxis(x, right) * AngleAxis(z, fwd).
//
//   Vector3 p = Vector3::forward * 2.0f;
//   Quaternion q = Quaternion::Euler(0, 90, 0);   // turn right
//   Vector3 r = q * p;                             // (2, 0, 0)
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

namespace gb {

namespace Mathf {
inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
inline constexpr float Epsilon = 1.17549435e-38f;
inline constexpr float Infinity = INFINITY;

inline float Abs(float v) {
  return std::fabs(v);
}
inline float Min(float a, float b) {
  return a < b ? a : b;
}
inline float Max(float a, float b) {
  return a > b ? a : b;
}
inline int Min(int a, int b) {
  return a < b ? a : b;
}
inline int Max(int a, int b) {
  return a > b ? a : b;
}
inline float Sign(float v) {
  return v >= 0.0f ? 1.0f : -1.0f;
}  // 1 for 0, as games expect
inline float Clamp(float v, float lo, float hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
inline int Clamp(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
inline float Clamp01(float v) {
  return Clamp(v, 0.0f, 1.0f);
}
inline float Lerp(float a, float b, float t) {
  return a + (b - a) * Clamp01(t);
}
inline float LerpUnclamped(float a, float b, float t) {
  return a + (b - a) * t;
}
// Approximately equal, relative to the larger magnitude (with a floor for values near zero).
bool Approximately(float a, float b);
// t with a + t(b - a) == v, clamped to [0, 1]; 0 when a == b.
float InverseLerp(float a, float b, float v);
// Moves current towards target by at most maxDelta, never overshooting; a negative maxDelta
// moves away.
float MoveTowards(float current, float target, float maxDelta);
// Wraps t into [0, length) (never length itself); 0 when length <= 0.
float Repeat(float t, float length);
// Goes 0 -> length -> 0 as t grows by 2 length; 0 when length <= 0.
float PingPong(float t, float length);
// Shortest signed difference target - current in degrees, in (-180, 180] (180 apart gives 180).
float DeltaAngle(float current, float target);
// Lerp (t clamped) that takes the shortest way around 360 degrees; the result is not wrapped.
float LerpAngle(float a, float b, float t);
// MoveTowards the shortest way round; returns target itself once it is within maxDelta.
float MoveTowardsAngle(float current, float target, float maxDelta);
// Critically damped spring towards target; velocity (units/s) is state kept by the caller.
// smoothTime (s, floored at 0.0001) is roughly the time to reach the target; maxSpeed (units/s)
// caps the speed. It never overshoots: on passing the target it stops there with velocity 0.
// deltaTime <= 0 returns current and leaves velocity alone.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = Infinity);
// SmoothDamp in degrees the shortest way round; the result is not wrapped.
float SmoothDampAngle(float current, float target, float& velocity, float smoothTime,
                      float deltaTime, float maxSpeed = Infinity);
}  // namespace Mathf

struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  static const Vector2 zero, one, up, down, left, right;

  float magnitude() const { return std::sqrt(x * x + y * y); }
  float sqrMagnitude() const { return x * x + y * y; }
  // Unit vector, or zero when the length is 1e-5 or less.
  Vector2 normalized() const;
  constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator-() const { return {-x, -y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
  Vector2& operator+=(Vector2 o) { return *this = *this + o; }
  Vector2& operator-=(Vector2 o) { return *this = *this - o; }
  Vector2& operator*=(float s) { return *this = *this * s; }
  constexpr bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const Vector2& o) const { return !(*this == o); }

  static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
  static Vector2 Lerp(Vector2 a, Vector2 b, float t);  // t clamped to [0, 1]
  // Straight towards target by at most maxDelta; lands exactly on target, never past it.
  static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDelta);
  // v shortened to maxLength if longer, direction kept.
  static Vector2 ClampMagnitude(Vector2 v, float maxLength);
  static Vector2 Min(Vector2 a, Vector2 b) { return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)}; }
  static Vector2 Max(Vector2 a, Vector2 b) { return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)}; }
  // Unsigned angle in degrees, [0, 180]; 0 if either is zero.
  static float Angle(Vector2 from, Vector2 to);
  // Angle in degrees, positive counter-clockwise (right -> up is +90).
  static float SignedAngle(Vector2 from, Vector2 to);
  // Per-vector SmoothDamp, as Vector3::SmoothDamp.
  static Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2& velocity, float smoothTime,
                            float deltaTime, float maxSpeed = Mathf::Infinity);
};
inline constexpr Vector2 operator*(float s, Vector2 v) {
  return v * s;
}

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  static const Vector3 zero, one, up, down, left, right, forward, back;

  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  float sqrMagnitude() const { return x * x + y * y + z * z; }
  // Unit vector, or zero when the length is 1e-5 or less.
  Vector3 normalized() const;
  float& operator[](int i) { return (&x)[i]; }
  float operator[](int i) const { return (&x)[i]; }
  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(Vector3 o) { return *this = *this + o; }
  Vector3& operator-=(Vector3 o) { return *this = *this - o; }
  Vector3& operator*=(float s) { return *this = *this * s; }
  Vector3& operator/=(float s) { return *this = *this / s; }
  constexpr bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
  constexpr bool operator!=(const Vector3& o) const { return !(*this == o); }

  static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
  static Vector3 Min(Vector3 a, Vector3 b);
  static Vector3 Max(Vector3 a, Vector3 b);
  static Vector3 Lerp(Vector3 a, Vector3 b, float t);  // t clamped to [0, 1]
  static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t);
  // Straight towards target by at most maxDelta; lands exactly on target, never past it.
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta);
  // Rotates the direction of current towards target by at most maxRadians and changes its length
  // by at most maxMagnitude (both may be negative to move away). A step that covers the angle
  // lands exactly on target's direction. Opposite vectors turn about some perpendicular axis; a
  // zero current or target falls back to MoveTowards(current, target, maxMagnitude).
  static Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadians,
                               float maxMagnitude);
  // Spherical interpolation of direction and linear interpolation of length; t clamped to [0, 1].
  // Opposite vectors turn about some perpendicular axis; a zero vector gives a plain Lerp.
  static Vector3 Slerp(Vector3 a, Vector3 b, float t);
  // Per-vector SmoothDamp: maxSpeed caps the length of the motion, never passes the target.
  static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime,
                            float deltaTime, float maxSpeed = Mathf::Infinity);
  // Component of v along onNormal (any length); zero for a zero normal.
  static Vector3 Project(Vector3 v, Vector3 onNormal);
  static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal);
  // Mirror of direction off the plane with the unit normal.
  static Vector3 Reflect(Vector3 direction, Vector3 normal);
  static Vector3 ClampMagnitude(Vector3 v, float maxLength);
  // Unsigned angle between two directions in degrees, [0, 180]; 0 if either is zero.
  static float Angle(Vector3 from, Vector3 to);
  // Angle from -> to in degrees, positive when AngleAxis(angle, axis) turns from towards to
  // (forward -> right about up is +90).
  static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis);
};
inline constexpr Vector3 operator*(float s, Vector3 v) {
  return v * s;
}

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr bool operator==(const Vector4& o) const {
    return x == o.x && y == o.y && z == o.z && w == o.w;
  }
};

struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static const Quaternion identity;

  // Turn of degrees about axis (any length), clockwise seen from the axis tip: AngleAxis(90, up)
  // * forward == right. A zero axis gives identity.
  static Quaternion AngleAxis(float degrees, Vector3 axis);
  // z about world z, then x about world x, then y about world y.
  static Quaternion Euler(float x, float y, float z);
  static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
  // Rotation whose forward (z) is along forward and whose up is as close to up as possible.
  // A zero forward gives identity. A forward parallel to up (or a zero up) gives the rest pose
  // tilted onto forward, FromToRotation(Vector3::forward, forward), so forward still holds.
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up);
  // Shortest turn taking direction from onto to; identity if either is zero. Opposite
  // directions turn half way about the axis nearest to up that is perpendicular to from.
  static Quaternion FromToRotation(Vector3 from, Vector3 to);
  // Conjugate over the squared norm; identity for a zero quaternion.
  static Quaternion Inverse(Quaternion q);
  // Unit quaternion; identity for a zero or non-finite one.
  static Quaternion Normalize(Quaternion q);
  static float Dot(Quaternion a, Quaternion b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  // Angle in degrees between two rotations, [0, 180]; q and -q are 0 apart.
  static float Angle(Quaternion a, Quaternion b);
  // Slerp the short way round (q and -q are the same rotation); t clamped to [0, 1].
  static Quaternion Slerp(Quaternion a, Quaternion b, float t);
  // Slerp that extrapolates for t outside [0, 1].
  static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
  // Normalised linear blend the short way round; t clamped. Cheaper than Slerp, uneven speed.
  static Quaternion Lerp(Quaternion a, Quaternion b, float t);
  // Turns from towards to by at most maxDegrees, landing exactly on to (negative: away).
  static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees);

  // Euler angles of this rotation, each in [0, 360); Euler(q.eulerAngles()) reproduces q or -q.
  // At the poles (x = 90 or 270) y and z turn about the same axis; z comes back 0.
  Vector3 eulerAngles() const;
  Quaternion normalized() const { return Normalize(*this); }
  // Degrees in [0, 360) about a unit axis; identity gives 0 about Vector3::right.
  void ToAngleAxis(float& degrees, Vector3& axis) const;

  Quaternion operator*(const Quaternion& o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
            w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  Vector3 operator*(Vector3 v) const {
    // v' = v + 2w(q x v) + 2 q x (q x v)
    const Vector3 q{x, y, z};
    const Vector3 t = Vector3::Cross(q, v) * 2.0f;
    return v + t * w + Vector3::Cross(q, t);
  }
  Quaternion& operator*=(const Quaternion& o) { return *this = *this * o; }
  constexpr bool operator==(const Quaternion& o) const {
    return x == o.x && y == o.y && z == o.z && w == o.w;
  }
  constexpr bool operator!=(const Quaternion& o) const { return !(*this == o); }
};

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  // yellow is (1, 0.92, 0.016), orange (1, 0.65, 0), gray/grey 0.5, clear is transparent black.
  static const Color white, black, red, green, blue, yellow, cyan, magenta, gray, grey, clear,
      orange;
  static Color Lerp(Color a, Color b, float t);  // t clamped to [0, 1]
  // "#RRGGBB", "#RRGGBBAA" (hex in either case) or a constant's name in any case ("red",
  // "Grey"); false, leaving out untouched, when it is none of these (or null).
  static bool Parse(const char* text, Color& out);
  static bool Parse(std::string_view text, Color& out);
  constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  constexpr bool operator==(const Color& o) const {
    return r == o.r && g == o.g && b == o.b && a == o.a;
  }
};

// Column-major 4x4 matrix for poses and projections (m[col*4 + row]).
struct Matrix4x4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static const Matrix4x4 identity;
  // Scale, then rotate, then translate (a pose: local -> world).
  static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
  // Camera looking along +z: view z = near maps to clip depth -1 and far to +1 (OpenGL range);
  // clip w is the view z. Vertical field of view in degrees, aspect = width / height.
  static Matrix4x4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);
  // The box maps to [-1, 1] on each axis, near to -1 and far to +1.
  static Matrix4x4 Orthographic(float left, float right, float bottom, float top, float zNear,
                                float zFar);
  // View matrix for a camera at eye looking along rotation's forward (left-handed, +z into screen).
  static Matrix4x4 LookAtView(Vector3 eye, Quaternion rotation);
  Matrix4x4 operator*(const Matrix4x4& o) const;
  Vector3 MultiplyPoint(Vector3 p) const;     // with perspective divide (skipped when w is 0)
  Vector3 MultiplyPoint3x4(Vector3 p) const;  // affine part only, faster
  Vector3 MultiplyVector(Vector3 v) const;    // rotation and scale, no translation
  Vector4 operator*(Vector4 v) const;
  // The inverse; all zeros for a singular matrix.
  Matrix4x4 inverse() const;
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
};

}  // namespace gb
