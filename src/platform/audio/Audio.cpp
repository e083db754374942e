/*
 * Sets up sound for a world: the caller's choice and the world's headless option select an output,
 * which goes into an AudioSystem that the world owns and then hands out through SetAudio.
 */
#include "platform/audio/Audio.h"

#include "platform/audio/SdlAudioOutput.h"
#include "platform/engine/World.h"

namespace gb {

void RegisterAudioTypes(TypeRegistry& types) {
  types.Add<AudioSource>();
  types.Add<AudioListener>();
}

std::unique_ptr<AudioOutput> OpenAudioOutput(AudioOutputChoice choice, bool headless, Logger& log) {
  // Auto tries the device only in a world with a screen, while Device tries it even in a headless
  // one.
  if (choice == AudioOutputChoice::Null || (choice == AudioOutputChoice::Auto && headless))
    return std::make_unique<NullAudioOutput>();
  std::string error;
  if (auto device = SdlAudioOutput::Open(error)) {
    log.Debug("audio: {} device at {} Hz", device->driver(), device->sampleRate());
    return device;
  }
  // A device that will not open is no failure for the caller, who gets the null output instead.
  log.Warn("audio: no audio device ({}); sounds are tracked but not heard", error);
  return std::make_unique<NullAudioOutput>();
}

AudioSystem* InstallAudio(World& world, std::shared_ptr<const ClipLibrary> clips,
                          AudioOutputChoice choice) {
  auto output = OpenAudioOutput(choice, world.options().headless, world.log());
  AudioSystem* audio =
      world.OwnSystem(std::make_unique<AudioSystem>(world, std::move(clips), std::move(output)));
  world.SetAudio(audio);
  return audio;
}

}  // namespace gb
