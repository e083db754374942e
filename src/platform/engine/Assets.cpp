/*
 * Indexes the data folder's template and scene files by name, then parses each file when it is
 * first asked for and keeps the result. The constructor must list the scenes before it reads the
 * build list, because every listed name is checked against them. File contents pass through
 * ReadJson into ParseDataJson, which follows the parser's position so that a DataError can name
 * the spot.
 */
#include "platform/engine/Assets.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace gb {

namespace fs = std::filesystem;

// The key is the file name without folder or extension, so subfolders only organise files:
// templates/a/Door.json is "Door". Two files with the same stem share one entry, and the one
// visited last wins. A missing folder adds nothing.
static void ListJson(const fs::path& dir, std::map<std::string, Assets::Entry, std::less<>>& out) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  for (auto& entry : fs::recursive_directory_iterator(dir, ec)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    const std::string name = entry.path().stem().string();
    // The build list lies among the scenes and would otherwise be listed as a scene itself.
    if (name == "index") continue;
    out[name].path = entry.path();
  }
}

Assets::Assets(fs::path dataDir) : dataDir_(std::move(dataDir)) {
  ListJson(dataDir_ / "templates", templates_);
  ListJson(dataDir_ / "scenes", scenes_);
  const fs::path index = dataDir_ / "scenes" / "index.json";
  if (fs::exists(index)) {
    const Json j = ReadJson("scenes/index.json");
    if (!j.is_array()) throw DataError(index.string(), "", "", "expected an array of scene names");
    for (size_t i = 0; i < j.size(); ++i) {
      // A bad third element is reported at "/2", its JSON pointer in the index file.
      if (!j[i].is_string() || !HasScene(j[i].get<std::string>()))
        throw DataError(index.string(), "/" + std::to_string(i), "",
                        "expected the name of a scene in data/scenes");
      sceneIndex_.push_back(j[i].get<std::string>());
    }
  }
  const fs::path bindings = dataDir_ / "input" / "bindings.json";
  if (fs::exists(bindings)) {
    try {
      inputBindings_ = InputBindingsFromJson(ReadJson("input/bindings.json"));
    } catch (const InputBindingsError& e) {
      // InputBindingsError carries no file name here, so it is rethrown with one. A DataError from
      // ReadJson already has its file and is not caught.
      throw DataError(bindings.string(), e.jsonPath, e.field, e.what());
    }
  }
}

namespace {
// Where the parser is, as a JSON pointer: one frame per open object (its latest key) or array
// (the index of the element being read).
struct JsonCursor {
  struct Frame {
    bool array;
    std::string key;
    size_t index = 0;
  };
  std::vector<Frame> frames;

  void Completed() {  // a value of the innermost container is complete
    // Only arrays count elements; an object's frame keeps its key until the next one arrives.
    if (!frames.empty() && frames.back().array) ++frames.back().index;
  }
  // The path of the container being read, and the field inside it (an object's key).
  std::pair<std::string, std::string> Where() const {
    // While reading b in {"a": [1, {"b": 2}]}, the frames are key a, index 1 and key b, which
    // gives the path "/a/1" and the field "b".
    std::string path;
    for (size_t i = 0; i + 1 < frames.size(); ++i)
      path += "/" + (frames[i].array ? std::to_string(frames[i].index) : frames[i].key);
    if (frames.empty()) return {path, ""};
    const Frame& last = frames.back();
    if (last.array) return {path + "/" + std::to_string(last.index), ""};
    return {path, last.key};
  }
};
}  // namespace

