// Shared helpers for the audio tests: a throwaway data folder, small synthetic clips and a world
// with the audio system on the null output.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/audio/Audio.h"
#include "platform/engine/Assets.h"
#include "platform/engine/World.h"

namespace gb::test {

// A fresh folder under the system temp dir, removed again when the object goes.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("gb_audio_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  void Write(const std::string& relative, const std::string& text) const {
    const auto p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }

 private:
  std::filesystem::path path_;
};

inline AudioClip Tone(std::string name, float seconds, float hz = 440, int rate = 48000) {
  AudioClip c;
  c.name = std::move(name);
  c.sampleRate = rate;
  c.samples.resize(static_cast<size_t>(seconds * static_cast<float>(rate)));
  for (size_t i = 0; i < c.samples.size(); ++i)
    c.samples[i] =
        0.5f * std::sin(6.2831853f * hz * static_cast<float>(i) / static_cast<float>(rate));
  return c;
}

// A world with AudioSource/AudioListener registered and an AudioSystem on the null output,
// holding the clips "tone" (1 s), "blip" (0.25 s) and "hum" (0.5 s).
class AudioWorldTest : public ::testing::Test {
 public:
  AudioWorldTest() : assets(dir.path()) {
    RegisterAudioTypes(assets.types());
    auto library = std::make_shared<ClipLibrary>();
    library->Add(Tone("tone", 1.0f));
    library->Add(Tone("blip", 0.25f, 880));
    library->Add(Tone("hum", 0.5f, 110));
    library->RegisterAssetKind(assets);
    clips = library;
    world = std::make_unique<World>(WorldOptions{}, assets);
    audio = InstallAudio(*world, clips, AudioOutputChoice::Null);
    out = audio->nullOutput();
  }

  AudioSource* MakeSource(const std::string& name, const std::string& clip, Vector3 at = {}) {
    Entity* e = world->CreateEntity(name);
    e->transform().SetPosition(at);
    auto* s = e->AddComponent<AudioSource>();
    s->clip = ClipRef(clip);
    return s;
  }
  AudioListener* MakeListener(Vector3 at = {}) {
    Entity* e = world->CreateEntity("Ears");
    e->transform().SetPosition(at);
    return e->AddComponent<AudioListener>();
  }
  void Frames(int n, float dt = 1.0f / 60) {
    for (int i = 0; i < n; ++i) world->Tick(dt);
  }

  TempDir dir;
  Assets assets;
  std::shared_ptr<const ClipLibrary> clips;
  std::unique_ptr<World> world;
  AudioSystem* audio = nullptr;
  NullAudioOutput* out = nullptr;
};

}  // namespace gb::test
