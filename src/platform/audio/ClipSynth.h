// Synthesis recipes for the clips listed in data/sounds.json.
//
//   Json params = {{"recipe", "gunshot"}, {"crackDecay", 0.01}};
//   SynthResult r = SynthesizeClip("gunshot", params, 48000, seed);
//
// Each recipe reads its own parameters (numbers with a default and an allowed range, some arrays
// and names) and refuses keys it does not know, so a typo in the data is an error, not a silent
// default. docs/audio.md lists the recipes and their parameters.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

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

bool IsRecipe(const std::string& recipe);
std::vector<std::string> RecipeNames();
// Throws SynthError for an unknown recipe or a bad parameter.
SynthResult SynthesizeClip(const std::string& recipe, const Json& params, int sampleRate,
                           uint64_t seed);

}  // namespace gb
