// Where the mix goes: the SDL audio device, or the null output used headless and in tests.
//
// An output pulls blocks from the Mixer on its own thread (the device) or when asked (null).
// Every sound start is also reported to it on the game thread; the null output keeps a list of
// those so tests and the sim can see what played.
#pragma once

#include <string>

#include "platform/engine/Handle.h"

namespace gb {

class Entity;
class Mixer;

// One start of a sound, as the game asked for it.
struct PlayRecord {
  std::string clip;        // clip name
  Handle<Entity> entity;   // the source's entity (reads null once it is destroyed)
  std::string entityName;  // kept for after the entity is gone; empty for PlayClipAtPoint
  bool oneShot = false;    // PlayOneShot / PlayClipAtPoint rather than Play
  bool loop = false;
  float volume = 1;  // the source's volume times the one-shot scale (0..)
  float pitch = 1;   // the source's pitch setting
  float time = 0;    // s, game clock when it started
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual const char* name() const = 0;
  virtual int sampleRate() const = 0;  // Hz of the mix
  // True when the mixer must be fed commands: a device is pulling, or a test renders.
  virtual bool mixing() const = 0;
  // Called once the mixer exists; a device starts its callback here.
  virtual void Start(Mixer& mixer) = 0;
  virtual void OnSoundStarted(const PlayRecord& /*record*/) {}
};

}  // namespace gb
