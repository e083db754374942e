// The clip synthesiser: what a sound recipe is made of. The building blocks (oscillators,
// filters, envelopes, reverb, loop helpers) are in SynthDsp.h; this header adds the reading of a
// recipe's parameters, the noise and tables a recipe draws on, and the table of recipes by name.
// The recipes themselves are the game's (src/game/audio/SoundRecipes.cpp) and are handed to the
// clip library when it loads:
//
//   SynthResult Beep(SynthParams& p, SynthContext& c) {
//     const float hz = p.Num("hz", 440, 20, 8000);   // key, default, allowed range
//     p.Finish();                                    // refuses keys the recipe did not read
//     std::vector<float> out(c.Samples(0.2f));
//     synth::Oscillator o;
//     for (float& v : out) v = o.Sine(hz, c.sr);
//     return {std::move(out), false};
//   }
//   SynthRecipes recipes;
//   recipes.Add("beep", Beep);
//   auto clips = ClipLibrary::Load(assets, recipes);
//
// Each recipe reads its own parameters and refuses keys it does not know, so a typo in the data
// is an error, not a silent default.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Random.h"
#include "platform/engine/Reflection.h"

namespace gb {

// A bad recipe parameter: field names the key, what() says what is wrong.
class SynthError : public std::invalid_argument {
 public:
  SynthError(std::string field, const std::string& message)
      : std::invalid_argument(message), field(std::move(field)) {}
  std::string field;
};

struct SynthResult {
  std::vector<float> samples;  // mono, not yet normalised
  bool loopable = false;
};

// Keys every entry may carry besides the recipe's own (handled by the clip library).
inline constexpr const char* kCommonClipKeys[] = {"recipe", "file",     "sampleRate", "peak",
                                                  "seed",   "loopable", "note"};

// Reads a recipe's parameters from its JSON entry and remembers which keys were read, so that
// anything left over can be reported as unknown. Each reader throws SynthError naming the key.
class SynthParams {
 public:
  explicit SynthParams(const Json& j);
  float Num(const char* key, float def, float lo, float hi);
  int Int(const char* key, int def, int lo, int hi);
  std::vector<float> Nums(const char* key, std::vector<float> def, float lo, float hi,
                          size_t minCount, size_t maxCount);
  std::vector<std::string> Strings(const char* key, std::vector<std::string> def, size_t minCount,
                                   size_t maxCount);
  std::string Choice(const char* key, std::string def, const std::vector<std::string>& options);
  // Throws for the first key no reader asked for.
  void Finish() const;

 private:
  static float Check(const char* key, float x, float lo, float hi);
  const Json& json_;
  std::set<std::string> used_;
};

// What a recipe renders with: the sample rate and the clip's own seeded noise.
struct SynthContext {
  float sr;  // Hz
  Random rng;
  float White() { return rng.Range(-1.0f, 1.0f); }
  size_t Samples(float seconds) const {
    return std::max<size_t>(1, static_cast<size_t>(std::lround(seconds * sr)));
  }
};

// n samples of white noise in [-1, 1].
std::vector<float> WhiteTable(SynthContext& c, size_t n);
// Sparse random clicks for crackle and debris: about `perSecond` of them in [from, to) seconds.
std::vector<float> ImpulseTable(SynthContext& c, size_t n, float perSecond, float from, float to);

using SynthRecipe = SynthResult (*)(SynthParams&, SynthContext&);

// Recipes by name, as a clip library's entries name them ("recipe": "gunshot").
class SynthRecipes {
 public:
  SynthRecipes() = default;
  SynthRecipes(std::initializer_list<std::pair<const std::string, SynthRecipe>> recipes)
      : recipes_(recipes) {}
  void Add(std::string name, SynthRecipe recipe) { recipes_[std::move(name)] = recipe; }
  bool Has(const std::string& name) const { return recipes_.count(name) > 0; }
  std::vector<std::string> Names() const;
  // Throws SynthError for an unknown recipe or a bad parameter. The result has its DC removed.
  SynthResult Synthesize(const std::string& recipe, const Json& params, int sampleRate,
                         uint64_t seed) const;

 private:
  std::map<std::string, SynthRecipe> recipes_;
};

}  // namespace gb
