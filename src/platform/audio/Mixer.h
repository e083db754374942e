// Mixer: the voices the audio thread plays, fed by the game thread through a lock-free queue.
//
// The game thread (AudioSystem) decides everything: which voice plays which clip, its gains per
// channel and its playback rate. It sends those decisions as commands; the audio thread drains
// the queue at the start of every block and mixes. Nothing here allocates, locks or logs once
// constructed, so it is safe inside an audio callback.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/audio/AudioClip.h"

namespace gb {

struct MixerCommand {
  enum class Type : uint8_t { Start, Update, Stop, StopAll };
  Type type = Type::Update;
  bool loop = false;
  bool paused = false;
  bool seek = false;                // Update: jump to position
  uint32_t voice = 0;               // the game thread's voice id
  const AudioClip* clip = nullptr;  // Start
  double position = 0;              // clip samples: where Start begins, where a seek lands
  float gainLeft = 0, gainRight = 0;
  float rate = 1;  // clip samples per output sample
};

class Mixer {
 public:
  static constexpr int kMaxVoices = 64;
  static constexpr size_t kQueueSize = 4096;
  static constexpr int kFadeFrames = 256;  // a stopped voice fades out over this many frames

  explicit Mixer(int outputRate) : outputRate_(outputRate) {}
  int outputRate() const { return outputRate_; }

  // ---- game thread ----
  // False when the queue is full (the audio thread is stalled); the caller resyncs later.
  bool Push(const MixerCommand& command);
  size_t QueueFree() const;

  // ---- audio thread ----
  // Writes frames of interleaved stereo float (left, right) into out, replacing its contents.
  void Render(float* out, int frames);

  // Readable from any thread, for statistics and tests.
  uint64_t framesRendered() const { return framesRendered_.load(std::memory_order_relaxed); }
  int activeVoices() const { return activeVoices_.load(std::memory_order_relaxed); }

 private:
  struct Voice {
    bool active = false;
    bool loop = false;
    bool paused = false;
    bool stopping = false;
    uint32_t id = 0;
    const float* samples = nullptr;
    size_t length = 0;
    double position = 0;
    float rate = 1;
    float gainLeft = 0, gainRight = 0;      // now
    float targetLeft = 0, targetRight = 0;  // where the ramp goes
    int fadeLeft = 0;                       // frames of fade-out still to go
  };

  void Apply(const MixerCommand& c);
  Voice* Find(uint32_t id);
  void MixVoice(Voice& v, float* out, int frames);

  int outputRate_;
  std::array<MixerCommand, kQueueSize> queue_{};
  std::atomic<size_t> head_{0};  // next slot the game thread writes
  std::atomic<size_t> tail_{0};  // next slot the audio thread reads
  std::array<Voice, kMaxVoices> voices_{};
  std::atomic<uint64_t> framesRendered_{0};
  std::atomic<int> activeVoices_{0};
};

}  // namespace gb
