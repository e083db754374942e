// A prop's sounds: a knock when it hits something, as loud as the hit was hard (the speed the
// contact took out of it), and one when it appears. Each prop waits a moment between knocks
// and the whole world allows only a few knocks at a time, so a heap of boxes settling sounds
// like a heap settling, not a drum roll.
//
//   {"type": "ImpactSounds", "source": ".:AudioSource", "impactClip": "bullet_impact",
//    "spawnClip": "gravgun_throw"}
#pragma once

#include "platform/audio/AudioSource.h"
#include "platform/engine/Component.h"

namespace gb::game {

class ImpactSounds : public Component {
  GB_COMPONENT(ImpactSounds, Component)
 public:
  static constexpr int kWorldImpactsPerWindow = 6;  // knocks in the whole world ...
  static constexpr float kWorldWindow = 0.25f;      // ... per this many s

  Handle<AudioSource> source;  // 3D, on the prop
  ClipRef impactClip, spawnClip;
  float minSpeed = 1.5f;      // m/s of impact: gentler touches are silent
  float fullSpeed = 12;       // m/s of impact: full volume
  float minInterval = 0.12f;  // s between two knocks of this prop
  float spawnVolume = 0.7f;

  int impacts = 0;  // knocks played so far (read back)

  void Start() override;
  void OnCollisionEnter(const Collision& collision) override;

  // The speed a hit took out of a body of that mass: the contact's impulse over the mass, or,
  // against a body without a reported impulse, the relative speed along the contact normal.
  static float ImpactSpeed(const Collision& collision, float mass);

  static void Reflect(TypeBuilder<ImpactSounds>& t);

 private:
  float lastImpact_ = -1e9f;  // s, game time
};

}  // namespace gb::game
