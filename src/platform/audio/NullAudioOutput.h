// NullAudioOutput: no device. Records every sound start for tests and the sim, and mixes only
// when a test asks for a block (SetMixing(true), then Render), on the caller's thread.
//
//   auto* out = audio->nullOutput();
//   world.Tick(1 / 60.0f);
//   ASSERT_EQ(out->played().size(), 1u);
//   EXPECT_EQ(out->played()[0].clip, "rifle_shot");
#pragma once

#include <cstddef>
#include <deque>
#include <span>
#include <vector>

#include "platform/audio/AudioOutput.h"

namespace gb {

class NullAudioOutput : public AudioOutput {
 public:
  static constexpr size_t kDefaultRecordLimit = 10000;

  explicit NullAudioOutput(int sampleRate = 48000) : sampleRate_(sampleRate) {}
  const char* name() const override { return "null"; }
  int sampleRate() const override { return sampleRate_; }
  bool mixing() const override { return mixing_; }
  void Start(Mixer& mixer) override { mixer_ = &mixer; }
  void OnSoundStarted(const PlayRecord& record) override;

  // Every start so far, oldest first; the oldest are dropped (and counted) past the limit.
  const std::deque<PlayRecord>& played() const { return played_; }
  std::deque<PlayRecord> TakePlayed();
  void ClearPlayed() { played_.clear(); }
  size_t dropped() const { return dropped_; }
  void SetRecordLimit(size_t limit) { limit_ = limit; }

  // With mixing on, the audio system feeds the mixer and Render mixes the next frames
  // (interleaved stereo) into a buffer owned by this output.
  void SetMixing(bool on) { mixing_ = on; }
  std::span<const float> Render(int frames);

 private:
  int sampleRate_;
  bool mixing_ = false;
  Mixer* mixer_ = nullptr;
  std::deque<PlayRecord> played_;
  size_t limit_ = kDefaultRecordLimit;
  size_t dropped_ = 0;
  std::vector<float> buffer_;
};

}  // namespace gb
