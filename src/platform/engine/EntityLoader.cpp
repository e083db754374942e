/*
 * Turns entity JSON into a live tree in two passes. Build recurses over the JSON, creating
 * entities and components and queueing each component's JSON in pending_; ApplyFields then walks
 * that queue and sets the values, when every entity a reference could name exists. A template
 * reference re-enters Build with the template's own JSON and file name, and keys beside the
 * reference are applied on top of the result. The queue holds pointers, so the JSON and file names
 * given to Build must outlive ApplyFields.
 */
#include "platform/engine/EntityLoader.h"

#include <nlohmann/json.hpp>

#include <set>

#include "platform/engine/Assets.h"
#include "platform/engine/Entity.h"
#include "platform/engine/World.h"

namespace gb {

namespace {
constexpr int kMaxTemplateDepth = 16;
// A closed set: Build rejects any other key, so a misspelt one is an error instead of being
// ignored. A new key needs an entry here as well as code in Build.
const std::set<std::string, std::less<>> kEntityKeys = {
    "name",     "tag",   "layer",      "active",   "position",
    "rotation", "scale", "components", "children", "template"};

// The root's path is empty, so its first component becomes "/components/0", and component 2 of its
// first child "/children/0/components/2".
std::string JoinPath(const std::string& base, const std::string& key) {
  return base + "/" + key;
}

// JsonVector3 does not know where its value came from, so its exception is rethrown with the file,
// path and key.
Vector3 ReadVec(const Json& j, const std::string& file, const std::string& path, const char* key) {
  try {
    return detail::JsonVector3(j);
  } catch (const std::invalid_argument& e) {
    throw DataError(file, path, key, e.what());
  }
}
}  // namespace

// No JSON names the template here, so an unknown name is reported with an empty file and path.
Entity* EntityLoader::BuildTemplate(std::string_view name, Entity* parent) {
  if (!assets_.HasTemplate(name))
    throw DataError("", "", "template", "unknown template '" + std::string(name) + "'");
  return BuildTemplateAt(name, assets_.TemplateFile(name), "", parent);
}

// A template expanded where `file` at `jsonPath` names it: its entities are the template's own,
// and references inside it resolve against its root.
Entity* EntityLoader::BuildTemplateAt(std::string_view name, const std::string& file,
                                      const std::string& jsonPath, Entity* parent) {
  // Checked before the increment, so a throw here leaves the count balanced. With 16 expansions
  // open the 17th throws, which is what ends a template that contains itself.
  if (templateDepth_ >= kMaxTemplateDepth)
    throw DataError(file, jsonPath, "template", "templates nest too deep (a cycle?)");
  ++templateDepth_;
  // The destructor also runs when Build throws, keeping the depth correct during unwinding.
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{templateDepth_};
  const Json& json = assets_.Template(name);
  // Pending entries keep a pointer to this string. A deque does not move its elements on
  // emplace_back; a vector could reallocate and leave them dangling.
  const std::string& templateFile = files_.emplace_back(assets_.TemplateFile(name));
  const size_t firstPending = pending_.size();
  Entity* e = Build(json, templateFile, "", parent);
  // Nested templates have already stamped their own entries, so only the null ones are filled. If
  // this template queued entries 3 and 4 and a nested one queued 5, then 3 and 4 get this root and
  // 5 keeps its own.
  for (size_t i = firstPending; i < pending_.size(); ++i)
    if (!pending_[i].refRoot) pending_[i].refRoot = e;
  return e;
}

Entity* EntityLoader::Build(const Json& json, const std::string& file, const std::string& jsonPath,
                            Entity* parent) {
  if (!json.is_object()) throw DataError(file, jsonPath, "", "expected an entity object");
  // Entity trees built in code never went through the parser's bound: the same one here.
  if (depth_ >= static_cast<int>(kMaxDataDepth / 2))
    throw DataError(file, jsonPath, "children",
                    "entities nest deeper than " + std::to_string(kMaxDataDepth / 2) + " levels");
  ++depth_;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  for (auto& [key, value] : json.items())
    if (!kEntityKeys.count(key)) throw DataError(file, jsonPath, key, "unknown entity key");

  Entity* e = nullptr;
  if (json.contains("template")) {
    const Json& t = json["template"];
    if (!t.is_string()) throw DataError(file, jsonPath, "template", "expected a template name");
    const std::string& name = t.get_ref<const std::string&>();
    if (!assets_.HasTemplate(name))
      throw DataError(file, jsonPath, "template", "unknown template '" + name + "'");
    // Not added to created_ here, since the inner Build has already recorded the template's root.
    e = BuildTemplateAt(name, file, jsonPath, parent);
  } else {
    e = world_.NewEntity("Entity", parent);
    e->constructing_ = true;
    created_.push_back(e);
  }

  // From here on, keys override a template's root, and an absent key keeps its value: over a
  // template with layer 3, "layer": 5 gives 5 and no layer leaves 3. Components and children are
  // added to the template's own.
  if (json.contains("name")) {
    if (!json["name"].is_string()) throw DataError(file, jsonPath, "name", "expected a string");
    e->name_ = json["name"].get<std::string>();
  }
  if (json.contains("tag")) {
    if (!json["tag"].is_string()) throw DataError(file, jsonPath, "tag", "expected a string");
    e->tag_ = json["tag"].get<std::string>();
  }
  if (json.contains("layer")) {
    const Json& l = json["layer"];
    if (!l.is_number_integer() || l.get<int>() < 0 || l.get<int>() > 31)
      throw DataError(file, jsonPath, "layer", "expected an integer 0..31");
    e->layer_ = l.get<int>();
  }
  if (json.contains("active")) {
    if (!json["active"].is_boolean())
      throw DataError(file, jsonPath, "active", "expected true or false");
    e->activeSelf_ = json["active"].get<bool>();
  }
  if (json.contains("position"))
    e->transform_.SetLocalPosition(ReadVec(json["position"], file, jsonPath, "position"));
  if (json.contains("rotation")) {
    try {
      Quaternion q;
      FieldCodec<Quaternion>::Load(q, json["rotation"], LoadContext{});
      e->transform_.SetLocalRotation(q);
    } catch (const std::invalid_argument& ex) {
      throw DataError(file, jsonPath, "rotation", ex.what());
    }
  }
  if (json.contains("scale"))
    e->transform_.SetLocalScale(ReadVec(json["scale"], file, jsonPath, "scale"));

  if (json.contains("components")) {
    const Json& comps = json["components"];
    if (!comps.is_array()) throw DataError(file, jsonPath, "components", "expected an array");
    for (size_t i = 0; i < comps.size(); ++i) {
      std::string cpath = JoinPath(jsonPath, "components/" + std::to_string(i));
      const Json& cj = comps[i];
      if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
        throw DataError(file, cpath, "type", "expected a component object with a \"type\"");
      const std::string& typeName = cj["type"].get_ref<const std::string&>();
      const TypeInfo* type = assets_.types().Find(typeName);
      if (!type) throw DataError(file, cpath, "type", "unknown component type '" + typeName + "'");
      if (!type->create) throw DataError(file, cpath, "type", "'" + typeName + "' is abstract");
      const bool wasConstructing = e->constructing_;
      e->constructing_ = true;  // a template's root under overrides is still unborn here
      Component* c = e->AddComponent(*type);
      e->constructing_ = wasConstructing;
      // refRoot starts null. BuildTemplateAt fills it for components inside a template, but those
      // listed beside a "template" key are queued after it returns, so their references belong to
      // the surrounding tree.
      pending_.push_back({c, &cj, &file, std::move(cpath), nullptr});
    }
  }
  if (json.contains("children")) {
    const Json& kids = json["children"];
    if (!kids.is_array()) throw DataError(file, jsonPath, "children", "expected an array");
    for (size_t i = 0; i < kids.size(); ++i)
      Build(kids[i], file, JoinPath(jsonPath, "children/" + std::to_string(i)), e);
  }
  return e;
}

// Runs in queue order and leaves pending_ filled, so a second call would set every field again.
void EntityLoader::ApplyFields(Entity* root, const std::vector<Entity*>* sceneRoots) {
  for (const PendingFields& p : pending_) {
    LoadContext ctx;
    ctx.world = &world_;
    ctx.assets = &assets_;
    ctx.root = p.refRoot ? p.refRoot : root;
    // Template entries get no scene roots, which keeps their references tied to the template's own
    // root even inside a scene.
    if (!p.refRoot) ctx.sceneRoots = sceneRoots;
    ApplyComponentFields(p, ctx);
  }
}

void EntityLoader::ApplyComponentFields(const PendingFields& p, const LoadContext& ctx) {
  Component* c = p.component;
  const std::string& file = *p.file;
  const std::string& jsonPath = p.jsonPath;
  const TypeInfo& type = c->GetType();
  const auto fields = type.AllFields();
  for (auto& [key, value] : p.json->items()) {
    // Build has already used the type to create the component.
    if (key == "type") continue;
    if (key == "enabled") {
      if (!value.is_boolean()) throw DataError(file, jsonPath, key, "expected true or false");
      // Applied without lifecycle: the component is not awake yet.
      c->SetEnabled(value.get<bool>());
      continue;
    }
    // The search does not stop at a match, so if two fields share a name the last one in
    // AllFields() wins.
    const FieldInfo* f = nullptr;
    for (const FieldInfo* fi : fields)
      if (fi->name == key) f = fi;
    if (!f) throw DataError(file, jsonPath, key, "unknown field of " + type.name);
    try {
      // Copied per field so that one field's path does not carry over to the next.
      LoadContext fctx = ctx;
      fctx.file = file;
      fctx.jsonPath = jsonPath + "/" + key;
      f->set(*c, value, fctx);
    } catch (const std::invalid_argument& ex) {
      throw DataError(file, jsonPath, key, ex.what());
    } catch (const nlohmann::json::exception& ex) {
      throw DataError(file, jsonPath, key, ex.what());
    }
  }
}

}  // namespace gb
