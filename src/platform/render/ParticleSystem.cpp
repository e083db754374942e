/*
 * Simulates short-lived sprites on the CPU and hands their colour, size and world position to
 * whoever draws them. Each Update ages and moves the live particles, returns the budget of the
 * dead, emits what the clock has made due and may then destroy the entity. Play and Stop only
 * switch emission, while Emit works at any time. With a renderer attached, each spawn takes one
 * grant from its shared budget, and granted_ tracks what must be given back on death, Clear,
 * disable or destroy.
 */
#include "platform/render/ParticleSystem.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/render/Renderer.h"

namespace gb {

namespace {
constexpr float kGravity = 9.81f;  // m/s^2
}

void ParticleSystem::Reflect(TypeBuilder<ParticleSystem>& t) {
  t.Field("duration", &ParticleSystem::duration);
  t.Field("looping", &ParticleSystem::looping);
  t.Field("playOnAwake", &ParticleSystem::playOnAwake);
  t.Field("startDelay", &ParticleSystem::startDelay);
  t.Field("startLifetime", &ParticleSystem::startLifetime);
  t.Field("startSpeed", &ParticleSystem::startSpeed);
  t.Field("startSize", &ParticleSystem::startSize);
  t.Field("startColor", &ParticleSystem::startColor);
  t.Field("endColor", &ParticleSystem::endColor);
  t.Field("endSize", &ParticleSystem::endSize);
  t.Field("gravityModifier", &ParticleSystem::gravityModifier);
  t.Field("drag", &ParticleSystem::drag);
  t.Field("emissionRate", &ParticleSystem::emissionRate);
  t.Field("bursts", &ParticleSystem::bursts);
  t.Enum("shape", &ParticleSystem::shape, {"Cone", "Sphere", "Point"});
  t.Field("shapeAngle", &ParticleSystem::shapeAngle);
  t.Field("shapeRadius", &ParticleSystem::shapeRadius);
  t.Enum("simulationSpace", &ParticleSystem::simulationSpace, {"Local", "World"});
  t.Field("maxParticles", &ParticleSystem::maxParticles);
  t.Field("material", &ParticleSystem::material);
  t.Enum("blend", &ParticleSystem::blend, {"Additive", "Alpha"});
  t.Field("autoDestroy", &ParticleSystem::autoDestroy);
  t.Op("Play", &ParticleSystem::Play);
  t.Op("Stop", &ParticleSystem::Stop);
  t.Op("Clear", &ParticleSystem::Clear);
  t.Op("Emit", &ParticleSystem::Emit);
}

float ParticleSystem::Random01() {
  // xorshift32: cheap, private to this system.
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  // The top 24 bits fit a float exactly; dividing by 2^24 - 1 gives 0 to 1, both ends included.
  return (rng_ >> 8) / 16777215.0f;
}

float ParticleSystem::RandomRange(Vector2 range) {
  return Mathf::LerpUnclamped(range.x, range.y, Random01());
}

void ParticleSystem::Awake() {
  // Mixing in slot and generation gives systems different sequences. Zero must be avoided because
  // xorshift would stay at zero forever.
  rng_ = 0x9e3779b9u ^ (slot() * 0x85ebca6bu) ^ (generation() * 0xc2b2ae35u);
  if (rng_ == 0) rng_ = 1;
  if (playOnAwake) Play();
}

// The renderer registers the system as the world tells it of enabling (which sets renderer_) and
// unregisters it just before this runs; the particles it was granted go back here.
void ParticleSystem::OnDisable() {
  ReleaseAll();
  renderer_ = nullptr;
}

void ParticleSystem::OnDestroy() {
  ReleaseAll();
}

// Zeroing granted_ makes a second call harmless, so OnDestroy may follow OnDisable. It must run
// while renderer_ is still set, or the grants are not returned.
void ParticleSystem::ReleaseAll() {
  if (renderer_ && granted_ > 0) renderer_->ReleaseParticles(granted_);
  granted_ = 0;
}

void ParticleSystem::Play() {
  // Calling Play on a running system does not restart its cycle; after a stop it begins again from
  // zero, start delay included.
  if (!playing_) {
    cycleTime_ = 0;
    emittedUntil_ = 0;
    emitCarry_ = 0;
  }
  playing_ = true;
}

// During the start delay now is negative, so the loop does not run. emittedUntil_ remembers the
// progress, so if the 16-cycle cap is hit, the next call carries on from there.
void ParticleSystem::EmitUntil(float now) {
  const float cycle = Mathf::Max(duration, 0.01f);
  // Cycle by cycle, so a long frame still fires each burst once per cycle it covered.
  for (int guard = 0; guard < 16 && emittedUntil_ < now && playing_; ++guard) {
    const float from = emittedUntil_;
    const float cycleStart = std::floor(Mathf::Max(from, 0.0f) / cycle) * cycle;
    const float cycleEnd = cycleStart + cycle;
    const float to = Mathf::Min(now, cycleEnd);
    for (const Vector2& b : bursts) {
      const float at = cycleStart + b.x;
      // The half-open span keeps a burst on a boundary from firing twice. With a looping 1 s
      // cycle, going from 0.9 to 2.1 covers [0.9, 1), [1, 2) and [2, 2.1), so a burst at 0 fires
      // at 1 and at 2.
      if (at >= from && at < to) Emit(static_cast<int>(b.y));
    }
    // The fraction is carried between frames: at 100 per second and 16 ms, 1.6 emits 1 and keeps
    // 0.6, then 2.2 emits 2 and keeps 0.2.
    emitCarry_ += emissionRate * Mathf::Max(0.0f, to - Mathf::Max(from, cycleStart));
    const int n = static_cast<int>(emitCarry_);
    emitCarry_ -= static_cast<float>(n);
    Emit(n);
    emittedUntil_ = to;
    if (to >= cycleEnd && !looping) playing_ = false;
  }
}

void ParticleSystem::Stop() {
  playing_ = false;
}

void ParticleSystem::Clear() {
  particles_.clear();
  ReleaseAll();
}

void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count; ++i) Spawn();
}