Json ParseDataJson(const std::string& text, const std::string& file) {
  JsonCursor cursor;
  using Event = nlohmann::json::parse_event_t;
  auto track = [&](int /*depth*/, Event event, Json& parsed) {
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        // Checked before the push, so 256 open containers are accepted and the next one throws,
        // with the cursor still at the place that would hold it.
        if (cursor.frames.size() >= kMaxDataDepth) {
          auto [path, field] = cursor.Where();
          throw DataError(file, path, field,
                          "nested deeper than " + std::to_string(kMaxDataDepth) + " levels");
        }
        cursor.frames.push_back({event == Event::array_start, {}, 0});
        break;
      case Event::key:
        cursor.frames.back().key = parsed.get<std::string>();
        break;
      case Event::object_end:
      case Event::array_end:
        // The pop comes first so that Completed advances the enclosing array, not the one just
        // closed: in [[1], 2] the outer index goes from 0 to 1.
        cursor.frames.pop_back();
        cursor.Completed();
        break;
      case Event::value:
        cursor.Completed();
        break;
    }
    // True tells the parser to keep the value; false would drop it from the result.
    return true;
  };
  try {
    // The cursor lives outside the try block, so the handlers can still read where parsing
    // stopped. parse_error derives from exception and has to be caught first.
    return Json::parse(text, track);
  } catch (const nlohmann::json::parse_error& e) {
    auto [path, field] = cursor.Where();
    throw DataError(file, path, field, std::string("malformed JSON: ") + e.what());
  } catch (const nlohmann::json::exception& e) {  // e.g. a number out of range (1e400)
    auto [path, field] = cursor.Where();
    throw DataError(file, path, field, std::string("bad JSON value: ") + e.what());
  }
}

Json Assets::ReadJson(const fs::path& relativePath) const {
  const fs::path path = dataDir_ / relativePath;
  std::ifstream in(path);
  if (!in) throw DataError(path.string(), "", "", "cannot open the file");
  std::stringstream ss;
  ss << in.rdbuf();
  return ParseDataJson(ss.str(), path.string());
}

const Json& Assets::Load(const Entry& e) const {
  // Entry paths already include the data folder and ReadJson prepends it again, so it is stripped
  // here: data/scenes/A.json becomes scenes/A.json. If parsing throws, json stays null and the
  // next call tries again.
  if (!e.json) e.json = std::make_shared<const Json>(ReadJson(fs::relative(e.path, dataDir_)));
  return *e.json;
}

const Json& Assets::Template(std::string_view name) const {
  auto it = templates_.find(name);
  if (it == templates_.end())
    throw DataError("", "", "template", "unknown template '" + std::string(name) + "'");
  return Load(it->second);
}

std::string Assets::TemplateFile(std::string_view name) const {
  auto it = templates_.find(name);
  // Unlike Template, an unknown name gives an empty string instead of an exception.
  return it == templates_.end() ? std::string() : it->second.path.string();
}

std::vector<std::string> Assets::TemplateNames() const {
  std::vector<std::string> out;
  for (auto& [n, e] : templates_) out.push_back(n);
  return out;
}

const Json& Assets::Scene(std::string_view name) const {
  auto it = scenes_.find(name);
  if (it == scenes_.end())
    throw DataError("", "", "scene", "unknown scene '" + std::string(name) + "'");
  return Load(it->second);
}

std::string Assets::SceneFile(std::string_view name) const {
  auto it = scenes_.find(name);
  return it == scenes_.end() ? std::string() : it->second.path.string();
}

int Assets::SceneIndexOf(std::string_view name) const {
  // If the build list repeats a name, its first position is returned.
  for (size_t i = 0; i < sceneIndex_.size(); ++i)
    if (sceneIndex_[i] == name) return static_cast<int>(i);
  return -1;
}

void Assets::SetAssetKind(std::string kind, std::function<bool(std::string_view)> exists) {
  kinds_[std::move(kind)] = std::move(exists);
}

bool Assets::AssetExists(std::string_view kind, std::string_view name) const {
  // Answered before kinds_ is searched, so a check registered under "template" or "scene" is not
  // consulted.
  if (kind == "template") return HasTemplate(name);
  if (kind == "scene") return HasScene(name);
  auto it = kinds_.find(kind);
  return it == kinds_.end() ? true : it->second(name);  // kinds nobody registered are not checked
}

}  // namespace gb
