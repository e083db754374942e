// SdlAudioOutput: the mix on the default SDL audio device (stereo float, ~10 ms blocks). The
// only file of the audio module that touches SDL.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/audio/AudioOutput.h"

namespace gb {

class SdlAudioOutput : public AudioOutput {
 public:
  // Opens the device (paused until Start); null with the reason in error when there is none.
  static std::unique_ptr<SdlAudioOutput> Open(std::string& error, int preferredRate = 48000);
  ~SdlAudioOutput() override;

  const char* name() const override { return "sdl"; }
  int sampleRate() const override { return rate_; }
  bool mixing() const override { return true; }
  void Start(Mixer& mixer) override;
  const std::string& driver() const { return driver_; }

 private:
  SdlAudioOutput() = default;
  static void Callback(void* self, unsigned char* stream, int bytes);

  unsigned device_ = 0;
  int rate_ = 48000;
  std::string driver_;
  std::atomic<Mixer*> mixer_{nullptr};
};

}  // namespace gb
