// The clip library: entries made by the recipe they name or read from WAV files, and bad entries
// refused with the file, the entry and the field. (The game's own clips: tests/game.)
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>

#include "AudioTestUtil.h"
#include "platform/audio/ClipSynth.h"
#include "platform/audio/SynthDsp.h"
#include "platform/audio/WavFile.h"

namespace gb::test {
namespace {

// A recipe of the tests' own: the library's handling of entries does not depend on the game's.
SynthResult TestTone(SynthParams& p, SynthContext& c) {
  // Every key may be left out of an entry: each read gives the key, its default and then what is
  // allowed. For levels that is numbers from 0 to 1, and between 1 and 4 of them.
  const float duration = p.Num("duration", 0.2f, 0.01f, 5);
  const float hz = p.Num("hz", 440, 20, 8000);
  const std::string wave = p.Choice("wave", "sine", {"sine", "square"});
  const std::vector<float> levels = p.Nums("levels", {1}, 0, 1, 1, 4);
  // Stays after the last read. Only the calls above tell which keys this recipe knows, so this is
  // what lets an entry with "hzz" be refused as an unknown parameter.
  p.Finish();
  std::vector<float> out(c.Samples(duration));
  synth::Oscillator o;
  // The levels repeat along the samples: with {1, 0.5} every second sample is halved. The little
  // noise on top is what makes the seed matter; without it, clips that differ only in seed would
  // have equal samples and the comparison of a and b below would fail.
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = (wave == "sine" ? o.Sine(hz, c.sr) : o.Square(hz, c.sr)) * levels[i % levels.size()] +
             0.01f * c.White();
  return {std::move(out), false};
}

// Built on the first call and kept until the program ends, so the reference stays good for every
// library made from it.
const SynthRecipes& TestRecipes() {
  static const SynthRecipes recipes = {{"tone", TestTone}};
  return recipes;
}

TEST(ClipLibrary, RecipeEntriesAreMadeByTheRecipeOfThatNameAndRepeatable) {
  // Clips a and b differ in nothing but their names, while c fixes its seed.
  const Json json = Json::parse(
      R"({"clips": {"a": {"recipe": "tone", "duration": 0.5, "hz": 1000, "peak": 0.5},
                    "b": {"recipe": "tone", "duration": 0.5, "hz": 1000, "peak": 0.5},
                    "c": {"recipe": "tone", "duration": 0.5, "hz": 1000, "peak": 0.5,
                          "seed": 7}}})");
  auto clips = ClipLibrary::FromJson(json, ".", "sounds.json", TestRecipes());
  const AudioClip* a = clips->Get("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->sampleRate, 48000);
  // 0.5 s at 48000 Hz is 24000 samples; the tolerance of 1e-3 s allows 48 samples either way.
  EXPECT_NEAR(a->length(), 0.5f, 1e-3f);
  float peak = 0;
  for (float v : a->samples) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 0.5f, 1e-4f) << "normalised to the entry's peak";
  EXPECT_NE(a->samples, clips->Get("b")->samples) << "the default seed comes from the name";
  // The entry is handed over whole, so "recipe", "peak" and "seed" must get past Finish although
  // TestTone reads none of them. Two runs with seed 7 have to agree sample for sample, noise
  // included.
  const SynthResult x = TestRecipes().Synthesize("tone", json["clips"]["c"], 48000, 7);
  const SynthResult y = TestRecipes().Synthesize("tone", json["clips"]["c"], 48000, 7);
  EXPECT_EQ(x.samples, y.samples);
}

// Loads sounds.json text from a throwaway data folder and returns the error, or "" on success.
struct LoadResult {
  // The path leads into the JSON and the field is the key at fault. An empty path alone does not
  // mean success: a bad top-level number gives path "" and field "sampleRate".
  std::string path, field, message;
};
LoadResult LoadError(const TempDir& dir, const std::string& json) {
  // Replaces the text of the case before, so one folder serves the whole table.
  dir.Write("sounds.json", json);
  try {
    ClipLibrary::Load(dir.path(), TestRecipes());
  } catch (const DataError& e) {
    // Only DataError is turned into a result; another kind of exception leaves this function and
    // fails the test.
    return {e.jsonPath, e.field, e.message};
  }
  return {};
}

