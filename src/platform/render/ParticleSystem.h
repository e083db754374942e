// ParticleSystem: camera-facing sprites for muzzle flashes, impacts, blood, explosions, flame,
// smoke and trails. Emits in bursts and/or continuously; each particle's speed, size and colour
// follow its life, under gravity and drag, in world or local space.
//
// In a template (an explosion that cleans up after itself):
//   {"type": "ParticleSystem", "duration": 1.5, "bursts": [[0, 60]], "startSpeed": [4, 9],
//    "startLifetime": [0.6, 1.2], "startSize": [0.6, 1.4], "endSize": 2.5,
//    "startColor": "#ffcc55", "endColor": "#40302000", "gravityModifier": -0.2,
//    "autoDestroy": true}
// In code: ps->Play(); ps->Stop(); ps->Emit(20);
//
// The simulation runs in Update on the frame clock with the system's own random generator (so
// effects never disturb the world's seeded sequence), headless too: auto-destroy works in `sim`.
// The quality level's particle budget caps how many live at once over all systems.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"

namespace gb {

class Renderer;
struct Material;

enum class ParticleSpace { Local, World };
enum class ParticleShape { Cone, Sphere, Point };
enum class ParticleBlend { Additive, Alpha };

class ParticleSystem : public Component {
  GB_COMPONENT(ParticleSystem, Component)
 public:
  struct Particle {
    Vector3 position;             // m, in the simulation space
    Vector3 velocity;             // m/s
    float age = 0, lifetime = 1;  // s
    float size = 1;               // m at birth
    float shade = 1;              // per-particle brightness variation
  };

  float duration = 1;  // s, one emission cycle
  bool looping = false;
  bool playOnAwake = true;
  float startDelay = 0;                // s before the first cycle
  Vector2 startLifetime{1, 1};         // s, random between x and y
  Vector2 startSpeed{1, 2};            // m/s
  Vector2 startSize{0.2f, 0.4f};       // m
  Color startColor = Color::white;     // sRGB, at birth
  Color endColor = Color(1, 1, 1, 0);  // sRGB, at death (linear in between)
  float endSize = 1;                   // size multiplier reached at death
  float gravityModifier = 0;           // times 9.81 m/s^2 downwards; negative rises (smoke)
  float drag = 0;                      // 1/s, v <- v / (1 + drag dt)
  float emissionRate = 0;              // particles per second while playing
  std::vector<Vector2> bursts;         // [time s into the cycle (0 <= time < duration), count]
  ParticleShape shape = ParticleShape::Cone;
  float shapeAngle = 25;      // degrees, half-angle of the cone around forward
  float shapeRadius = 0.05f;  // m, emission sphere/disc radius
  ParticleSpace simulationSpace = ParticleSpace::World;
  int maxParticles = 300;
  MaterialRef material;                           // sprite look; none: a soft round glow
  ParticleBlend blend = ParticleBlend::Additive;  // when no material says otherwise
  bool autoDestroy = false;  // destroys the entity once it stopped and the last particle died

  void Play();
  // Stops emitting; live particles finish their lives.
  void Stop();
  void Clear();
  void Emit(int count);
  bool isPlaying() const { return playing_; }
  // Playing or still showing particles.
  bool IsAlive() const { return playing_ || !particles_.empty(); }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  float time() const { return cycleTime_; }

  // Colour and size of a particle now, for drawing.
  Color ColorOf(const Particle& p) const;
  float SizeOf(const Particle& p) const;
  // Position in world space (applies the entity's pose for local simulation).
  Vector3 WorldPositionOf(const Particle& p) const;

  void Awake() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;
  // Advances the simulation by dt seconds (Update calls it with the frame's deltaTime).
  void Simulate(float dt);

  static void Reflect(TypeBuilder<ParticleSystem>& t);

 private:
  friend class Renderer;
  float RandomRange(Vector2 range);
  float Random01();
  void Spawn();
  void ReleaseAll();
  // Fires bursts and continuous emission due up to now (s since the first cycle began).
  void EmitUntil(float now);

  std::vector<Particle> particles_;
  bool playing_ = false;
  float cycleTime_ = 0;     // s since Play, including the delay
  float emitCarry_ = 0;     // fractional particles owed to emissionRate
  float emittedUntil_ = 0;  // s since the first cycle began, emission done up to here
  uint32_t rng_ = 0x9e3779b9u;
  int granted_ = 0;  // particles counted against the renderer's budget
  Renderer* renderer_ = nullptr;
  int registryIndex_ = -1;
};

}  // namespace gb
