// How the game makes sounds: a component carries its clip names as fields (set in templates and
// scenes, checked against sounds.json when the data loads) and plays them, once each, through
// an AudioSource on its entity, which decides 2D or 3D, distances and the volume group. New
// sounds follow the same path: a clip field, an AudioSource in the template, PlaySound.
//
//   Handle<AudioSource> source;   // ".:AudioSource" in the template
//   ClipRef landClip;             // "land"
//   PlaySound(source.Get(), landClip, Mathf::InverseLerp(2, 10, fallSpeed));
#pragma once

#include "platform/audio/AudioSource.h"
#include "platform/engine/World.h"

namespace gb::game {

// Plays clip once on source at volume (0..1, scaled by the source's own volume); a missing
// source, an empty clip or a volume of 0 plays nothing. True when it was asked to play.
bool PlaySound(AudioSource* source, const ClipRef& clip, float volume = 1);

// A world-wide allowance for one kind of frequent sound (impacts): at most `perWindow` sounds
// in any `window` seconds of game time, so fifty boxes settling at once cannot machine-gun.
class SoundBudget {
 public:
  // True (and counted) when a sound may play now.
  bool Take(float now, int perWindow, float window);

 private:
  float windowStart_ = -1e9f;
  int used_ = 0;
};

}  // namespace gb::game
