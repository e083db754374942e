// Audio: clips from data/sounds.json, sources and a listener on entities, mixed on SDL audio.
//
//   Assets assets("data");
//   RegisterAudioTypes(assets.types());                 // AudioSource, AudioListener
//   auto clips = ClipLibrary::Load(assets, recipes);     // synthesises every clip once
//   clips->RegisterAssetKind(assets);                    // "clip" fields are checked on load
//   World world({.headless = false}, assets);
//   AudioSystem* audio = InstallAudio(world, clips);     // SDL device, or null when headless
//
//   camera->AddComponent<AudioListener>();
//   auto* gun = player->AddComponent<AudioSource>();
//   gun->spatialBlend = 1;
//   gun->PlayOneShot("rifle_shot");
//
// Headless worlds (and worlds where no device opens) get the NullAudioOutput, which mixes
// nothing but records each start: audio->nullOutput()->played(). One ClipLibrary can serve many
// worlds; it must outlive them.
#pragma once

#include <memory>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/ClipLibrary.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/engine/Reflection.h"

namespace gb {

class Logger;
class World;

void RegisterAudioTypes(TypeRegistry& types);

enum class AudioOutputChoice {
  Auto,    // the device unless the world is headless
  Device,  // the SDL device, falling back to null (one log line) when none opens
  Null,
};

std::unique_ptr<AudioOutput> OpenAudioOutput(AudioOutputChoice choice, bool headless, Logger& log);

// Makes the world's AudioSystem (owned by the world, so it outlives every source) and
// registers it as the AudioSystem service.
AudioSystem* InstallAudio(World& world, std::shared_ptr<const ClipLibrary> clips,
                          AudioOutputChoice choice = AudioOutputChoice::Auto);

}  // namespace gb
