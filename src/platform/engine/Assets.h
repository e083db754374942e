// The game's data folder: component types by name, templates and scenes as JSON, the scene build
// list, and the names of other asset kinds (materials, clips) that modules register.
//
// Templates are data/templates/<Name>.json and scenes data/scenes/<Name>.json; the folders are
// listed once when Assets is made, so a name that comes from the network or a scenario can only
// ever pick one of those files, never an arbitrary path.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Reflection.h"
#include "platform/input/InputBindings.h"

namespace gb {

// Data files nest objects and arrays at most this deep (an entity level takes two); deeper
// ones are a DataError, never a stack overflow in whatever walks them.
constexpr size_t kMaxDataDepth = 256;
// Parses a data file's text; a fault (malformed, a number out of range, too deep) is a DataError
// naming the file and the path inside it where the parser stopped.
Json ParseDataJson(const std::string& text, const std::string& file);

class Assets {
 public:
  explicit Assets(std::filesystem::path dataDir);

  const std::filesystem::path& dataDir() const { return dataDir_; }
  TypeRegistry& types() { return types_; }
  const TypeRegistry& types() const { return types_; }

  bool HasTemplate(std::string_view name) const { return templates_.count(std::string(name)) > 0; }
  // Parsed template JSON; throws DataError for an unknown name or malformed JSON.
  const Json& Template(std::string_view name) const;
  std::string TemplateFile(std::string_view name) const;
  std::vector<std::string> TemplateNames() const;

  bool HasScene(std::string_view name) const { return scenes_.count(std::string(name)) > 0; }
  const Json& Scene(std::string_view name) const;
  std::string SceneFile(std::string_view name) const;
  // data/scenes/index.json: the build list, scenes by index.
  const std::vector<std::string>& sceneIndex() const { return sceneIndex_; }
  int SceneIndexOf(std::string_view name) const;  // -1 when not in the build list

  // Other modules tell which names of their asset kinds exist ("material", "clip").
  void SetAssetKind(std::string kind, std::function<bool(std::string_view)> exists);
  bool AssetExists(std::string_view kind, std::string_view name) const;

  // The key and mouse bindings of input/bindings.json (none when the folder has no such file).
  const InputBindings& inputBindings() const { return inputBindings_; }

  // Reads a JSON file of the data folder (materials.json, sounds.json, ...); DataError on faults.
  Json ReadJson(const std::filesystem::path& relativePath) const;

  struct Entry {
    std::filesystem::path path;
    mutable std::shared_ptr<const Json> json;  // parsed on first use
  };

 private:
  const Json& Load(const Entry& e) const;

  std::filesystem::path dataDir_;
  TypeRegistry types_;
  std::map<std::string, Entry, std::less<>> templates_;
  std::map<std::string, Entry, std::less<>> scenes_;
  std::vector<std::string> sceneIndex_;
  InputBindings inputBindings_;
  std::map<std::string, std::function<bool(std::string_view)>, std::less<>> kinds_;
};

}  // namespace gb
