// msgpack encoding of the protocol messages. Each message lists its fields once (Visit), and the
// same list drives the writer, the reader and the field count.
#ifndef MSGPACK_NO_BOOST
#define MSGPACK_NO_BOOST
#endif
#include "platform/net/protocol/Protocol.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <msgpack.hpp>
#include <string_view>
#include <type_traits>
#include <utility>

namespace gb {

// Fields written as fixed-width msgpack uint32 (0xce and 4 bytes), whatever their value, so that
// the service can rewrite them in place; read as any integer in range.
struct FixedU32 {
  // The wrapper holds a reference, so one Visit line serves both directions: Writer takes the
  // number through it and Reader stores the decoded one back into the message.
  uint32_t& value;
};
// Shares the layout of FixedU32, so actor 5 goes out as ce 00 00 00 05. Reading goes through
// ReadInt, which refuses anything above INT32_MAX.
struct FixedI32 {
  int32_t& value;  // >= 0
};
// The sender field of a StreamOp: always written as a fixed-width 0, ignored when read.
struct SenderSlot {};

// ---- the field lists
// clang-format off
template <class V> void Visit(V& v, PlayerInfo& m) { v(m.actor); v(m.nickname); v(m.props); }
// The order of the v(...) calls is the order on the wire, and Reader accepts a record only when
// the array holds exactly these fields. Adding, dropping or moving a call therefore changes the
// format for both sides at once.
template <class V> void Visit(V& v, RoomInfo& m) {
  v(m.name); v(m.playerCount); v(m.maxPlayers); v(m.props); v(m.open); v(m.visible);
}
template <class V> void Visit(V& v, EntityInfo& m) {
  v(m.viewId); v(m.templateName); v(m.owner); v(m.creator); v(m.sceneOwned); v(m.ownership);
  v(m.position); v(m.rotation); v(m.data);
}
template <class V> void Visit(V& v, ConnectOp& m) {
  v(m.protocolVersion); v(m.gameVersion); v(m.nickname);
}
// A message without fields still travels, as a one-element array that holds just its type number.
template <class V> void Visit(V&, JoinLobbyOp&) {}
template <class V> void Visit(V& v, CreateRoomOp& m) {
  v(m.name); v(m.maxPlayers); v(m.props); v(m.lobbyKeys); v(m.open); v(m.visible);
}
template <class V> void Visit(V& v, JoinRoomOp& m) { v(m.name); }
template <class V> void Visit(V&, LeaveRoomOp&) {}
template <class V> void Visit(V& v, SetNicknameOp& m) { v(m.nickname); }
template <class V> void Visit(V& v, SetPlayerPropertiesOp& m) { v(m.actor); v(m.changes); }
template <class V> void Visit(V& v, SetRoomPropertiesOp& m) { v(m.changes); }
template <class V> void Visit(V& v, InstantiateOp& m) {
  v(m.viewId); v(m.templateName); v(m.sceneOwned); v(m.ownership); v(m.position); v(m.rotation);
  v(m.data);
}
template <class V> void Visit(V& v, DestroyOp& m) { v(m.viewId); }
template <class V> void Visit(V& v, RequestOwnershipOp& m) { v(m.viewId); }
template <class V> void Visit(V& v, TransferOwnershipOp& m) { v(m.viewId); v(m.newOwner); }
template <class V> void Visit(V& v, RpcOp& m) { v(m.viewId); v(m.method); v(m.target); v(m.args); }
// On the wire this is 92, the view id, then the array of values. ScanStreamOp and
// StreamEventWriter::Add handle the same layout by hand, so a change here has to be made there as
// well.
template <class V> void Visit(V& v, StreamEntry& m) { v(m.viewId); v(m.values); }
// Both stream messages are [type, sender, seq, entries] with sender and seq fixed-width, so the
// service relays one by rewriting the header of the bytes it got (see ScanStreamOp); a client
// leaves the sender slot 0.
template <class V> void Visit(V& v, StreamOp& m) { v(SenderSlot{}); v(FixedU32{m.seq}); v(m.entries); }
template <class V> void Visit(V&, PingOp&) {}
template <class V> void Visit(V& v, WelcomeEvent& m) { v(m.protocolVersion); }
template <class V> void Visit(V&, LobbyJoinedEvent&) {}
template <class V> void Visit(V& v, RoomListEvent& m) { v(m.rooms); v(m.more); }
template <class V> void Visit(V& v, RoomJoinedEvent& m) {
  v(m.roomName); v(m.localActor); v(m.masterActor); v(m.maxPlayers); v(m.open); v(m.visible);
  v(m.created); v(m.lobbyKeys); v(m.roomProps); v(m.players); v(m.entities);
}
template <class V> void Visit(V& v, RoomFailedEvent& m) { v(m.create); v(m.reason); v(m.roomName); }
template <class V> void Visit(V&, LeftRoomEvent&) {}
template <class V> void Visit(V& v, PlayerEnteredEvent& m) { v(m.player); }
template <class V> void Visit(V& v, PlayerLeftEvent& m) { v(m.actor); }
template <class V> void Visit(V& v, MasterSwitchedEvent& m) { v(m.masterActor); }
template <class V> void Visit(V& v, PlayerPropertiesEvent& m) { v(m.actor); v(m.changes); }
template <class V> void Visit(V& v, PlayerRenamedEvent& m) { v(m.actor); v(m.nickname); }
template <class V> void Visit(V& v, RoomPropertiesEvent& m) { v(m.sender); v(m.changes); }
template <class V> void Visit(V& v, EntityCreatedEvent& m) { v(m.entity); }
template <class V> void Visit(V& v, EntityDestroyedEvent& m) { v(m.viewId); v(m.sender); }
template <class V> void Visit(V& v, OwnerChangedEvent& m) { v(m.viewId); v(m.owner); v(m.sender); }
template <class V> void Visit(V& v, InstantiateFailedEvent& m) { v(m.viewId); v(m.reason); }
template <class V> void Visit(V& v, RpcEvent& m) {
  v(m.sender); v(m.viewId); v(m.method); v(m.args);
}
// The header must match StreamOp byte for byte in width: one byte for the array, one for the type,
// five for the sender and five for seq, 12 in all. That is what lets PatchStreamEvent turn the one
// message into the other without moving the entries.
template <class V> void Visit(V& v, StreamEvent& m) {
  v(FixedI32{m.sender}); v(FixedU32{m.seq}); v(m.entries);
}
template <class V> void Visit(V& v, DisconnectEvent& m) { v(m.reason); }
template <class V> void Visit(V& v, EntitiesDestroyedEvent& m) { v(m.viewIds); v(m.sender); }
template <class V> void Visit(V& v, PropertiesRefusedEvent& m) { v(m.actor); v(m.reason); }
template <class V> void Visit(V& v, RoomRedirectEvent& m) {
  v(m.host); v(m.port); v(m.roomName); v(m.ticket); v(m.create);
}
template <class V> void Visit(V& v, RedeemTicketOp& m) { v(m.ticket); v(m.roomName); }
// clang-format on

namespace {

// Highest valid value of each enum carried on the wire.
template <class E>
constexpr int EnumMax();
// Reader compares the incoming number with this maximum, inclusive. An enum without a
// specialization fails the build as soon as a message that carries it is read.
template <>
constexpr int EnumMax<RpcTarget>() {
  return 2;
}
template <>
constexpr int EnumMax<OwnershipOption>() {
  return 2;
}
// Has to name the last enumerator. If a reason were added after it, the writer would send the new
// number and Decode would answer BadShape.
template <>
constexpr int EnumMax<FailReason>() {
  return static_cast<int>(FailReason::ShardUnreachable);
}
template <>
constexpr int EnumMax<DisconnectReason>() {
  return static_cast<int>(DisconnectReason::Backlog);
}

// These ext type numbers are part of the wire format. The packers, ReadFloats and StreamScanner
// share them.
constexpr int8_t kExtVector3 = 1;
constexpr int8_t kExtQuaternion = 2;

// Selects the array branch in the generic operators of Writer, Reader and Describer.
// NetValue::Array is a vector too, but those visitors have a plain overload for it, which wins
// over the template.
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// The ext payloads are little-endian, unlike msgpack's own floats. Shifting the bits keeps the
// result independent of the host's byte order: 1.0f is 3f800000 and is stored as 00 00 80 3f.
void PutFloatLE(char* out, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((u >> (8 * i)) & 0xff);
}

float GetFloatLE(const char* in) {
  uint32_t u = 0;
  // The cast to uint8_t comes first because char may be signed: a byte of 0x80 widened directly
  // would become ffffff80 and set the bits of the higher bytes too.
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(in[i])) << (8 * i);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// The stream type that msgpack's packer writes to. It only appends to a vector it does not own, so
// whoever starts a new message has to clear that vector first.
struct ByteSink {
  std::vector<uint8_t>* out;
  void write(const char* data, std::size_t size) {
    out->insert(out->end(), reinterpret_cast<const uint8_t*>(data),
                reinterpret_cast<const uint8_t*>(data) + size);
  }
};
// msgpack-c writes integral floats as integers; a float must stay a float on the wire, so floats
// are written by hand (0xca and the big-endian bits).
class Packer : public msgpack::packer<ByteSink> {
 public:
  // The base class and this class refer to the same sink, so hand-written bytes and the inherited
  // pack calls land in call order. The sink must outlive the packer.
  explicit Packer(ByteSink& s) : msgpack::packer<ByteSink>(s), sink(s) {}
  // Takes five bytes whatever the value, which EncodedSize relies on. 25.0f has the bits 41c80000
  // and goes out as ca 41 c8 00 00.
  void PackFloat32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    const char b[5] = {static_cast<char>(0xca), static_cast<char>(u >> 24),
                       static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
    sink.write(b, 5);
  }
  void Raw(const char* b, std::size_t n) { sink.write(b, n); }

