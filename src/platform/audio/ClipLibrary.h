// ClipLibrary: every sound of the game by name, from data/sounds.json.
//
//   auto clips = ClipLibrary::Load(assets, game::SoundRecipes());  // DataError on a bad entry
//   clips->RegisterAssetKind(assets);              // "clip" names in templates are now checked
//   const AudioClip* shot = clips->Get("rifle_shot");
//
// sounds.json: {"sampleRate": 48000, "clips": {"name": {"recipe": "gunshot", ...params} or
// {"file": "sounds/door.wav"}}}. Recipe entries are synthesised at load time by the recipe of
// that name in the table given (see ClipSynth.h; the game's are in src/game/audio/); files
// are read as WAV and must lie inside the data folder. A library never changes after loading,
// so the audio thread can read its clips freely as long as the library outlives the mixer.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/ClipSynth.h"
#include "platform/engine/Reflection.h"

namespace gb {

class Assets;

class ClipLibrary : public std::enable_shared_from_this<ClipLibrary> {
 public:
  // Reads dataDir/sounds.json (a missing file gives an empty library). Throws DataError naming
  // the file, the entry's JSON path and the field.
  // `recipes` is only used while loading.
  static std::shared_ptr<ClipLibrary> Load(const Assets& assets, const SynthRecipes& recipes);
  static std::shared_ptr<ClipLibrary> Load(const std::filesystem::path& dataDir,
                                           const SynthRecipes& recipes);
  // From JSON already read; `file` is only used in error messages.
  static std::shared_ptr<ClipLibrary> FromJson(const Json& json,
                                               const std::filesystem::path& dataDir,
                                               const std::string& file,
                                               const SynthRecipes& recipes);

  // Null when no clip has that name.
  const AudioClip* Get(std::string_view name) const;
  bool Has(std::string_view name) const { return Get(name) != nullptr; }
  std::vector<std::string> Names() const;
  size_t size() const { return clips_.size(); }

  // Tells the data loader which "clip" names exist; the library stays alive as long as assets
  // may ask. Only for a library held by a shared_ptr (as Load and FromJson make them).
  void RegisterAssetKind(Assets& assets) const;

  // Adds or replaces a clip (tests, tools). Not while a mixer may be playing the old one.
  void Add(AudioClip clip);

 private:
  std::map<std::string, std::unique_ptr<AudioClip>, std::less<>> clips_;
};

}  // namespace gb
