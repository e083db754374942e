// The character's own sounds: footsteps at a rate set by its speed (walk or run, the surface
// under it changing their level and pitch), the jump, the landing (louder the faster it fell)
// and crouching. It watches the character's movement (its transform, and a ray down for the
// ground), so remote copies sound the same as the local one.
//
//   {"type": "CharacterSounds", "source": ".:AudioSource",
//    "footsteps": ["footstep_1", "footstep_2"], "jumpClip": "jump", "landClip": "land"}
#pragma once

#include <string_view>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/core/Random.h"
#include "platform/engine/Component.h"

namespace gb::game {

class PlayerMyController;

// What a footstep sounds like on a kind of ground.
struct FootstepSurface {
  const char* name;
  float volume;  // factor
  float pitch;   // playback rate
};

// The surface a material stands for ("map_dune" is sand, "rail_steel" metal), found by
// keywords in its name; null when nothing matches.
const FootstepSurface* SurfaceOfMaterial(std::string_view material);
// The surface a map's ground mostly is, for ground without a material; never null.
const FootstepSurface& SurfaceOfMap(std::string_view scene);

class CharacterSounds : public Component {
  GB_COMPONENT(CharacterSounds, Component)
 public:
  Handle<AudioSource> source;      // 3D, on the character
  std::vector<ClipRef> footsteps;  // played in turn, never the same one twice running
  ClipRef jumpClip, landClip, crouchClip;
  float walkStride = 0.75f;   // m between steps at walking pace
  float runStride = 1.25f;    // m between steps at full run
  float runSpeed = 4.5f;      // m/s: from here on steps are running steps
  float minStepSpeed = 0.4f;  // m/s: slower than this is standing
  float walkVolume = 0.45f, runVolume = 0.8f, crouchStepVolume = 0.25f;
  float minLandingSpeed = 2.5f;  // m/s downwards: softer landings make no sound
  float fullLandingSpeed = 12;   // m/s downwards: full volume
  float crouchVolume = 0.5f;
  float groundDistance = 0.25f;  // m below the feet that still counts as standing

  // Read back (tests, inspector).
  bool grounded = false;
  float speed = 0;  // m/s, horizontal
  int steps = 0;    // footsteps played so far
  std::string surface;

  void Start() override;
  void Update() override;

  static void Reflect(TypeBuilder<CharacterSounds>& t);

 private:
  bool ProbeGround(const FootstepSurface** surface) const;
  void PlayStep(const FootstepSurface& surface);

  PlayerMyController* controller_ = nullptr;
  Vector3 lastPosition_;
  bool started_ = false;
  bool wasCrouching_ = false;
  float strideLeft_ = 0;  // m to walk before the next step
  float fallSpeed_ = 0;   // m/s, the fastest downward speed of this time in the air
  float airTime_ = 0;     // s
  int lastStep_ = -1;
  Random rng_{0x57e9};  // its own: sounds never take from the world's seeded sequence
};

}  // namespace gb::game