TEST(ClipLibrary, BadEntriesNameTheEntryAndField) {
  TempDir dir;
  struct Case {
    const char* json;
    const char* path;
    const char* field;
    const char* message;
  };
  // The path usually ends in the field itself. When no single key is to blame, as with both
  // "recipe" and "file" or neither, it stops at the entry and the field is empty. For parser
  // faults it names the enclosing object and the field is the key being read: "/clips/a" and "hz"
  // for 1e400.
  const Case cases[] = {
      {R"({"clips": {"a": {"recipe": "kazoo"}}})", "/clips/a/recipe", "recipe", "unknown recipe"},
      {R"({"clips": {"a": {"recipe": "tone", "hzz": 100}}})", "/clips/a/hzz", "hzz",
       "unknown parameter"},
      {R"({"clips": {"a": {"recipe": "tone", "duration": 99}}})", "/clips/a/duration", "duration",
       "between"},
      {R"({"clips": {"a": {"recipe": "tone", "hz": "low"}}})", "/clips/a/hz", "hz",
       "expected a number"},
      {R"({"clips": {"a": {"recipe": "tone", "wave": "saw"}}})", "/clips/a/wave", "wave", "one of"},
      {R"({"clips": {"a": {"recipe": "tone", "levels": []}}})", "/clips/a/levels", "levels",
       "expected 1 to 4"},
      {R"({"clips": {"a": {"recipe": "tone", "file": "x.wav"}}})", "/clips/a", "", "either"},
      {R"({"clips": {"a": {}}})", "/clips/a", "", "either"},
      {R"({"clips": {"a": {"recipe": "tone", "sampleRate": 22050}}})", "/clips/a/sampleRate",
       "sampleRate", "44100 or 48000"},
      {R"({"clips": {"a": {"recipe": "tone", "peak": 2}}})", "/clips/a/peak", "peak", "(0, 1]"},
      {R"({"sampleRate": 8000})", "/sampleRate", "sampleRate", "44100 or 48000"},
      {R"({"clip": {}})", "/clip", "clip", "unknown key"},
      {R"({"clips": {"a": {"file": "missing.wav"}}})", "/clips/a/file", "file", "cannot open"},
      {R"({"clips": {"a": {"file": "x.wav", "volume": 1}}})", "/clips/a/volume", "volume",
       "unknown key"},
      // Faults the parser finds name where it stopped.
      {R"({"clips": {"a": )", "/clips", "a", "malformed JSON"},
      {R"({"clips": {"a": {"recipe": "tone", "hz": 1e400}}})", "/clips/a", "hz", "bad JSON value"},
      {R"({"sampleRate": 1e400})", "", "sampleRate", "bad JSON value"},
  };
  for (const Case& c : cases) {
    // An entry that loads by mistake gives three empty strings. No row expects both path and field
    // to be empty, so such a case always fails here.
    const LoadResult r = LoadError(dir, c.json);
    EXPECT_EQ(r.path, c.path) << c.json;
    EXPECT_EQ(r.field, c.field) << c.json;
    EXPECT_NE(r.message.find(c.message), std::string::npos) << c.json << " -> " << r.message;
  }
}

TEST(ClipLibrary, WavFilesLoadFromInsideTheDataFolderOnly) {
  TempDir outside;
  TempDir dir;
  // One level below the temporary folder, so that ".." can leave the data folder and still end up
  // inside the temporary one.
  const std::filesystem::path data = dir.path() / "data";
  std::filesystem::create_directories(data / "sounds");
  // 44100 differs from the 48000 that recipe clips get by default, so the check on sampleRate
  // shows that the file's own rate is kept.
  WriteWav(data / "sounds" / "door.wav", Tone("door", 0.2f, 300, 44100), WavSampleFormat::Pcm16);
  WriteWav(outside.path() / "secret.wav", Tone("s", 0.2f), WavSampleFormat::Pcm16);
  // By name this link lies inside the data folder, but its target does not. Comparing path text
  // alone would let it through; the link has to be resolved first.
  std::filesystem::create_symlink(outside.path() / "secret.wav", data / "sounds" / "link.wav");
  std::ofstream(data / "sounds" / "bad.wav") << "not audio";

  auto load = [&](const std::string& entry) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Load reads it.
    std::ofstream(data / "sounds.json") << R"({"clips": {"door": )" + entry + "}}";
    return ClipLibrary::Load(data, TestRecipes());
  };
  auto clips = load(R"({"file": "sounds/door.wav", "loopable": true})");
  const AudioClip* door = clips->Get("door");
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->sampleRate, 44100);
  EXPECT_NEAR(door->length(), 0.2f, 1e-3f);
  EXPECT_TRUE(door->loopable);

  // The ways out are a leading "..", an absolute path, a link, and a path that starts inside: in
  // sounds/../../x.wav the first ".." returns to the data folder and the second leaves it. No
  // x.wav exists, so the expected message also shows that the place is judged before the file is
  // opened.
  for (const std::string& path :
       {"../" + outside.path().filename().string() + "/secret.wav",
        (outside.path() / "secret.wav").string(), std::string("sounds/link.wav"),
        std::string("sounds/../../x.wav")}) {
    try {
      load(R"({"file": ")" + path + R"("})");
      // Does not end the test, so the remaining paths are still tried.
      ADD_FAILURE() << path << " was read";
    } catch (const DataError& e) {
      EXPECT_EQ(e.field, "file");
      EXPECT_NE(e.message.find("inside the data folder"), std::string::npos) << e.message;
    }
  }
  try {
    load(R"({"file": "sounds/bad.wav"})");
    ADD_FAILURE() << "a non-WAV file was read";
  } catch (const DataError& e) {
    EXPECT_NE(e.message.find("sounds/bad.wav: not a RIFF WAVE"), std::string::npos) << e.message;
  }
}

TEST(ClipLibrary, MissingSoundsFileIsAnEmptyLibraryAndTheKindIsChecked) {
  TempDir dir;
  Assets assets(dir.path());
  // The folder is new and has no sounds.json. That is accepted, unlike an entry whose WAV file is
  // missing, which throws.
  auto clips = ClipLibrary::Load(assets, TestRecipes());
  EXPECT_EQ(clips->size(), 0u);
  // Clips added by hand count for the asset check as well, while "boop" shows that names the
  // library lacks are still refused.
  clips->Add(Tone("beep", 0.1f));
  clips->RegisterAssetKind(assets);
  EXPECT_TRUE(assets.AssetExists("clip", "beep"));
  EXPECT_FALSE(assets.AssetExists("clip", "boop"));
}

}  // namespace
}  // namespace gb::test