void ParticleSystem::Spawn() {
  // The system's own limit is tested before asking for a grant, so a refused spawn holds no
  // budget.
  if (static_cast<int>(particles_.size()) >= maxParticles) return;
  if (renderer_) {
    if (renderer_->GrantParticles(1) == 0) return;
    ++granted_;
  }
  Particle p;
  Vector3 dir;
  Vector3 offset;
  switch (shape) {
    case ParticleShape::Cone: {
      // Uniform over the cone's cap around local forward.
      const float cosMax = std::cos(shapeAngle * Mathf::Deg2Rad);
      // Equal steps in z cover equal areas of a sphere, so a uniform z between cos(angle) and 1
      // spreads directions evenly; a uniform angle would crowd the axis.
      const float z = Mathf::LerpUnclamped(1.0f, cosMax, Random01());
      const float phi = Random01() * 2 * Mathf::PI;
      const float r = std::sqrt(Mathf::Max(0.0f, 1 - z * z));
      dir = {r * std::cos(phi), r * std::sin(phi), z};
      // The square root spreads starts evenly over the disc. Reusing phi makes particles lean
      // outwards from where they start.
      const float disc = std::sqrt(Random01()) * shapeRadius;
      offset = {std::cos(phi) * disc, std::sin(phi) * disc, 0};
      break;
    }
    case ParticleShape::Sphere: {
      const float z = Random01() * 2 - 1;
      const float phi = Random01() * 2 * Mathf::PI;
      const float r = std::sqrt(Mathf::Max(0.0f, 1 - z * z));
      dir = {r * std::cos(phi), r * std::sin(phi), z};
      // The cube root fills the ball evenly by volume, and each particle flies straight away from
      // the centre.
      offset = dir * (shapeRadius * std::cbrt(Random01()));
      break;
    }
    case ParticleShape::Point:
      dir = Vector3::forward;
      break;
  }
  const float speed = RandomRange(startSpeed);
  if (simulationSpace == ParticleSpace::World) {
    const Transform& t = transform();
    p.position = t.TransformPoint(offset);
    p.velocity = t.TransformDirection(dir) * speed;
  } else {
    p.position = offset;
    p.velocity = dir * speed;
  }
  // The minimum keeps the age / lifetime divisions from dividing by zero.
  p.lifetime = Mathf::Max(0.01f, RandomRange(startLifetime));
  p.size = RandomRange(startSize);
  p.shade = 0.85f + 0.15f * Random01();
  particles_.push_back(p);
}

void ParticleSystem::Update() {
  Simulate(world().time().deltaTime);
}

void ParticleSystem::Simulate(float dt) {
  if (dt < 0) dt = 0;
  // Age and move, removing the dead by swapping with the last (order does not matter).
  const Vector3 gravity = Vector3::down * (kGravity * gravityModifier);
  Vector3 g = gravity;
  // Local velocities need gravity in the entity's frame, so that it still pulls down in the world
  // when the entity is tilted.
  if (simulationSpace == ParticleSpace::Local) g = transform().InverseTransformDirection(gravity);
  // This form stays between 0 and 1 however long the step, so drag cannot reverse a velocity: drag
  // 2 over 0.5 s halves it.
  const float damp = drag > 0 ? 1.0f / (1.0f + drag * dt) : 1.0f;
  int died = 0;
  for (size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      particles_[i] = particles_.back();
      particles_.pop_back();
      ++died;
      // i stays put, because the particle swapped into this place has yet to be aged.
      continue;
    }
    p.velocity = (p.velocity + g * dt) * damp;
    p.position += p.velocity * dt;
    ++i;
  }
  if (renderer_ && died > 0) {
    // Particles spawned without a renderer, or kept through a disable, hold no grant, so deaths
    // can exceed granted_. Returning before emission lets this step's spawns reuse the room.
    const int back = std::min(died, granted_);
    renderer_->ReleaseParticles(back);
    granted_ -= back;
  }

  // Emission comes after ageing, so new particles are first moved in the next step.
  if (playing_) {
    cycleTime_ += dt;
    EmitUntil(cycleTime_ - startDelay);
  }

  // Tested last, so particles emitted in this step keep the entity alive.
  if (autoDestroy && !IsAlive() && !entity().destroyed()) world().Destroy(&entity());
}

Color ParticleSystem::ColorOf(const Particle& p) const {
  const float t = Mathf::Clamp01(p.age / p.lifetime);
  Color c = Color::Lerp(startColor, endColor, t);
  // Shade darkens only the colour; alpha keeps the plain fade.
  return {c.r * p.shade, c.g * p.shade, c.b * p.shade, c.a};
}

float ParticleSystem::SizeOf(const Particle& p) const {
  const float t = Mathf::Clamp01(p.age / p.lifetime);
  // The multiplier runs from 1 to endSize: with endSize 2.5, a particle is 1.75 times its birth
  // size at half its life.
  return p.size * Mathf::LerpUnclamped(1.0f, endSize, t);
}

Vector3 ParticleSystem::WorldPositionOf(const Particle& p) const {
  return simulationSpace == ParticleSpace::World ? p.position
                                                 : transform().TransformPoint(p.position);
}

}  // namespace gb
