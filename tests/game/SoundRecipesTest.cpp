// The game's clips: every entry of data/sounds.json, made by the game's recipes, is a usable
// sound, the weapons differ, and the recipes refuse bad parameters naming the field.
#include "platform/engine/Json.h"

#include "game/audio/SoundRecipes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/audio/ClipLibrary.h"
#include "platform/engine/Reflection.h"

namespace gb::game {
namespace {

// Makes every clip in the game's sound data once and checks the samples themselves instead of
// listening to them: level, length, loop seams and how far the weapon shots differ. The tests
// share that one library, so they must only read from it. Two further tests bypass it and call the
// recipes directly, one to compare seeds and the other to feed them small bad entries and look at
// the error.
const ClipLibrary& GameClips() {
  // Built on the first call and kept for the whole run, as making every clip again for each test
  // would be slow. If loading throws, the next call tries again.
  static const std::shared_ptr<ClipLibrary> clips =
      ClipLibrary::Load(GRAVBOX_DATA_DIR, SoundRecipes());
  return *clips;
}

TEST(GameClips, EverySoundIsAudibleSaneAndUnclipped) {
  const ClipLibrary& clips = GameClips();
  // Keeps the loop below from passing on an empty or nearly empty library.
  ASSERT_GT(clips.size(), 20u);
  for (const std::string& name : clips.Names()) {
    SCOPED_TRACE(name);
    const AudioClip& c = *clips.Get(name);
    EXPECT_TRUE(c.sampleRate == 44100 || c.sampleRate == 48000);
    EXPECT_GE(c.length(), 0.02f);
    EXPECT_LE(c.length(), 30.0f);
    double sum = 0;
    float peak = 0;
    bool finite = true;
    for (float v : c.samples) {
      // Tracked apart from the peak, because std::max keeps the old peak when it is handed a NaN
      // and would hide it.
      finite = finite && std::isfinite(v);
      sum += static_cast<double>(v) * v;
      peak = std::max(peak, std::fabs(v));
    }
    ASSERT_TRUE(finite);
    EXPECT_LE(peak, 1.0f) << "clips";
    EXPECT_GE(peak, 0.1f) << "too quiet to use";
    const double rms = std::sqrt(sum / static_cast<double>(c.samples.size()));
    // The limit of -50 dB is an rms of about 0.003. Pure silence gives minus infinity and fails as
    // well.
    EXPECT_GT(20 * std::log10(rms), -50.0) << "near silent";
  }
}

TEST(GameClips, LoopsHaveNoStepAtTheSeam) {
  int loops = 0;
  for (const std::string& name : GameClips().Names()) {
    const AudioClip& c = *GameClips().Get(name);
    if (!c.loopable) continue;
    ++loops;
    double sum = 0;
    for (size_t i = 1; i < c.samples.size(); ++i) {
      const double d = c.samples[i] - c.samples[i - 1];
      sum += d * d;
    }
    // The rms difference between neighbouring samples, which scales the limit to the clip: a noisy
    // loop may jump more at its seam than a smooth one.
    const double typicalStep = std::sqrt(sum / static_cast<double>(c.samples.size() - 1));
    // When a loop repeats, the last sample is followed by the first, so their difference is the
    // step that would be heard as a click. With a typical step of 0.01, up to 0.0401 passes.
    const double seam = std::fabs(c.samples.front() - c.samples.back());
    EXPECT_LE(seam, 4 * typicalStep + 1e-4) << name;
  }
  EXPECT_GE(loops, 6);
}

TEST(GameClips, TheSoundsTheGameNamesExist) {
  for (const char* name : {"rifle_shot",
                           "shotgun_shot",
                           "sniper_shot",
                           "rocket_launch",
                           "grenade_launch",
                           "flamethrower_loop",
                           "explosion",
                           "heli_rotor_loop",
                           "car_engine_loop",
                           "jet_engine_loop",
                           "wind_loop",
                           "footstep_1",
                           "pickup_health",
                           "pickup_weapon",
                           "ui_click",
                           "reload_rifle",
                           "jump",
                           "hurt_1",
                           "death",
                           "music_menu",
                           "music_match"})
    EXPECT_TRUE(GameClips().Has(name)) << name;
  EXPECT_TRUE(GameClips().Get("heli_rotor_loop")->loopable);
  EXPECT_FALSE(GameClips().Get("rifle_shot")->loopable);
}

// Seed-independent traits: where 90 % of the energy has passed (s) and the zero-crossing rate
// (crossings per second, a stand-in for brightness).
struct Traits {
  float energyTime, crossings;
};
Traits TraitsOf(const AudioClip& c) {
  double total = 0;
  for (float v : c.samples) total += static_cast<double>(v) * v;
  double acc = 0;
  size_t at = 0;
  // Counts the samples from the start until they hold 90 % of the energy. A silent clip has a
  // total of 0 and stops at once with 0.
  while (at < c.samples.size() && acc < 0.9 * total) {
    acc += static_cast<double>(c.samples[at]) * c.samples[at];
    ++at;
  }
  int crossings = 0;
  // Zero counts as positive, so a run of zeros after a positive sample adds no crossing.
  for (size_t i = 1; i < c.samples.size(); ++i)
    if ((c.samples[i] >= 0) != (c.samples[i - 1] >= 0)) ++crossings;
  return {static_cast<float>(at) / static_cast<float>(c.sampleRate),
          static_cast<float>(crossings) / c.length()};
}

TEST(GameClips, WeaponsSoundDifferentFromEachOther) {
  const char* shots[] = {"rifle_shot",  "rifle_heavy_shot", "smg_shot",      "shotgun_shot",
                         "sniper_shot", "rocket_launch",    "grenade_launch"};
  // Apart means differing by more than a tenth of the larger value: 0.30 and 0.26 are apart, 0.30
  // and 0.28 are not.
  auto apart = [](float a, float b) { return std::fabs(a - b) > 0.1f * std::max(a, b); };
  for (const char* a : shots)
    for (const char* b : shots) {
      // Takes each pair once, in text order, and skips a clip paired with itself: 7 shots give 21
      // pairs.
      if (std::string(a) >= b) continue;
      const Traits x = TraitsOf(*GameClips().Get(a));
      const Traits y = TraitsOf(*GameClips().Get(b));
      EXPECT_TRUE(apart(x.energyTime, y.energyTime) || apart(x.crossings, y.crossings))
          << a << " and " << b << " are near copies";
    }
}

TEST(GameClips, SynthesisIsRepeatable) {
  const Json entry = {{"recipe", "gunshot"}, {"duration", 0.2}};
  // Each call uses a fresh set of recipes, so equal samples can't come from state kept between
  // calls.
  const SynthResult a = SoundRecipes().Synthesize("gunshot", entry, 48000, 5);
  const SynthResult b = SoundRecipes().Synthesize("gunshot", entry, 48000, 5);
  const SynthResult c = SoundRecipes().Synthesize("gunshot", entry, 48000, 6);
  EXPECT_EQ(a.samples, b.samples);
  EXPECT_NE(a.samples, c.samples) << "the seed picks the noise";
}

TEST(GameClips, TheRecipesRefuseBadParametersNamingTheField) {
  const struct {
    const char* json;
    const char* path;
    const char* field;
    const char* message;
  } cases[] = {
      {R"({"clips": {"a": {"recipe": "gunshot", "crakDecay": 0.1}}})", "/clips/a/crakDecay",
       "crakDecay", "unknown parameter"},
      {R"({"clips": {"a": {"recipe": "gunshot", "duration": 99}}})", "/clips/a/duration",
       "duration", "between"},
      {R"({"clips": {"a": {"recipe": "gunshot", "body": "low"}}})", "/clips/a/body", "body",
       "expected a number"},
      {R"({"clips": {"a": {"recipe": "voice", "vowel": "y"}}})", "/clips/a/vowel", "vowel",
       "one of"},
      {R"({"clips": {"a": {"recipe": "music", "progression": ["Am", "H"]}}})",
       "/clips/a/progression", "progression", "'H'"},
      {R"({"clips": {"a": {"recipe": "chime", "notes": []}}})", "/clips/a/notes", "notes",
       "expected 1 to 16"},
      {R"({"clips": {"a": {"recipe": "mechanism", "clicks": [0, 0.2], "levels": [1]}}})",
       "/clips/a/levels", "levels", "one level per click"},
  };
  for (const auto& c : cases) {
    try {
      // Must throw: the next line is reached only if the bad entry was accepted. Any exception
      // other than DataError also fails the test.
      ClipLibrary::FromJson(Json::parse(c.json), GRAVBOX_DATA_DIR, "sounds.json", SoundRecipes());
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const DataError& e) {
      EXPECT_EQ(e.jsonPath, c.path) << c.json;
      EXPECT_EQ(e.field, c.field) << c.json;
      // Looks for a fragment only, so the wording around it is free to change.
      EXPECT_NE(e.message.find(c.message), std::string::npos) << c.json << " -> " << e.message;
    }
  }
}

}  // namespace
}  // namespace gb::game
