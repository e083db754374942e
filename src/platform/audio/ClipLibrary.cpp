/*
 * Builds the library of named clips from sounds.json, each either read from a WAV file in the data
 * folder or synthesized from a recipe. FromJson works in three steps: it checks the entries into a
 * list of jobs, several threads fill in the jobs' clips, and the calling thread moves the results
 * into the library. Faults in the data come out as DataError with the path of the offending entry,
 * and one bad entry fails the whole load. Afterwards clips are looked up by name through Get,
 * which hands out pointers into the library.
 */
#include "platform/audio/ClipLibrary.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/audio/ClipSynth.h"
#include "platform/audio/SynthDsp.h"
#include "platform/audio/WavFile.h"
#include "platform/engine/Assets.h"

namespace gb {

namespace fs = std::filesystem;

namespace {

// The default seed depends on the name alone, so renaming a clip changes its noise unless the
// entry gives a seed.
uint64_t NameSeed(std::string_view name) {  // FNV-1a: each clip gets its own stable noise
  uint64_t h = 1469598103934665603ull;
  for (char ch : name) {
    h ^= static_cast<uint8_t>(ch);
    h *= 1099511628211ull;
  }
  return h;
}

// The data folder's own file for a relative path, or an empty path when it would leave the
// folder (absolute paths, "..", or a symlink pointing outside).
fs::path ResolveInside(const fs::path& dataDir, const std::string& relative) {
  const fs::path rel(relative);
  // On Windows "C:x.wav" and "/x.wav" are not absolute, yet both would leave the folder, hence the
  // root checks.
  if (relative.empty() || rel.is_absolute() || rel.has_root_name() || rel.has_root_directory())
    return {};
  // Refuses "a/../b.wav" too, although it would end up inside.
  for (const fs::path& part : rel)
    if (part == "..") return {};
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(dataDir, ec);
  if (ec) return {};
  // Resolves symlinks in the part that exists and accepts a path that does not, so a missing file
  // is not caught here but when it is read.
  const fs::path full = fs::weakly_canonical(dataDir / rel, ec);
  if (ec) return {};
  auto r = root.begin();
  auto f = full.begin();
  // Compared part by part, because as plain text "/database/x" would pass for something inside
  // "/data".
  for (; r != root.end(); ++r, ++f)
    if (f == full.end() || *r != *f) return {};
  return full;
}

}  // namespace

std::shared_ptr<ClipLibrary> ClipLibrary::Load(const Assets& assets, const SynthRecipes& recipes) {
  return Load(assets.dataDir(), recipes);
}

std::shared_ptr<ClipLibrary> ClipLibrary::Load(const fs::path& dataDir,
                                               const SynthRecipes& recipes) {
  const fs::path file = dataDir / "sounds.json";
  std::error_code ec;
  // Having no sounds.json is allowed and gives an empty library; one that exists but cannot be
  // opened is an error.
  if (!fs::exists(file, ec)) return std::make_shared<ClipLibrary>();
  std::ifstream in(file);
  if (!in) throw DataError(file.string(), "", "", "cannot open the file");
  std::stringstream text;
  text << in.rdbuf();
  // Every fault of the text (malformed, a number out of range, too deep) names the file and the
  // path where the parser stopped.
  const Json json = ParseDataJson(text.str(), file.string());
  return FromJson(json, dataDir, file.string(), recipes);
}

std::shared_ptr<ClipLibrary> ClipLibrary::FromJson(const Json& json, const fs::path& dataDir,
                                                   const std::string& file,
                                                   const SynthRecipes& recipes) {
  // Returns the error instead of throwing it, so that each use reads as a throw and plainly ends
  // the path there.
  auto fail = [&](const std::string& path, const std::string& field, const std::string& msg) {
    return DataError(file, path, field, msg);
  };
  if (!json.is_object()) throw fail("", "", "expected an object with \"clips\"");
  // Unknown keys are refused, so a misspelled one is reported instead of silently having no
  // effect.
  for (auto it = json.begin(); it != json.end(); ++it)
    if (it.key() != "sampleRate" && it.key() != "clips" && it.key() != "note")
      throw fail("/" + it.key(), it.key(), "unknown key (expected sampleRate, clips)");
  int defaultRate = 48000;
  if (json.contains("sampleRate")) {
    const Json& r = json["sampleRate"];
    if (!r.is_number_integer() || (r.get<int>() != 44100 && r.get<int>() != 48000))
      throw fail("/sampleRate", "sampleRate", "expected 44100 or 48000");
    defaultRate = r.get<int>();
  }
  auto library = std::make_shared<ClipLibrary>();
  if (!json.contains("clips")) return library;
  const Json& clips = json["clips"];
  if (!clips.is_object()) throw fail("/clips", "clips", "expected an object of clips by name");

  // Check every entry first, then make the clips on a few threads: synthesis is most of the
  // load time and the entries do not depend on each other.
  struct Job {
    std::string name, path;
    const Json* entry = nullptr;
    int rate = 48000;
    float peak = 0.89f;  // -1 dBFS: loud, with room for the mixer
    bool normalize = true;
    uint64_t seed = 0;
    // Unset leaves the flag as the recipe or the WAV reader gave it; an explicit false still
    // overrides a true.
    std::optional<bool> loopable;
    fs::path file;  // for WAV entries
    std::string fileText;
    AudioClip clip;
    std::exception_ptr error;
  };
  std::vector<Job> jobs;
  for (auto it = clips.begin(); it != clips.end(); ++it) {
    Job job;
    job.name = it.key();
    job.path = "/clips/" + job.name;
    const std::string& path = job.path;
    const Json& entry = it.value();
    // Points into json, which belongs to the caller; the threads that read it are joined before
    // this function returns.
    job.entry = &entry;
    if (job.name.empty()) throw fail(path, "", "a clip needs a name");
    if (!entry.is_object()) throw fail(path, "", "expected an object");
    const bool hasRecipe = entry.contains("recipe");
    const bool hasFile = entry.contains("file");
    // Equal means both or neither, and either case is refused.
    if (hasRecipe == hasFile) throw fail(path, "", "give either \"recipe\" or \"file\"");

    job.rate = defaultRate;
    if (entry.contains("sampleRate")) {
      const Json& r = entry["sampleRate"];
      if (!r.is_number_integer() || (r.get<int>() != 44100 && r.get<int>() != 48000))
        throw fail(path + "/sampleRate", "sampleRate", "expected 44100 or 48000");
      job.rate = r.get<int>();
    }
    if (entry.contains("peak")) {
      const Json& pk = entry["peak"];
      if (!pk.is_number() || pk.get<float>() <= 0 || pk.get<float>() > 1)
        throw fail(path + "/peak", "peak", "expected a number in (0, 1]");
      job.peak = pk.get<float>();
    }
    job.seed = NameSeed(job.name);
    if (entry.contains("seed")) {
      const Json& sd = entry["seed"];
      if (!sd.is_number_integer() || sd.get<int64_t>() < 0)
        throw fail(path + "/seed", "seed", "expected a non-negative integer");
      job.seed = sd.get<uint64_t>();
    }
    if (entry.contains("loopable")) {
      if (!entry["loopable"].is_boolean())
        throw fail(path + "/loopable", "loopable", "expected true or false");
      job.loopable = entry["loopable"].get<bool>();
    }
    if (entry.contains("note") && !entry["note"].is_string())
      throw fail(path + "/note", "note", "expected a string");

    if (hasFile) {
      // A file clip may not give sampleRate or seed, as those only steer synthesis. Recipe entries
      // get no such key check here; the whole entry is passed to Synthesize.
      for (auto k = entry.begin(); k != entry.end(); ++k)
        if (k.key() != "file" && k.key() != "peak" && k.key() != "loopable" && k.key() != "note")
          throw fail(path + "/" + k.key(), k.key(), "unknown key for a file clip");
      if (!entry["file"].is_string()) throw fail(path + "/file", "file", "expected a path");
      job.fileText = entry["file"].get<std::string>();
      job.file = ResolveInside(dataDir, job.fileText);
      if (job.file.empty())
        throw fail(path + "/file", "file",
                   "'" + job.fileText + "' is not a path inside the data folder");
      job.normalize = entry.contains("peak");  // files keep their own level unless asked
    } else if (!entry["recipe"].is_string()) {
      throw fail(path + "/recipe", "recipe", "expected a name");
    }
    jobs.push_back(std::move(job));
  }

  // Runs on several threads at once, so whatever it calls must cope with that, Synthesize on the
  // shared recipes above all. Each call writes to its own job only.
  auto make = [&](Job& job) {
    try {
      // An empty path can only mean a recipe here, since a file that did not resolve has already
      // thrown.
      if (!job.file.empty()) {
        try {
          job.clip = ReadWav(job.file, job.name);
        } catch (const WavError& e) {
          throw fail(job.path + "/file", "file", job.fileText + ": " + e.what());
        }
      } else {
        SynthResult r;
        try {
          r = recipes.Synthesize((*job.entry)["recipe"].get<std::string>(), *job.entry, job.rate,
                                 job.seed);
        } catch (const SynthError& e) {
          // With a field the error points at, say, "/clips/wind/cutoff"; without one it points at
          // the entry itself.
          throw fail(e.field.empty() ? job.path : job.path + "/" + e.field, e.field, e.what());
        }
        job.clip.name = job.name;
        job.clip.sampleRate = job.rate;
        job.clip.samples = std::move(r.samples);
        job.clip.loopable = r.loopable;
      }
      // Comes before the check for an empty clip, so Normalize can be handed no samples at all.
      if (job.normalize) synth::Normalize(job.clip.samples, job.peak);
      if (job.loopable) job.clip.loopable = *job.loopable;
      if (job.clip.samples.empty()) throw fail(job.path, "", "the clip has no samples");
    } catch (...) {
      // An exception that leaves a thread's function ends the program, so it is stored here and
      // thrown again after the join.
      job.error = std::current_exception();
    }
  };
  // 3 jobs on 16 cores use 3 threads, 100 jobs use 8. hardware_concurrency may return 0 when it
  // does not know, hence the floor of 1.
  const size_t threads =
      std::min<size_t>({jobs.size(), std::max(1u, std::thread::hardware_concurrency()), 8});
  std::atomic<size_t> next{0};
  auto worker = [&] {
    // fetch_add gives each index to one thread only, so jobs need no lock, and a thread stuck on a
    // slow clip does not hold up the others.
    for (size_t i; (i = next.fetch_add(1)) < jobs.size();) make(jobs[i]);
  };
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread works as well. With no jobs, no thread starts and
  // worker returns at once.
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();

  // Walks the jobs in list order, not in the order the threads finished, so the same data reports
  // the same error each time.
  for (Job& job : jobs) {
    if (job.error) std::rethrow_exception(job.error);  // the first bad entry in file order
    library->clips_[job.name] = std::make_unique<AudioClip>(std::move(job.clip));
  }
  return library;
}

// Null for an unknown name. Each clip has its own allocation, so the pointer survives adding other
// names, but not the library itself.
const AudioClip* ClipLibrary::Get(std::string_view name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : it->second.get();
}

std::vector<std::string> ClipLibrary::Names() const {
  std::vector<std::string> out;
  out.reserve(clips_.size());
  for (const auto& [name, clip] : clips_) out.push_back(name);
  return out;
}

void ClipLibrary::RegisterAssetKind(Assets& assets) const {
  // Needs a library owned by a shared_ptr, otherwise shared_from_this throws. The callback keeps
  // its own share, so the library lives at least as long as the callback does.
  std::shared_ptr<const ClipLibrary> self = shared_from_this();
  assets.SetAssetKind("clip", [self](std::string_view name) { return self->Has(name); });
}

void ClipLibrary::Add(AudioClip clip) {
  // Copied first, because clip is moved from in the next statement. Adding a name that exists
  // destroys the old clip, so pointers from Get to it must no longer be in use.
  std::string name = clip.name;
  clips_[std::move(name)] = std::make_unique<AudioClip>(std::move(clip));
}

}  // namespace gb
