// Room service: membership, properties, master client, ownership and the entity table, plus the
// relay of remote calls and state streams between the members of a room.
#include "platform/net/server/RoomService.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/net/server/RoomDirectory.h"

namespace gb {

namespace {
constexpr uint32_t kNoClient = 0xFFFFFFFFu;
constexpr uint8_t kStreamOpTypeByte = 13;            // StreamOp's index in NetMessage
constexpr std::size_t kJoinEntityBytes = 64 * 1024;  // entities carried in RoomJoinedEvent
constexpr std::size_t kJoinStreamBytes = 8 * 1024;   // latest stream blocks per message to a joiner
constexpr std::size_t kKeptStreamBytes = 512;        // largest stream entry kept for joiners
constexpr std::size_t kDestroyBatch = 1024;          // view ids per EntitiesDestroyedEvent
constexpr uint32_t kTickPhases = 8;                  // send-tick phases the receivers are spread on

double RoomServiceWallClock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Peer numbers are unique only within one transport, so the transport index takes the upper half:
// transport 1, peer 5 gives 0x0000000100000005. The widening must come before the shift, because
// shifting a 32-bit value by 32 is undefined.
uint64_t PeerKey(uint32_t transport, PeerId peer) {
  return (static_cast<uint64_t>(transport) << 32) | peer;
}
}  // namespace

const char* ToString(DropCause cause) {
  switch (cause) {
    case DropCause::Malformed:
      return "malformed message";
    case DropCause::Oversized:
      return "oversized message";
    case DropCause::Flood:
      return "message rate over the limit";
    case DropCause::WrongDirection:
      return "service event sent by a client";
    case DropCause::NotConnected:
      return "no connect handshake";
    case DropCause::NotInRoom:
      return "not allowed in this state";
    case DropCause::InvalidName:
      return "name too long";
    case DropCause::NotController:
      return "entity not controlled by the sender";
    case DropCause::UnknownEntity:
      return "unknown view id";
    case DropCause::OtherPlayersProperties:
      return "properties of another player";
    case DropCause::InvalidViewId:
      return "view id outside the sender's range or in use";
    case DropCause::NotMaster:
      return "scene-owned instantiate by a non-master";
    case DropCause::OwnershipRefused:
      return "ownership request refused";
    case DropCause::TooManyEntities:
      return "too many entities";
    case DropCause::TooLarge:
      return "over the size limit";
    case DropCause::WrongChannel:
      return "operation on the unreliable channel";
    case DropCause::Shed:
      return "service over its budget, sender over its fair share";
    case DropCause::TooManyConnections:
      return "too many connections from the address";
    case DropCause::HandshakeTimeout:
      return "no handshake in time";
    case DropCause::Backlog:
      return "too much data waiting for the peer";
    case DropCause::BadTicket:
      return "room ticket refused";
    case DropCause::Count:
      break;
  }
  return "?";
}

std::string LogSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [&](unsigned char b) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[b >> 4];
    out += digits[b & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7f || b == '\\') {
      if (b == '\\')
        out += "\\\\";
      else
        hex(b);
      ++i;
      continue;
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence stays; C1 controls (U+0080..U+009F) and broken bytes do not.
    const std::size_t len = b >= 0xf0 && b < 0xf5 ? 4 : b >= 0xe0 ? 3 : b >= 0xc2 ? 2 : 0;
    bool ok = len != 0 && i + len <= text.size() && b < 0xf5;
    for (std::size_t k = 1; ok && k < len; ++k) {
      ok = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
    }
    if (ok && len == 2 && b == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) ok = false;
    if (!ok) {
      hex(b);
      ++i;
      continue;
    }
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

namespace {
// Encoded bytes of one property (key and value), as the caps count them.
std::size_t PropertyBytes(const std::string& key, const NetValue& value) {
  return EncodedSize(NetValue(key)) + EncodedSize(value);
}
std::size_t PropertiesBytes(const NetProperties& props) {
  std::size_t n = 0;
  for (const auto& [k, v] : props) n += PropertyBytes(k, v);
  return n;
}
}  // namespace

std::size_t RoomService::CheckedPropertyTotal(const NetProperties& current,
                                              std::size_t currentBytes,
                                              const NetProperties& changes, std::size_t cap) const {
  int64_t total = static_cast<int64_t>(currentBytes);
  for (const auto& [k, v] : changes) {
    if (k.size() > limits.maxPropertyKeyBytes) return std::string::npos;
    const bool remove = v.type() == NetValue::Type::Nil;
    if (!remove && EncodedSize(v) > limits.maxPropertyValueBytes) return std::string::npos;
    if (auto it = current.find(k); it != current.end()) {
      total -= static_cast<int64_t>(PropertyBytes(k, it->second));
    }
    if (!remove) total += static_cast<int64_t>(PropertyBytes(k, v));
  }
  if (total < 0 || static_cast<uint64_t>(total) > cap) return std::string::npos;
  return static_cast<std::size_t>(total);
}

std::size_t RoomService::LobbyBytes(const NetProperties& props,
                                    const std::vector<std::string>& keys) const {
  std::size_t n = 0;
  for (const std::string& k : keys) {
    n += k.size() + 1;
    if (auto it = props.find(k); it != props.end()) n += EncodedSize(it->second);
  }
  return n;
}

bool RoomService::Bucket::Take(double t, double rate, double burst, double amount) {
  tokens = std::min(burst, tokens + (t - last) * rate);
  last = t;
  if (tokens < amount) return false;
  tokens -= amount;
  return true;
}

struct RoomService::Address {
  int connections = 0;
  uint64_t work = 0;  // in the service's current budget window
  bool refusalLogged = false;
  bool handshakeLogged = false;
};

struct RoomService::Client {
  bool used = false;
  uint32_t transport = 0;
  PeerId peer = 0;
  std::string address;     // for logs (made safe), kept after the transport forgets the peer
  std::string host;        // PeerHost: empty for transports without addresses
  bool handshake = false;  // ConnectOp accepted
  bool inLobby = false;
  std::string gameVersion;
  std::string nickname;
  RoomKey room;  // valid when actor != 0
  // The room itself, valid when actor != 0: a room closes only once its last member has left, so
  // the hot path finds it without the two-string map.
  Room* roomRef = nullptr;
  int32_t actor = 0;
  PeerRef ref;             // the peer with the transport's handle, for sends
  std::string logName;     // "address (nickname)", safe to log
  double connectedAt = 0;  // s
  double lastHeard = 0;    // s
  Bucket streams, rpcs, operations, bytes;
  uint64_t work = 0;        // in the service's current budget window
  bool listWanted = false;  // a room list is due
  double nextListAt = 0;    // s, the earliest time of the next list
  uint32_t loggedCauses = 0;
  int floodDrops = 0;           // within the current window
  double floodWindowStart = 0;  // s
  uint32_t lastStreamSeq = 0;   // seq of its newest StreamOp, for the blocks a joiner gets
  double roomlessSince = 0;     // s, out of a room since (a ticket-only shard drops it soon)
  bool redirected = false;      // the lobby sent it to a shard: no other create or join here
  bool ticketTried = false;     // a ticket-only shard takes one ticket per connection
  // With send ticks: what waits for the next tick, one packed packet per channel.
  std::array<std::vector<uint8_t>, 2> packed;
  bool packPending = false;  // listed in packedClients
  double packDeadline = 0;   // s, when the packed data goes: a tick after its first message
};

struct RoomService::Member {
  int32_t actor = 0;
  uint32_t client = kNoClient;
  // The receiver's transport and peer, so a delivery to the room looks nobody up.
  uint32_t transport = 0;
  PeerRef peer;
  std::string nickname;
  NetProperties props;
  std::size_t propBytes = 0;  // encoded bytes of props
  int ownEntities = 0;        // per-player entities alive that it created
};

struct RoomService::Entity {
  EntityInfo info;
  uint64_t order = 0;  // creation order
  // The newest stream block relayed for it (its values, encoded), for players who join later: an
  // entity at rest (a sleeping prop) sends nothing more, so without it a joiner would see it where
  // it was made.
  std::vector<uint8_t> lastStream;
};

struct RoomService::Room {
  std::string gameVersion;
  std::string name;
  int32_t maxPlayers = 0;
  bool open = true;
  bool visible = true;
  NetProperties props;
  std::size_t propBytes = 0;  // encoded bytes of props
  std::vector<std::string> lobbyKeys;
  uint64_t work = 0;  // in the service's current budget window
  // Starts at 1 and only grows, which leaves 0 free to mean "no actor", "owned by the room" or
  // "skip nobody", and keeps a departed player's number from passing to a newcomer.
  int32_t nextActor = 1;
  // Actor number of the master client; 0 only between the room's construction and its first
  // EnterRoom.
  int32_t master = 0;
  std::vector<Member> members;  // actor order
  std::unordered_map<int32_t, Entity> entities;
  uint64_t nextOrder = 0;

  Member* FindMember(int32_t actor) {
    for (Member& m : members) {
      if (m.actor == actor) return &m;
    }
    return nullptr;
  }
  // Entities alive, in creation order.
  std::vector<const Entity*> Ordered() const {
    // The pointers lead into the table. Erasing one entity leaves the others valid, so LeaveRoom
    // can remove entities while walking this list, which it could not do as simply while iterating
    // over the table itself.
    std::vector<const Entity*> out;
    out.reserve(entities.size());
    for (const auto& [id, e] : entities) out.push_back(&e);
    std::sort(out.begin(), out.end(),
              [](const Entity* a, const Entity* b) { return a->order < b->order; });
    return out;
  }
};

struct RoomService::Lobby {
  std::vector<uint32_t> members;
  bool dirty = false;                       // the rooms changed since the members were told
  bool stale = true;                        // pages no longer match the rooms
  std::vector<std::vector<uint8_t>> pages;  // the encoded list, shared by every member
  std::size_t bytes = 0;                    // of all pages
};

RoomService::RoomService(Logger& logger, ServiceLimits l)
    : log(logger),
      limits(l),
      decoder([&] {
        DecodeLimits d;
        d.maxMessageBytes = l.maxMessageBytes;
        return d;
      }()),
      busyClock(RoomServiceWallClock) {}

// Defined here, where the nested types are complete, since the containers that hold them need
// their full definitions to destroy them.
RoomService::~RoomService() = default;

// The transport is borrowed and must outlive its use here. Its position becomes the index stored
// in clients and in peer keys, so entries must not be removed or reordered, and scratchPeers must
// grow with it to keep one list per transport.
void RoomService::AddTransport(Transport& transport) {
  transports.push_back(&transport);
  scratchPeers.emplace_back();
}

void RoomService::SetBusyClock(std::function<double()> clock) {
  busyClock = std::move(clock);
  windowWallStart = -1;
  busySeconds = 0;
}

double RoomService::SecondsToNextTick(double nowSeconds) const {
  if (limits.sendTickMs <= 0 || packedClients.empty()) return 1e9;
  return std::max(0.0, packedClients.top().deadline - nowSeconds);
}

int RoomService::Poll(double nowSeconds) {
  now = nowSeconds;
  const double passStart = busyClock();
  if (windowWallStart < 0) windowWallStart = passStart;
  int handled = 0;
  for (uint32_t t = 0; t < transports.size(); ++t) {
    while (transports[t]->Poll(received)) {
      HandleEvent(t, received);
      ++handled;
    }
  }
  if (now - windowStart >= 1.0) {
    // A new second of the service budget. The loop is behind when it spent nearly all of the last
    // one in here; then what it managed in it is the budget the fair shares are cut from.
    const double wall = passStart - windowWallStart;
    behind =
        limits.shedBusyFraction > 0 && wall > 0 && busySeconds >= limits.shedBusyFraction * wall;
    measuredWorkPerSecond = wall > 0 ? static_cast<double>(windowWork) / wall : 0;
    windowWallStart = passStart;
    busySeconds = 0;
    windowStart = now;
    windowWork = 0;
    for (Client& cl : clients) cl.work = 0;
    for (auto& [key, room] : rooms) room->work = 0;
    for (auto& [host, a] : addresses) a.work = 0;
  }
  // The sweep walks every client, so it runs a few times a second, not on every pump.
  if (now >= nextIdleCheck) {
    nextIdleCheck = now + 0.1;
    Sweep();
  }
  SendLobbyUpdates();
  if (limits.sendTickMs > 0) FlushTick();
  for (Transport* t : transports) t->Flush();
  busySeconds += busyClock() - passStart;
  return handled;
}

void RoomService::Sweep() {
  if (sharding.directory && sharding.lobby) sharding.directory->Expire(now);
  for (uint32_t c = 0; c < clients.size(); ++c) {
    Client& cl = clients[c];
    if (!cl.used) continue;
    if (!sharding.lobby && cl.handshake && cl.actor == 0 && limits.handshakeTimeoutSeconds > 0 &&
        now - cl.roomlessSince > limits.handshakeTimeoutSeconds) {
      // A room shard is no lobby: out of a room a connection has nothing to wait for.
      log.Info("{}: not in a room on this shard for {:.1f} s, dropped", cl.logName,
               now - cl.roomlessSince);
      Kick(c, DisconnectReason::HandshakeTimeout);
      continue;
    }
    if (!cl.handshake && limits.handshakeTimeoutSeconds > 0 &&
        now - cl.connectedAt > limits.handshakeTimeoutSeconds) {
      // Whatever it sent: only the handshake counts, so pings cannot keep a slot.
      ++drops[static_cast<int>(DropCause::HandshakeTimeout)];
      // Logged once per address: a crowd of half-open connections makes one line, not thousands.
      Address* a = nullptr;
      if (!cl.host.empty()) {
        if (auto it = addresses.find(cl.host); it != addresses.end()) a = &it->second;
      }
      if (!a || !a->handshakeLogged) {
        if (a) a->handshakeLogged = true;
        log.Info(
            "{}: no handshake after {:.1f} s, dropped (further ones from the address are not "
            "logged)",
            cl.logName, now - cl.connectedAt);
      }
      Kick(c, DisconnectReason::HandshakeTimeout);
      continue;
    }
    if (limits.idleTimeoutSeconds > 0 && now - cl.lastHeard > limits.idleTimeoutSeconds) {
      log.Info("{}: silent for {:.1f} s, dropped", cl.logName, now - cl.lastHeard);
      Kick(c, DisconnectReason::IdleTimeout);
      continue;
    }
    const std::size_t queued = transports[cl.transport]->QueuedBytes(cl.peer);
    if (limits.maxQueuedBytesPerPeer > 0 && queued > limits.maxQueuedBytesPerPeer) {
      ++drops[static_cast<int>(DropCause::Backlog)];
      log.Warn("{}: {} bytes wait for it to acknowledge, disconnected", cl.logName, queued);
      Send(c, Channel::Reliable, DisconnectEvent{DisconnectReason::Backlog});
      FlushPacked(c);
      transports[cl.transport]->Abort(cl.peer);
      RemoveClient(c);
    }
  }
}

// Each kick also runs the normal departure, so members not yet kicked still hear about those
// before them, and a room closes with its last member. The final flush pushes the goodbyes out, as
// no later Poll may follow.
void RoomService::Shutdown() {
  for (uint32_t c = 0; c < clients.size(); ++c) {
    if (clients[c].used) Kick(c, DisconnectReason::ServerShutdown);
  }
  for (Transport* t : transports) t->Flush();
}

RoomService::Stats RoomService::GetStats() const {
  Stats s;
  for (const Client& c : clients) {
    if (!c.used) continue;
    ++s.clients;
    if (c.actor != 0) ++s.players;
  }
  s.rooms = static_cast<int>(rooms.size());
  s.messagesIn = messagesIn;
  s.messagesOut = messagesOut;
  s.shed = shed;
  for (uint64_t d : drops) s.dropped += d;
  return s;
}

void RoomService::HandleEvent(uint32_t t, TransportEvent& ev) {
  const uint64_t key = PeerKey(t, ev.peer);
  switch (ev.kind) {
    case TransportEvent::Kind::Connected: {
      uint32_t c;
      if (!freeClients.empty()) {
        c = freeClients.back();
        freeClients.pop_back();
      } else {
        c = static_cast<uint32_t>(clients.size());
        clients.emplace_back();
      }
      Client& cl = clients[c];
      cl = Client();
      cl.used = true;
      cl.transport = t;
      cl.peer = ev.peer;
      cl.ref = PeerRef{ev.peer, transports[t]->PeerHandle(ev.peer)};
      cl.address = LogSafe(transports[t]->PeerName(ev.peer));
      cl.host = transports[t]->PeerHost(ev.peer);
      cl.logName = cl.address;
      cl.connectedAt = now;
      cl.lastHeard = now;
      cl.roomlessSince = now;
      for (Bucket* b : {&cl.streams, &cl.rpcs, &cl.operations, &cl.bytes}) b->last = now;
      cl.streams.tokens = limits.streamBurst;
      cl.rpcs.tokens = limits.rpcBurst;
      cl.operations.tokens = limits.operationBurst;
      cl.bytes.tokens = limits.burstBytes;
      clientByPeer[key] = c;
      if (!cl.host.empty()) {
        Address& a = addresses[cl.host];
        // Over several shards the count is the directory's, so each address has the limit once.
        const bool full = sharding.directory ? !sharding.directory->AcquireAddress(
                                                   cl.host, limits.maxConnectionsPerAddress)
                                             : limits.maxConnectionsPerAddress > 0 &&
                                                   a.connections >= limits.maxConnectionsPerAddress;
        if (full) {
          ++drops[static_cast<int>(DropCause::TooManyConnections)];
          if (!a.refusalLogged) {
            a.refusalLogged = true;
            log.Warn("{}: connection refused: {} (further refusals are not logged)", cl.address,
                     ToString(DropCause::TooManyConnections));
          }
          cl.host.clear();  // not counted for the address
          Kick(c, DisconnectReason::TooManyConnections);
          break;
        }
        ++a.connections;
      }
      break;
    }
    case TransportEvent::Kind::Disconnected: {
      auto it = clientByPeer.find(key);
      if (it == clientByPeer.end()) break;
      const uint32_t c = it->second;
      if (clients[c].handshake) {
        log.Info("{} disconnected: {}", clients[c].logName, ToString(ev.reason));
      }
      RemoveClient(c);
      break;
    }
    case TransportEvent::Kind::Received: {
      auto it = clientByPeer.find(key);
      if (it == clientByPeer.end()) break;
      HandleMessage(it->second, ev);
      break;
    }
  }
}

void RoomService::Drop(uint32_t c, DropCause cause, const char* what) {
  ++drops[static_cast<int>(cause)];
  Client& cl = clients[c];
  const uint32_t bit = 1u << static_cast<int>(cause);
  if (!(cl.loggedCauses & bit)) {
    cl.loggedCauses |= bit;
    // Races are normal (a stream overtaking its entity's creation on the other channel, a destroy
    // crossing a transfer); only what no honest client sends is a warning.
    const bool race = cause == DropCause::UnknownEntity || cause == DropCause::OwnershipRefused;
    log.Write(race ? LogLevel::Debug : LogLevel::Warn,
              fmt::format("{}: dropped {}: {} (further drops of this kind are not logged)",
                          cl.logName, what, ToString(cause)));
  }
}

void RoomService::HandleMessage(uint32_t c, TransportEvent& ev) {
  Client& cl = clients[c];
  cl.lastHeard = now;
  ++messagesIn;
  // Over the service's budget, whoever takes more than a fair share is shed before anything else
  // is spent on it.
  if (Shedding() && OverShare(c)) {
    ++shed;
    Drop(c, DropCause::Shed, "message");
    return;
  }
  Charge(c, 1);  // every message taken in counts, whatever becomes of it
  // Token buckets, by bytes and by kind: bursts are fine, a sustained rate over the limit is a
  // flood.
  auto flood = [&] {
    Drop(c, DropCause::Flood, "message");
    // Only flooding that goes on is kicked: the count starts again every floodWindowSeconds.
    if (now - cl.floodWindowStart > limits.floodWindowSeconds) {
      cl.floodWindowStart = now;
      cl.floodDrops = 0;
    }
    if (limits.floodDropsBeforeKick > 0 && ++cl.floodDrops >= limits.floodDropsBeforeKick) {
      log.Warn("{}: kicked for flooding", cl.logName);
      Kick(c, DisconnectReason::Flood);
    }
  };
  if (!cl.bytes.Take(now, limits.bytesPerSecond, limits.burstBytes,
                     static_cast<double>(ev.data.size()))) {
    flood();
    return;
  }
  if (ev.data.size() > limits.maxMessageBytes) {
    Drop(c, DropCause::Oversized, "message");
    return;
  }
  // A stream (most of what a room sends) is checked where it lies and relayed as the same bytes;
  // everything else is decoded.
  const bool stream = ev.data.size() >= 2 && ev.data[0] == 0x94 && ev.data[1] == kStreamOpTypeByte;
  if (stream) {
    if (!ScanStreamOp(ev.data, decoder.Limits(), streamSeq, streamEntries)) {
      Drop(c, DropCause::Malformed, "message");
      return;
    }
  } else if (decoder.Decode(ev.data, incoming) != DecodeError::None ||
             std::holds_alternative<StreamOp>(incoming)) {
    // (a StreamOp whose header is not the fixed-width one is malformed too)
    Drop(c, DropCause::Malformed, "message");
    return;
  }
  if (!stream && !IsOperation(incoming)) {
    Drop(c, DropCause::WrongDirection, MessageName(incoming));
    return;
  }
  if (!stream && ev.channel != Channel::Reliable) {
    Drop(c, DropCause::WrongChannel, MessageName(incoming));
    return;
  }
  const bool taken =
      stream ? cl.streams.Take(now, limits.streamMessagesPerSecond, limits.streamBurst, 1)
      : std::holds_alternative<RpcOp>(incoming)
          ? cl.rpcs.Take(now, limits.rpcsPerSecond, limits.rpcBurst, 1)
          : cl.operations.Take(now, limits.operationsPerSecond, limits.operationBurst, 1);
  if (!taken) {
    flood();
    return;
  }
  if (!cl.handshake && (stream || !std::holds_alternative<ConnectOp>(incoming))) {
    Drop(c, DropCause::NotConnected, stream ? "StreamOp" : MessageName(incoming));
    return;
  }
  const uint64_t sentBefore = messagesOut;
  if (stream) {
    OnStream(c, ev);
    if (clients[c].used) Charge(c, messagesOut - sentBefore);
    return;
  }
  std::visit(
      [&](auto& op) {
        using T = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<T, ConnectOp>)
          OnConnect(c, op);
        else if constexpr (std::is_same_v<T, JoinLobbyOp>)
          OnJoinLobby(c);
        else if constexpr (std::is_same_v<T, CreateRoomOp>)
          OnCreateRoom(c, op);
        else if constexpr (std::is_same_v<T, JoinRoomOp>)
          OnJoinRoom(c, op);
        else if constexpr (std::is_same_v<T, LeaveRoomOp>)
          OnLeaveRoom(c);
        else if constexpr (std::is_same_v<T, SetNicknameOp>)
          OnSetNickname(c, op);
        else if constexpr (std::is_same_v<T, SetPlayerPropertiesOp>)
          OnSetPlayerProperties(c, op);
        else if constexpr (std::is_same_v<T, SetRoomPropertiesOp>)
          OnSetRoomProperties(c, op);
        else if constexpr (std::is_same_v<T, InstantiateOp>)
          OnInstantiate(c, op);
        else if constexpr (std::is_same_v<T, DestroyOp>)
          OnDestroy(c, op);
        else if constexpr (std::is_same_v<T, RequestOwnershipOp>)
          OnRequestOwnership(c, op);
        else if constexpr (std::is_same_v<T, TransferOwnershipOp>)
          OnTransferOwnership(c, op);
        else if constexpr (std::is_same_v<T, RpcOp>)
          OnRpc(c, op);
        else if constexpr (std::is_same_v<T, RedeemTicketOp>)
          OnRedeemTicket(c, op);
        else if constexpr (std::is_same_v<T, PingOp>) {
        }
      },
      incoming);
  // Every delivery it caused counts against the sender's share of the budget too.
  if (clients[c].used) Charge(c, messagesOut - sentBefore);
}

void RoomService::Charge(uint32_t c, uint64_t work) {
  Client& cl = clients[c];
  cl.work += work;
  windowWork += work;
  if (Room* room = RoomOf(c)) room->work += work;
  if (!cl.host.empty()) {
    if (auto it = addresses.find(cl.host); it != addresses.end()) it->second.work += work;
  }
}

double RoomService::ShedBudget() const {
  // The smaller of the fixed budget (when set) and, while the loop is behind, what it carries.
  double budget = limits.serviceWorkPerSecond > 0 ? limits.serviceWorkPerSecond : 1e300;
  if (behind) budget = std::min(budget, std::max(1.0, measuredWorkPerSecond));
  return budget;
}

bool RoomService::Shedding() const {
  if (behind) return true;
  return limits.serviceWorkPerSecond > 0 &&
         static_cast<double>(windowWork) >= limits.serviceWorkPerSecond;
}

bool RoomService::OverShare(uint32_t c) const {
  const double budget = ShedBudget();
  const Client& cl = clients[c];
  if (cl.work > budget / std::max<std::size_t>(1, clientByPeer.size())) return true;
  if (cl.actor != 0 && cl.roomRef &&
      cl.roomRef->work > budget / std::max<std::size_t>(1, rooms.size())) {
    return true;
  }
  if (!cl.host.empty()) {
    auto it = addresses.find(cl.host);
    if (it != addresses.end() &&
        it->second.work > budget / std::max<std::size_t>(1, addresses.size())) {
      return true;
    }
  }
  return false;
}

// ---- connection and lobby

void RoomService::OnConnect(uint32_t c, ConnectOp& op) {
  Client& cl = clients[c];
  if (cl.handshake) {
    Drop(c, DropCause::NotConnected, "second ConnectOp");
    return;
  }
  if (op.protocolVersion != kProtocolVersion) {
    log.Info("{}: protocol {} refused (this service speaks {})", cl.address, op.protocolVersion,
             kProtocolVersion);
    Kick(c, DisconnectReason::ProtocolMismatch);
    return;
  }
  if (op.gameVersion.size() > limits.maxNameBytes || op.nickname.size() > limits.maxNameBytes) {
    Drop(c, DropCause::InvalidName, "ConnectOp");
    Kick(c, DisconnectReason::ProtocolError);
    return;
  }
  cl.handshake = true;
  cl.gameVersion = std::move(op.gameVersion);
  cl.nickname = std::move(op.nickname);
  cl.logName = cl.address + " (" + LogSafe(cl.nickname) + ")";
  log.Info("{} connected as \"{}\" (game version \"{}\")", cl.address, LogSafe(cl.nickname),
           LogSafe(cl.gameVersion));
  Send(c, Channel::Reliable, WelcomeEvent{});
}

void RoomService::OnJoinLobby(uint32_t c) {
  if (clients[c].actor != 0 || !sharding.lobby) {
    Drop(c, DropCause::NotInRoom, "JoinLobbyOp");
    return;
  }
  EnterLobby(c);
}

void RoomService::EnterLobby(uint32_t c) {
  Client& cl = clients[c];
  if (!cl.inLobby) {
    cl.inLobby = true;
    lobbies[cl.gameVersion].members.push_back(c);
  }
  Send(c, Channel::Reliable, LobbyJoinedEvent{});
  // The list follows through the per-peer pacing, so asking again and again gets one list per
  // interval, not one per request.
  cl.listWanted = true;
  SendRoomList(c);
}

void RoomService::MarkLobbyChanges(Lobby& lobby) {
  if (!lobby.dirty) return;
  lobby.dirty = false;
  lobby.stale = true;
  for (uint32_t c : lobby.members) clients[c].listWanted = true;
}

void RoomService::BuildRoomListPages(const std::string& gameVersion, Lobby& lobby) {
  lobby.stale = false;
  lobby.pages.clear();
  lobby.bytes = 0;
  RoomListEvent& list = Outgoing<RoomListEvent>();
  FillRoomList(gameVersion, list);
  std::vector<RoomInfo> all;
  std::swap(all, list.rooms);
  // Pages of about roomListPageBytes, so that no message grows with the number of rooms.
  std::size_t i = 0;
  do {
    list.rooms.clear();
    std::size_t bytes = 0;
    while (i < all.size() && (list.rooms.empty() || bytes < limits.roomListPageBytes)) {
      bytes += 24 + all[i].name.size() + PropertiesBytes(all[i].props);
      list.rooms.push_back(std::move(all[i++]));
    }
    list.more = i < all.size();
    lobby.pages.push_back(encoder.Encode(outgoing));
    lobby.bytes += lobby.pages.back().size();
  } while (i < all.size());
  list.rooms.clear();
  list.more = false;
}

void RoomService::SendRoomList(uint32_t c) {
  Client& cl = clients[c];
  auto it = lobbies.find(cl.gameVersion);
  if (it == lobbies.end()) return;
  Lobby& lobby = it->second;
  MarkLobbyChanges(lobby);
  if (!cl.listWanted || now < cl.nextListAt) return;
  // A peer that has not taken the previous list gets no new one until it has.
  if (transports[cl.transport]->QueuedBytes(cl.peer) > 2 * limits.roomListPageBytes) return;
  cl.listWanted = false;
  // Built once per change and shared by every member that is sent it.
  if (lobby.stale) BuildRoomListPages(cl.gameVersion, lobby);
  for (const std::vector<uint8_t>& page : lobby.pages) SendBytes(c, Channel::Reliable, page);
  // A long list is sent less often: at most roomListBytesPerSecond to each peer.
  const double pace =
      limits.roomListBytesPerSecond > 0 ? lobby.bytes / limits.roomListBytesPerSecond : 0.0;
  cl.nextListAt = now + std::max(limits.roomListIntervalSeconds, pace);
}

// Does nothing for a client outside the lobby, so EnterRoom and RemoveClient can call it without
// checking.
void RoomService::ExitLobby(uint32_t c) {
  Client& cl = clients[c];
  if (!cl.inLobby) return;
  cl.inLobby = false;
  auto it = lobbies.find(cl.gameVersion);
  if (it == lobbies.end()) return;
  auto& m = it->second.members;
  m.erase(std::remove(m.begin(), m.end(), c), m.end());
  if (m.empty()) lobbies.erase(it);
}

void RoomService::FillRoomList(const std::string& gameVersion, RoomListEvent& out) const {
  out.rooms.clear();
  out.more = false;
  if (sharding.directory) {
    // Every shard's rooms, this one's included.
    sharding.directory->List(gameVersion, limits.maxRoomsListed, out.rooms);
    return;
  }
  for (auto it = rooms.lower_bound({gameVersion, std::string()});
       it != rooms.end() && it->first.first == gameVersion; ++it) {
    const Room& r = *it->second;
    if (!r.visible) continue;
    if (static_cast<int>(out.rooms.size()) >= limits.maxRoomsListed) break;
    RoomInfo info;
    info.name = r.name;
    info.playerCount = static_cast<int32_t>(r.members.size());
    info.maxPlayers = r.maxPlayers;
    info.open = r.open;
    info.visible = r.visible;
    for (const std::string& k : r.lobbyKeys) {
      auto p = r.props.find(k);
      if (p != r.props.end()) info.props.emplace(k, p->second);
    }
    out.rooms.push_back(std::move(info));
  }
}

void RoomService::SendLobbyUpdates() {
  // Changes are coalesced per peer: each gets one list per interval at most.
  if (sharding.directory && !lobbies.empty()) {
    // Other shards' rooms change the list too.
    const uint64_t changes = sharding.directory->Changes();
    if (changes != directoryChanges) {
      directoryChanges = changes;
      for (auto& [version, lobby] : lobbies) lobby.dirty = true;
    }
  }
  for (auto& [version, lobby] : lobbies) MarkLobbyChanges(lobby);
  if (now < nextRoomList) return;
  nextRoomList = now + std::min(0.05, limits.roomListIntervalSeconds);
  for (auto& [version, lobby] : lobbies) {
    for (std::size_t k = 0; k < lobby.members.size(); ++k) SendRoomList(lobby.members[k]);
  }
}

// ---- rooms

void RoomService::OnCreateRoom(uint32_t c, CreateRoomOp& op) {
  Client& cl = clients[c];
  RoomFailedEvent fail;
  fail.create = true;
  fail.roomName = op.name;
  if (cl.actor != 0 || !sharding.lobby) {
    Drop(c, DropCause::NotInRoom, "CreateRoomOp");
    fail.reason = FailReason::NotInLobby;
    Send(c, Channel::Reliable, fail);
    return;
  }
  const bool madeUpName = op.name.empty();
  if (op.name.empty()) {
    // A made-up name that no room of this version has.
    do {
      op.name = "Room-" + std::to_string(nextRoomNumber++);
    } while (rooms.count({cl.gameVersion, op.name}));
    fail.roomName = op.name;
  }
  if (op.name.size() > limits.maxNameBytes)
    fail.reason = FailReason::InvalidName;
  else if (op.maxPlayers < 1 || op.maxPlayers > 255)
    fail.reason = FailReason::InvalidMaxPlayers;
  else if (!sharding.directory && rooms.count({cl.gameVersion, op.name}))
    fail.reason = FailReason::NameTaken;
  else if (!sharding.directory && static_cast<int>(rooms.size()) >= limits.maxRooms)
    fail.reason = FailReason::TooManyRooms;
  std::size_t propBytes = 0;
  if (fail.reason == FailReason::None) {
    propBytes = CheckedPropertyTotal({}, 0, op.props, limits.maxRoomPropertyBytes);
    bool keysOk = true;
    for (const std::string& k : op.lobbyKeys)
      keysOk = keysOk && k.size() <= limits.maxPropertyKeyBytes;
    if (propBytes == std::string::npos || !keysOk ||
        LobbyBytes(op.props, op.lobbyKeys) > limits.maxLobbyPropertyBytes) {
      fail.reason = FailReason::TooLarge;
      Drop(c, DropCause::TooLarge, "CreateRoomOp");
    }
  }
  if (fail.reason == FailReason::None && cl.redirected) fail.reason = FailReason::NotInLobby;
  if (fail.reason == FailReason::None && sharding.directory) {
    if (madeUpName) op.name.clear();  // the directory's names count, not this shard's alone
    if (RouteCreate(c, op, fail) && fail.reason == FailReason::None) return;
  }
  if (fail.reason != FailReason::None) {
    log.Info("{}: create \"{}\" refused: {}", cl.logName, LogSafe(op.name), ToString(fail.reason));
    Send(c, Channel::Reliable, fail);
    return;
  }
  MakeRoom(c, op, propBytes);
}

void RoomService::MakeRoom(uint32_t c, CreateRoomOp& op, std::size_t propBytes) {
  Client& cl = clients[c];
  auto room = std::make_unique<Room>();
  room->gameVersion = cl.gameVersion;
  room->name = op.name;
  room->maxPlayers = op.maxPlayers;
  room->open = op.open;
  room->visible = op.visible;
  MergeProperties(room->props, op.props);  // Nil values are no properties
  room->propBytes = propBytes;
  room->lobbyKeys = std::move(op.lobbyKeys);
  Room& r = *room;
  rooms.emplace(RoomKey{r.gameVersion, r.name}, std::move(room));
  log.Info("{} created room \"{}\" (max {})", cl.logName, LogSafe(r.name), r.maxPlayers);
  EnterRoom(c, r, true);
}

void RoomService::OnJoinRoom(uint32_t c, const JoinRoomOp& op) {
  Client& cl = clients[c];
  RoomFailedEvent fail;
  fail.roomName = op.name;
  if (cl.actor != 0 || !sharding.lobby) {
    Drop(c, DropCause::NotInRoom, "JoinRoomOp");
    fail.reason = FailReason::NotInLobby;
    Send(c, Channel::Reliable, fail);
    return;
  }
  if (cl.redirected) {
    // One redirect per lobby connection: the client is on its way to a shard.
    fail.reason = FailReason::NotInLobby;
    Send(c, Channel::Reliable, fail);
    return;
  }
  if (!op.name.empty() && sharding.directory && RouteJoin(c, op, fail)) {
    if (fail.reason != FailReason::None) {
      log.Info("{}: join \"{}\" refused: {}", cl.logName, LogSafe(op.name), ToString(fail.reason));
      Send(c, Channel::Reliable, fail);
    }
    return;
  }
  auto it = rooms.find({cl.gameVersion, op.name});
  if (op.name.empty())
    fail.reason = FailReason::InvalidName;
  else if (it == rooms.end())
    fail.reason = FailReason::NotFound;
  else if (!it->second->open)
    fail.reason = FailReason::Closed;
  else if (static_cast<int32_t>(it->second->members.size()) >= it->second->maxPlayers) {
    fail.reason = FailReason::Full;
  }
  if (fail.reason != FailReason::None) {
    log.Info("{}: join \"{}\" refused: {}", cl.logName, LogSafe(op.name), ToString(fail.reason));
    Send(c, Channel::Reliable, fail);
    return;
  }
  EnterRoom(c, *it->second, false);
}

void RoomService::EnterRoom(uint32_t c, Room& room, bool created) {
  Client& cl = clients[c];
  ExitLobby(c);
  Member m;
  const int32_t maxActor = std::clamp(limits.maxActorNumber, 1, kMaxActorNumber);
  if (room.nextActor <= maxActor) {
    m.actor = room.nextActor++;
  } else {
    // Numbers follow join order until the view-id range ends; then the lowest free one is taken
    // again (a room never has more than 255 members, so one is always free).
    m.actor = 1;
    for (const Member& other : room.members) {  // actor order
      if (other.actor != m.actor) break;
      ++m.actor;
    }
    // Entities handed to the number's former holder fall back to the room first, so the new
    // holder does not find itself owning them.
    for (auto& [id, e] : room.entities) {
      if (e.info.owner == m.actor) {
        e.info.owner = 0;
        SendToRoom(room, Channel::Reliable, OwnerChangedEvent{id, 0, 0}, 0);
      }
    }
  }
  m.client = c;
  m.transport = cl.transport;
  m.peer = cl.ref;
  m.nickname = cl.nickname;
  room.members.insert(std::lower_bound(room.members.begin(), room.members.end(), m.actor,
                                       [](const Member& a, int32_t b) { return a.actor < b; }),
                      m);
  if (room.master == 0) room.master = m.actor;
  cl.actor = m.actor;
  cl.room = {room.gameVersion, room.name};
  cl.roomRef = &room;
  if (auto lobby = lobbies.find(room.gameVersion); lobby != lobbies.end())
    lobby->second.dirty = true;
  PublishRoom(room);

  RoomJoinedEvent joined;
  joined.roomName = room.name;
  joined.localActor = m.actor;
  joined.masterActor = room.master;
  joined.maxPlayers = room.maxPlayers;
  joined.open = room.open;
  joined.visible = room.visible;
  joined.created = created;
  joined.lobbyKeys = room.lobbyKeys;
  joined.roomProps = room.props;
  for (const Member& other : room.members) {
    joined.players.push_back(PlayerInfo{other.actor, other.nickname, other.props});
  }
  // The entities ride along up to kJoinEntityBytes; the rest follow as creation events, so no
  // message grows with the room (ENet refuses packets over its maximum).
  const std::vector<const Entity*> ordered = room.Ordered();
  std::size_t bytes = 0, inJoin = 0;
  for (; inJoin < ordered.size() && bytes < kJoinEntityBytes; ++inJoin) {
    const EntityInfo& info = ordered[inJoin]->info;
    bytes += 80 + info.templateName.size() + EncodedSize(NetValue(info.data));
    joined.entities.push_back(info);
  }
  Send(c, Channel::Reliable, joined);
  for (std::size_t i = inJoin; i < ordered.size(); ++i) {
    Send(c, Channel::Reliable, EntityCreatedEvent{ordered[i]->info});
  }
  SendLatestStreams(c, room, ordered);
  SendToRoom(room, Channel::Reliable, PlayerEnteredEvent{PlayerInfo{m.actor, m.nickname, {}}},
             m.actor);
}

void RoomService::SendLatestStreams(uint32_t c, Room& room,
                                    const std::vector<const Entity*>& ordered) {
  // On the reliable channel, so each block arrives after its entity's creation. Each goes as the
  // current controller's, with that client's newest seq: its next live block is newer, and an
  // older one still on the way is not taken over it.
  auto flush = [&] {
    if (streamWriter.Count() == 0) return;
    SendBytes(c, Channel::Reliable, streamWriter.Finish());
    streamWriter.Begin(0, 0);
  };
  int32_t sender = -1;
  uint32_t seq = 0;
  streamWriter.Begin(0, 0);
  for (const Entity* e : ordered) {
    if (e->lastStream.empty()) continue;
    const int32_t controller = ControllerOf(room, *e);
    const Member* m = room.FindMember(controller);
    if (!m) continue;
    if (controller != sender ||
        (streamWriter.Count() > 0 &&
         streamWriter.Bytes() + e->lastStream.size() + 8 > kJoinStreamBytes)) {
      flush();
      sender = controller;
      seq = clients[m->client].lastStreamSeq;
      streamWriter.Begin(sender, seq);
    }
    streamWriter.Add(e->info.viewId, e->lastStream);
  }
  flush();
}

void RoomService::OnLeaveRoom(uint32_t c) {
  if (clients[c].actor == 0) {
    Drop(c, DropCause::NotInRoom, "LeaveRoomOp");
    return;
  }
  LeaveRoom(c);
  Send(c, Channel::Reliable, LeftRoomEvent{});
  // A room shard has no lobby: the client goes back to the lobby's shard by itself.
  if (sharding.lobby)
    EnterLobby(c);
  else
    clients[c].roomlessSince = now;
}

void RoomService::LeaveRoom(uint32_t c) {
  Client& cl = clients[c];
  auto it = rooms.find(cl.room);
  const int32_t actor = cl.actor;
  cl.actor = 0;
  cl.roomRef = nullptr;
  if (it == rooms.end()) return;
  Room& room = *it->second;
  room.members.erase(std::remove_if(room.members.begin(), room.members.end(),
                                    [&](const Member& m) { return m.actor == actor; }),
                     room.members.end());
  if (auto lobby = lobbies.find(room.gameVersion); lobby != lobbies.end())
    lobby->second.dirty = true;
  if (room.members.empty()) {
    log.Info("room \"{}\" is empty and closes", LogSafe(room.name));
    if (sharding.directory) sharding.directory->Remove(room.gameVersion, room.name, sharding.shard);
    rooms.erase(it);
    return;
  }
  PublishRoom(room);
  // The leaver's own entities go (in batches); scene-owned ones and others' stay, and what it
  // owned falls back to the room (so the master client controls it).
  std::vector<int32_t> gone;
  for (const Entity* e : room.Ordered()) {
    const EntityInfo& info = e->info;
    if (!info.sceneOwned && info.creator == actor) {
      gone.push_back(info.viewId);
    } else if (info.owner == actor) {
      room.entities[info.viewId].info.owner = 0;
      SendToRoom(room, Channel::Reliable, OwnerChangedEvent{info.viewId, 0, 0}, 0);
    }
  }
  for (int32_t id : gone) room.entities.erase(id);
  SendDestroyBatch(room, gone);
  if (room.master == actor) {
    room.master = room.members.front().actor;  // members stay in actor order
    SendToRoom(room, Channel::Reliable, MasterSwitchedEvent{room.master}, 0);
  }
  SendToRoom(room, Channel::Reliable, PlayerLeftEvent{actor}, 0);
}

void RoomService::SendDestroyBatch(Room& room, std::vector<int32_t>& ids) {
  EntitiesDestroyedEvent& ev = Outgoing<EntitiesDestroyedEvent>();
  ev.sender = 0;
  for (std::size_t i = 0; i < ids.size(); i += kDestroyBatch) {
    ev.viewIds.assign(ids.begin() + i, ids.begin() + std::min(ids.size(), i + kDestroyBatch));
    SendToRoom(room, Channel::Reliable, outgoing, 0);
  }
  ev.viewIds.clear();
}

RoomService::Room* RoomService::RoomOf(uint32_t c) {
  return clients[c].actor == 0 ? nullptr : clients[c].roomRef;
}

bool RoomService::HasMember(const Room& room, int32_t actor) const {
  if (actor == 0) return false;
  for (const Member& m : room.members) {
    if (m.actor == actor) return true;
  }
  return false;
}

// Control is worked out on each call and not stored, so it follows departures and master changes
// by itself. If the owner is 0 or an actor that has left, the current master controls the entity.
int32_t RoomService::ControllerOf(const Room& room, const Entity& e) const {
  return HasMember(room, e.info.owner) ? e.info.owner : room.master;
}

void RoomService::OnSetNickname(uint32_t c, SetNicknameOp& op) {
  Client& cl = clients[c];
  if (op.nickname.size() > limits.maxNameBytes) {
    Drop(c, DropCause::InvalidName, "SetNicknameOp");
    return;
  }
  cl.nickname = op.nickname;
  cl.logName = cl.address + " (" + LogSafe(cl.nickname) + ")";
  if (Room* room = RoomOf(c)) {
    if (Member* m = room->FindMember(cl.actor)) m->nickname = op.nickname;
    SendToRoom(*room, Channel::Reliable, PlayerRenamedEvent{cl.actor, std::move(op.nickname)}, 0);
  }
}

void RoomService::OnSetPlayerProperties(uint32_t c, SetPlayerPropertiesOp& op) {
  Room* room = RoomOf(c);
  if (!room) {
    Drop(c, DropCause::NotInRoom, "SetPlayerPropertiesOp");
    return;
  }
  if (op.actor != clients[c].actor) {
    Drop(c, DropCause::OtherPlayersProperties, "SetPlayerPropertiesOp");
    return;
  }
  Member* m = room->FindMember(op.actor);
  if (!m) return;
  const std::size_t total =
      CheckedPropertyTotal(m->props, m->propBytes, op.changes, limits.maxPlayerPropertyBytes);
  if (total == std::string::npos) {
    Drop(c, DropCause::TooLarge, "SetPlayerPropertiesOp");
    Send(c, Channel::Reliable, PropertiesRefusedEvent{op.actor, FailReason::TooLarge});
    return;
  }
  m->propBytes = total;
  MergeProperties(m->props, op.changes);
  // Everybody, the sender included, so that every copy ends in the service's order.
  SendToRoom(*room, Channel::Reliable, PlayerPropertiesEvent{op.actor, std::move(op.changes)}, 0);
}

void RoomService::OnSetRoomProperties(uint32_t c, SetRoomPropertiesOp& op) {
  Room* room = RoomOf(c);
  if (!room) {
    Drop(c, DropCause::NotInRoom, "SetRoomPropertiesOp");
    return;
  }
  const std::size_t total =
      CheckedPropertyTotal(room->props, room->propBytes, op.changes, limits.maxRoomPropertyBytes);
  bool fits = total != std::string::npos;
  if (fits) {
    // The lobby-visible part has its own, smaller cap: it goes into every lobby's list.
    NetProperties lobbyView;
    for (const std::string& k : room->lobbyKeys) {
      if (auto ch = op.changes.find(k); ch != op.changes.end()) {
        if (ch->second.type() != NetValue::Type::Nil) lobbyView.emplace(k, ch->second);
      } else if (auto p = room->props.find(k); p != room->props.end()) {
        lobbyView.emplace(k, p->second);
      }
    }
    fits = LobbyBytes(lobbyView, room->lobbyKeys) <= limits.maxLobbyPropertyBytes;
  }
  if (!fits) {
    Drop(c, DropCause::TooLarge, "SetRoomPropertiesOp");
    Send(c, Channel::Reliable, PropertiesRefusedEvent{0, FailReason::TooLarge});
    return;
  }
  room->propBytes = total;
  MergeProperties(room->props, op.changes);
  for (const auto& [k, v] : op.changes) {
    if (std::find(room->lobbyKeys.begin(), room->lobbyKeys.end(), k) != room->lobbyKeys.end()) {
      if (auto lobby = lobbies.find(room->gameVersion); lobby != lobbies.end()) {
        lobby->second.dirty = true;
      }
      PublishRoom(*room);
      break;
    }
  }
  SendToRoom(*room, Channel::Reliable, RoomPropertiesEvent{clients[c].actor, std::move(op.changes)},
             0);
}

// ---- entities

void RoomService::OnInstantiate(uint32_t c, InstantiateOp& op) {
  Room* room = RoomOf(c);
  if (!room) {
    Drop(c, DropCause::NotInRoom, "InstantiateOp");
    return;
  }
  const int32_t actor = clients[c].actor;
  Member* member = room->FindMember(actor);
  FailReason reason = FailReason::None;
  DropCause cause = DropCause::InvalidViewId;
  if (op.templateName.size() > limits.maxNameBytes) {
    reason = FailReason::InvalidName;
    cause = DropCause::InvalidName;
  } else if (op.sceneOwned && actor != room->master) {
    reason = FailReason::NotMaster;
    cause = DropCause::NotMaster;
  } else if (op.sceneOwned
                 ? (op.viewId < kFirstSceneViewId || op.viewId >= kViewIdsPerActor)
                 : (op.viewId / kViewIdsPerActor != actor || op.viewId % kViewIdsPerActor == 0)) {
    reason = FailReason::InvalidViewId;
  } else if (room->entities.count(op.viewId)) {
    reason = FailReason::InvalidViewId;
  } else if (EncodedSize(NetValue(op.data)) > limits.maxEntityDataBytes) {
    reason = FailReason::TooLarge;
    cause = DropCause::TooLarge;
  } else if (!op.sceneOwned && member && member->ownEntities >= limits.maxEntitiesPerActor) {
    reason = FailReason::TooManyEntities;
    cause = DropCause::TooManyEntities;
  } else if (static_cast<int>(room->entities.size()) >= limits.maxEntitiesPerRoom &&
             (op.sceneOwned || !member || member->ownEntities >= limits.reservedEntitiesPerActor)) {
    // A full room still takes every player's first few own entities (its character), so one
    // member cannot lock the others out.
    reason = FailReason::TooManyEntities;
    cause = DropCause::TooManyEntities;
  }
  if (reason != FailReason::None) {
    Drop(c, cause, "InstantiateOp");
    Send(c, Channel::Reliable, InstantiateFailedEvent{op.viewId, reason});
    return;
  }
  Entity& e = room->entities[op.viewId];
  e.order = room->nextOrder++;
  e.info.viewId = op.viewId;
  e.info.templateName = std::move(op.templateName);
  e.info.owner = op.sceneOwned ? 0 : actor;
  e.info.creator = actor;
  e.info.sceneOwned = op.sceneOwned;
  e.info.ownership = op.ownership;
  e.info.position = op.position;
  e.info.rotation = op.rotation;
  e.info.data = std::move(op.data);
  if (!op.sceneOwned && member) ++member->ownEntities;
  SendToRoom(*room, Channel::Reliable, EntityCreatedEvent{e.info}, actor);
}

void RoomService::OnDestroy(uint32_t c, const DestroyOp& op) {
  Room* room = RoomOf(c);
  if (!room) {
    Drop(c, DropCause::NotInRoom, "DestroyOp");
    return;
  }
  auto it = room->entities.find(op.viewId);
  if (it == room->entities.end()) {
    Drop(c, DropCause::UnknownEntity, "DestroyOp");
    return;
  }
  const int32_t actor = clients[c].actor;
  if (ControllerOf(*room, it->second) != actor) {
    Drop(c, DropCause::NotController, "DestroyOp");
    return;
  }
  if (!it->second.info.sceneOwned) {
    if (Member* creator = room->FindMember(it->second.info.creator)) --creator->ownEntities;
  }
  room->entities.erase(it);
  SendToRoom(*room, Channel::Reliable, EntityDestroyedEvent{op.viewId, actor}, actor);
}

void RoomService::OnRequestOwnership(uint32_t c, const RequestOwnershipOp& op) {
  Room* room = RoomOf(c);
  if (!room) {
    Drop(c, DropCause::NotInRoom, "RequestOwnershipOp");
    return;
  }
  auto it = room->entities.find(op.viewId);
  if (it == room->entities.end()) {
    Drop(c, DropCause::UnknownEntity, "RequestOwnershipOp");
    return;
  }
  EntityInfo& info = it->second.info;
  const int32_t actor = clients[c].actor;
  // Asking for what one already owns is no error and sends no event.
  if (info.owner == actor) return;
  const bool granted =
      info.ownership == OwnershipOption::Takeover ||
      (info.ownership == OwnershipOption::Request && !HasMember(*room, info.owner));
  // Takeover is granted even against a present owner, Request only when the owner is 0 or has
  // left, and anything else is refused. The owner is not asked.
  if (!granted) {
    Drop(c, DropCause::OwnershipRefused, "RequestOwnershipOp");
    return;
  }
  info.owner = actor;
  // The requester is included, as this event is how it learns of the grant. If two players take
  // over the same entity, the later request wins and everybody sees both changes in that order.
  SendToRoom(*room, Channel::Reliable, OwnerChangedEvent{op.viewId, actor, actor}, 0);
}

void RoomService::OnTransferOwnership(uint32_t c, const TransferOwnershipOp& op) {
  Room* room = RoomOf(c);
  if (!room) {
    Drop(c, DropCause::NotInRoom, "TransferOwnershipOp");
    return;
  }
  auto it = room->entities.find(op.viewId);
  if (it == room->entities.end()) {
    Drop(c, DropCause::UnknownEntity, "TransferOwnershipOp");
    return;
  }
  const int32_t actor = clients[c].actor;
  // The test is for control, not ownership, so the master can hand on entities that belong to the
  // room or to a departed player.
  if (ControllerOf(*room, it->second) != actor) {
    Drop(c, DropCause::NotController, "TransferOwnershipOp");
    return;
  }
  // Any actor number is accepted, present or not: an absent owner leaves control to the master.
  it->second.info.owner = std::max(0, op.newOwner);
  // Sends the stored owner and not the requested one: a request for -3 is stored and announced as
  // 0, owned by the room.
  SendToRoom(*room, Channel::Reliable, OwnerChangedEvent{op.viewId, it->second.info.owner, actor},
             0);
}

void RoomService::OnRpc(uint32_t c, RpcOp& op) {
  Room* room = RoomOf(c);
  if (!room) {
    Drop(c, DropCause::NotInRoom, "RpcOp");
    return;
  }
  if (op.method.size() > limits.maxNameBytes) {
    Drop(c, DropCause::InvalidName, "RpcOp");
    return;
  }
  const int32_t actor = clients[c].actor;
  // The event borrows the operation's buffers, so relaying allocates nothing.
  RpcEvent& ev = Outgoing<RpcEvent>();
  // From here until the buffers are swapped back, outgoing holds this call, so nothing in between
  // may prepare another outgoing message.
  ev.sender = actor;
  ev.viewId = op.viewId;
  std::swap(ev.method, op.method);
  std::swap(ev.args, op.args);
  // The sender runs its own copy of an all-call (and of a master-call when it is the master).
  if (op.target == RpcTarget::Master) {
    if (room->master != actor) {
      if (Member* m = room->FindMember(room->master)) Send(m->client, Channel::Reliable, outgoing);
    }
  } else {
    SendToRoom(*room, Channel::Reliable, outgoing, actor);
  }
  // Gives the buffers back to the operation, so their capacity stays with incoming and does not
  // wander into the event.
  std::swap(ev.method, op.method);
  std::swap(ev.args, op.args);
}

void RoomService::OnStream(uint32_t c, TransportEvent& ev) {
  Room* room = RoomOf(c);
  if (!room) {
    Drop(c, DropCause::NotInRoom, "StreamOp");
    return;
  }
  const int32_t actor = clients[c].actor;
  // Each entry on its own: what the sender does not control is dropped, the rest goes on.
  streamKeep.assign(streamEntries.size(), 0);
  bool any = false;
  for (std::size_t i = 0; i < streamEntries.size(); ++i) {
    const StreamEntrySpan& e = streamEntries[i];
    auto it = room->entities.find(e.viewId);
    bool allowed = false;
    if (it != room->entities.end()) {
      if (ControllerOf(*room, it->second) == actor) {
        // Kept only up to a size, so the kept blocks of a full room stay a few MB.
        const std::size_t bytes = e.end - e.values;
        if (bytes <= kKeptStreamBytes)
          it->second.lastStream.assign(ev.data.begin() + e.values, ev.data.begin() + e.end);
        else
          it->second.lastStream.clear();
        allowed = true;
      } else {
        Drop(c, DropCause::NotController, "stream entry");
      }
    } else if (e.viewId > 0 && e.viewId < kFirstSceneViewId) {
      // Identities placed in scene data are not in the table; the master client controls them.
      allowed = actor == room->master;
      if (!allowed) Drop(c, DropCause::NotController, "stream entry");
    } else {
      // Not created yet (the reliable creation is behind) or already destroyed.
      Drop(c, DropCause::UnknownEntity, "stream entry");
    }
    streamKeep[i] = allowed ? 1 : 0;
    any = any || allowed;
  }
  if (!any) return;
  clients[c].lastStreamSeq = streamSeq;
  // The operation's own bytes become the event: its header gets the sender, refused entries go.
  PatchStreamEvent(ev.data, actor, streamEntries, streamKeep);
  SendBytesToRoom(*room, Channel::Unreliable, ev.data, actor);
}

// ---- sending

void RoomService::Send(uint32_t c, Channel channel, const NetMessage& message) {
  SendBytes(c, channel, encoder.Encode(message));
}

void RoomService::SendBytes(uint32_t c, Channel channel, std::span<const uint8_t> bytes) {
  ++messagesOut;
  if (limits.sendTickMs > 0) {
    Pack(c, channel, bytes);
    return;
  }
  transports[clients[c].transport]->Send(clients[c].peer, channel, bytes);
}

// Encodes once for all recipients. A skipActor of 0 skips nobody, since actor numbers start at 1.
void RoomService::SendToRoom(Room& room, Channel channel, const NetMessage& message,
                             int32_t skipActor) {
  SendBytesToRoom(room, channel, encoder.Encode(message), skipActor);
}

void RoomService::SendBytesToRoom(Room& room, Channel channel, std::span<const uint8_t> bytes,
                                  int32_t skipActor) {
  if (limits.sendTickMs > 0) {
    for (const Member& m : room.members) {
      if (m.actor == skipActor) continue;
      Pack(m.client, channel, bytes);
      ++messagesOut;
    }
    return;
  }
  for (auto& peers : scratchPeers) peers.clear();
  for (const Member& m : room.members) {
    if (m.actor != skipActor) scratchPeers[m.transport].push_back(m.peer);
  }
  for (uint32_t t = 0; t < transports.size(); ++t) {
    if (scratchPeers[t].empty()) continue;
    transports[t]->Broadcast(std::span<const PeerRef>(scratchPeers[t]), channel, bytes);
    messagesOut += scratchPeers[t].size();
  }
}

namespace {
// A packed packet on the unreliable channel stays one datagram (ENet would send a larger one as
// reliable fragments); the reliable one may be fragmented but stays modest.
constexpr std::size_t kPackedBytes[2] = {8 * 1024, 1200};
}  // namespace

void RoomService::Pack(uint32_t c, Channel channel, std::span<const uint8_t> bytes) {
  Client& cl = clients[c];
  const int ch = static_cast<int>(channel);
  std::vector<uint8_t>& buf = cl.packed[ch];
  if (!buf.empty() && buf.size() + bytes.size() + 5 > kPackedBytes[ch]) FlushPackedChannel(c, ch);
  if (bytes.size() + 6 > kPackedBytes[ch]) {
    // Too large to share a packet: it goes at once, after what was packed before it.
    transports[cl.transport]->Send(cl.peer, channel, bytes);
    return;
  }
  AppendPacked(buf, bytes);
  if (!cl.packPending) {
    // Each receiver has its ticks on a grid shifted by one of a few phases: a message waits for
    // the next tick of its receiver (at most a tick, half of one on average), and the receivers'
    // packets go in a few smaller bursts over the tick instead of one (a few, so that the loop
    // does not wake for every receiver).
    const double tick = limits.sendTickMs / 1000.0;
    const double phase = static_cast<double>(c % kTickPhases) / kTickPhases * tick;
    cl.packPending = true;
    cl.packDeadline = phase + std::ceil((now - phase) / tick) * tick;
    packedClients.push(PackedClient{c, cl.packDeadline});
  }
}

void RoomService::FlushPackedChannel(uint32_t c, int ch) {
  Client& cl = clients[c];
  std::vector<uint8_t>& buf = cl.packed[ch];
  if (buf.empty()) return;
  transports[cl.transport]->Send(cl.peer, static_cast<Channel>(ch), buf);
  buf.clear();
}

void RoomService::FlushPacked(uint32_t c) {
  FlushPackedChannel(c, 0);
  FlushPackedChannel(c, 1);
  clients[c].packPending = false;
}

void RoomService::FlushTick() {
  // The receivers whose tick is over get their packets, one per channel.
  // (A microsecond early rather than a whole pass late when the clock lands just short of it.)
  while (!packedClients.empty() && packedClients.top().deadline <= now + 1e-6) {
    const PackedClient due = packedClients.top();
    packedClients.pop();
    // A client gone (or flushed and packed again: a later entry) has nothing for this entry.
    Client& cl = clients[due.client];
    if (cl.used && cl.packPending && cl.packDeadline == due.deadline) FlushPacked(due.client);
  }
}

void RoomService::Kick(uint32_t c, DisconnectReason reason) {
  Client& cl = clients[c];
  Send(c, Channel::Reliable, DisconnectEvent{reason});
  FlushPacked(c);
  transports[cl.transport]->Close(cl.peer);
  RemoveClient(c);
}

void RoomService::RemoveClient(uint32_t c) {
  Client& cl = clients[c];
  if (!cl.used) return;
  if (cl.actor != 0) LeaveRoom(c);
  ExitLobby(c);
  if (!cl.host.empty()) {
    if (auto it = addresses.find(cl.host); it != addresses.end() && --it->second.connections <= 0) {
      addresses.erase(it);
    }
    if (sharding.directory) sharding.directory->ReleaseAddress(cl.host);
  }
  clientByPeer.erase(PeerKey(cl.transport, cl.peer));
  cl = Client();
  freeClients.push_back(c);
}

// ---- shards

bool RoomService::RouteCreate(uint32_t c, CreateRoomOp& op, RoomFailedEvent& fail) {
  Client& cl = clients[c];
  RoomDirectory& directory = *sharding.directory;
  if (directory.RoomCount() >= limits.maxRooms) {
    fail.reason = FailReason::TooManyRooms;
    return true;
  }
  // The name is reserved in the directory first, so two shards never make the same room.
  const int shard = directory.LeastLoadedShard();
  const double expires = now + sharding.ticketSeconds;
  bool reserved = false;
  if (op.name.empty()) {
    for (int tries = 0; tries < 1000 && !reserved; ++tries) {
      op.name = "Room-" + std::to_string(nextRoomNumber++);
      reserved = directory.Reserve(cl.gameVersion, op.name, shard, expires, limits.maxRooms);
    }
    fail.roomName = op.name;
  } else {
    reserved = directory.Reserve(cl.gameVersion, op.name, shard, expires, limits.maxRooms);
  }
  if (!reserved) {
    fail.reason =
        directory.RoomCount() >= limits.maxRooms ? FailReason::TooManyRooms : FailReason::NameTaken;
    return true;
  }
  if (shard == sharding.shard) return false;  // made here; publishing it ends the reservation
  const std::string name = op.name;
  if (!Redirect(c, shard, name, true, std::move(op))) {
    directory.Release(cl.gameVersion, name, shard);
    fail.reason = FailReason::TicketRefused;
  }
  return true;
}

bool RoomService::RouteJoin(uint32_t c, const JoinRoomOp& op, RoomFailedEvent& fail) {
  const std::optional<DirectoryRoom> room =
      sharding.directory->Find(clients[c].gameVersion, op.name);
  if (!room || room->shard == sharding.shard) return false;  // here or nowhere: answered here
  // The lobby's rules, on what the directory knows; the shard checks again when it gets there.
  if (!room->info.open)
    fail.reason = FailReason::Closed;
  else if (room->info.playerCount >= room->info.maxPlayers)
    fail.reason = FailReason::Full;
  else if (!Redirect(c, room->shard, op.name, false, {}))
    fail.reason = FailReason::TicketRefused;
  return true;
}

bool RoomService::Redirect(uint32_t c, int shard, const std::string& name, bool create,
                           CreateRoomOp op) {
  Client& cl = clients[c];
  // Unused tickets per address are bounded like its connections (and reserve a name each).
  if (!cl.host.empty() && limits.maxConnectionsPerAddress > 0 &&
      sharding.directory->TicketsFor(cl.host) >= limits.maxConnectionsPerAddress) {
    Drop(c, DropCause::TooManyConnections, create ? "CreateRoomOp" : "JoinRoomOp");
    return false;
  }
  RoomTicket ticket;
  ticket.shard = shard;
  ticket.gameVersion = cl.gameVersion;
  ticket.roomName = name;
  ticket.host = cl.host;
  ticket.create = create;
  ticket.createOp = std::move(op);
  ticket.expiresAt = now + sharding.ticketSeconds;
  const ShardAddress where = sharding.directory->Shard(shard);
  RoomRedirectEvent ev;
  ev.host = where.host;
  ev.port = where.port;
  ev.roomName = name;
  ev.ticket = sharding.directory->IssueTicket(ticket);
  ev.create = create;
  log.Info("{}: {} \"{}\" on shard {} (port {})", cl.logName, create ? "create" : "join",
           LogSafe(name), shard, where.port);
  Send(c, Channel::Reliable, ev);
  cl.redirected = true;
  return true;
}

void RoomService::PublishRoom(const Room& room) {
  if (!sharding.directory) return;
  DirectoryRoom d;
  d.shard = sharding.shard;
  d.info.name = room.name;
  d.info.playerCount = static_cast<int32_t>(room.members.size());
  d.info.maxPlayers = room.maxPlayers;
  d.info.open = room.open;
  d.info.visible = room.visible;
  for (const std::string& k : room.lobbyKeys) {
    if (auto p = room.props.find(k); p != room.props.end()) d.info.props.emplace(k, p->second);
  }
  sharding.directory->Publish(room.gameVersion, d);
}

void RoomService::OnRedeemTicket(uint32_t c, const RedeemTicketOp& op) {
  Client& cl = clients[c];
  RoomFailedEvent fail;
  fail.roomName = op.roomName;
  fail.reason = FailReason::TicketRefused;
  if (!sharding.directory || sharding.lobby || cl.actor != 0) {
    // Only a room shard takes tickets, and only from a client outside a room.
    Drop(c, DropCause::NotInRoom, "RedeemTicketOp");
    Send(c, Channel::Reliable, fail);
    return;
  }
  if (cl.ticketTried) {
    // One ticket per connection: tickets cannot be guessed on one.
    Drop(c, DropCause::BadTicket, "second RedeemTicketOp");
    Kick(c, DisconnectReason::ProtocolError);
    return;
  }
  cl.ticketTried = true;
  std::optional<RoomTicket> ticket =
      sharding.directory->RedeemTicket(op.ticket, sharding.shard, now);
  if (ticket) fail.create = ticket->create;
  // The ticket is for this room, this game version and the address the lobby sent.
  if (!ticket || ticket->roomName != op.roomName || ticket->gameVersion != cl.gameVersion ||
      (!ticket->host.empty() && ticket->host != cl.host)) {
    if (ticket && ticket->create) {
      sharding.directory->Release(ticket->gameVersion, ticket->roomName, sharding.shard);
    }
    Drop(c, DropCause::BadTicket, "RedeemTicketOp");
    log.Info("{}: ticket for \"{}\" refused", cl.logName, LogSafe(op.roomName));
    Send(c, Channel::Reliable, fail);
    return;
  }
  auto it = rooms.find({cl.gameVersion, ticket->roomName});
  if (ticket->create) {
    if (it != rooms.end()) {
      fail.reason = FailReason::NameTaken;
      Send(c, Channel::Reliable, fail);
      return;
    }
    CreateRoomOp& create = ticket->createOp;
    create.name = ticket->roomName;
    // Checked by the lobby already; the total is counted again for this room's own record.
    const std::size_t propBytes =
        CheckedPropertyTotal({}, 0, create.props, limits.maxRoomPropertyBytes);
    if (propBytes == std::string::npos || static_cast<int>(rooms.size()) >= limits.maxRooms) {
      sharding.directory->Release(cl.gameVersion, create.name, sharding.shard);
      fail.reason =
          propBytes == std::string::npos ? FailReason::TooLarge : FailReason::TooManyRooms;
      Send(c, Channel::Reliable, fail);
      return;
    }
    MakeRoom(c, create, propBytes);
    return;
  }
  if (it == rooms.end())
    fail.reason = FailReason::NotFound;
  else if (!it->second->open)
    fail.reason = FailReason::Closed;
  else if (static_cast<int32_t>(it->second->members.size()) >= it->second->maxPlayers)
    fail.reason = FailReason::Full;
  else
    fail.reason = FailReason::None;
  if (fail.reason != FailReason::None) {
    log.Info("{}: join \"{}\" refused: {}", cl.logName, LogSafe(op.roomName),
             ToString(fail.reason));
    Send(c, Channel::Reliable, fail);
    return;
  }
  EnterRoom(c, *it->second, false);
}

}  // namespace gb