 private:
  ByteSink& sink;
};

// Tables, arrays and single values call each other recursively. Writing applies no depth or length
// limits; those of DecodeLimits are enforced by the receiving side.
void PackValue(Packer& pk, const NetValue& v);

// The header states the length in bytes, not characters, and the body must supply exactly that
// many. "Map" becomes a3 4d 61 70.
void PackString(Packer& pk, const std::string& s) {
  pk.pack_str(static_cast<uint32_t>(s.size()));
  pk.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
}

void PackTable(Packer& pk, const NetValue::Table& t) {
  pk.pack_map(static_cast<uint32_t>(t.size()));
  for (const auto& [k, v] : t) {
    PackString(pk, k);
    PackValue(pk, v);
  }
}

void PackArray(Packer& pk, const NetValue::Array& a) {
  pk.pack_array(static_cast<uint32_t>(a.size()));
  for (const NetValue& v : a) PackValue(pk, v);
}

// msgpack has no fixed ext form for 12 bytes, so this goes out as ext 8: c7 0c 01 and then the
// payload, 15 bytes in all.
void PackVector3(Packer& pk, Vector3 v) {
  char b[12];
  PutFloatLE(b, v.x);
  PutFloatLE(b + 4, v.y);
  PutFloatLE(b + 8, v.z);
  pk.pack_ext(12, kExtVector3);
  pk.pack_ext_body(b, 12);
}

// Sixteen bytes do have a fixed form, so the header is only d8 02 and the total is 18 bytes. The
// component order x, y, z, w must match the constructor calls on the reading side.
void PackQuaternion(Packer& pk, Quaternion q) {
  char b[16];
  PutFloatLE(b, q.x);
  PutFloatLE(b + 4, q.y);
  PutFloatLE(b + 8, q.z);
  PutFloatLE(b + 12, q.w);
  pk.pack_ext(16, kExtQuaternion);
  pk.pack_ext_body(b, 16);
}

void PackValue(Packer& pk, const NetValue& v) {
  switch (v.type()) {
    case NetValue::Type::Nil:
      pk.pack_nil();
      break;
    case NetValue::Type::Bool:
      v.AsBool() ? pk.pack_true() : pk.pack_false();
      break;
    case NetValue::Type::Int:
      // pack_int32 picks the shortest form for the value: 3 is the single byte 03 and 200 is cc
      // c8. EncodedSize and StreamPackInt repeat the same ranges.
      pk.pack_int32(v.AsInt());
      break;
    case NetValue::Type::Float:
      pk.PackFloat32(v.AsFloat());
      break;
    case NetValue::Type::String:
      PackString(pk, v.AsString());
      break;
    case NetValue::Type::Vector3:
      PackVector3(pk, v.AsVector3());
      break;
    case NetValue::Type::Quaternion:
      PackQuaternion(pk, v.AsQuaternion());
      break;
    case NetValue::Type::Array:
      PackArray(pk, v.AsArray());
      break;
    case NetValue::Type::Table:
      PackTable(pk, v.AsTable());
      break;
  }
}

// Counts the calls Visit makes, whatever their argument, so the FixedU32 and SenderSlot wrappers
// count as one field each. StreamOp gives 3, and with the type number its array header is 94.
struct FieldCounter {
  uint32_t count = 0;
  template <class T>
  void operator()(const T&) {
    ++count;
  }
};

template <class M>
uint32_t FieldCount(const M& m) {
  FieldCounter c;
  // Visit takes a mutable reference because Reader fills messages through the same lists. The cast
  // is sound here since the counter only looks at its arguments.
  Visit(c, const_cast<M&>(m));
  return c.count;
}

// pack_uint32 would shorten small numbers; this keeps 5 as ce 00 00 00 05, so the bytes that
// follow stay at the same offset when the number is replaced.
void PackFixedU32(Packer& pk, uint32_t v) {
  const char b[5] = {static_cast<char>(0xce), static_cast<char>(v >> 24),
                     static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  pk.Raw(b, 5);
}

// Plain overloads win over the template for their exact types, which leaves enums, the other
// vectors and nested records to the template at the end.
struct Writer {
  Packer& pk;
  void operator()(FixedU32 f) { PackFixedU32(pk, f.value); }
  // A negative number becomes 0. Cast directly, -1 would go out as ffffffff, which the reader
  // refuses as too large for an int32.
  void operator()(FixedI32 f) { PackFixedU32(pk, static_cast<uint32_t>(std::max(0, f.value))); }
  void operator()(SenderSlot) { PackFixedU32(pk, 0); }
  void operator()(int32_t v) { pk.pack_int32(v); }
  void operator()(uint32_t v) { pk.pack_uint32(v); }
  void operator()(bool v) { v ? pk.pack_true() : pk.pack_false(); }
  void operator()(const std::string& v) { PackString(pk, v); }
  void operator()(Vector3 v) { PackVector3(pk, v); }
  void operator()(Quaternion v) { PackQuaternion(pk, v); }
  void operator()(const NetValue::Array& v) { PackArray(pk, v); }
  void operator()(const NetValue::Table& v) { PackTable(pk, v); }
  template <class T>
  void operator()(const T& v) {
    if constexpr (std::is_enum_v<T>) {
      // Enums travel as one unsigned byte of value, so an enumerator has to lie within 0 to 255.
      pk.pack_uint8(static_cast<uint8_t>(v));
    } else if constexpr (IsVector<T>::value) {
      pk.pack_array(static_cast<uint32_t>(v.size()));
      for (const auto& e : v) (*this)(e);
    } else {  // a nested record
      pk.pack_array(FieldCount(v));
      Visit(*this, const_cast<T&>(v));
    }
  }
};

// ---- reading

bool ReadValue(const msgpack::object& o, NetValue& out);

// Accepts any encoded width as long as the number fits an int32: 3000000000 is refused, not
// wrapped. On failure out keeps its old value.
bool ReadInt(const msgpack::object& o, int32_t& out) {
  if (o.type == msgpack::type::POSITIVE_INTEGER) {
    if (o.via.u64 > static_cast<uint64_t>(INT32_MAX)) return false;
    out = static_cast<int32_t>(o.via.u64);
    return true;
  }
  if (o.type == msgpack::type::NEGATIVE_INTEGER) {
    if (o.via.i64 < static_cast<int64_t>(INT32_MIN)) return false;
    out = static_cast<int32_t>(o.via.i64);
    return true;
  }
  return false;
}

// Copies the bytes, because the object points into memory that the next Decode clears. The length
// has already been held to limits.maxStringBytes by the unpacker.
bool ReadString(const msgpack::object& o, std::string& out) {
  if (o.type != msgpack::type::STR) return false;
  out.assign(o.via.str.ptr, o.via.str.size);
  return true;
}

// Non-finite floats are refused: nothing in the game wants a NaN from a peer.
bool ReadFloats(const msgpack::object& o, int8_t extType, uint32_t count, float* out) {
  // Both the type number and the exact payload size must match: 12 bytes for three floats, 16 for
  // four. The size does not include the ext type byte.
  if (o.type != msgpack::type::EXT || o.via.ext.type() != extType || o.via.ext.size != count * 4) {
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    out[i] = GetFloatLE(o.via.ext.data() + 4 * i);
    // A failure part way leaves the earlier floats in out, so callers use the array only when the
    // result is true.
    if (!std::isfinite(out[i])) return false;
  }
  return true;
}

bool ReadArray(const msgpack::object& o, NetValue::Array& out) {
  if (o.type != msgpack::type::ARRAY) return false;
  // The size has passed limits.maxArrayLength in Decode, which bounds this allocation. Elements
  // left from an earlier message are overwritten one by one below.
  out.resize(o.via.array.size);
  for (uint32_t i = 0; i < o.via.array.size; ++i) {
    if (!ReadValue(o.via.array.ptr[i], out[i])) return false;
  }
  return true;
}

bool ReadTable(const msgpack::object& o, NetValue::Table& out) {
  if (o.type != msgpack::type::MAP) return false;
  // ReadAs may hand over a message that still holds the previous contents. Without the clear, a
  // key that came in both messages would look like a duplicate and fail the read.
  out.clear();
  std::string key;
  for (uint32_t i = 0; i < o.via.map.size; ++i) {
    const msgpack::object_kv& kv = o.via.map.ptr[i];
    if (!ReadString(kv.key, key)) return false;
    NetValue v;
    if (!ReadValue(kv.val, v)) return false;
    if (!out.emplace(key, std::move(v)).second) return false;  // duplicate key
  }
  return true;
}

bool ReadValue(const msgpack::object& o, NetValue& out) {
  switch (o.type) {
    case msgpack::type::NIL:
      out = NetValue();
      return true;
    case msgpack::type::BOOLEAN:
      out = NetValue(o.via.boolean);
      return true;
    case msgpack::type::POSITIVE_INTEGER:
    case msgpack::type::NEGATIVE_INTEGER: {
      int32_t i;
      if (!ReadInt(o, i)) return false;
      out = NetValue(i);
      return true;
    }
    case msgpack::type::FLOAT32:
    case msgpack::type::FLOAT64: {
      // The unpacker keeps both float widths in f64. A double beyond the range of float, such as
      // 1e300, turns infinite when narrowed and is then refused, as in StreamScanner.
      const float f = static_cast<float>(o.via.f64);
      if (!std::isfinite(f)) return false;
      out = NetValue(f);
      return true;
    }
    case msgpack::type::STR:
      out = NetValue(std::string(o.via.str.ptr, o.via.str.size));
      return true;
    case msgpack::type::EXT: {
      float f[4];
      // The two attempts cannot both match, since each demands its own ext type. A Vector3 with a
      // NaN fails here and then fails the second attempt on its type.
      if (ReadFloats(o, kExtVector3, 3, f)) {
        out = NetValue(Vector3(f[0], f[1], f[2]));
        return true;
      }
      if (ReadFloats(o, kExtQuaternion, 4, f)) {
        out = NetValue(Quaternion(f[0], f[1], f[2], f[3]));
        return true;
      }
      return false;
    }
    case msgpack::type::ARRAY:
      return ReadArray(o, out.MutableArray());
    case msgpack::type::MAP:
      return ReadTable(o, out.MutableTable());
    default:
      return false;  // bin and anything else
  }
}

// A cursor over the elements of one msgpack array, which it borrows from the zone. The first
// failure clears ok and it stays cleared, so the remaining calls of a Visit list do nothing and
// the caller checks once at the end.
struct Reader {
  const msgpack::object* fields;
  uint32_t count;
  uint32_t next;
  bool ok = true;

  const msgpack::object* Next() {
    // Running out of elements counts as a failure, which catches messages with too few fields. Too
    // many are caught where the caller compares next with count.
    if (!ok || next >= count) {
      ok = false;
      return nullptr;
    }
    return &fields[next++];
  }
  void operator()(int32_t& v) {
    // ok is assigned only after Next has returned an element, which implies it was still true. An
    // earlier failure can therefore not be overwritten with success.
    if (auto* o = Next()) ok = ReadInt(*o, v);
  }
  void operator()(uint32_t& v) {
    auto* o = Next();
    if (!o) return;
    ok = o->type == msgpack::type::POSITIVE_INTEGER && o->via.u64 <= UINT32_MAX;
    if (ok) v = static_cast<uint32_t>(o->via.u64);
  }
  void operator()(FixedU32 f) { (*this)(f.value); }
  void operator()(FixedI32 f) { (*this)(f.value); }
  // The element must be there and be an unsigned integer, but its value is dropped, so what a
  // client puts in the slot has no effect on the decoded message.
  void operator()(SenderSlot) {
    uint32_t ignored = 0;
    (*this)(ignored);
  }
  void operator()(bool& v) {
    auto* o = Next();
    if (!o) return;
    ok = o->type == msgpack::type::BOOLEAN;
    if (ok) v = o->via.boolean;
  }
  void operator()(std::string& v) {
    if (auto* o = Next()) ok = ReadString(*o, v);
  }
  void operator()(Vector3& v) {
    float f[3];
    auto* o = Next();
    if (!o) return;
    ok = ReadFloats(*o, kExtVector3, 3, f);
    if (ok) v = Vector3(f[0], f[1], f[2]);
  }
  void operator()(Quaternion& v) {
    float f[4];
    auto* o = Next();
    if (!o) return;
    ok = ReadFloats(*o, kExtQuaternion, 4, f);
    if (ok) v = Quaternion(f[0], f[1], f[2], f[3]);
  }
  void operator()(NetValue::Array& v) {
    if (auto* o = Next()) ok = ReadArray(*o, v);
  }
  void operator()(NetValue::Table& v) {
    if (auto* o = Next()) ok = ReadTable(*o, v);
  }
  template <class T>
  void operator()(T& v) {
    auto* o = Next();
    if (!o) return;
    if constexpr (std::is_enum_v<T>) {
      // The range is checked before the cast, so a message field cannot end up holding a number
      // above the enum's maximum: with a maximum of 2, a 3 is refused.
      ok = o->type == msgpack::type::POSITIVE_INTEGER && o->via.u64 <= uint64_t(EnumMax<T>());
      if (ok) v = static_cast<T>(o->via.u64);
    } else if constexpr (IsVector<T>::value) {
      if (o->type != msgpack::type::ARRAY) {
        ok = false;
        return;
      }
      v.resize(o->via.array.size);
      for (uint32_t i = 0; ok && i < o->via.array.size; ++i) {
        // Each element is read as if it were the only field of a small array, so the same
        // overloads serve elements and fields alike. The error is then carried back to this
        // reader.
        Reader inner{&o->via.array.ptr[i], 1, 0};
        inner(v[i]);
        ok = inner.ok;
      }
    } else {  // a nested record: an array of exactly its fields
      if (o->type != msgpack::type::ARRAY) {
        ok = false;
        return;
      }
      Reader inner{o->via.array.ptr, o->via.array.size, 0};
      Visit(inner, v);
      // The count must match exactly, so an array with one extra element fails even though all
      // known fields were read.
      ok = inner.ok && inner.next == inner.count;
    }
  }
};

template <std::size_t I>
bool ReadAs(Reader& r, NetMessage& out) {
  // When out already holds this message type it is reused, so its strings and vectors can keep
  // their memory. The field readers must therefore replace old contents rather than add to them.
  if (out.index() != I) out.template emplace<I>();
  Visit(r, std::get<I>(out));
  return r.ok && r.next == r.count;
}

// Turns the type number of the message into a compile-time index. For type 13 the fold passes over
// 0 to 12, calls ReadAs<13> and stops there, because the comma expression yields true even when
// the read failed; ok carries the real result.
template <std::size_t... I>
bool ReadByIndex(std::size_t type, Reader& r, NetMessage& out, std::index_sequence<I...>) {
  bool ok = false;
  (void)((type == I ? (ok = ReadAs<I>(r, out), true) : false) || ...);
  return ok;
}

// Indexed by the variant index, so the order must follow the alternatives of NetMessage. The
// assertion below compares only the number of names; two swapped entries would still compile.
constexpr const char* kMessageNames[] = {"ConnectOp",
                                         "JoinLobbyOp",
                                         "CreateRoomOp",
                                         "JoinRoomOp",
                                         "LeaveRoomOp",
                                         "SetNicknameOp",
                                         "SetPlayerPropertiesOp",
                                         "SetRoomPropertiesOp",
                                         "InstantiateOp",
                                         "DestroyOp",
                                         "RequestOwnershipOp",
                                         "TransferOwnershipOp",
                                         "RpcOp",
                                         "StreamOp",
                                         "PingOp",
                                         "WelcomeEvent",
                                         "LobbyJoinedEvent",
                                         "RoomListEvent",
                                         "RoomJoinedEvent",
                                         "RoomFailedEvent",
                                         "LeftRoomEvent",
                                         "PlayerEnteredEvent",
                                         "PlayerLeftEvent",
                                         "MasterSwitchedEvent",
                                         "PlayerPropertiesEvent",
                                         "PlayerRenamedEvent",
                                         "RoomPropertiesEvent",
                                         "EntityCreatedEvent",
                                         "EntityDestroyedEvent",
                                         "OwnerChangedEvent",
                                         "InstantiateFailedEvent",
                                         "RpcEvent",
                                         "StreamEvent",
                                         "DisconnectEvent",
                                         "EntitiesDestroyedEvent",
                                         "PropertiesRefusedEvent",
                                         "RoomRedirectEvent",
                                         "RedeemTicketOp"};
static_assert(std::size(kMessageNames) == kMessageTypeCount);
// The variant index is the type number on the wire. These assertions stop the build when an
// alternative inserted further up shifts the numbers away from the constants.
static_assert(
    std::is_same_v<std::variant_alternative_t<kRedeemTicketType, NetMessage>, RedeemTicketOp>);
static_assert(
    std::is_same_v<std::variant_alternative_t<kFirstEventType, NetMessage>, WelcomeEvent>);

// Text form of the fields for Describe.
struct Describer {
  std::string& out;
  bool first = true;
  // Puts a space before every field but the first. Each nested list gets its own Describer, so the
  // spacing starts afresh inside each bracket.
  void Sep() {
    if (!first) out += ' ';
    first = false;
  }
  void operator()(int32_t v) {
    Sep();
    fmt::format_to(std::back_inserter(out), "{}", v);
  }
  void operator()(uint32_t v) {
    Sep();
    fmt::format_to(std::back_inserter(out), "{}", v);
  }
  void operator()(FixedU32 f) { (*this)(f.value); }
  void operator()(FixedI32 f) { (*this)(f.value); }
  // Prints nothing and skips Sep too, so a StreamOp shows its seq first without a stray space.
  void operator()(SenderSlot) {}
  void operator()(bool v) {
    Sep();
    out += v ? "true" : "false";
  }
  void operator()(const std::string& v) {
    Sep();
    // Going through NetValue gives strings the same quoted form they have inside tables.
    NetValue(v).AppendTo(out);
  }
  void operator()(Vector3 v) {
    Sep();
    NetValue(v).AppendTo(out);
  }
  void operator()(Quaternion v) {
    Sep();
    NetValue(v).AppendTo(out);
  }
  void operator()(const NetValue::Array& v) {
    Sep();
    NetValue(v).AppendTo(out);
  }
  void operator()(const NetValue::Table& v) {
    Sep();
    NetValue(v).AppendTo(out);
  }
  void operator()(RpcTarget v) {
    Sep();
    out += ToString(v);
  }
  void operator()(FailReason v) {
    Sep();
    out += ToString(v);
  }
  void operator()(DisconnectReason v) {
    Sep();
    out += ToString(v);
  }
  void operator()(OwnershipOption v) {
    Sep();
    out += v == OwnershipOption::Fixed      ? "fixed"
           : v == OwnershipOption::Takeover ? "takeover"
                                            : "request";
  }
  // Elements are separated by commas and fields by spaces. One stream entry with view id 7 and the
  // single value true reads [(7 [true])]. Here inner.first serves only as the comma flag, as each
  // element is printed by a Describer of its own.
  template <class T>
  void operator()(const T& v) {
    Sep();
    if constexpr (IsVector<T>::value) {
      out += '[';
      Describer inner{out};
      for (const auto& e : v) {
        if (!inner.first) out += ',';
        inner.first = false;
        Describer one{out};
        one(e);
      }
      out += ']';
    } else {
      out += '(';
      Describer inner{out};
      Visit(inner, const_cast<T&>(v));
      out += ')';
    }
  }
};

}  // namespace

// The switch has no default, so compilers that check enum switches can point out a missing case.
// The question mark is left for numbers outside the enum.
const char* ToString(FailReason reason) {
  switch (reason) {
    case FailReason::None:
      return "none";
    case FailReason::NameTaken:
      return "name taken";
    case FailReason::NotFound:
      return "no such room";
    case FailReason::Full:
      return "room full";
    case FailReason::Closed:
      return "room closed";
    case FailReason::InvalidName:
      return "invalid name";
    case FailReason::InvalidMaxPlayers:
      return "invalid max players";
    case FailReason::NotInLobby:
      return "not in the lobby";
    case FailReason::InvalidViewId:
      return "invalid view id";
    case FailReason::NotMaster:
      return "not the master client";
    case FailReason::TooManyEntities:
      return "too many entities";
    case FailReason::TooManyRooms:
      return "too many rooms";
    case FailReason::TooLarge:
      return "over the size limit";
    case FailReason::TicketRefused:
      return "ticket refused by the room's shard";
    case FailReason::ShardUnreachable:
      return "the room's shard cannot be reached";
  }
  return "?";
}

const char* ToString(DisconnectReason reason) {
  switch (reason) {
    case DisconnectReason::None:
      return "none";
    case DisconnectReason::ClientLeft:
      return "client left";
    case DisconnectReason::ConnectionLost:
      return "connection lost";
    case DisconnectReason::ConnectFailed:
      return "connect failed";
    case DisconnectReason::Closed:
      return "closed by the other side";
    case DisconnectReason::ProtocolMismatch:
      return "protocol version mismatch";
    case DisconnectReason::Flood:
      return "flood";
    case DisconnectReason::ProtocolError:
      return "protocol error";
    case DisconnectReason::IdleTimeout:
      return "idle timeout";
    case DisconnectReason::ServerShutdown:
      return "server shutdown";
    case DisconnectReason::TooManyConnections:
      return "too many connections from this address";
    case DisconnectReason::HandshakeTimeout:
      return "handshake timeout";
    case DisconnectReason::Backlog:
      return "too much data waiting for the peer";
  }
  return "?";
}

const char* ToString(RpcTarget target) {
  switch (target) {
    case RpcTarget::All:
      return "all";
    case RpcTarget::Others:
      return "others";
    case RpcTarget::Master:
      return "master";
  }
  return "?";
}

const char* ToString(DecodeError error) {
  switch (error) {
    case DecodeError::None:
      return "none";
    case DecodeError::Empty:
      return "empty";
    case DecodeError::TooLarge:
      return "too large";
    case DecodeError::Malformed:
      return "malformed";
    case DecodeError::TrailingBytes:
      return "trailing bytes";
    case DecodeError::UnknownType:
      return "unknown type";
    case DecodeError::BadShape:
      return "bad shape";
  }
  return "?";
}

// The variant must hold a value: one left empty by an exception reports an index far outside the
// table.
const char* MessageName(const NetMessage& m) {
  return kMessageNames[m.index()];
}

// Builds a log line from the same field lists as the encoding: a JoinRoomOp reads
// JoinRoomOp("Desert") and a message without fields reads PingOp().
std::string Describe(const NetMessage& m) {
  std::string out = MessageName(m);
  std::visit(
      [&](const auto& msg) {
        out += '(';
        Describer d{out};
        Visit(d, const_cast<std::decay_t<decltype(msg)>&>(msg));
        out += ')';
      },
      m);
  return out;
}

namespace {
constexpr std::size_t kKeptEncodeBufferBytes = 64 * 1024;
}

// Both members live as long as the codec so that their memory can be reused. Each Decode clears
// the zone and each Encode rewrites the buffer, so a codec cannot serve two threads at once.
struct MessageCodec::Impl {
  msgpack::zone zone;
  std::vector<uint8_t> buffer;
};

MessageCodec::MessageCodec(DecodeLimits l) : limits(l), impl(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
MessageCodec::~MessageCodec() = default;

// Returns a reference to the codec's own buffer, valid until the next Encode or the end of the
// codec. A caller that queues the bytes has to copy them.
const std::vector<uint8_t>& MessageCodec::Encode(const NetMessage& message) {
  // A large message (a late joiner's room state) must not pin its buffer for good.
  if (impl->buffer.capacity() > kKeptEncodeBufferBytes) {
    // clear() alone would keep the capacity; swapping with an empty vector gives the memory back.
    // This happens on the Encode after the large one, since the caller may read the buffer until
    // then.
    std::vector<uint8_t>().swap(impl->buffer);
  }
  impl->buffer.clear();
  ByteSink sink{&impl->buffer};
  Packer pk(sink);
  std::visit(
      [&](const auto& msg) {
        // The extra element is the type number: an RpcOp with its four fields starts with 95, a
        // LeaveRoomOp with 91.
        pk.pack_array(1 + FieldCount(msg));
        pk.pack_uint8(static_cast<uint8_t>(message.index()));
        Writer w{pk};
        Visit(w, const_cast<std::decay_t<decltype(msg)>&>(msg));
      },
      message);
  return impl->buffer;
}

std::size_t MessageCodec::BufferCapacity() const {
  return impl->buffer.capacity();
}

// The checks run from cheap to costly, and out is untouched until the type number has been
// accepted. A BadShape found while reading the fields can leave out switched to the new type and
// partly filled, so use it only after None.
DecodeError MessageCodec::Decode(std::span<const uint8_t> bytes, NetMessage& out) {
  if (bytes.empty()) return DecodeError::Empty;
  if (bytes.size() > limits.maxMessageBytes) return DecodeError::TooLarge;
  // Drops the objects of the previous call in one go. Nothing points to them any more, since the
  // readers copied everything into the message.
  impl->zone.clear();
  msgpack::object root;
  std::size_t offset = 0;
  // The unpacker throws both for broken input and for a limit that is exceeded, so an array that
  // is too long ends as Malformed. TooLarge refers only to the size of the whole message.
  try {
    const msgpack::unpack_limit limit(limits.maxArrayLength, limits.maxArrayLength,
                                      limits.maxStringBytes, 0, 17,
                                      limits.maxDepth);  // ext size counts its type byte
    root = msgpack::unpack(impl->zone, reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                           offset, nullptr, nullptr, limit);
  } catch (...) {
    return DecodeError::Malformed;
  }
  // unpack stops after one complete object and leaves its end in offset, so anything behind it
  // shows up as a difference here.
  if (offset != bytes.size()) return DecodeError::TrailingBytes;
  if (root.type != msgpack::type::ARRAY || root.via.array.size == 0) return DecodeError::BadShape;
  const msgpack::object& typeField = root.via.array.ptr[0];
  if (typeField.type != msgpack::type::POSITIVE_INTEGER || typeField.via.u64 >= kMessageTypeCount) {
    return DecodeError::UnknownType;
  }
  // Reading starts at element 1, behind the type number. count still includes that element, which
  // is why success means next equals count.
  Reader r{root.via.array.ptr, root.via.array.size, 1};
  if (!ReadByIndex(static_cast<std::size_t>(typeField.via.u64), r, out,
                   std::make_index_sequence<std::variant_size_v<NetMessage>>())) {
    return DecodeError::BadShape;
  }
  return DecodeError::None;
}

namespace {
// fix is the first length that no longer fits the one-byte header. With 16, a length of 15 takes 1
// byte, 16 takes 3 and 70000 takes 5.
std::size_t LengthHeader(std::size_t n, std::size_t fix) {
  return n < fix ? 1 : n <= 0xffff ? 3 : 5;
}
// Strings have a two-byte header that arrays and maps lack. A length of 5 gives 6 bytes, 40 gives
// 42 and 300 gives 303.
std::size_t StringSize(std::size_t n) {
  return (n < 32 ? 1 : n < 256 ? 2 : n <= 0xffff ? 3 : 5) + n;
}
}  // namespace

// Has to agree with PackValue for each type, as it predicts the size without encoding. The table
// {"GameMode": 0, "Map": "Desert"} gives 1 for the header, 9 + 1 for the first pair and 4 + 7 for
// the second, 22 bytes.
std::size_t EncodedSize(const NetValue& v) {
  switch (v.type()) {
    case NetValue::Type::Nil:
    case NetValue::Type::Bool:
      return 1;
    case NetValue::Type::Int: {
      const int64_t i = v.AsInt();
      // The ranges are lopsided because msgpack has unsigned forms for positive numbers: 200 takes
      // 2 bytes and 40000 takes 3, while -200 takes 3 and -40000 takes 5.
      if (i >= -32 && i < 128) return 1;
      if (i >= -128 && i < 256) return 2;
      if (i >= -32768 && i < 65536) return 3;
      return 5;
    }
    case NetValue::Type::Float:
      return 5;
    case NetValue::Type::String:
      return StringSize(v.AsString().size());
    case NetValue::Type::Vector3:
      return 3 + 12;  // ext 8
    case NetValue::Type::Quaternion:
      return 2 + 16;  // fixext 16
    case NetValue::Type::Array: {
      std::size_t n = LengthHeader(v.size(), 16);
      for (const NetValue& e : v.AsArray()) n += EncodedSize(e);
      return n;
    }
    case NetValue::Type::Table: {
      std::size_t n = LengthHeader(v.size(), 16);
      for (const auto& [k, e] : v.AsTable()) n += StringSize(k.size()) + EncodedSize(e);
      return n;
    }
  }
  return 0;
}

// ---- stream messages in place

namespace {
template <class T, class V>
struct StreamVariantIndex;
template <class T, class... Ts>
struct StreamVariantIndex<T, std::variant<Ts...>> {
  // Counts the alternatives before T: each mismatch adds one and goes on, and the match yields
  // false, which ends the fold.
  static constexpr uint8_t value = [] {
    uint8_t i = 0;
    (void)((std::is_same_v<T, Ts> ? false : (++i, true)) && ...);
    return i;
  }();
};
constexpr uint8_t kStreamOpType = StreamVariantIndex<StreamOp, NetMessage>::value;
constexpr uint8_t kStreamEventType = StreamVariantIndex<StreamEvent, NetMessage>::value;
// Pins both numbers, which are compared and written as a single byte at offset 1. A type number of
// 128 or more would need two bytes and move the rest of the header.
static_assert(kStreamOpType == 13 && kStreamEventType == 32);

// Reads n bytes, at most four, with the highest first: 01 2c gives 300. The caller has to make
// sure they are there.
uint32_t StreamBigEndian(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// Same bytes as PackFixedU32, but over existing memory, so five bytes must be available at out.
void StreamPutU32(uint8_t* out, uint32_t v) {
  out[0] = 0xce;
  out[1] = static_cast<uint8_t>(v >> 24);
  out[2] = static_cast<uint8_t>(v >> 16);
  out[3] = static_cast<uint8_t>(v >> 8);
  out[4] = static_cast<uint8_t>(v);
}

// The shortest msgpack array header for n elements.
std::size_t StreamArrayHeader(uint8_t* out, uint32_t n) {
  // Three elements give 93 and twenty give dc 00 14. Up to five bytes are written, and the result
  // tells the caller how many.
  if (n < 16) {
    out[0] = static_cast<uint8_t>(0x90 | n);
    return 1;
  }
  if (n <= 0xffff) {
    out[0] = 0xdc;
    out[1] = static_cast<uint8_t>(n >> 8);
    out[2] = static_cast<uint8_t>(n);
    return 3;
  }
  out[0] = 0xdd;
  for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<uint8_t>(n >> (24 - 8 * i));
  return 5;
}

// Picks the same shortest forms as pack_int32, so an event built by StreamEventWriter matches one
// from MessageCodec: 200 becomes cc c8 and -100 becomes d0 9c.
void StreamPackInt(std::vector<uint8_t>& out, int32_t v) {
  auto put = [&](uint8_t tag, uint32_t bits, int bytes) {
    out.push_back(tag);
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  };
  if (v >= 0) {
    if (v < 128)
      out.push_back(static_cast<uint8_t>(v));
    else if (v < 256)
      put(0xcc, static_cast<uint32_t>(v), 1);
    else if (v < 65536)
      put(0xcd, static_cast<uint32_t>(v), 2);
    else
      put(0xce, static_cast<uint32_t>(v), 4);
  } else if (v >= -32) {
    // The low byte of -32 to -1 is e0 to ff, which is itself the one-byte form.
    out.push_back(static_cast<uint8_t>(v));
  } else if (v >= -128) {
    put(0xd0, static_cast<uint32_t>(v), 1);
  } else if (v >= -32768) {
    put(0xd1, static_cast<uint32_t>(v), 2);
  } else {
    put(0xd2, static_cast<uint32_t>(v), 4);
  }
}

// Walks msgpack bytes and checks every value as the decoder's ReadValue would (the same limits,
// types and ranges), without building anything.
class StreamScanner {
 public:
  // Borrows both the bytes and the limits, so they must outlive the scanner. p is public because
  // ScanStreamOp starts it behind the header and reads entry offsets from it.
  StreamScanner(std::span<const uint8_t> bytes, const DecodeLimits& l)
      : p(bytes.data()), end(bytes.data() + bytes.size()), limits(l) {}

  const uint8_t* p;
  const uint8_t* end;

  // Compares with the bytes that are left instead of forming p + n, which could point past the
  // buffer. It relies on p never passing end, so each step forward is preceded by a check.
  bool Need(std::size_t n) const { return static_cast<std::size_t>(end - p) >= n; }

  // An array or map header: its element (or pair) count, within the limit.
  bool Container(bool map, uint32_t& n, std::size_t level) {
    // Levels count from 1 for the message array itself, so the list of entries is at level 2.
    if (!Need(1) || level > limits.maxDepth) return false;
    const uint8_t b = *p;
    const uint8_t fix = map ? 0x80 : 0x90;
    if ((b & 0xf0) == fix) {
      n = b & 0x0f;
      p += 1;
    } else if (b == (map ? 0xde : 0xdc)) {
      if (!Need(3)) return false;
      n = StreamBigEndian(p + 1, 2);
      p += 3;
    } else if (b == (map ? 0xdf : 0xdd)) {
      if (!Need(5)) return false;
      n = StreamBigEndian(p + 1, 4);
      p += 5;
    } else {
      return false;
    }
    return n <= limits.maxArrayLength;
  }

  bool Int(int32_t& out) {
    if (!Need(1)) return false;
    const uint8_t b = *p;
    int64_t v;
    int size = 0;
    if (b < 0x80) {
      v = b;
    } else if (b >= 0xe0) {
      v = static_cast<int8_t>(b);
    } else if (b >= 0xcc && b <= 0xcf) {
      // The tag gives the width: cc, cd, ce and cf stand for 1, 2, 4 and 8 bytes. Wide forms of
      // small numbers are accepted too, only the value counts.
      size = 1 << (b - 0xcc);
      if (!Need(1 + size)) return false;
      uint64_t u = 0;
      for (int i = 0; i < size; ++i) u = (u << 8) | p[1 + i];
      if (u > static_cast<uint64_t>(INT32_MAX)) return false;
      v = static_cast<int64_t>(u);
    } else if (b >= 0xd0 && b <= 0xd3) {
      size = 1 << (b - 0xd0);
      if (!Need(1 + size)) return false;
      uint64_t u = 0;
      for (int i = 0; i < size; ++i) u = (u << 8) | p[1 + i];
      // Sign-extend from the field's width.
      const int shift = 64 - 8 * size;
      // For d0 9c the shift is 56: 9c moves to the top byte, and the signed shift back fills with
      // ones, giving -100.
      v = static_cast<int64_t>(u << shift) >> shift;
      if (v < INT32_MIN || v > INT32_MAX) return false;
    } else {
      return false;
    }
    // One-byte integers left size at 0, so this covers them as well. p moves only when the number
    // was accepted.
    p += 1 + size;
    out = static_cast<int32_t>(v);
    return true;
  }

  // A string's bytes (for map keys).
  bool String(const uint8_t*& data, uint32_t& n) {
    if (!Need(1)) return false;
    const uint8_t b = *p;
    std::size_t head;
    if ((b & 0xe0) == 0xa0) {
      n = b & 0x1f;
      head = 1;
    } else if (b >= 0xd9 && b <= 0xdb) {
      const int size = 1 << (b - 0xd9);
      if (!Need(1 + size)) return false;
      n = StreamBigEndian(p + 1, size);
      head = 1 + size;
    } else {
      return false;
    }
    // The limit is checked before the length is added to head, and only then are the bytes
    // required. data points into the scanned buffer, so it stays valid only as long as that does.
    if (n > limits.maxStringBytes || !Need(head + n)) return false;
    data = p + head;
    p += head + n;
    return true;
  }

  // Checks no bounds: the caller has already confirmed that 4 * count bytes are present at q.
  bool Floats(const uint8_t* q, int count) {
    for (int i = 0; i < count; ++i) {
      if (!std::isfinite(GetFloatLE(reinterpret_cast<const char*>(q + 4 * i)))) return false;
    }
    return true;
  }

  // One value at nesting level `level` (the level it has when it is an array or a map).
  bool Value(std::size_t level) {
    if (!Need(1)) return false;
    const uint8_t b = *p;
    // The first byte is only looked at here, and each branch consumes it itself. This condition
    // covers the one-byte integers at both ends of the range and the wider forms cc to d3.
    if (b < 0x80 || b >= 0xe0 || (b >= 0xcc && b <= 0xd3)) {
      int32_t ignored;
      return Int(ignored);
    }
    if ((b & 0xe0) == 0xa0 || (b >= 0xd9 && b <= 0xdb)) {
      const uint8_t* data;
      uint32_t n;
      return String(data, n);
    }
    if ((b & 0xf0) == 0x90 || b == 0xdc || b == 0xdd) return Array(level);
    if ((b & 0xf0) == 0x80 || b == 0xde || b == 0xdf) return Map(level);
    switch (b) {
      case 0xc0:  // nil
      case 0xc2:  // false
      case 0xc3:  // true
        ++p;
        return true;
      case 0xca: {  // float32
        if (!Need(5)) return false;
        // msgpack's own floats are big-endian, so they are assembled here and not with GetFloatLE,
        // which is for the ext payloads.
        uint32_t u = StreamBigEndian(p + 1, 4);
        float f;
        std::memcpy(&f, &u, 4);
        p += 5;
        return std::isfinite(f);
      }
      case 0xcb: {  // float64, narrowed as the decoder does
        if (!Need(9)) return false;
        uint64_t u =
            (static_cast<uint64_t>(StreamBigEndian(p + 1, 4)) << 32) | StreamBigEndian(p + 5, 4);
        double d;
        std::memcpy(&d, &u, 8);
        p += 9;
        return std::isfinite(static_cast<float>(d));
      }
      case 0xd8:  // fixext 16: a Quaternion
        // The 18 bytes are the tag, the type and 16 bytes of payload. p moves on first, so the
        // payload is then found at p - 16.
        if (!Need(18) || static_cast<int8_t>(p[1]) != kExtQuaternion) return false;
        p += 18;
        return Floats(p - 16, 4);
      case 0xc7:
      case 0xc8:
      case 0xc9: {  // ext 8/16/32: a Vector3 (12 bytes) or a Quaternion (16)
        const int size = 1 << (b - 0xc7);
        if (!Need(2 + size)) return false;
        const uint32_t n = StreamBigEndian(p + 1, size);
        const int8_t type = static_cast<int8_t>(p[1 + size]);
        // Type and size must fit together. A Vector3 arrives as c7 0c 01, so size is 1, n is 12,
        // type is 1 and floats is 3. Other pairs give 0 and are refused before n is used to move
        // p.
        const int floats = type == kExtVector3 && n == 12      ? 3
                           : type == kExtQuaternion && n == 16 ? 4
                                                               : 0;
        if (floats == 0 || !Need(2 + size + n)) return false;
        p += 2 + size + n;
        return Floats(p - n, floats);
      }
      default:  // bin, the other exts, 0xc1
        return false;
    }
  }

  bool Array(std::size_t level) {
    uint32_t n;
    if (!Container(false, n, level)) return false;
    // The count is not compared with the bytes left: each element needs at least one byte, so an
    // inflated count fails as soon as the input ends.
    for (uint32_t i = 0; i < n; ++i) {
      if (!Value(level + 1)) return false;
    }
    return true;
  }

  bool Map(std::size_t level) {
    uint32_t n;
    if (!Container(true, n, level)) return false;
    // Duplicate keys are refused: the keys of this map are sorted in a scratch area above the
    // enclosing maps' ones.
    const std::size_t first = keys.size();
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* data;
      uint32_t size;
      if (!String(data, size)) return false;
      // Stores views into the input, not copies. A nested map adds its keys behind these and
      // removes them before it returns true, so afterwards the tail from first on again belongs to
      // this map alone.
      keys.emplace_back(reinterpret_cast<const char*>(data), size);
      if (!Value(level + 1)) return false;
    }
    // Sorting brings equal keys next to each other: b, a, b becomes a, b, b and is refused. Only
    // the part from first on may be sorted, because the enclosing maps still need theirs.
    std::sort(keys.begin() + static_cast<std::ptrdiff_t>(first), keys.end());
    const bool unique = std::adjacent_find(keys.begin() + static_cast<std::ptrdiff_t>(first),
                                           keys.end()) == keys.end();
    keys.resize(first);
    return unique;
  }

 private:
  const DecodeLimits& limits;
  std::vector<std::string_view> keys;
};
}  // namespace

// Checks a StreamOp and notes where each entry lies, so it can be relayed without decoding. The
// offsets count from the start of the message, and seq and entries are meaningful only when the
// result is true.
bool ScanStreamOp(std::span<const uint8_t> bytes, const DecodeLimits& limits, uint32_t& seq,
                  std::vector<StreamEntrySpan>& entries) {
  entries.clear();
  // The extra byte is the smallest possible header of the entry list. This check also covers the
  // fixed offsets read below, up to b[11].
  if (bytes.size() < kStreamHeaderBytes + 1 || bytes.size() > limits.maxMessageBytes) return false;
  const uint8_t* b = bytes.data();
  // Demands the exact fixed-width header: four elements, the type, and ce before both sender and
  // seq. A shorter integer form would be valid msgpack but leave no room for PatchStreamEvent to
  // write the sender.
  if (b[0] != 0x94 || b[1] != kStreamOpType || b[2] != 0xce || b[7] != 0xce) return false;
  seq = StreamBigEndian(b + 8, 4);
  StreamScanner scan(bytes, limits);
  scan.p = b + kStreamHeaderBytes;
  uint32_t n;
  if (!scan.Container(false, n, 2)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    StreamEntrySpan e;
    e.begin = static_cast<uint32_t>(scan.p - b);
    uint32_t fields;
    // An entry is exactly a view id and an array. The id may have any integer width, since
    // relaying copies its bytes as they are.
    if (!scan.Container(false, fields, 3) || fields != 2 || !scan.Int(e.viewId)) return false;
    e.values = static_cast<uint32_t>(scan.p - b);
    if (!scan.Array(4)) return false;
    // For a first entry 92 07 90, behind the 12 header bytes and a one-byte list header, begin is
    // 13, values is 15 and end is 16.
    e.end = static_cast<uint32_t>(scan.p - b);
    entries.push_back(e);
  }
  // Bytes behind the last entry make the message invalid, like TrailingBytes in Decode.
  return scan.p == scan.end;
}

// Expects bytes that ScanStreamOp accepted, the entries it reported for them, and one keep flag
// per entry. The type and sender are overwritten in place, while seq stays as the client sent it.
void PatchStreamEvent(std::vector<uint8_t>& bytes, int32_t sender,
                      std::span<const StreamEntrySpan> entries, std::span<const uint8_t> keep) {
  bytes[1] = kStreamEventType;
  StreamPutU32(bytes.data() + 2, static_cast<uint32_t>(std::max(0, sender)));
  uint32_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) kept += keep[i] ? 1 : 0;
  // With all entries kept, the list header and body are already right. With none kept the code
  // goes on and leaves a valid event with an empty list.
  if (kept == entries.size()) return;
  // A shorter count never needs a longer header, and every kept entry moves down (or stays), so
  // the bytes are rewritten front to back.
  uint8_t* out = bytes.data() + kStreamHeaderBytes;
  // If 15 of 20 entries stay, the header shrinks from dc 00 14 to 9f, so even a kept first entry
  // moves down by two bytes.
  out += StreamArrayHeader(out, kept);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!keep[i]) continue;
    const uint32_t size = entries[i].end - entries[i].begin;
    // Source and target can overlap when an entry moves by less than its own size, which memcpy
    // does not allow.
    std::memmove(out, bytes.data() + entries[i].begin, size);
    out += size;
  }
  // From here on the offsets in entries describe the old layout and no longer fit bytes.
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
}

