// The wire protocol between room clients and the room service: one struct per message, a variant
// over all of them, and a codec that turns them into bytes and back (msgpack inside).
//
//   MessageCodec codec;                                  // keeps its buffers between calls
//   const std::vector<uint8_t>& bytes = codec.Encode(RpcOp{viewId, "TakeDamage", RpcTarget::All,
//                                                          {NetValue(25.0f)}});
//   NetMessage msg;
//   if (codec.Decode(bytes, msg) == DecodeError::None) { if (auto* rpc = std::get_if<RpcOp>(&msg))
//   ... }
//
// Every message is a msgpack array [type, fields...]. Decode refuses anything malformed, of the
// wrong shape or over the limits, without throwing and with memory bounded by the limits.
// Operations (Op) go from a client to the service, events (Event) from the service to clients.
// Message type numbers are the variant's order and are only ever appended to.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/net/protocol/NetValue.h"

namespace gb {

// Bumped whenever the bytes of any message change meaning. Clients of another protocol version are
// refused at connect; game versions are a separate, free-form string.
inline constexpr int32_t kProtocolVersion = 3;

// View ids: actor a instantiates ids in [a * kViewIdsPerActor + 1, a * kViewIdsPerActor + 9999].
// Range 0 belongs to the room: 1..kFirstSceneViewId-1 are fixed ids of identities placed in scene
// data, kFirstSceneViewId..kViewIdsPerActor-1 are scene-owned entities the master instantiates.
inline constexpr int32_t kViewIdsPerActor = 10000;
inline constexpr int32_t kFirstSceneViewId = 1000;
// The highest actor number whose whole view-id range fits in int32 (214747). The service never
// hands out a larger one: when its counter would pass it, the lowest free number is reused.
inline constexpr int32_t kMaxActorNumber = (INT32_MAX - (kViewIdsPerActor - 1)) / kViewIdsPerActor;

enum class RpcTarget : uint8_t { All = 0, Others = 1, Master = 2 };
// Fixed: only the controller transfers it. Takeover: any member's request is granted at once.
// Request: a request is granted when the owner is absent from the room.
enum class OwnershipOption : uint8_t { Fixed = 0, Takeover = 1, Request = 2 };

enum class FailReason : uint8_t {
  None = 0,
  NameTaken,    // create: a room of that name exists
  NotFound,     // join: no such room
  Full,         // join: max players reached
  Closed,       // join: the room is not open
  InvalidName,  // empty (join) or too long
  InvalidMaxPlayers,
  NotInLobby,     // create/join while not connected to the lobby or already in a room
  InvalidViewId,  // instantiate: outside the sender's range, or in use
  NotMaster,      // instantiate scene-owned by a non-master
  TooManyEntities,
  TooManyRooms,
  TooLarge,       // properties or creation data: a key, a value or a total over the service's caps
  TicketRefused,  // a room shard refused the ticket (forged, expired, used, another room)
  ShardUnreachable,  // the room's shard could not be reached from this client
};

enum class DisconnectReason : uint8_t {
  None = 0,
  ClientLeft,        // the local side closed the connection
  ConnectionLost,    // transport timeout or the peer vanished
  ConnectFailed,     // never got through (no service, connect timeout)
  Closed,            // the other side closed the connection without saying why
  ProtocolMismatch,  // the service speaks another protocol version
  Flood,             // kicked: too many messages
  ProtocolError,     // kicked: malformed or unexpected messages
  IdleTimeout,       // kicked: said nothing for too long
  ServerShutdown,
  TooManyConnections,  // refused: the address has as many connections as allowed
  HandshakeTimeout,    // kicked: connected but never finished the handshake
  Backlog,             // kicked: too much data waiting for the peer to acknowledge
};

const char* ToString(FailReason reason);
const char* ToString(DisconnectReason reason);
const char* ToString(RpcTarget target);

struct PlayerInfo {
  int32_t actor = 0;
  std::string nickname;
  NetProperties props;
  bool operator==(const PlayerInfo&) const = default;
};

// An entry of the lobby's room list.
struct RoomInfo {
  std::string name;
  int32_t playerCount = 0;
  int32_t maxPlayers = 0;
  NetProperties props;  // only the lobby-visible keys
  bool open = true;
  bool visible = true;
  bool operator==(const RoomInfo&) const = default;
};

// A networked entity as the room records it.
struct EntityInfo {
  int32_t viewId = 0;
  std::string templateName;
  int32_t owner = 0;    // actor number; 0 or an absent actor means the master client controls it
  int32_t creator = 0;  // actor that instantiated it
  bool sceneOwned = false;
  OwnershipOption ownership = OwnershipOption::Fixed;
  Vector3 position;      // at creation, scene units
  Quaternion rotation;   // at creation
  NetValue::Array data;  // creation data
  bool operator==(const EntityInfo&) const = default;
};

// ---- operations: client -> service

struct ConnectOp {
  int32_t protocolVersion = kProtocolVersion;
  std::string gameVersion;
  std::string nickname;
  bool operator==(const ConnectOp&) const = default;
};
struct JoinLobbyOp {
  bool operator==(const JoinLobbyOp&) const = default;
};
struct CreateRoomOp {
  std::string name;         // empty: the service makes up a unique one
  int32_t maxPlayers = 10;  // 1..255
  NetProperties props;
  std::vector<std::string> lobbyKeys;  // room property keys shown in the room list
  bool open = true;
  bool visible = true;
  bool operator==(const CreateRoomOp&) const = default;
};
struct JoinRoomOp {
  std::string name;
  bool operator==(const JoinRoomOp&) const = default;
};
struct LeaveRoomOp {
  bool operator==(const LeaveRoomOp&) const = default;
};
struct SetNicknameOp {
  std::string nickname;
  bool operator==(const SetNicknameOp&) const = default;
};
struct SetPlayerPropertiesOp {
  int32_t actor = 0;  // must be the sender's own actor number
  NetProperties changes;
  bool operator==(const SetPlayerPropertiesOp&) const = default;
};
struct SetRoomPropertiesOp {
  NetProperties changes;
  bool operator==(const SetRoomPropertiesOp&) const = default;
};
struct InstantiateOp {
  int32_t viewId = 0;  // allocated by the client from its own range (see kViewIdsPerActor)
  std::string templateName;
  bool sceneOwned = false;
  OwnershipOption ownership = OwnershipOption::Fixed;
  Vector3 position;
  Quaternion rotation;
  NetValue::Array data;
  bool operator==(const InstantiateOp&) const = default;
};
struct DestroyOp {
  int32_t viewId = 0;
  bool operator==(const DestroyOp&) const = default;
};
struct RequestOwnershipOp {
  int32_t viewId = 0;
  bool operator==(const RequestOwnershipOp&) const = default;
};
struct TransferOwnershipOp {
  int32_t viewId = 0;
  int32_t newOwner = 0;
  bool operator==(const TransferOwnershipOp&) const = default;
};
struct RpcOp {
  int32_t viewId = 0;
  std::string method;
  RpcTarget target = RpcTarget::All;
  NetValue::Array args;
  bool operator==(const RpcOp&) const = default;
};
// The state one view wrote in one tick.
struct StreamEntry {
  int32_t viewId = 0;
  NetValue::Array values;
  bool operator==(const StreamEntry&) const = default;
};
// Unreliable channel. One message carries the views a client wrote in the same tick (a master with
// hundreds of props sends a few messages per tick, not hundreds); seq counts the sender's stream
// messages, and receivers keep only the newest seq per view.
struct StreamOp {
  uint32_t seq = 0;
  std::vector<StreamEntry> entries;
  bool operator==(const StreamOp&) const = default;
};
// Keeps an otherwise quiet client from the idle timeout.
struct PingOp {
  bool operator==(const PingOp&) const = default;
};

// Presents the lobby's ticket to the room shard it redirected to, right after the handshake; the
// shard then creates or joins the room the ticket names (nothing else is accepted there).
struct RedeemTicketOp {
  std::string ticket;
  std::string roomName;  // must be the ticket's room
  bool operator==(const RedeemTicketOp&) const = default;
};

// ---- events: service -> client

struct WelcomeEvent {
  int32_t protocolVersion = kProtocolVersion;
  bool operator==(const WelcomeEvent&) const = default;
};
struct LobbyJoinedEvent {
  bool operator==(const LobbyJoinedEvent&) const = default;
};
// A list too large for one message comes in pages: every page but the last has more = true, and
// the client shows the list once the last page is in.
struct RoomListEvent {
  std::vector<RoomInfo> rooms;  // sorted by name
  bool more = false;
  bool operator==(const RoomListEvent&) const = default;
};
// Everything a member needs: properties and players first, then the entities in creation order.
struct RoomJoinedEvent {
  std::string roomName;
  int32_t localActor = 0;
  int32_t masterActor = 0;
  int32_t maxPlayers = 0;
  bool open = true;
  bool visible = true;
  bool created = false;  // this client created the room
  std::vector<std::string> lobbyKeys;
  NetProperties roomProps;
  std::vector<PlayerInfo> players;  // actor order, the local player included
  std::vector<EntityInfo> entities;
  bool operator==(const RoomJoinedEvent&) const = default;
};
struct RoomFailedEvent {
  bool create = false;  // a refused create, else a refused join
  FailReason reason = FailReason::None;
  std::string roomName;
  bool operator==(const RoomFailedEvent&) const = default;
};
struct LeftRoomEvent {
  bool operator==(const LeftRoomEvent&) const = default;
};
struct PlayerEnteredEvent {
  PlayerInfo player;
  bool operator==(const PlayerEnteredEvent&) const = default;
};
struct PlayerLeftEvent {
  int32_t actor = 0;
  bool operator==(const PlayerLeftEvent&) const = default;
};
struct MasterSwitchedEvent {
  int32_t masterActor = 0;
  bool operator==(const MasterSwitchedEvent&) const = default;
};
struct PlayerPropertiesEvent {
  int32_t actor = 0;
  NetProperties changes;  // Nil removes a key
  bool operator==(const PlayerPropertiesEvent&) const = default;
};
struct PlayerRenamedEvent {
  int32_t actor = 0;
  std::string nickname;
  bool operator==(const PlayerRenamedEvent&) const = default;
};
struct RoomPropertiesEvent {
  int32_t sender = 0;
  NetProperties changes;
  bool operator==(const RoomPropertiesEvent&) const = default;
};
struct EntityCreatedEvent {
  EntityInfo entity;  // creator is the sender
  bool operator==(const EntityCreatedEvent&) const = default;
};
struct EntityDestroyedEvent {
  int32_t viewId = 0;
  int32_t sender = 0;  // 0 when the service destroyed it (its creator left)
  bool operator==(const EntityDestroyedEvent&) const = default;
};
struct OwnerChangedEvent {
  int32_t viewId = 0;
  int32_t owner = 0;
  int32_t sender = 0;
  bool operator==(const OwnerChangedEvent&) const = default;
};
struct InstantiateFailedEvent {
  int32_t viewId = 0;
  FailReason reason = FailReason::None;
  bool operator==(const InstantiateFailedEvent&) const = default;
};
struct RpcEvent {
  int32_t sender = 0;
  int32_t viewId = 0;
  std::string method;
  NetValue::Array args;
  bool operator==(const RpcEvent&) const = default;
};
struct StreamEvent {
  int32_t sender = 0;
  uint32_t seq = 0;
  std::vector<StreamEntry> entries;  // only the views the sender controls
  bool operator==(const StreamEvent&) const = default;
};
struct DisconnectEvent {
  DisconnectReason reason = DisconnectReason::None;
  bool operator==(const DisconnectEvent&) const = default;
};
// Several entities destroyed at once (a leaver's own, in creation order): one message, not one
// per entity.
struct EntitiesDestroyedEvent {
  std::vector<int32_t> viewIds;
  int32_t sender = 0;  // 0: the service
  bool operator==(const EntitiesDestroyedEvent&) const = default;
};
// A property change the service refused (nothing of it was applied).
struct PropertiesRefusedEvent {
  int32_t actor = 0;  // the player whose properties were to change; 0: the room's
  FailReason reason = FailReason::None;
  bool operator==(const PropertiesRefusedEvent&) const = default;
};

// The lobby's answer to a create or join of a room that lives on another shard: connect there,
// handshake, then present the ticket (RedeemTicketOp). The ticket is good once, for this room,
// for a few seconds.
struct RoomRedirectEvent {
  std::string host;  // empty: the lobby's own host
  int32_t port = 0;
  std::string roomName;
  std::string ticket;
  bool create = false;  // the ticket creates the room (else joins it)
  bool operator==(const RoomRedirectEvent&) const = default;
};

using NetMessage =
    std::variant<ConnectOp, JoinLobbyOp, CreateRoomOp, JoinRoomOp, LeaveRoomOp, SetNicknameOp,
                 SetPlayerPropertiesOp, SetRoomPropertiesOp, InstantiateOp, DestroyOp,
                 RequestOwnershipOp, TransferOwnershipOp, RpcOp, StreamOp, PingOp,
                 // events from here on
                 WelcomeEvent, LobbyJoinedEvent, RoomListEvent, RoomJoinedEvent, RoomFailedEvent,
                 LeftRoomEvent, PlayerEnteredEvent, PlayerLeftEvent, MasterSwitchedEvent,
                 PlayerPropertiesEvent, PlayerRenamedEvent, RoomPropertiesEvent, EntityCreatedEvent,
                 EntityDestroyedEvent, OwnerChangedEvent, InstantiateFailedEvent, RpcEvent,
                 StreamEvent, DisconnectEvent, EntitiesDestroyedEvent, PropertiesRefusedEvent,
                 // appended later: the redirect to a room's shard, and its ticket
                 RoomRedirectEvent, RedeemTicketOp>;

// Wire type number of a message (its index in NetMessage).
inline uint8_t MessageType(const NetMessage& m) {
  return static_cast<uint8_t>(m.index());
}
inline constexpr uint8_t kFirstEventType = 15;  // index of WelcomeEvent
inline constexpr uint8_t kMessageTypeCount = static_cast<uint8_t>(std::variant_size_v<NetMessage>);
inline constexpr uint8_t kRedeemTicketType = 37;  // an operation appended after the events
inline bool IsOperation(const NetMessage& m) {
  return m.index() < kFirstEventType || m.index() == kRedeemTicketType;
}
// Short name of the message's type ("RpcOp", ...).
const char* MessageName(const NetMessage& m);
// One-line text of the whole message, for logs and sim.
std::string Describe(const NetMessage& m);

// The defaults are for what the service accepts from clients; clients accept more from the service
// (a room's full state on join can be large), see ForClient().
struct DecodeLimits {
  std::size_t maxMessageBytes = 16 * 1024;  // whole datagram
  std::size_t maxStringBytes = 4096;        // any one string or table key
  std::size_t maxArrayLength = 1024;        // elements of any one array or table
  std::size_t maxDepth = 8;                 // nesting of arrays and tables, the message included

