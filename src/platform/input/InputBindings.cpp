// Reading a bindings file; every fault names the entry and the field.
#include "platform/input/InputBindings.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace gb {

namespace {

using Json = nlohmann::json;

// Walks the keys the entry has, not the accepted ones, so a misspelt optional field such as
// "postive" is reported instead of passing as absent. The callers check that the entry is an
// object first.
void OnlyFields(const Json& entry, const std::string& path, std::initializer_list<const char*> ok) {
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    bool known = false;
    for (const char* k : ok) known = known || it.key() == k;
    if (!known) throw InputBindingsError(path, it.key(), "unknown field");
  }
}

std::string Name(const Json& entry, const std::string& path, std::set<std::string>& seen) {
  if (!entry.contains("name") || !entry["name"].is_string() ||
      entry["name"].get<std::string>().empty())
    throw InputBindingsError(path, "name", "expected a name");
  std::string name = entry["name"].get<std::string>();
  // insert() returns false in .second when the name is already in the set. The comparison is
  // exact, so "Jump" and "jump" count as two names.
  if (!seen.insert(name).second) throw InputBindingsError(path, "name", "'" + name + "' twice");
  return name;
}

// An absent field and an empty array both give an empty list. File order is kept, and a key listed
// twice stays twice.
std::vector<KeyCode> Keys(const Json& entry, const std::string& path, const char* field) {
  std::vector<KeyCode> keys;
  if (!entry.contains(field)) return keys;
  const Json& list = entry[field];
  if (!list.is_array()) throw InputBindingsError(path, field, "expected an array of key names");
  for (const Json& k : list) {
    // None doubles as the failure mark: a non-string element, an unknown name and the literal
    // "None" all end in the error below.
    const KeyCode key = k.is_string() ? KeyFromName(k.get<std::string>()) : KeyCode::None;
    if (key == KeyCode::None)
      throw InputBindingsError(
          path, field,
          "unknown key " + (k.is_string() ? "'" + k.get<std::string>() + "'" : k.dump()));
    keys.push_back(key);
  }
  return keys;
}

}  // namespace

InputBindings LoadInputBindings(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw InputBindingsError("", "", "cannot open " + file.string());
  Json json;
  try {
    json = Json::parse(in);
  } catch (const Json::parse_error& e) {
    // Rewraps the JSON library's exception so that callers have one error type to catch; an empty
    // file ends up here too.
    throw InputBindingsError("", "", std::string("malformed JSON: ") + e.what());
  }
  return InputBindingsFromJson(json);
}

// The optional player-facing description of an entry.
static std::string Use(const Json& e, const std::string& path) {
  // Absent reads the same as an explicit empty string.
  if (!e.contains("use")) return {};
  if (!e["use"].is_string()) throw InputBindingsError(path, "use", "expected a string");
  return e["use"].get<std::string>();
}

// The result is built in a local and the first fault throws, so a caller gets a complete set or
// none.
InputBindings InputBindingsFromJson(const Json& json) {
  if (!json.is_object()) throw InputBindingsError("", "", "expected an object");
  // "note" is accepted here but not read.
  OnlyFields(json, "", {"axes", "buttons", "note"});
  InputBindings out;
  // One set per array: an axis and a button may share a name, two axes may not.
  std::set<std::string> axisNames, buttonNames;
  if (json.contains("axes")) {
    if (!json["axes"].is_array()) throw InputBindingsError("", "axes", "expected an array");
    for (size_t i = 0; i < json["axes"].size(); ++i) {
      const Json& e = json["axes"][i];
      // Indices count from 0, so the third axis is reported as "/axes/2".
      const std::string path = "/axes/" + std::to_string(i);
      if (!e.is_object()) throw InputBindingsError(path, "", "expected an object");
      OnlyFields(e, path, {"name", "positive", "negative", "mouse", "use"});
      InputAxisBinding b;
      b.name = Name(e, path, axisNames);
      b.positive = Keys(e, path, "positive");
      b.negative = Keys(e, path, "negative");
      if (e.contains("mouse")) {
        const Json& m = e["mouse"];
        // A value that is not a string compares unequal to both letters and reaches the throw; so
        // does "X".
        if (m == "x")
          b.mouseAxis = 0;
        else if (m == "y")
          b.mouseAxis = 1;
        else
          throw InputBindingsError(path, "mouse", "expected \"x\" or \"y\"");
        // Tests the parsed lists, so Keys must have run before; an empty "positive" array beside
        // "mouse" passes.
        if (!b.positive.empty() || !b.negative.empty())
          throw InputBindingsError(path, "mouse", "a mouse axis takes no keys");
      }
      b.use = Use(e, path);
      out.axes.push_back(std::move(b));
    }
  }
  if (json.contains("buttons")) {
    if (!json["buttons"].is_array()) throw InputBindingsError("", "buttons", "expected an array");
    for (size_t i = 0; i < json["buttons"].size(); ++i) {
      const Json& e = json["buttons"][i];
      const std::string path = "/buttons/" + std::to_string(i);
      if (!e.is_object()) throw InputBindingsError(path, "", "expected an object");
      OnlyFields(e, path, {"name", "keys", "wheel", "use"});
      InputButtonBinding b;
      b.name = Name(e, path, buttonNames);
      b.keys = Keys(e, path, "keys");
      if (e.contains("wheel")) {
        // Checked first because get<bool>() on another type would throw the library's own
        // exception, without the entry's path.
        if (!e["wheel"].is_boolean())
          throw InputBindingsError(path, "wheel", "expected true or false");
        b.wheel = e["wheel"].get<bool>();
      }
      b.use = Use(e, path);
      out.buttons.push_back(std::move(b));
    }
  }
  return out;
}

}  // namespace gb