// Starts a new event and discards entries added since the last Begin. The vectors keep their
// memory for the next round.
void StreamEventWriter::Begin(int32_t s, uint32_t q) {
  sender = s;
  seq = q;
  count = 0;
  body.clear();
}

// values must already be an encoded msgpack array with its header, such as the bytes from values
// to end of a StreamEntrySpan. They are copied unchecked.
void StreamEventWriter::Add(int32_t viewId, std::span<const uint8_t> values) {
  body.push_back(0x92);
  StreamPackInt(body, viewId);
  body.insert(body.end(), values.begin(), values.end());
  ++count;
}

const std::vector<uint8_t>& StreamEventWriter::Finish() {
  // Makes room for the longest list header, because its length depends on the final count. The
  // resize below trims it: with 3 entries the header is one byte and 13 bytes remain before the
  // body.
  out.resize(kStreamHeaderBytes + 5);
  out[0] = 0x94;
  out[1] = kStreamEventType;
  StreamPutU32(out.data() + 2, static_cast<uint32_t>(std::max(0, sender)));
  StreamPutU32(out.data() + 7, seq);
  out.resize(kStreamHeaderBytes + StreamArrayHeader(out.data() + kStreamHeaderBytes, count));
  out.insert(out.end(), body.begin(), body.end());
  // The reference stays valid until the next Finish, which writes into the same vector.
  return out;
}

