// Per-component reflection: each component type declares its fields and operations once, and the
// same table serves template/scene loading, `sim` dumps and field setting, UI bindings and the
// in-game inspector.
//
//   class Spinner : public Component {
//     GB_COMPONENT(Spinner, Component)
//    public:
//     float speed = 90;                    // degrees per second
//     Handle<Entity> target;
//     void SetSpeed(float s) { speed = s; }
//     static void Reflect(TypeBuilder<Spinner>& t) {
//       t.Field("speed", &Spinner::speed);
//       t.Field("target", &Spinner::target);
//       t.Op("SetSpeed", &Spinner::SetSpeed);
//     }
//   };
//   registry.Add<Spinner>();               // once, at start-up
//
// Values cross this table as JSON: numbers, bools, strings, [x, y, z] vectors, rotations as Euler
// degrees [x, y, z] (or [x, y, z, w] quaternions when read), colours as "#RRGGBB(AA)", names or
// [r, g, b, a], entity references as paths inside the loaded tree ("." is its root,
// "Pivot/Camera" a descendant), component references as "path:Type" (or just "path" for the
// first component of the field's type), template/material/clip references as names, enums by
// name or index, arrays as JSON arrays.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/Math.h"
#include "platform/engine/Handle.h"

namespace gb {

using Json = nlohmann::json;
// The declaration header only: files that work with JSON values include <nlohmann/json.hpp>.
// Inside templates JsonOf<T>::type names Json so that uses wait for the template's use.
template <class T>
struct JsonOf {
  using type = Json;
};

class Component;
class Entity;
class World;
class Assets;

// A data fault: names the file, the JSON path inside it and the field.
class DataError : public std::runtime_error {
 public:
  DataError(std::string file, std::string jsonPath, std::string field, std::string message);
  std::string file, jsonPath, field, message;
};

// What a field value is resolved against while loading or setting it.
struct LoadContext {
  World* world = nullptr;
  const Assets* assets = nullptr;
  Entity* root = nullptr;                              // a template's root; null for a scene
  const std::vector<Entity*>* sceneRoots = nullptr;    // a scene's top-level entities
  std::string file;                                    // for error messages
  std::string jsonPath;                                // for error messages
  Entity* ResolveEntity(std::string_view path) const;  // null when nothing matches
};

// Entity paths written into dumps ("Canvas/Panel/Button" from its top-level ancestor).
std::string EntityPath(const Entity* entity);

// Names of assets of a kind (templates, materials, clips) held in a field.
template <class Kind>
struct AssetRef {
  std::string name;
  AssetRef() = default;
  AssetRef(std::string n) : name(std::move(n)) {}  // NOLINT
  bool empty() const { return name.empty(); }
  bool operator==(const AssetRef& o) const { return name == o.name; }
};
struct TemplateKind {
  static constexpr const char* kName = "template";
};
struct MaterialKind {
  static constexpr const char* kName = "material";
};
struct ClipKind {
  static constexpr const char* kName = "clip";
};
using TemplateRef = AssetRef<TemplateKind>;
using MaterialRef = AssetRef<MaterialKind>;
using ClipRef = AssetRef<ClipKind>;

// Conversion of one C++ field type to and from JSON. Load throws std::invalid_argument with a
// short reason ("expected a number") on a wrong value; the loader wraps it into a DataError.
template <class T, class Enable = void>
struct FieldCodec;

struct FieldInfo {
  std::string name;
  std::string typeName;  // "float", "Vector3", "Entity", "Camera", "enum", "array<float>", ...
  std::vector<std::string> enumNames;  // for enums
  std::function<Json(const Component&)> get;
  std::function<void(Component&, const Json&, const LoadContext&)> set;
};

struct OpInfo {
  std::string name;
  int arity = 0;
  std::vector<std::string> paramTypes;  // FieldCodec type names ("int", "string", ...)
  // Calls the operation with JSON arguments (converted like fields); returns its result or null.
  std::function<Json(Component&, const Json& args, const LoadContext&)> invoke;
};

struct TypeInfo {
  std::string name;
  const TypeInfo* base = nullptr;
  std::function<std::unique_ptr<Component>()> create;  // null for abstract types
  std::vector<FieldInfo> fields;                       // own fields; see AllFields
  std::vector<OpInfo> ops;
  bool hasFixedUpdate = false, hasUpdate = false, hasLateUpdate = false;
  bool hasCollisionCallbacks = false, hasTriggerCallbacks = false;  // physics sends only to these

