// Registration of the network layer's component types.
#include "platform/net/NetTypes.h"

#include <nlohmann/json.hpp>

#include "platform/net/AnimatorSync.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/TransformSync.h"

namespace gb {

// Recurses into arrays and tables, so nested values come out nested. Types are not tagged: a
// Vector3 (1, 2, 3) becomes [1, 2, 3], which NetValueFromJson reads as an array of three floats.
Json NetValueToJson(const NetValue& v) {
  switch (v.type()) {
    case NetValue::Type::Nil:
      return nullptr;
    case NetValue::Type::Bool:
      return v.AsBool();
    case NetValue::Type::Int:
      return v.AsInt();
    case NetValue::Type::Float:
      return v.AsFloat();
    case NetValue::Type::String:
      return v.AsString();
    case NetValue::Type::Vector3: {
      const Vector3 p = v.AsVector3();
      return Json::array({p.x, p.y, p.z});
    }
    case NetValue::Type::Quaternion: {
      const Quaternion q = v.AsQuaternion();
      return Json::array({q.x, q.y, q.z, q.w});
    }
    case NetValue::Type::Array: {
      Json a = Json::array();
      for (const NetValue& e : v.AsArray()) a.push_back(NetValueToJson(e));
      return a;
    }
    case NetValue::Type::Table: {
      Json t = Json::object();
      for (const auto& [k, e] : v.AsTable()) t[k] = NetValueToJson(e);
      return t;
    }
  }
  return nullptr;
}

NetValue NetValueFromJson(const Json& j) {
  if (j.is_boolean()) return NetValue(j.get<bool>());
  // Must come before the is_number test, which also accepts integers. The value is narrowed to 32
  // bits, so 4294967297 becomes 1.
  if (j.is_number_integer()) return NetValue(static_cast<int32_t>(j.get<int64_t>()));
  if (j.is_number()) return NetValue(j.get<float>());
  if (j.is_string()) return NetValue(j.get<std::string>());
  if (j.is_array()) {
    NetValue::Array a;
    for (const Json& e : j) a.push_back(NetValueFromJson(e));
    return NetValue(std::move(a));
  }
  if (j.is_object()) {
    NetValue::Table t;
    // Each member is converted by a recursive call, so the depth of the JSON sets the depth of the
    // recursion.
    for (const auto& [k, e] : j.items()) t[k] = NetValueFromJson(e);
    return NetValue(std::move(t));
  }
  // JSON null ends up here, as it matches none of the tests above.
  return NetValue();
}

void RegisterNetTypes(TypeRegistry& types) {
  types.Add<NetworkIdentity>();
  types.Add<TransformSync>();
  types.Add<AnimatorSync>();
}

}  // namespace gb
