// AudioSystem: the world's sound. Gathers the playing sources each frame, works out every voice's
// gain, pan and pitch (distance, Doppler, volumes) and feeds the mixer; also the service that
// world().audio(); the world tells it of every AudioSource and AudioListener enabled or disabled.
//
//   AudioSystem* audio = InstallAudio(world, clips);       // see Audio.h
//   audio->SetMusicVolume(0);                               // the "Music" button
//   audio->PlayClipAtPoint("explosion", hitPoint);
//
// Voices are tracked here, on the game thread: their clocks, ends and parameters never depend
// on the audio thread, so the same frames give the same results in tests and in the sim.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/Spatial.h"
#include "platform/engine/World.h"

namespace gb {

class AudioListener;
class AudioSource;
class ClipLibrary;
class Mixer;
class NullAudioOutput;

// One sound being played, as the game thread sees it.
struct AudioVoice {
  uint32_t id = 0;
  AudioSource* source = nullptr;  // null for PlayClipAtPoint
  const AudioClip* clip = nullptr;
  double time = 0;  // s into the clip
  float volumeScale = 1;
  bool oneShot = false;
  bool loop = false;
  bool paused = false;
  int startFrame = 0;
  Vector3 position;                          // where a sourceless voice sits
  float minDistance = 5, maxDistance = 500;  // m, for a sourceless voice
  // Worked out each frame:
  float gain = 1;   // source volume x one-shot scale x distance (before master/group volumes)
  float pan = 0;    // -1 .. 1
  float pitch = 1;  // source pitch x Doppler
  float gainLeft = 0, gainRight = 0;  // what the mixer gets, volumes and pan included
  // What the mixer last got, to send only changes.
  float sentLeft = -1, sentRight = -1, sentRate = -1;
  bool sentPaused = false, sentLoop = false;
};

class AudioSystem : public WorldSystem {
 public:
  static constexpr size_t kMaxVoices = 64;

  // The clip library must be the one whose names the data was checked against.
  AudioSystem(World& world, std::shared_ptr<const ClipLibrary> clips,
              std::unique_ptr<AudioOutput> output);
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  const ClipLibrary& clips() const { return *clips_; }
  AudioOutput& output() { return *output_; }
  // The output when it is the null one (headless, tests), else null.
  NullAudioOutput* nullOutput();

  // ---- volume controls (0..1), applied from the next frame ----
  void SetMasterVolume(float volume);
  float masterVolume() const { return masterVolume_; }
  void SetMute(bool mute) { mute_ = mute; }
  bool mute() const { return mute_; }
  void SetMusicVolume(float volume);
  float musicVolume() const { return musicVolume_; }
  void SetEffectsVolume(float volume);
  float effectsVolume() const { return effectsVolume_; }

  // A one-shot at a fixed point in the world, fully 3D; it outlives whatever caused it.
  void PlayClipAtPoint(const ClipRef& clip, Vector3 position, float volume = 1,
                       float minDistance = 5, float maxDistance = 500);
  void PlayClipAtPoint(std::string_view clip, Vector3 position, float volume = 1,
                       float minDistance = 5, float maxDistance = 500) {
    PlayClipAtPoint(ClipRef(std::string(clip)), position, volume, minDistance, maxDistance);
  }

  const std::vector<AudioVoice>& voices() const { return voices_; }
  // The voice of a source's main clip, or null when it plays none.
  const AudioVoice* MainVoice(const AudioSource& source) const;
  AudioListener* listener() const { return listeners_.empty() ? nullptr : listeners_.back(); }
  // Mixer commands that could not be queued (each one triggers a resync).
  uint64_t droppedCommands() const { return droppedCommands_; }

  void OnFrameEnd(World& world) override;
  void OnComponentEnabled(Component& c) override;
  void OnComponentDisabled(Component& c) override;

 private:
  friend class AudioSource;
  friend class AudioListener;

  struct Ears {
    Vector3 position;
    Quaternion rotation;
    Vector3 velocity;
  };

  void Register(AudioSource* source);
  void Unregister(AudioSource* source);
  void AddListener(AudioListener* listener);
  void RemoveListener(AudioListener* listener);
  // Starts a voice for source (main clip unless oneShot); false when the clip is unknown.
  bool StartVoice(AudioSource* source, const ClipRef& clip, bool oneShot, float volumeScale,
                  Vector3 position, float minDistance, float maxDistance);
  void StopVoices(AudioSource* source, bool oneShotsToo);
  void SetPaused(AudioSource& source, bool paused);
  void Seek(AudioSource& source, float seconds);

  const AudioClip* FindClip(const ClipRef& clip);
  Ears CurrentEars() const;
  void Evaluate(AudioVoice& voice, const Ears& ears) const;
  void Send(AudioVoice& voice, bool start, bool seek = false);
  void SendUpdateIfChanged(AudioVoice& voice);
  void EndVoice(size_t index, bool stopMixer);
  void Track(Vector3 position, Vector3& last, Vector3& velocity, bool& tracked, float dt) const;
  void Resync();

  World& world_;
  std::shared_ptr<const ClipLibrary> clips_;
  std::unique_ptr<Mixer> mixer_;  // declared before output_: the device stops first
  std::unique_ptr<AudioOutput> output_;
  std::vector<AudioSource*> sources_;
  std::vector<AudioListener*> listeners_;
  std::vector<AudioVoice> voices_;
  std::set<std::string, std::less<>> warnedClips_;
  uint32_t nextVoice_ = 1;
  float masterVolume_ = 1, musicVolume_ = 1, effectsVolume_ = 1;
  bool mute_ = false;
  bool feeding_ = false;     // the mixer is being fed
  bool needResync_ = false;  // the mixer lost commands: rebuild its voices
  uint64_t droppedCommands_ = 0;
  float lastUnscaledTime_ = 0;
  bool warnedNoListener_ = false;
};

}  // namespace gb
