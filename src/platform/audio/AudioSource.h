// AudioSource: plays clips from its entity, in 2D or positioned in 3D.
//
//   auto* src = entity->AddComponent<AudioSource>();
//   src->clip = ClipRef("heli_rotor_loop");
//   src->loop = true;
//   src->spatialBlend = 1;      // 3D: heard from the entity, quieter with distance
//   src->Play();
//   src->PlayOneShot("rifle_shot", 0.8f);   // fire and forget, overlaps the main clip
//
// Fields are read every frame, so volume, pitch, distances etc. may change while it plays. A
// source stops everything it plays (one-shots too) when it is disabled, its entity deactivated
// or destroyed. Without an AudioSystem in the world sources stay silent and their clock stands.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/audio/Spatial.h"
#include "platform/engine/Component.h"

namespace gb {

class AudioSystem;

enum class AudioGroup { Effects = 0, Music = 1 };  // which volume control applies

class AudioSource : public Component {
  GB_COMPONENT(AudioSource, Component)
 public:
  ClipRef clip;
  float volume = 1;  // 0..1
  float pitch = 1;   // playback speed, 0..3 (2 = an octave up)
  bool loop = false;
  bool playOnAwake = true;  // plays the clip each time the source becomes enabled
  bool mute = false;        // keeps playing, silently
  float spatialBlend = 0;   // 0 = 2D (no distance, no pan, no Doppler) .. 1 = fully 3D
  float minDistance = 1;    // m: full volume up to here
  float maxDistance = 500;  // m: logarithmic stops falling here, linear reaches silence
  AudioRolloff rolloffMode = AudioRolloff::Logarithmic;
  float dopplerLevel = 1;  // 0 = no Doppler shift, 1 = physical
  float panStereo = 0;     // -1 left .. 1 right, for the 2D part
  AudioGroup group = AudioGroup::Effects;

  // Starts the clip from the beginning (or resumes it when paused).
  void Play();
  // Stops the clip and every one-shot of this source.
  void Stop();
  void Pause();
  void UnPause();
  // Plays a clip once over whatever else plays, at volume * volumeScale.
  void PlayOneShot(const ClipRef& oneShotClip, float volumeScale = 1);
  void PlayOneShot(std::string_view clipName, float volumeScale = 1);

  // The main clip (not one-shots) is playing and not paused.
  bool isPlaying() const { return playing_ && !paused_; }
  bool isPaused() const { return playing_ && paused_; }
  // s into the main clip; setting it seeks.
  float time() const { return time_; }
  void SetTime(float seconds);
  // Reflection setter for "isPlaying": true plays, false stops.
  void SetPlaying(bool on) { on ? Play() : Stop(); }

  // m/s, estimated from how the entity moved last frame (used for Doppler).
  Vector3 velocity() const { return velocity_; }

  ~AudioSource() override;
  void OnEnable() override;
  void OnDisable() override;

  static void Reflect(TypeBuilder<AudioSource>& t);

 private:
  friend class AudioSystem;
  AudioSystem* System();

  AudioSystem* system_ = nullptr;
  int index_ = -1;      // place in the system's source list
  uint32_t voice_ = 0;  // the main clip's voice, 0 when none
  bool playing_ = false;
  bool paused_ = false;
  float time_ = 0;  // s
  Vector3 lastPosition_;
  Vector3 velocity_;
  bool tracked_ = false;
};

}  // namespace gb
