/*
 * Turns component field values into JSON and back, and answers name lookups on the type tables
 * that drive this. Apart from raw JSON, a codec's Load checks the kind of value and throws
 * std::invalid_argument on a mismatch. References travel as text paths: EntityPath writes them,
 * and LoadContext::ResolveEntity finds the entity again while loading. TypeInfo lookups walk from
 * the derived type through its base pointers, and TypeRegistry maps names to TypeInfo objects it
 * does not own.
 */
#include "platform/engine/Reflection.h"

#include <nlohmann/json.hpp>

#include "platform/engine/Assets.h"
#include "platform/engine/Entity.h"
#include "platform/engine/World.h"

namespace gb {

// ---- the built-in codecs (out of line, so the header needs only the JSON declarations) ----

Json FieldCodec<int>::Save(int v) {
  return v;
}
void FieldCodec<int>::Load(int& v, const Json& j, const LoadContext&) {
  if (j.is_boolean()) throw std::invalid_argument("expected an integer");
  if (j.is_number_integer()) {
    v = j.get<int>();
    return;
  }
  // A float is accepted when it is whole: 3.0 loads as 3, while 3.5 truncates to 3, no longer
  // compares equal and falls through to the throw.
  if (j.is_number_float() &&
      j.get<double>() == static_cast<double>(static_cast<int>(j.get<double>()))) {
    v = static_cast<int>(j.get<double>());
    return;
  }
  throw std::invalid_argument("expected an integer");
}
Json FieldCodec<float>::Save(float v) {
  return v;
}
void FieldCodec<float>::Load(float& v, const Json& j, const LoadContext&) {
  v = detail::JsonNumber(j);
}
Json FieldCodec<bool>::Save(bool v) {
  return v;
}
void FieldCodec<bool>::Load(bool& v, const Json& j, const LoadContext&) {
  if (!j.is_boolean()) throw std::invalid_argument("expected true or false");
  v = j.get<bool>();
}
Json FieldCodec<std::string>::Save(const std::string& v) {
  return v;
}
void FieldCodec<std::string>::Load(std::string& v, const Json& j, const LoadContext&) {
  if (!j.is_string()) throw std::invalid_argument("expected a string");
  v = j.get<std::string>();
}
Json FieldCodec<Vector2>::Save(Vector2 v) {
  return Json::array({v.x, v.y});
}
void FieldCodec<Vector2>::Load(Vector2& v, const Json& j, const LoadContext&) {
  if (!j.is_array() || j.size() != 2) throw std::invalid_argument("expected [x, y]");
  // Both elements are converted before v is assigned, so a bad second element leaves v as it was.
  v = {detail::JsonNumber(j[0]), detail::JsonNumber(j[1])};
}
Json FieldCodec<Vector3>::Save(Vector3 v) {
  return Json::array({v.x, v.y, v.z});
}
void FieldCodec<Vector3>::Load(Vector3& v, const Json& j, const LoadContext&) {
  v = detail::JsonVector3(j);
}
Json FieldCodec<Quaternion>::Save(Quaternion q) {
  const Vector3 e = q.eulerAngles();
  return Json::array({e.x, e.y, e.z});
}
Json FieldCodec<Color>::Save(Color c) {
  return Json::array({c.r, c.g, c.b, c.a});
}
Json FieldCodec<Json>::Save(const Json& v) {
  return v;
}
void FieldCodec<Json>::Load(Json& v, const Json& j, const LoadContext&) {
  v = j;
}

int detail::ParseEnum(const Json& j, const std::vector<std::string>& names) {
  if (j.is_number_integer()) {
    const int v = j.get<int>();
    if (v < 0 || v >= static_cast<int>(names.size()))
      throw std::invalid_argument("enum index out of range");
    return v;
  }
  if (j.is_string()) {
    // Matching is case-sensitive and the first equal name wins, so a repeated name yields its
    // lowest index.
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == j.get<std::string>()) return static_cast<int>(i);
    throw std::invalid_argument("unknown enum name '" + j.get<std::string>() + "'");
  }
  throw std::invalid_argument("expected an enum name or index");
}

