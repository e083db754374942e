#include "platform/audio/SdlAudioOutput.h"

#include <SDL.h>

#include <cstring>

#include "platform/audio/Mixer.h"

namespace gb {

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::Open(std::string& error, int preferredRate) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlAudioOutput> out(new SdlAudioOutput());
  SDL_AudioSpec want{}, have{};
  want.freq = preferredRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;  // ~10.7 ms at 48 kHz: low latency for shots, safe against underruns
  want.callback = &SdlAudioOutput::Callback;
  want.userdata = out.get();
  // SDL converts format and channels for us; a different device rate we accept and mix at.
  out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (out->device_ == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  out->rate_ = have.freq;
  if (const char* d = SDL_GetCurrentAudioDriver()) out->driver_ = d;
  return out;
}

SdlAudioOutput::~SdlAudioOutput() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);  // waits for a running callback to return
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void SdlAudioOutput::Start(Mixer& mixer) {
  mixer_.store(&mixer, std::memory_order_release);
  SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioOutput::Callback(void* self, unsigned char* stream, int bytes) {
  auto* out = static_cast<SdlAudioOutput*>(self);
  Mixer* mixer = out->mixer_.load(std::memory_order_acquire);
  const int frames = bytes / static_cast<int>(2 * sizeof(float));
  if (!mixer) {
    std::memset(stream, 0, static_cast<size_t>(bytes));
    return;
  }
  mixer->Render(reinterpret_cast<float*>(stream), frames);
}

}  // namespace gb