// ---- packed packets

void AppendPacked(std::vector<uint8_t>& packet, std::span<const uint8_t> message) {
  // The marker is written once per packet, so the caller starts with an empty vector and passes
  // the same one for each message.
  if (packet.empty()) packet.push_back(kPackedMarker);
  std::size_t n = message.size();
  do {
    // The length goes out seven bits at a time, lowest first, with the high bit set while more
    // follow: 300 becomes ac 02. A length of 0 would write one 00, at which NextPacked stops, so
    // empty messages must not be added.
    const uint8_t low = n & 0x7f;
    n >>= 7;
    packet.push_back(n ? (low | 0x80) : low);
  } while (n);
  packet.insert(packet.end(), message.begin(), message.end());
}

// offset must start behind the marker byte, which is not checked here. message is a view into
// packet. False means the end or a damaged packet, and the two look the same to the caller.
bool NextPacked(std::span<const uint8_t> packet, std::size_t& offset,
                std::span<const uint8_t>& message) {
  if (offset >= packet.size()) return false;
  uint64_t n = 0;
  for (int shift = 0;; shift += 7) {
    // Allows five length bytes, with shifts from 0 to 28. They carry up to 35 bits, hence the
    // 64-bit n.
    if (offset >= packet.size() || shift > 28) {
      offset = packet.size();
      return false;
    }
    const uint8_t b = packet[offset++];
    n |= static_cast<uint64_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) break;
  }
  // Subtracting offset from the size keeps the comparison free of overflow. Moving offset to the
  // end makes later calls return false too, as the next message cannot be found once a length is
  // wrong.
  if (n == 0 || n > packet.size() - offset) {
    offset = packet.size();
    return false;
  }
  message = packet.subspan(offset, static_cast<std::size_t>(n));
  offset += static_cast<std::size_t>(n);
  return true;
}

// Returns a copy, since the codec and its buffer end with this call. Code that encodes often can
// keep a MessageCodec and reuse its memory.
std::vector<uint8_t> EncodeMessage(const NetMessage& message) {
  MessageCodec codec;
  return codec.Encode(message);
}

DecodeError DecodeMessage(std::span<const uint8_t> bytes, NetMessage& out,
                          const DecodeLimits& limits) {
  // The message owns all its data once decoded, so it stays valid after this temporary codec and
  // its zone are gone.
  MessageCodec codec(limits);
  return codec.Decode(bytes, out);
}

}  // namespace gb