  static DecodeLimits ForClient() { return {4 * 1024 * 1024, 4096, 65536, 8}; }
};

enum class DecodeError : uint8_t {
  None = 0,
  Empty,
  TooLarge,       // over maxMessageBytes
  Malformed,      // not msgpack, truncated, or over a string/array/depth limit
  TrailingBytes,  // valid msgpack followed by more bytes
  UnknownType,
  BadShape,  // wrong field count or field types for its type
};
const char* ToString(DecodeError error);

// Encoder and decoder with reused buffers; one per thread that needs one.
class MessageCodec {
 public:
  explicit MessageCodec(DecodeLimits limits = {});
  ~MessageCodec();
  MessageCodec(const MessageCodec&) = delete;
  MessageCodec& operator=(const MessageCodec&) = delete;

  // The bytes stay valid until the next Encode on this codec.
  const std::vector<uint8_t>& Encode(const NetMessage& message);
  DecodeError Decode(std::span<const uint8_t> bytes, NetMessage& out);
  const DecodeLimits& Limits() const { return limits; }
  // Bytes the encode buffer holds on to; over 64 KiB it is released at the next Encode.
  std::size_t BufferCapacity() const;

 private:
  struct Impl;
  DecodeLimits limits;
  std::unique_ptr<Impl> impl;
};

// Bytes the value takes on the wire (to split stream batches without encoding twice).
std::size_t EncodedSize(const NetValue& value);
// A stream message aims at this many bytes, so that it fits one UDP datagram.
inline constexpr std::size_t kStreamBatchBytes = 1100;

// ---- stream messages in place
// StreamOp and StreamEvent share one layout, [type, sender, seq, entries], with sender and seq as
// fixed-width msgpack uint32 (0xce and 4 big-endian bytes): a client leaves the sender 0. So the
// service relays a stream without decoding it: it checks the operation's bytes where they are,
// drops the entries the sender may not send, and rewrites the 12-byte header (type and sender).
inline constexpr std::size_t kStreamHeaderBytes = 12;

// Where one entry [viewId, values] of a scanned stream message lies in its bytes.
struct StreamEntrySpan {
  int32_t viewId = 0;
  uint32_t begin = 0;   // the entry's first byte
  uint32_t values = 0;  // the values array's first byte
  uint32_t end = 0;     // one past the entry
};

// Checks bytes as a StreamOp with a fixed-width header, accepting exactly what Decode accepts
// under the same limits (ints in 32 bits, finite floats, Vector3/Quaternion exts, string keys
// without duplicates, the size, length and depth limits), without building a single value.
// Fills seq and the entries' spans; false when the bytes are refused.
bool ScanStreamOp(std::span<const uint8_t> bytes, const DecodeLimits& limits, uint32_t& seq,
                  std::vector<StreamEntrySpan>& entries);
// Turns a scanned StreamOp into the StreamEvent its receivers get, in the same buffer: the
// event's type and the sender go into the header, seq stays, and only the entries whose keep
// flag is set remain, in order (the rest is moved down and the buffer shortened).
void PatchStreamEvent(std::vector<uint8_t>& bytes, int32_t sender,
                      std::span<const StreamEntrySpan> entries, std::span<const uint8_t> keep);

// Builds a StreamEvent from entries whose values are already encoded (the service's kept newest
// blocks for a late joiner).
class StreamEventWriter {
 public:
  void Begin(int32_t sender, uint32_t seq);
  // values: one encoded msgpack array, as a StreamEntrySpan's [values, end) holds.
  void Add(int32_t viewId, std::span<const uint8_t> values);
  std::size_t Count() const { return count; }
  std::size_t Bytes() const { return body.size(); }
  // The whole message; valid until the next Begin.
  const std::vector<uint8_t>& Finish();

