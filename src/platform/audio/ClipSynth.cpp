/*
 * Turns a sound's JSON entry into raw samples by running the recipe it names. Synthesize looks the
 * recipe up, wraps the entry in a parameter reader and seeds a fresh noise source, then hands both
 * to the recipe and strips DC from what comes back. The reader notes each key a recipe asks for,
 * so Finish can refuse leftovers and must come after the last read. Noise and click tables draw
 * from the same generator as the recipe, so the order of draws shapes the sound.
 */
#include "platform/audio/ClipSynth.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/audio/SynthDsp.h"

namespace gb {

SynthParams::SynthParams(const Json& j) : json_(j) {
  // Marked as read up front, so Finish accepts these keys even though no recipe asks for them.
  for (const char* k : kCommonClipKeys) used_.insert(k);
}

float SynthParams::Num(const char* key, float def, float lo, float hi) {
  used_.insert(key);
  // The default is returned without a range check; lo and hi bind only values found in the data.
  if (!json_.contains(key)) return def;
  const Json& v = json_.at(key);
  if (!v.is_number()) throw SynthError(key, "expected a number");
  return Check(key, v.get<float>(), lo, hi);
}
int SynthParams::Int(const char* key, int def, int lo, int hi) {
  used_.insert(key);
  if (!json_.contains(key)) return def;
  const Json& v = json_.at(key);
  // A number written with a fraction, such as 3.0, is stored as floating point and refused here.
  if (!v.is_number_integer()) throw SynthError(key, "expected an integer");
  const int x = v.get<int>();
  if (x < lo || x > hi)
    throw SynthError(key, "must be between " + std::to_string(lo) + " and " + std::to_string(hi));
  return x;
}
std::vector<float> SynthParams::Nums(const char* key, std::vector<float> def, float lo, float hi,
                                     size_t minCount, size_t maxCount) {
  used_.insert(key);
  if (!json_.contains(key)) return def;
  const Json& v = json_.at(key);
  if (!v.is_array()) throw SynthError(key, "expected an array of numbers");
  if (v.size() < minCount || v.size() > maxCount)
    throw SynthError(key, "expected " + std::to_string(minCount) + " to " +
                              std::to_string(maxCount) + " numbers");
  std::vector<float> out;
  for (const Json& e : v) {
    if (!e.is_number()) throw SynthError(key, "expected an array of numbers");
    // One element out of range rejects the whole list; nothing is clamped or skipped.
    out.push_back(Check(key, e.get<float>(), lo, hi));
  }
  return out;
}
std::vector<std::string> SynthParams::Strings(const char* key, std::vector<std::string> def,
                                              size_t minCount, size_t maxCount) {
  used_.insert(key);
  if (!json_.contains(key)) return def;
  const Json& v = json_.at(key);
  if (!v.is_array() || v.size() < minCount || v.size() > maxCount)
    throw SynthError(key, "expected an array of " + std::to_string(minCount) + " to " +
                              std::to_string(maxCount) + " names");
  std::vector<std::string> out;
  for (const Json& e : v) {
    if (!e.is_string()) throw SynthError(key, "expected an array of names");
    out.push_back(e.get<std::string>());
  }
  return out;
}
std::string SynthParams::Choice(const char* key, std::string def,
                                const std::vector<std::string>& options) {
  used_.insert(key);
  if (!json_.contains(key)) return def;
  const Json& v = json_.at(key);
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if (std::find(options.begin(), options.end(), s) != options.end()) return s;
  }
  // Reached both by a value that is not a string and by a string outside the options, so the two
  // give the same message.
  std::string list;
  for (const std::string& o : options) list += (list.empty() ? "" : ", ") + o;
  throw SynthError(key, "expected one of " + list);
}
void SynthParams::Finish() const {
  for (auto it = json_.begin(); it != json_.end(); ++it)
    if (!used_.count(it.key())) throw SynthError(it.key(), "unknown parameter for this recipe");
}

float SynthParams::Check(const char* key, float x, float lo, float hi) {
  // NaN compares false against both bounds, so it needs the explicit finite test to be caught.
  if (!std::isfinite(x) || x < lo || x > hi) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "must be between %g and %g", lo, hi);
    throw SynthError(key, buf);
  }
  return x;
}

std::vector<float> WhiteTable(SynthContext& c, size_t n) {
  std::vector<float> t(n);
  for (float& v : t) v = c.White();
  return t;
}

// Sparse random clicks for crackle and debris: about `perSecond` of them in [from, to) seconds.
std::vector<float> ImpulseTable(SynthContext& c, size_t n, float perSecond, float from, float to) {
  std::vector<float> t(n, 0.0f);
  // A reversed interval counts as empty and yields no clicks.
  const float span = std::max(0.0f, to - from);
  // For example, 40 per second from 0.25 to 0.75 s gives a span of 0.5 and exactly 20 clicks; only
  // their places are random.
  const int count = static_cast<int>(std::lround(perSecond * span));
  for (int k = 0; k < count; ++k) {
    const float when = from + c.rng.Range(0.0f, span);
    // Clicks timed beyond the table land on its last sample.
    const size_t i = std::min(n - 1, static_cast<size_t>(when * c.sr));
    // Size is 0.3 to 1 with a random sign; adding lets clicks that share a sample pile up, so
    // values can exceed 1.
    t[i] += c.rng.Range(0.3f, 1.0f) * (c.rng.Range(0, 2) ? 1.0f : -1.0f);
  }
  return t;
}

std::vector<std::string> SynthRecipes::Names() const {
  std::vector<std::string> out;
  for (const auto& [name, fn] : recipes_) out.push_back(name);
  return out;
}

SynthResult SynthRecipes::Synthesize(const std::string& recipe, const Json& params, int sampleRate,
                                     uint64_t seed) const {
  auto it = recipes_.find(recipe);
  if (it == recipes_.end()) {
    std::string list;
    for (const std::string& n : Names()) list += (list.empty() ? "" : ", ") + n;
    throw SynthError("recipe", "unknown recipe '" + recipe + "' (known: " + list + ")");
  }
  // Must precede the recipe call, because the reader looks values up by key and Finish walks the
  // keys, which needs an object.
  if (!params.is_object()) throw SynthError("", "expected an object of parameters");
  SynthParams p(params);
  // The generator starts anew from the seed on every call, so sounds do not depend on the order
  // they are synthesised in.
  SynthContext ctx{static_cast<float>(sampleRate), Random(seed)};
  SynthResult r = it->second(p, ctx);
  // The recipe's own loopable flag picks the method: a loop loses only its mean, since a filter
  // starting from silence would disturb the seam.
  synth::RemoveDc(r.samples, ctx.sr, r.loopable);
  return r;
}

}  // namespace gb
