// Typed network values: readers with fallbacks and the log/sim text form.
#include "platform/net/protocol/NetValue.h"

#include <fmt/format.h>

namespace gb {

// Holds the reading, editing and printing of a variant value. Readers test the stored type and
// hand back a fallback instead of failing, so chained lookups into missing arrays or tables end at
// the shared nil. AppendTo writes nested values by recursion into one string, and ToString wraps
// it. MergeProperties applies a change set and relies on value comparison to tell whether anything
// changed.
const NetValue NetValue::nil;

namespace {
// Readers that return references need something that outlives the call when the type does not
// match.
const std::string kEmptyString;
const NetValue::Array kEmptyArray;
const NetValue::Table kEmptyTable;

// The default format gives the shortest text that reads back as the same float, so 0.1f prints as
// 0.1.
void AppendFloat(std::string& out, float v) {
  fmt::format_to(std::back_inserter(out), "{}", v);
}

void AppendQuoted(std::string& out, const std::string& s) {
  out += '"';
  for (char c : s) {
    // Plain char may be signed, and a byte from 0x80 up would then be negative and look like a
    // control character. As unsigned it passes through, which keeps UTF-8 text intact.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      // A newline comes out as \x0a, so a string cannot break a log line.
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", u);
    } else {
      out += c;
    }
  }
  out += '"';
}
}  // namespace

NetValue::NetValue(const NetValue& other) = default;
NetValue::NetValue(NetValue&& other) noexcept = default;
NetValue& NetValue::operator=(const NetValue& other) = default;
NetValue& NetValue::operator=(NetValue&& other) noexcept = default;
NetValue::~NetValue() = default;

bool NetValue::AsBool(bool fallback) const {
  const bool* v = std::get_if<bool>(&value);
  return v ? *v : fallback;
}

// No conversion is done: a Float 3.0 yields the fallback, as does a Bool.
int32_t NetValue::AsInt(int32_t fallback) const {
  const int32_t* v = std::get_if<int32_t>(&value);
  return v ? *v : fallback;
}

float NetValue::AsFloat(float fallback) const {
  if (const float* v = std::get_if<float>(&value)) return *v;
  // Integers beyond 24 bits may be rounded: 16777217 reads as 16777216.
  if (const int32_t* i = std::get_if<int32_t>(&value)) return static_cast<float>(*i);
  return fallback;
}

const std::string& NetValue::AsString() const {
  const std::string* v = std::get_if<std::string>(&value);
  return v ? *v : kEmptyString;
}

Vector3 NetValue::AsVector3(Vector3 fallback) const {
  const Vector3* v = std::get_if<Vector3>(&value);
  return v ? *v : fallback;
}

Quaternion NetValue::AsQuaternion(Quaternion fallback) const {
  const Quaternion* v = std::get_if<Quaternion>(&value);
  return v ? *v : fallback;
}

const NetValue::Array& NetValue::AsArray() const {
  const Array* v = std::get_if<Array>(&value);
  return v ? *v : kEmptyArray;
}

const NetValue::Table& NetValue::AsTable() const {
  const Table* v = std::get_if<Table>(&value);
  return v ? *v : kEmptyTable;
}

const NetValue& NetValue::operator[](std::size_t index) const {
  const Array& a = AsArray();
  // The reference points into this value and lasts only until the array is changed or destroyed.
  return index < a.size() ? a[index] : nil;
}

const NetValue& NetValue::operator[](std::string_view key) const {
  const Table& t = AsTable();
  // The map's transparent comparator looks the key up without building a std::string.
  auto it = t.find(key);
  return it != t.end() ? it->second : nil;
}

std::size_t NetValue::size() const {
  if (const Array* a = std::get_if<Array>(&value)) return a->size();
  if (const Table* t = std::get_if<Table>(&value)) return t->size();
  return 0;
}

