// A typed value for properties, creation data, remote-call arguments and state streams.
//
//   NetValue::Table props{{"Map", "Desert"}, {"GameMode", 0}};
//   NetValue args = NetValue::Array{NetValue("TakeDamage"), NetValue(25.0f)};
//   int mode = props["GameMode"].AsInt();       // 0
//   log.Info("props {}", NetValue(props).ToString());
//
// Values compare by type and content: Int 1 and Float 1.0 are different values. Tables keep their
// keys sorted so that encoding and ToString are deterministic.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/Math.h"

namespace gb {

class NetValue {
 public:
  enum class Type : uint8_t { Nil, Bool, Int, Float, String, Vector3, Quaternion, Array, Table };
  using Array = std::vector<NetValue>;
  using Table = std::map<std::string, NetValue, std::less<>>;

  NetValue() = default;
  NetValue(std::nullptr_t) {}
  NetValue(bool v) : value(v) {}
  NetValue(int32_t v) : value(v) {}
  NetValue(float v) : value(v) {}
  NetValue(double v) : value(static_cast<float>(v)) {}
  NetValue(const char* v) : value(std::string(v)) {}
  NetValue(std::string v) : value(std::move(v)) {}
  NetValue(std::string_view v) : value(std::string(v)) {}
  NetValue(Vector3 v) : value(v) {}
  NetValue(Quaternion v) : value(v) {}
  NetValue(Array v) : value(std::move(v)) {}
  NetValue(Table v) : value(std::move(v)) {}
  // Out of line on purpose: GCC 12 sees through inline variant moves and warns
  // (-Wmaybe-uninitialized, a false positive) wherever a NetValue temporary is pushed.
  NetValue(const NetValue& other);
  NetValue(NetValue&& other) noexcept;
  NetValue& operator=(const NetValue& other);
  NetValue& operator=(NetValue&& other) noexcept;
  ~NetValue();

  Type type() const { return static_cast<Type>(value.index()); }
  bool IsNil() const { return type() == Type::Nil; }
  bool Is(Type t) const { return type() == t; }

  // Readers return the fallback when the value has another type. AsFloat also reads an Int.
  bool AsBool(bool fallback = false) const;
  int32_t AsInt(int32_t fallback = 0) const;
  float AsFloat(float fallback = 0) const;
  const std::string& AsString() const;  // empty string for non-strings
  Vector3 AsVector3(Vector3 fallback = Vector3()) const;
  Quaternion AsQuaternion(Quaternion fallback = Quaternion()) const;
  const Array& AsArray() const;  // empty array for non-arrays
  const Table& AsTable() const;  // empty table for non-tables

  // Element access that never throws: a missing index or key reads as Nil.
  const NetValue& operator[](std::size_t index) const;
  const NetValue& operator[](std::string_view key) const;
  std::size_t size() const;  // elements of an array or table, else 0

  // Turns the value into an array/table (if it is not one) and gives write access.
  Array& MutableArray();
  Table& MutableTable();

  bool operator==(const NetValue& other) const { return value == other.value; }
  bool operator!=(const NetValue& other) const { return !(*this == other); }

  // Compact text for logs and sim output: nil, true, 3, 1.5f, "text", (1, 2, 3), [..], {k: v}.
  std::string ToString() const;
  void AppendTo(std::string& out) const;

  static const char* TypeName(Type t);
  static const NetValue nil;

 private:
  std::variant<std::monostate, bool, int32_t, float, std::string, Vector3, Quaternion, Array, Table>
      value;
};

// Room and player properties: string keys to values. In a change set a Nil value removes the key.
using NetProperties = NetValue::Table;

// Applies a change set to props (Nil removes); returns true when anything changed.
bool MergeProperties(NetProperties& props, const NetProperties& changes);

std::string ToString(const NetProperties& props);

}  // namespace gb
