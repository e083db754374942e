/*
 * Keeps the list of sounding voices on the game thread and mirrors it to the mixer through a queue
 * of commands. StartVoice adds a voice and EndVoice removes it; in between, OnFrameEnd advances
 * its clock, lets Evaluate work out gain, pan and pitch for the current listener, and sends the
 * mixer only what changed. A source and its main voice are tied by id through voice_, which
 * StartVoice and EndVoice keep in step. The voice list is the authority: when a command is lost or
 * the output begins mixing, Resync rebuilds the mixer's voices from it.
 */
#include "platform/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/ClipLibrary.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/NullAudioOutput.h"

namespace gb {

namespace {
// Faster than this between two frames is a teleport (respawn, seat change), not motion; it
// would otherwise give one frame of wild Doppler.
constexpr float kMaxTrackedSpeed = 600.0f;  // m/s
// Share of full left/right a 3D source can reach, so nothing sounds as if inside one ear.
constexpr float kPanWidth = 0.8f;
}  // namespace

// A null library or output is replaced here, so the other methods use clips_ and output_ without
// checking. The mixer takes its rate from the output and must exist before Start hands it over.
AudioSystem::AudioSystem(World& world, std::shared_ptr<const ClipLibrary> clips,
                         std::unique_ptr<AudioOutput> output)
    : world_(world),
      clips_(clips ? std::move(clips) : std::make_shared<ClipLibrary>()),
      output_(output ? std::move(output) : std::make_unique<NullAudioOutput>()) {
  mixer_ = std::make_unique<Mixer>(output_->sampleRate());
  // StartVoice never lets the list grow past kMaxVoices, so this one allocation is enough.
  voices_.reserve(kMaxVoices);
  sources_.reserve(128);
  listeners_.reserve(4);
  // Without this the first OnFrameEnd would count the time before the system existed as playing
  // time.
  lastUnscaledTime_ = world.time().unscaledTime;
  feeding_ = output_->mixing();
  output_->Start(*mixer_);
  world.Subscribe(this, AudioSource::StaticType());
  world.Subscribe(this, AudioListener::StaticType());
}

// Sources also join on their first Play (AudioSource::System), enabled or not; the world tells
// of the rest. Forgetting the system on disable matters: it may be gone before the next enable.
void AudioSystem::OnComponentEnabled(Component& c) {
  if (auto* s = dynamic_cast<AudioSource*>(&c)) {
    if (!s->system_) {
      s->system_ = this;
      Register(s);
    }
  } else if (auto* l = dynamic_cast<AudioListener*>(&c)) {
    l->system_ = this;
    AddListener(l);
  }
}

void AudioSystem::OnComponentDisabled(Component& c) {
  if (auto* s = dynamic_cast<AudioSource*>(&c)) {
    if (s->system_) s->system_->Unregister(s);
    s->system_ = nullptr;
  } else if (auto* l = dynamic_cast<AudioListener*>(&c)) {
    l->Unregister();
  }
}

AudioSystem::~AudioSystem() {
  output_.reset();  // the device thread stops before anything it reads goes away
  // Sources and listeners can outlive the system; a system_ left set would dangle. The state is
  // reset directly, since there is no output left to stop voices on.
  for (AudioSource* s : sources_) {
    s->system_ = nullptr;
    s->index_ = -1;
    s->voice_ = 0;
    s->playing_ = s->paused_ = false;
  }
  for (AudioListener* l : listeners_) l->system_ = nullptr;
  // Another system may have taken the slot by now, and that one must stay installed.
  if (world_.tryAudio() == this) world_.SetAudio(nullptr);
  world_.RemoveSystem(this);
}

NullAudioOutput* AudioSystem::nullOutput() {
  return dynamic_cast<NullAudioOutput*>(output_.get());
}

void AudioSystem::SetMasterVolume(float volume) {
  masterVolume_ = Mathf::Clamp01(volume);
}
void AudioSystem::SetMusicVolume(float volume) {
  musicVolume_ = Mathf::Clamp01(volume);
}
void AudioSystem::SetEffectsVolume(float volume) {
  effectsVolume_ = Mathf::Clamp01(volume);
}

// ---- registration ----------------------------------------------------------------------------

void AudioSystem::Register(AudioSource* source) {
  if (source->index_ >= 0) return;
  source->index_ = static_cast<int>(sources_.size());
  // The next Track then only records the position, so ground covered while out of the list is not
  // read as speed.
  source->tracked_ = false;
  source->velocity_ = Vector3::zero;
  sources_.push_back(source);
}

void AudioSystem::Unregister(AudioSource* source) {
  if (source->index_ < 0) return;
  // Voices hold a raw pointer to their source, which Evaluate follows each frame, so none may stay
  // behind, one-shots included.
  StopVoices(source, true);
  const size_t i = static_cast<size_t>(source->index_);
  // Constant-time removal: taking A out of A, B, C leaves C, B, and C's index_ becomes 0. When the
  // source is itself the last entry it gets its own index back for a moment, so index_ = -1 has to
  // come after.
  sources_[i] = sources_.back();
  sources_[i]->index_ = static_cast<int>(i);
  sources_.pop_back();
  source->index_ = -1;
}

void AudioSystem::AddListener(AudioListener* listener) {
  // Prevents duplicates and moves a listener that is added again to the back, where listener()
  // looks. The latest one added hears; when it leaves, the one before it takes over.
  RemoveListener(listener);
  listener->tracked_ = false;
  listener->velocity_ = Vector3::zero;
  listeners_.push_back(listener);
}

void AudioSystem::RemoveListener(AudioListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// ---- voices ----------------------------------------------------------------------------------

const AudioClip* AudioSystem::FindClip(const ClipRef& clip) {
  if (clip.empty()) return nullptr;
  const AudioClip* c = clips_->Get(clip.name);
  // insert reports whether the name is new, so a missing clip is logged once, not at each attempt
  // to play it.
  if (!c && warnedClips_.insert(clip.name).second)
    world_.log().Warn("audio: no clip named '{}'", clip.name);
  return c;
}

bool AudioSystem::StartVoice(AudioSource* source, const ClipRef& clipRef, bool oneShot,
                             float volumeScale, Vector3 position, float minDistance,
                             float maxDistance) {
  // Looked up before anything is stopped: an unknown name leaves the source's current sound
  // playing.
  const AudioClip* clip = FindClip(clipRef);
  if (!clip) return false;
  if (source && !oneShot && source->voice_ != 0) {  // Play restarts: the old voice goes
    for (size_t i = 0; i < voices_.size(); ++i)
      if (voices_[i].id == source->voice_) {
        EndVoice(i, true);
        break;
      }
  }
  if (voices_.size() >= kMaxVoices) {
    // Full: the quietest sound makes room, one-shots before main clips.
    size_t victim = 0;
    for (size_t i = 1; i < voices_.size(); ++i) {
      const AudioVoice& a = voices_[i];
      const AudioVoice& b = voices_[victim];
      // A one-shot at gain 0.9 goes before a main clip at 0.1; between two of a kind the lower
      // gain goes, and on a tie the earlier in the list.
      if (a.oneShot != b.oneShot ? a.oneShot : a.gain < b.gain) victim = i;
    }
    EndVoice(victim, true);
  }

  AudioVoice v;
  v.id = nextVoice_++;
  // Id 0 means "no voice" in AudioSource::voice_, so the counter skips it when it wraps.
  if (nextVoice_ == 0) nextVoice_ = 1;
  v.source = source;
  v.clip = clip;
  v.oneShot = oneShot;
  v.loop = source && !oneShot && source->loop;
  v.volumeScale = volumeScale;
  v.startFrame = world_.time().frameCount;
  v.position = position;
  v.minDistance = minDistance;
  v.maxDistance = maxDistance;
  // Done before sending, so the Start command carries real gains and not the defaults.
  Evaluate(v, CurrentEars());
  voices_.push_back(v);
  if (source && !oneShot) {
    source->voice_ = v.id;
    source->playing_ = true;
    source->paused_ = false;
    source->time_ = 0;
  }
  // Must be given the stored element: Send notes in it what the mixer got, and on the local copy
  // that would be lost.
  Send(voices_.back(), true);

  PlayRecord record;
  record.clip = clip->name;
  record.oneShot = oneShot;
  record.loop = v.loop;
  record.time = world_.time().time;
  if (source) {
    record.entity = &source->entity();
    record.entityName = source->entity().name();
    record.volume = Mathf::Clamp01(source->volume) * volumeScale;
    record.pitch = source->pitch;
  } else {
    record.volume = volumeScale;
  }
  // Reported even while the output is not mixing, when Send queues nothing.
  output_->OnSoundStarted(record);
  return true;
}

void AudioSystem::PlayClipAtPoint(const ClipRef& clip, Vector3 position, float volume,
                                  float minDistance, float maxDistance) {
  StartVoice(nullptr, clip, true, std::max(volume, 0.0f), position, minDistance, maxDistance);
}

void AudioSystem::StopVoices(AudioSource* source, bool oneShotsToo) {
  // Runs backwards because EndVoice moves the last voice into the freed place; that one has
  // already been looked at.
  for (size_t i = voices_.size(); i-- > 0;) {
    const AudioVoice& v = voices_[i];
    if (v.source == source && (oneShotsToo || !v.oneShot)) EndVoice(i, true);
  }
}

// Finds the main voice by id, so one-shots play on through a pause. A source without a main voice
// holds 0, which matches none.
void AudioSystem::SetPaused(AudioSource& source, bool paused) {
  for (AudioVoice& v : voices_)
    if (v.id == source.voice_) {
      v.paused = paused;
      SendUpdateIfChanged(v);
      return;
    }
}

void AudioSystem::Seek(AudioSource& source, float seconds) {
  for (AudioVoice& v : voices_)
    if (v.id == source.voice_) {
      const double len = v.clip->length();
      // Asking for 5 s in a 3 s clip gives 3 s; the next OnFrameEnd then ends the voice, or wraps
      // it to the start if it loops.
      v.time = std::clamp(static_cast<double>(seconds), 0.0, len);
      source.time_ = static_cast<float>(v.time);
      // Sent explicitly, since SendUpdateIfChanged does not compare positions.
      Send(v, false, true);
      return;
    }
}

// The pointer is good only until a voice is next started or ended, as either can move or overwrite
// list entries.
const AudioVoice* AudioSystem::MainVoice(const AudioSource& source) const {
  if (source.voice_ == 0) return nullptr;
  for (const AudioVoice& v : voices_)
    if (v.id == source.voice_) return &v;
  return nullptr;
}

// Swaps the last voice into index, so callers that loop must not step past that place unchecked.
// With stopMixer false the mixer is not told.
void AudioSystem::EndVoice(size_t index, bool stopMixer) {
  AudioVoice& v = voices_[index];
  if (stopMixer && feeding_) {
    MixerCommand c;
    c.type = MixerCommand::Type::Stop;
    c.voice = v.id;
    if (!mixer_->Push(c)) {
      ++droppedCommands_;
      // A lost Stop would leave the sound running in the mixer; the StopAll of a resync clears it.
      needResync_ = true;
    }
  }
  if (v.source && !v.oneShot && v.source->voice_ == v.id) {
    v.source->voice_ = 0;
    v.source->playing_ = v.source->paused_ = false;
    v.source->time_ = 0;
  }
  voices_[index] = voices_.back();
  voices_.pop_back();
}

// ---- the per-frame work ----------------------------------------------------------------------

AudioSystem::Ears AudioSystem::CurrentEars() const {
  if (const AudioListener* l = listener()) {
    const Transform& t = l->entity().transform();
    return {t.position(), t.rotation(), l->velocity_};
  }
  return {Vector3::zero, Quaternion::identity, Vector3::zero};
}

// A sourceless voice keeps these defaults: fully 3D, logarithmic, in the Effects group and
// standing still. For the rest, the source's fields are read anew at each call.
void AudioSystem::Evaluate(AudioVoice& v, const Ears& ears) const {
  float volume = 1, pitch = 1, blend = 1, doppler = 1, panStereo = 0;
  float minD = v.minDistance, maxD = v.maxDistance;
  AudioRolloff rolloff = AudioRolloff::Logarithmic;
  AudioGroup group = AudioGroup::Effects;
  bool muted = false;
  Vector3 position = v.position, velocity;
  if (const AudioSource* s = v.source) {
    volume = Mathf::Clamp01(s->volume);
    pitch = Mathf::Clamp(s->pitch, 0.0f, 3.0f);
    blend = Mathf::Clamp01(s->spatialBlend);
    doppler = std::max(s->dopplerLevel, 0.0f);
    panStereo = s->panStereo;
    minD = s->minDistance;
    maxD = s->maxDistance;
    rolloff = s->rolloffMode;
    group = s->group;
    muted = s->mute;
    if (blend > 0) position = s->entity().transform().position();
    velocity = s->velocity_;
    if (!v.oneShot) v.loop = s->loop;
  }
  float distanceGain = 1, pan3d = 0, dopplerFactor = 1;
  if (blend > 0) {
    const Vector3 offset = position - ears.position;
    const float distance = offset.magnitude();
    distanceGain = DistanceGain(rolloff, distance, minD, maxD);
    // The direction turned into the listener's own axes: x is 1 for a source straight to the
    // right, which kPanWidth then cuts to 0.8. Almost on top of the listener there is no usable
    // direction to divide out, so the pan stays 0.
    if (distance > 1e-4f) pan3d = (Quaternion::Inverse(ears.rotation) * (offset / distance)).x;
    dopplerFactor = DopplerFactor(ears.position, ears.velocity, position, velocity, doppler);
  }
  // Blend fades the distance effect in: volume 0.5, scale 1, distance gain 0.2 and blend 0.5 give
  // 0.5 * 0.6 = 0.3.
  v.gain = muted ? 0.0f : volume * v.volumeScale * Mathf::LerpUnclamped(1, distanceGain, blend);
  v.pan = Mathf::Clamp(panStereo * (1 - blend) + pan3d * kPanWidth * blend, -1.0f, 1.0f);
  v.pitch = pitch * Mathf::LerpUnclamped(1, dopplerFactor, blend);
  // Master, group and mute stay out of v.gain, so turning the music down does not make its voices
  // the first to go when the list is full.
  const float bus =
      (group == AudioGroup::Music ? musicVolume_ : effectsVolume_) * (mute_ ? 0.0f : masterVolume_);
  float left, right;
  PanGains(v.pan, left, right);
  v.gainLeft = v.gain * bus * left;
  v.gainRight = v.gain * bus * right;
}

void AudioSystem::Send(AudioVoice& v, bool start, bool seek) {
  const bool feeding = output_->mixing();
  if (feeding != feeding_) {
    feeding_ = feeding;
    if (feeding) {
      Resync();  // starts this voice too, with everything else that plays
      return;
    }
  }
  if (!feeding_) return;
  MixerCommand c;
  c.type = start ? MixerCommand::Type::Start : MixerCommand::Type::Update;
  c.voice = v.id;
  c.clip = v.clip;
  c.loop = v.loop;
  c.paused = v.paused;
  c.seek = seek;
  c.position = v.time * v.clip->sampleRate;
  c.gainLeft = v.gainLeft;
  c.gainRight = v.gainRight;
  // Clip samples per output sample: a 44100 Hz clip on a 48000 Hz output gives 0.91875 at pitch 1.
  c.rate =
      static_cast<float>(v.clip->sampleRate) / static_cast<float>(mixer_->outputRate()) * v.pitch;
  if (!mixer_->Push(c)) {
    ++droppedCommands_;
    needResync_ = true;
    return;
  }
  // Noted only after a successful push, so these fields hold what was really queued.
  v.sentLeft = c.gainLeft;
  v.sentRight = c.gainRight;
  v.sentRate = c.rate;
  v.sentPaused = c.paused;
  v.sentLoop = c.loop;
}

void AudioSystem::SendUpdateIfChanged(AudioVoice& v) {
  constexpr float kEpsilon = 1e-4f;
  const float rate =
      static_cast<float>(v.clip->sampleRate) / static_cast<float>(mixer_->outputRate()) * v.pitch;
  // The rate is compared relative to its size. A voice never sent has sentRate -1, which makes
  // that bound negative, so it counts as changed.
  if (std::fabs(v.gainLeft - v.sentLeft) > kEpsilon ||
      std::fabs(v.gainRight - v.sentRight) > kEpsilon ||
      std::fabs(rate - v.sentRate) > kEpsilon * v.sentRate || v.paused != v.sentPaused ||
      v.loop != v.sentLoop)
    Send(v, false);
}

void AudioSystem::Resync() {
  // Cleared first, because a failed push in the Send calls below sets it again.
  needResync_ = false;
  if (!feeding_) return;
  // Room for StopAll plus one Start per voice, 65 for a full list; starting with less would
  // silence the mixer and bring back only some voices.
  if (mixer_->QueueFree() < voices_.size() + 1) {
    needResync_ = true;  // still backed up; try next frame
    return;
  }
  MixerCommand stopAll;
  stopAll.type = MixerCommand::Type::StopAll;
  mixer_->Push(stopAll);
  for (AudioVoice& v : voices_) Send(v, true);
}

void AudioSystem::Track(Vector3 position, Vector3& last, Vector3& velocity, bool& tracked,
                        float dt) const {
  // With dt 0 the last velocity is kept while the position is still updated. Moving 20 m in 0.02 s
  // is 1000 m/s, above the limit, and counts as standing still.
  if (tracked && dt > 0) {
    velocity = (position - last) / dt;
    if (velocity.sqrMagnitude() > kMaxTrackedSpeed * kMaxTrackedSpeed) velocity = Vector3::zero;
  } else if (!tracked) {
    velocity = Vector3::zero;
  }
  last = position;
  tracked = true;
}

// Velocities come first, since Evaluate needs them for Doppler. They use deltaTime, while voice
// clocks run on unscaledTime.
void AudioSystem::OnFrameEnd(World& world) {
  const Time& t = world.time();
  const float realDt = std::max(0.0f, t.unscaledTime - lastUnscaledTime_);
  lastUnscaledTime_ = t.unscaledTime;

  for (AudioSource* s : sources_)
    Track(s->entity().transform().position(), s->lastPosition_, s->velocity_, s->tracked_,
          t.deltaTime);
  for (AudioListener* l : listeners_)
    Track(l->entity().transform().position(), l->lastPosition_, l->velocity_, l->tracked_,
          t.deltaTime);

  const bool feeding = output_->mixing();
  if (feeding && !feeding_) needResync_ = true;
  feeding_ = feeding;

  const Ears ears = CurrentEars();
  for (size_t i = 0; i < voices_.size();) {
    AudioVoice& v = voices_[i];
    // A voice started this frame has not played yet; the others ran at last frame's pitch.
    if (!v.paused && v.startFrame != t.frameCount) v.time += static_cast<double>(realDt) * v.pitch;
    const double length = v.clip->length();
    if (v.time >= length) {
      // fmod keeps the overshoot: 2.01 s into a 2 s loop becomes 0.01 s. A clip of length 0 ends
      // even when looping, as there is nothing to wrap by.
      if (v.loop && length > 0) {
        v.time = std::fmod(v.time, length);
      } else {
        EndVoice(i, false);  // the mixer ends it by itself when its samples run out
        // Another voice now sits at i and still needs its turn, so i stays.
        continue;
      }
    }
    Evaluate(v, ears);
    if (v.source && !v.oneShot) v.source->time_ = static_cast<float>(v.time);
    SendUpdateIfChanged(v);
    ++i;
  }
  if (needResync_) Resync();
}

}  // namespace gb