// An empty path becomes "/", and an empty field is left out with its separator: a.json, an empty
// path, speed and "expected a number" give "a.json: /: speed: expected a number".
static std::string DataErrorText(const std::string& file, const std::string& path,
                                 const std::string& field, const std::string& message) {
  std::string s = file.empty() ? std::string("<data>") : file;
  s += ": ";
  s += path.empty() ? std::string("/") : path;
  if (!field.empty()) s += ": " + field;
  return s + ": " + message;
}

// The base class is initialised before the members, so the text is built from the parameters
// before they are moved from.
DataError::DataError(std::string file_, std::string jsonPath_, std::string field_,
                     std::string message_)
    : std::runtime_error(DataErrorText(file_, jsonPath_, field_, message_)),
      file(std::move(file_)),
      jsonPath(std::move(jsonPath_)),
      field(std::move(field_)),
      message(std::move(message_)) {}

// The first context that is set decides alone: a template root, then the scene roots, then the
// world. A miss in one does not fall through to the next.
Entity* LoadContext::ResolveEntity(std::string_view path) const {
  if (root) return root->FindChild(path);
  if (sceneRoots) {
    // A scene may have several top-level entities, so "." names no single one.
    if (path.empty() || path == ".") return nullptr;
    const size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    const std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // "Canvas/Panel/Button" looks for a root called Canvas and hands it "Panel/Button". Roots may
    // share a name, so the search goes on when one of them lacks the rest.
    for (Entity* r : *sceneRoots)
      if (r->name() == first)
        if (Entity* e = r->FindChild(rest)) return e;
    return nullptr;
  }
  if (world) return world->FindIncludingInactive(path);
  return nullptr;
}

std::string EntityPath(const Entity* entity) {
  if (!entity) return "";
  std::string path = entity->name();
  for (const Entity* p = entity->parent(); p; p = p->parent()) path = p->name() + "/" + path;
  return path;
}

// ---- TypeInfo / registry ----

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  // The most derived type is searched first, so its field hides a base field of the same name. The
  // result points into the fields vector and can dangle if that vector grows later.
  for (const TypeInfo* t = this; t; t = t->base)
    for (const FieldInfo& f : t->fields)
      if (f.name == n) return &f;
  return nullptr;
}

const OpInfo* TypeInfo::FindOp(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const OpInfo& o : t->ops)
      if (o.name == n) return &o;
  return nullptr;
}

std::vector<const FieldInfo*> TypeInfo::AllFields() const {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = this; t; t = t->base) chain.push_back(t);
  std::vector<const FieldInfo*> out;
  // The chain was collected from derived to base, so it is walked backwards. Nothing is filtered:
  // a base field that FindField would hide is still listed.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const FieldInfo& f : (*it)->fields) out.push_back(&f);
  return out;
}

bool TypeInfo::IsA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == &other || t->name == other.name) return true;
  return false;
}

void TypeRegistry::Add(const TypeInfo& info) {
  // Only the address is kept, so info must outlive the registry; a second type with the same name
  // replaces the first.
  types_[info.name] = &info;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second;
}

std::vector<std::string> TypeRegistry::Names() const {
  std::vector<std::string> out;
  for (auto& [n, t] : types_) out.push_back(n);
  return out;
}

// ---- codecs ----

