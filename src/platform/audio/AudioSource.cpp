/*
 * Turns play, pause and seek requests into calls on the world's AudioSystem, and keeps the playing
 * and paused flags and the time beside them. The system is looked up on first need, and the source
 * registers with it then. While the world has none, Play still sets the flags, so game code that
 * reads them works without sound.
 */
#include "platform/audio/AudioSource.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "platform/audio/AudioSystem.h"
#include "platform/engine/World.h"

namespace gb {

void AudioSource::Reflect(TypeBuilder<AudioSource>& t) {
  t.Field("clip", &AudioSource::clip);
  t.Field("volume", &AudioSource::volume);
  t.Field("pitch", &AudioSource::pitch);
  t.Field("loop", &AudioSource::loop);
  t.Field("playOnAwake", &AudioSource::playOnAwake);
  t.Field("mute", &AudioSource::mute);
  t.Field("spatialBlend", &AudioSource::spatialBlend);
  t.Field("minDistance", &AudioSource::minDistance);
  t.Field("maxDistance", &AudioSource::maxDistance);
  t.Enum("rolloffMode", &AudioSource::rolloffMode, {"Logarithmic", "Linear"});
  t.Field("dopplerLevel", &AudioSource::dopplerLevel);
  t.Field("panStereo", &AudioSource::panStereo);
  t.Enum("group", &AudioSource::group, {"Effects", "Music"});
  t.Property("isPlaying", &AudioSource::isPlaying, &AudioSource::SetPlaying);
  t.Property("time", &AudioSource::time, &AudioSource::SetTime);
  t.Op("Play", &AudioSource::Play);
  t.Op("Stop", &AudioSource::Stop);
  t.Op("Pause", &AudioSource::Pause);
  t.Op("UnPause", &AudioSource::UnPause);
  t.Op("PlayOneShot",
       static_cast<void (AudioSource::*)(const ClipRef&, float)>(&AudioSource::PlayOneShot));
}

AudioSource::~AudioSource() {
  if (system_ && index_ >= 0) system_->Unregister(this);
}

// A failed lookup is not remembered, so a source enabled before audio is installed registers on a
// later Play or PlayOneShot.
AudioSystem* AudioSource::System() {
  if (!system_) {
    system_ = world().tryAudio();
    if (system_) system_->Register(this);
  }
  return system_;
}

void AudioSource::OnEnable() {
  System();
  if (playOnAwake && !clip.empty()) Play();
}

// Clearing the state means that enabling again does not resume the old sound; OnEnable starts the
// clip afresh only with playOnAwake.
void AudioSource::OnDisable() {
  // The system let go of it just before (the world told it, AudioSystem::OnComponentDisabled).
  playing_ = paused_ = false;
  voice_ = 0;
  time_ = 0;
}

void AudioSource::Play() {
  if (!isActiveAndEnabled()) return;  // a disabled source cannot play
  // A paused source is resumed rather than restarted; one that is playing unpaused falls through
  // and starts the clip anew.
  if (playing_ && paused_) {
    UnPause();
    return;
  }
  if (AudioSystem* s = System()) {
    s->StartVoice(this, clip, false, 1, {}, 0, 0);
  } else {
    playing_ = !clip.empty();  // no sound at all here, but the game sees it playing
    time_ = 0;
  }
}

void AudioSource::Stop() {
  if (system_) system_->StopVoices(this, true);
  playing_ = paused_ = false;
  voice_ = 0;
  time_ = 0;
}

// Does nothing unless the source is playing, so paused_ cannot be set on a stopped source and turn
// its next Play into a resume.
void AudioSource::Pause() {
  if (!playing_ || paused_) return;
  paused_ = true;
  if (system_) system_->SetPaused(*this, true);
}

void AudioSource::UnPause() {
  if (!playing_ || !paused_) return;
  paused_ = false;
  if (system_) system_->SetPaused(*this, false);
}

// Leaves the playing and paused flags untouched here. A negative scale becomes 0, while one above
// 1, such as 1.5, is passed on unchanged.
void AudioSource::PlayOneShot(const ClipRef& oneShotClip, float volumeScale) {
  if (!isActiveAndEnabled()) return;
  if (AudioSystem* s = System())
    s->StartVoice(this, oneShotClip, true, std::max(volumeScale, 0.0f), {}, 0, 0);
}

void AudioSource::PlayOneShot(std::string_view clipName, float volumeScale) {
  PlayOneShot(ClipRef(std::string(clipName)), volumeScale);
}

// Negative times become 0. With no voice to move, only the stored time changes.
void AudioSource::SetTime(float seconds) {
  time_ = std::max(seconds, 0.0f);
  if (system_ && voice_) system_->Seek(*this, time_);
}

}  // namespace gb