NetValue::Array& NetValue::MutableArray() {
  // Another type's content is discarded, so a Nil or a String becomes an empty array. An existing
  // array is kept.
  if (!std::holds_alternative<Array>(value)) value = Array{};
  return std::get<Array>(value);
}

NetValue::Table& NetValue::MutableTable() {
  if (!std::holds_alternative<Table>(value)) value = Table{};
  return std::get<Table>(value);
}

std::string NetValue::ToString() const {
  std::string out;
  AppendTo(out);
  return out;
}

void NetValue::AppendTo(std::string& out) const {
  // The type is the variant's index, so the Type enum and the variant's alternatives must stay in
  // the same order.
  switch (type()) {
    case Type::Nil:
      out += "nil";
      break;
    case Type::Bool:
      out += std::get<bool>(value) ? "true" : "false";
      break;
    case Type::Int:
      fmt::format_to(std::back_inserter(out), "{}", std::get<int32_t>(value));
      break;
    case Type::Float:
      AppendFloat(out, std::get<float>(value));
      // The suffix tells a Float from an Int in the text: 1.5 prints as 1.5f.
      out += 'f';
      break;
    case Type::String:
      // Quotes keep the string "3" distinct from the number 3, also inside arrays and tables.
      AppendQuoted(out, std::get<std::string>(value));
      break;
    case Type::Vector3: {
      const Vector3& v = std::get<Vector3>(value);
      out += '(';
      AppendFloat(out, v.x);
      out += ", ";
      AppendFloat(out, v.y);
      out += ", ";
      AppendFloat(out, v.z);
      out += ')';
      break;
    }
    case Type::Quaternion: {
      const Quaternion& q = std::get<Quaternion>(value);
      out += "q(";
      AppendFloat(out, q.x);
      out += ", ";
      AppendFloat(out, q.y);
      out += ", ";
      AppendFloat(out, q.z);
      out += ", ";
      AppendFloat(out, q.w);
      out += ')';
      break;
    }
    case Type::Array: {
      out += '[';
      bool first = true;
      for (const NetValue& v : std::get<Array>(value)) {
        if (!first) out += ", ";
        first = false;
        v.AppendTo(out);
      }
      out += ']';
      break;
    }
    case Type::Table: {
      out += '{';
      bool first = true;
      // The map iterates in key order, so equal tables print the same text whatever order they
      // were filled in.
      for (const auto& [k, v] : std::get<Table>(value)) {
        if (!first) out += ", ";
        first = false;
        AppendQuoted(out, k);
        out += ": ";
        v.AppendTo(out);
      }
      out += '}';
      break;
    }
  }
}

const char* NetValue::TypeName(Type t) {
  switch (t) {
    case Type::Nil:
      return "nil";
    case Type::Bool:
      return "bool";
    case Type::Int:
      return "int";
    case Type::Float:
      return "float";
    case Type::String:
      return "string";
    case Type::Vector3:
      return "Vector3";
    case Type::Quaternion:
      return "Quaternion";
    case Type::Array:
      return "array";
    case Type::Table:
      return "table";
  }
  // Reached only for a value outside the enum, such as one cast from a raw byte.
  return "?";
}

// With props {a: 1, b: 2} and changes {a: 1, b: nil, c: 3}, a is left alone, b is erased and c is
// added, giving true. Nested tables are replaced whole, not merged.
bool MergeProperties(NetProperties& props, const NetProperties& changes) {
  bool changed = false;
  for (const auto& [key, v] : changes) {
    auto it = props.find(key);
    if (v.IsNil()) {
      // Removing a key that is not there counts as no change.
      if (it != props.end()) {
        props.erase(it);
        changed = true;
      }
    } else if (it == props.end()) {
      props.emplace(key, v);
      changed = true;
    } else if (it->second != v) {
      it->second = v;
      changed = true;
    }
  }
  return changed;
}

std::string ToString(const NetProperties& props) {
  // Copies the whole table into a temporary value, which costs something on large property sets.
  return NetValue(props).ToString();
}

}  // namespace gb