namespace detail {

float JsonNumber(const Json& j) {
  if (!j.is_number()) throw std::invalid_argument("expected a number");
  const double v = j.get<double>();
  if (!std::isfinite(v)) throw std::invalid_argument("expected a finite number");
  return static_cast<float>(v);
}

Vector3 JsonVector3(const Json& j) {
  if (!j.is_array() || j.size() != 3) throw std::invalid_argument("expected [x, y, z]");
  return {JsonNumber(j[0]), JsonNumber(j[1]), JsonNumber(j[2])};
}

Json ComponentRefToJson(const Component* c) {
  if (!c) return nullptr;
  return EntityPath(&c->entity()) + ":" + c->GetType().name;
}

Component* ResolveComponentRef(const Json& j, const LoadContext& ctx, const char* typeName,
                               bool (*isType)(const Component*)) {
  if (j.is_null()) return nullptr;
  if (!j.is_string()) throw std::invalid_argument(std::string("expected a path to a ") + typeName);
  const std::string text = j.get<std::string>();
  std::string path = text, type;
  // The last colon splits, so "A:B:Camera" gives path "A:B" and type "Camera". Without a colon the
  // type stays empty and the field's own type decides.
  if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
    path = text.substr(0, colon);
    type = text.substr(colon + 1);
  }
  Entity* e = ctx.ResolveEntity(path);
  if (!e) throw std::invalid_argument("no entity at '" + path + "'");
  for (auto& c : e->components()) {
    // This test must pass even when a type is named, because the Handle codec casts the result to
    // its component type without checking again.
    if (!isType(c.get())) continue;
    if (!type.empty()) {
      bool match = false;
      // Walking the bases lets a reference name a base type and still match a derived component.
      for (const TypeInfo* t = &c->GetType(); t; t = t->base)
        if (t->name == type) match = true;
      if (!match) continue;
    }
    return c.get();
  }
  throw std::invalid_argument("no " + (type.empty() ? std::string(typeName) : type) + " on '" +
                              path + "'");
}

void CheckAssetExists(const LoadContext& ctx, const char* kind, const std::string& name) {
  // Without an asset library in the context the name is accepted unchecked.
  if (!ctx.assets) return;
  if (!ctx.assets->AssetExists(kind, name))
    throw std::invalid_argument(std::string("unknown ") + kind + " '" + name + "'");
}

}  // namespace detail

void FieldCodec<Quaternion>::Load(Quaternion& q, const Json& j, const LoadContext&) {
  if (j.is_array() && j.size() == 3) {
    q = Quaternion::Euler(detail::JsonVector3(j));
    return;
  }
  if (j.is_array() && j.size() == 4) {
    q = Quaternion(detail::JsonNumber(j[0]), detail::JsonNumber(j[1]), detail::JsonNumber(j[2]),
                   detail::JsonNumber(j[3]))
            .normalized();
    return;
  }
  throw std::invalid_argument("expected Euler degrees [x, y, z] or a quaternion [x, y, z, w]");
}

void FieldCodec<Color>::Load(Color& c, const Json& j, const LoadContext&) {
  if (j.is_string()) {
    if (!Color::Parse(j.get<std::string>().c_str(), c))
      throw std::invalid_argument("unknown colour '" + j.get<std::string>() + "'");
    return;
  }
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    // Three numbers give full opacity: [1, 0, 0] loads with alpha 1.
    c = Color(detail::JsonNumber(j[0]), detail::JsonNumber(j[1]), detail::JsonNumber(j[2]),
              j.size() == 4 ? detail::JsonNumber(j[3]) : 1.0f);
    return;
  }
  throw std::invalid_argument("expected a colour: \"#RRGGBB\", a name or [r, g, b, a]");
}

Json FieldCodec<Handle<Entity>>::Save(const Handle<Entity>& h) {
  Entity* e = h.Get();
  if (!e) return nullptr;
  return EntityPath(e);
}

void FieldCodec<Handle<Entity>>::Load(Handle<Entity>& h, const Json& j, const LoadContext& ctx) {
  if (j.is_null()) {
    h = nullptr;
    return;
  }
  if (!j.is_string()) throw std::invalid_argument("expected an entity path");
  Entity* e = ctx.ResolveEntity(j.get<std::string>());
  // An unresolved path is an error rather than a null handle, so the target entity must exist
  // before this field is loaded.
  if (!e) throw std::invalid_argument("no entity at '" + j.get<std::string>() + "'");
  h = e;
}

}  // namespace gb