  const FieldInfo* FindField(std::string_view n) const;
  const OpInfo* FindOp(std::string_view n) const;
  // Base fields first, then own.
  std::vector<const FieldInfo*> AllFields() const;
  bool IsA(const TypeInfo& other) const;
};

template <class T>
class TypeBuilder {
  using J = typename JsonOf<T>::type;

 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class V>
  TypeBuilder& Field(std::string name, V T::*member) {
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = FieldCodec<V>::TypeName();
    f.get = [member](const Component& c) {
      return FieldCodec<V>::Save(static_cast<const T&>(c).*member);
    };
    f.set = [member](Component& c, const Json& j, const LoadContext& ctx) {
      FieldCodec<V>::Load(static_cast<T&>(c).*member, j, ctx);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // An enum stored as its underlying integer, named in data by enumNames[i] for value i.
  template <class E>
  TypeBuilder& Enum(std::string name, E T::*member, std::vector<std::string> enumNames) {
    static_assert(std::is_enum_v<E>);
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = "enum";
    f.enumNames = enumNames;
    f.get = [member, enumNames](const Component& c) {
      const int v = static_cast<int>(static_cast<const T&>(c).*member);
      if (v >= 0 && v < static_cast<int>(enumNames.size())) return J(enumNames[v]);
      return J(v);
    };
    f.set = [member, enumNames](Component& c, const Json& j, const LoadContext&) {
      static_cast<T&>(c).*member = static_cast<E>(ParseEnum(j, enumNames));
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A field reached through a getter and a setter (for values kept elsewhere).
  template <class V>
  TypeBuilder& Property(std::string name, V (T::*getter)() const, void (T::*setter)(V)) {
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = FieldCodec<std::decay_t<V>>::TypeName();
    f.get = [getter](const Component& c) {
      return FieldCodec<std::decay_t<V>>::Save((static_cast<const T&>(c).*getter)());
    };
    f.set = [setter](Component& c, const Json& j, const LoadContext& ctx) {
      std::decay_t<V> v{};
      FieldCodec<std::decay_t<V>>::Load(v, j, ctx);
      (static_cast<T&>(c).*setter)(v);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  template <class R, class... Args>
  TypeBuilder& Op(std::string name, R (T::*method)(Args...)) {
    OpInfo op;
    op.name = std::move(name);
    op.arity = sizeof...(Args);
    op.paramTypes = {FieldCodec<std::decay_t<Args>>::TypeName()...};
    op.invoke = [method](Component& c, const Json& args, const LoadContext& ctx) -> J {
      return Invoke<R, Args...>(static_cast<T&>(c), method, args, ctx,
                                std::index_sequence_for<Args...>{});
    };
    info_.ops.push_back(std::move(op));
    return *this;
  }

 private:
  static int ParseEnum(const Json& j, const std::vector<std::string>& names);

  template <class R, class... Args, size_t... I>
  static J Invoke(T& obj, R (T::*method)(Args...), const J& args, const LoadContext& ctx,
                  std::index_sequence<I...>) {
    if (!args.is_array() || args.size() != sizeof...(Args))
      throw std::invalid_argument("expected " + std::to_string(sizeof...(Args)) + " argument(s)");
    std::tuple<std::decay_t<Args>...> values;
    (FieldCodec<std::decay_t<Args>>::Load(std::get<I>(values), args[I], ctx), ...);
    if constexpr (std::is_void_v<R>) {
      (obj.*method)(std::get<I>(values)...);
      return nullptr;
    } else {
      return FieldCodec<std::decay_t<R>>::Save((obj.*method)(std::get<I>(values)...));
    }
  }

  TypeInfo& info_;
};

namespace detail {
int ParseEnum(const Json& j, const std::vector<std::string>& names);
}  // namespace detail

template <class T>
int TypeBuilder<T>::ParseEnum(const Json& j, const std::vector<std::string>& names) {
  return detail::ParseEnum(j, names);
}

// Component types by name.
class TypeRegistry {
 public:
  template <class T>
  void Add() {
    Add(T::StaticType());
  }
  void Add(const TypeInfo& info);
  const TypeInfo* Find(std::string_view name) const;
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, const TypeInfo*, std::less<>> types_;
};

// ---- built-in codecs -------------------------------------------------------------------------

namespace detail {
float JsonNumber(const Json& j);
Vector3 JsonVector3(const Json& j);
Json ComponentRefToJson(const Component* c);
Component* ResolveComponentRef(const Json& j, const LoadContext& ctx, const char* typeName,
                               bool (*isType)(const Component*));
void CheckAssetExists(const LoadContext& ctx, const char* kind, const std::string& name);
}  // namespace detail

template <>
struct FieldCodec<int> {
  static const char* TypeName() { return "int"; }
  static Json Save(int v);
  static void Load(int& v, const Json& j, const LoadContext&);
};
template <>
struct FieldCodec<float> {
  static const char* TypeName() { return "float"; }
  static Json Save(float v);
  static void Load(float& v, const Json& j, const LoadContext&);
};
template <>
struct FieldCodec<bool> {
  static const char* TypeName() { return "bool"; }
  static Json Save(bool v);
  static void Load(bool& v, const Json& j, const LoadContext&);
};
template <>
struct FieldCodec<std::string> {
  static const char* TypeName() { return "string"; }
  static Json Save(const std::string& v);
  static void Load(std::string& v, const Json& j, const LoadContext&);
};
template <>
struct FieldCodec<Vector2> {
  static const char* TypeName() { return "Vector2"; }
  static Json Save(Vector2 v);
  static void Load(Vector2& v, const Json& j, const LoadContext&);
};
template <>
struct FieldCodec<Vector3> {
  static const char* TypeName() { return "Vector3"; }
  static Json Save(Vector3 v);
  static void Load(Vector3& v, const Json& j, const LoadContext&);
};
template <>
struct FieldCodec<Quaternion> {
  static const char* TypeName() { return "Quaternion"; }
  static Json Save(Quaternion q);
  static void Load(Quaternion& q, const Json& j, const LoadContext&);
};
template <>
struct FieldCodec<Color> {
  static const char* TypeName() { return "Color"; }
  static Json Save(Color c);
  static void Load(Color& c, const Json& j, const LoadContext&);
};
template <>
struct FieldCodec<Handle<Entity>> {
  static const char* TypeName() { return "Entity"; }
  static Json Save(const Handle<Entity>& h);
  static void Load(Handle<Entity>& h, const Json& j, const LoadContext& ctx);
};
template <class Kind>
struct FieldCodec<AssetRef<Kind>> {
  static const char* TypeName() { return Kind::kName; }
  using J = typename JsonOf<Kind>::type;
  static J Save(const AssetRef<Kind>& r) { return r.name; }
  static void Load(AssetRef<Kind>& r, const J& j, const LoadContext& ctx) {
    if (!j.is_string())
      throw std::invalid_argument(std::string("expected a ") + Kind::kName + " name");
    r.name = j.template get<std::string>();
    if (!r.name.empty()) detail::CheckAssetExists(ctx, Kind::kName, r.name);
  }
};
// Handles to components of a type T.
template <class T>
struct FieldCodec<Handle<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static const char* TypeName() { return T::StaticType().name.c_str(); }
  static typename JsonOf<T>::type Save(const Handle<T>& h) {
    return detail::ComponentRefToJson(h.Get());
  }
  static void Load(Handle<T>& h, const Json& j, const LoadContext& ctx) {
    h = static_cast<T*>(detail::ResolveComponentRef(
        j, ctx, T::StaticType().name.c_str(),
        [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; }));
  }
};
template <class V>
struct FieldCodec<std::vector<V>> {
  static const char* TypeName() {
    static const std::string n = std::string("array<") + FieldCodec<V>::TypeName() + ">";
    return n.c_str();
  }
  using J = typename JsonOf<V>::type;
  static J Save(const std::vector<V>& v) {
    J a = J::array();
    for (const auto& e : v) a.push_back(FieldCodec<V>::Save(e));
    return a;
  }
  static void Load(std::vector<V>& v, const J& j, const LoadContext& ctx) {
    if (!j.is_array()) throw std::invalid_argument("expected an array");
    std::vector<V> out(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      try {
        FieldCodec<V>::Load(out[i], j[i], ctx);
      } catch (const std::invalid_argument& e) {
        throw std::invalid_argument("[" + std::to_string(i) + "]: " + e.what());
      }
    }
    v = std::move(out);
  }
};
// Raw JSON, for components that take free-form data.
template <>
struct FieldCodec<Json> {
  static const char* TypeName() { return "json"; }
  static Json Save(const Json& v);
  static void Load(Json& v, const Json& j, const LoadContext&);
};

template <class T>
TypeInfo MakeTypeInfo(const char* name);

}  // namespace gb