 private:
  int32_t sender = 0;
  uint32_t seq = 0;
  uint32_t count = 0;
  std::vector<uint8_t> body;  // the entries, encoded
  std::vector<uint8_t> out;
};

// ---- several messages in one packet
// The service's send ticks pack what one receiver gets in a tick into one packet per channel:
// kPackedMarker (a byte msgpack never uses, so no message starts with it), then every message as
// its length (LEB128) and its bytes. A packet that does not start with the marker is one message.
inline constexpr uint8_t kPackedMarker = 0xc1;
inline bool IsPacked(std::span<const uint8_t> packet) {
  return !packet.empty() && packet[0] == kPackedMarker;
}
// Appends a message to a packet (which starts with the marker when it is empty).
void AppendPacked(std::vector<uint8_t>& packet, std::span<const uint8_t> message);
// Takes the next message of a packed packet from offset (start at 1, past the marker). False at
// the end, or on a broken frame: then offset is set past the end and the rest is not taken.
bool NextPacked(std::span<const uint8_t> packet, std::size_t& offset,
                std::span<const uint8_t>& message);

// Convenience forms that use a fresh codec.
std::vector<uint8_t> EncodeMessage(const NetMessage& message);
DecodeError DecodeMessage(std::span<const uint8_t> bytes, NetMessage& out,
                          const DecodeLimits& limits = {});

}  // namespace gb
