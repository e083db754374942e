// The room service: a room-based relay that is authoritative for membership, properties, master
// client, ownership and the entity list, and relays everything else between the members of a room.
// Every game rule runs on the clients.
//
//   Logger log("server");
//   RoomService service(log);                 // ServiceLimits{} has the defaults
//   auto local = LocalTransport::Listen();    // in-process players
//   auto udp = EnetTransport::Listen(27950, 10, {}, &error);  // LAN players, at the same time
//   service.AddTransport(*local);
//   service.AddTransport(*udp);
//   for (;;) service.Poll(nowSeconds);        // single-threaded: pump it from the owner's loop
//
// Clients of different game versions live in separate lobbies and never see each other's rooms.
// What a client may not do (streams, destroys and transfers of entities it does not control,
// another player's properties, oversized or malformed messages, floods) is dropped, counted and
// logged once per cause and client. See docs/network.md for the rules.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Log.h"
#include "platform/net/protocol/NameLimits.h"
#include "platform/net/protocol/Protocol.h"
#include "platform/net/protocol/Transport.h"

namespace gb {

// Every limit of the service. The defaults fit the game's own worst case (a room of 12 with 1 000
// props streamed by its master); docs/network.md has the arithmetic.
struct ServiceLimits {
  std::size_t maxMessageBytes = 16 * 1024;  // bytes; larger operations are dropped

  // Per client, token buckets (sustained rate per second, burst), by kind and by bytes.
  double streamMessagesPerSecond = 2400;  // StreamOp batches
  double streamBurst = 2400;
  double rpcsPerSecond = 300;  // RpcOp
  double rpcBurst = 600;
  double operationsPerSecond = 300;  // everything else
  double operationBurst = 600;
  double bytesPerSecond = 3 * 1024 * 1024;  // all messages
  double burstBytes = 3 * 1024 * 1024;
  int floodDropsBeforeKick = 3000;  // flood drops within a window that get a kick; 0: never
  double floodWindowSeconds = 10;   // s

  // Shedding when the service is really overloaded: when its loop spent more than this part of
  // the last second working (so messages wait for it), the clients, rooms and addresses that use
  // more than their fair share of what it did carry in that second are shed first. 0: never.
  double shedBusyFraction = 0.9;
  // A fixed budget on top: messages taken in plus deliveries sent, per second; past it the same
  // fair shares of it are shed. 0: none (the service carries what its core carries).
  double serviceWorkPerSecond = 0;

  // Send ticks: 0 sends every message at once; above 0 (ms) what each receiver gets within a
  // tick goes as one packet per channel at the tick's end (fewer datagrams, up to a tick later).
  double sendTickMs = 0;

  // Connections.
  double idleTimeoutSeconds = 10;      // s without any message before a client is dropped
  double handshakeTimeoutSeconds = 5;  // s from connecting to a ConnectOp, whatever comes before
  int maxConnectionsPerAddress = 32;   // per network address (not port); 0: no limit
  std::size_t maxQueuedBytesPerPeer = 16 * 1024 * 1024;  // unacknowledged data; past it: kicked

  // Names, rooms, entities.
  std::size_t maxNameBytes = kMaxNameBytes;  // room names, nicknames, versions, templates, methods
  int maxRooms = 10000;
  int maxEntitiesPerRoom = 5000;
  int maxEntitiesPerActor = 500;         // a player's own (not scene-owned) entities
  int reservedEntitiesPerActor = 16;     // a player's first ones, allowed even in a full room
  std::size_t maxEntityDataBytes = 512;  // creation data, encoded

  // Properties, encoded bytes.
  std::size_t maxPropertyKeyBytes = 64;
  std::size_t maxPropertyValueBytes = 1024;
  std::size_t maxRoomPropertyBytes = 16 * 1024;   // all of a room's properties
  std::size_t maxPlayerPropertyBytes = 4 * 1024;  // all of one player's properties
  std::size_t maxLobbyPropertyBytes = 512;        // a room's lobby-visible keys and values

  // The lobby's room list.
  int maxRoomsListed = 500;                   // room list entries sent to a lobby
  std::size_t roomListPageBytes = 8 * 1024;   // a list larger than this goes in pages
  double roomListIntervalSeconds = 0.25;      // s, least time between two lists to one peer
  double roomListBytesPerSecond = 64 * 1024;  // per peer: a long list is sent less often

  // The highest actor number handed out (at most kMaxActorNumber); past it the lowest free one
  // is reused.
  int32_t maxActorNumber = kMaxActorNumber;
};

enum class DropCause : uint8_t {
  Malformed,       // bytes that do not decode
  Oversized,       // over maxMessageBytes
  Flood,           // over a rate limit
  WrongDirection,  // an event (service -> client message) sent by a client
  NotConnected,    // an operation before the connect handshake, or a second handshake
  NotInRoom,       // a room operation outside a room, or create/join inside one
  InvalidName,     // a name over maxNameBytes
  NotController,   // stream, destroy or transfer of an entity the sender does not control
  UnknownEntity,   // stream, destroy, transfer or request of a view id the room does not have
  OtherPlayersProperties,
  InvalidViewId,     // instantiate outside the sender's range or of a view id in use
  NotMaster,         // scene-owned instantiate by a non-master
  OwnershipRefused,  // request on a fixed entity, or on a request entity whose owner is present
  TooManyEntities,
  TooLarge,            // properties or creation data over their caps
  WrongChannel,        // an operation other than a stream on the unreliable channel
  Shed,                // the service is over its budget and the sender over its fair share
  TooManyConnections,  // refused at connect: the address has maxConnectionsPerAddress
  HandshakeTimeout,    // no ConnectOp within handshakeTimeoutSeconds
  Backlog,             // more than maxQueuedBytesPerPeer waiting for the peer
  BadTicket,           // a room shard's ticket that is forged, used, expired or for another room
  Count
};
// Client-chosen text made safe for a log line: control characters (newlines, escape sequences)
// and bytes of invalid UTF-8 become \xNN.
std::string LogSafe(std::string_view text);
const char* ToString(DropCause cause);

class RoomDirectory;

// The part one service plays among several room shards of one directory (RoomDirectory.h).
struct ShardRole {
  RoomDirectory* directory = nullptr;  // null: a service of its own (no shards)
  int shard = 0;                       // this service's number in the directory
  bool lobby = true;  // keeps the lobby; else takes only clients with a ticket, into their room
  double ticketSeconds = 10;  // s a redirected client has to present its ticket
};

class RoomService {
 public:
  explicit RoomService(Logger& log, ServiceLimits limits = {});
  ~RoomService();
  RoomService(const RoomService&) = delete;
  RoomService& operator=(const RoomService&) = delete;

  // The service serves every transport it is given; they must outlive it.
  void AddTransport(Transport& transport);
  // Makes the service one shard of a directory (before the first Poll). The lobby's shard sends
  // a create or join of a room on another shard there (RoomRedirectEvent with a ticket).
  void SetSharding(const ShardRole& role) { sharding = role; }
  // Takes in everything that arrived, answers, relays and flushes. now: seconds, monotonic.
  // Returns the number of transport events handled (0: the caller may sleep).
  int Poll(double now);
  // Tells every client the service is going away and closes their connections.
  void Shutdown();

  struct Stats {
    int clients = 0;  // connected, handshake or not
    int players = 0;  // members of rooms
    int rooms = 0;
    uint64_t messagesIn = 0;
    uint64_t messagesOut = 0;  // deliveries: one relayed rpc to 9 members counts 9
    uint64_t dropped = 0;
    uint64_t shed = 0;  // messages dropped because the service was over its budget
  };
  Stats GetStats() const;
  uint64_t DropCount(DropCause cause) const { return drops[static_cast<int>(cause)]; }
  const ServiceLimits& Limits() const { return limits; }
  // Seconds until the next send tick is due with something packed (a large number when none):
  // the loop waits no longer than that.
  double SecondsToNextTick(double now) const;
  // The clock (seconds) that measures how busy the loop is; tests give a made-up one.
  void SetBusyClock(std::function<double()> clock);

 private:
  struct Client;
  struct Member;
  struct Entity;
  struct Room;
  struct Lobby;
  struct Address;
  struct Bucket {
    double tokens = 0;
    double last = 0;  // s
    bool Take(double now, double rate, double burst, double amount);
  };
  using RoomKey = std::pair<std::string, std::string>;  // game version, room name

  void HandleEvent(uint32_t transportIndex, TransportEvent& event);
  void HandleMessage(uint32_t clientIndex, TransportEvent& event);
  void OnConnect(uint32_t c, ConnectOp& op);
  void OnJoinLobby(uint32_t c);
  void OnCreateRoom(uint32_t c, CreateRoomOp& op);
  void OnJoinRoom(uint32_t c, const JoinRoomOp& op);
  void OnLeaveRoom(uint32_t c);
  void OnSetNickname(uint32_t c, SetNicknameOp& op);
  void OnSetPlayerProperties(uint32_t c, SetPlayerPropertiesOp& op);
  void OnSetRoomProperties(uint32_t c, SetRoomPropertiesOp& op);
  void OnInstantiate(uint32_t c, InstantiateOp& op);
  void OnDestroy(uint32_t c, const DestroyOp& op);
  void OnRequestOwnership(uint32_t c, const RequestOwnershipOp& op);
  void OnTransferOwnership(uint32_t c, const TransferOwnershipOp& op);
  void OnRpc(uint32_t c, RpcOp& op);
  // The stream scanned into streamSeq/streamEntries, relayed as event's own bytes.
  void OnStream(uint32_t c, TransportEvent& event);
  void OnRedeemTicket(uint32_t c, const RedeemTicketOp& op);

  // Shards: makes the room (checked already) and puts its creator in.
  void MakeRoom(uint32_t c, CreateRoomOp& op, std::size_t propBytes);
  // The lobby's part of a create or join on another shard: true when it was redirected (or
  // refused, with fail set), false when the room is this service's own.
  bool RouteCreate(uint32_t c, CreateRoomOp& op, RoomFailedEvent& fail);
  bool RouteJoin(uint32_t c, const JoinRoomOp& op, RoomFailedEvent& fail);
  // Sends the client to the shard with a ticket; false when its address has too many unused.
  bool Redirect(uint32_t c, int shard, const std::string& name, bool create, CreateRoomOp op);
  void PublishRoom(const Room& room);

  void EnterRoom(uint32_t c, Room& room, bool created);
  // Gives a joiner the newest stream block of every entity that has one, after the entity list.
  void SendLatestStreams(uint32_t c, Room& room, const std::vector<const Entity*>& ordered);
  void LeaveRoom(uint32_t c);
  void EnterLobby(uint32_t c);
  void ExitLobby(uint32_t c);
  void Kick(uint32_t c, DisconnectReason reason);
  void RemoveClient(uint32_t c);
  void Drop(uint32_t c, DropCause cause, const char* what);
  void SendLobbyUpdates();
  void SendRoomList(uint32_t c);
  void MarkLobbyChanges(Lobby& lobby);
  void BuildRoomListPages(const std::string& gameVersion, Lobby& lobby);
  void FillRoomList(const std::string& gameVersion, RoomListEvent& out) const;
  void Sweep();
  bool OverShare(uint32_t c) const;
  bool Shedding() const;
  double ShedBudget() const;
  void Charge(uint32_t c, uint64_t work);
  // Checks a property change against the caps; returns the total after it, or npos when refused.
  std::size_t CheckedPropertyTotal(const NetProperties& current, std::size_t currentBytes,
                                   const NetProperties& changes, std::size_t cap) const;
  std::size_t LobbyBytes(const NetProperties& props, const std::vector<std::string>& keys) const;
  void SendDestroyBatch(Room& room, std::vector<int32_t>& ids);

  // Controller of an entity: its owner when present in the room, else the master client.
  int32_t ControllerOf(const Room& room, const Entity& e) const;
  bool HasMember(const Room& room, int32_t actor) const;
  Room* RoomOf(uint32_t c);

  void Send(uint32_t c, Channel channel, const NetMessage& message);
  // Sends one message to the room's members, all or all but one (skip).
  void SendToRoom(Room& room, Channel channel, const NetMessage& message, int32_t skipActor);
  void SendBytesToRoom(Room& room, Channel channel, std::span<const uint8_t> bytes,
                       int32_t skipActor);
  void SendBytes(uint32_t c, Channel channel, std::span<const uint8_t> bytes);
  // Send ticks: a message waits in its receiver's packet until the tick.
  void Pack(uint32_t c, Channel channel, std::span<const uint8_t> bytes);
  void FlushPackedChannel(uint32_t c, int channel);
  void FlushPacked(uint32_t c);
  void FlushTick();

  Logger& log;
  ServiceLimits limits;
  ShardRole sharding;
  uint64_t directoryChanges = 0;  // the directory's change count the lobbies were marked at
  std::vector<Transport*> transports;
  std::vector<Client> clients;
  std::vector<uint32_t> freeClients;
  std::unordered_map<uint64_t, uint32_t> clientByPeer;  // (transport << 32 | peer) -> client
  std::map<RoomKey, std::unique_ptr<Room>> rooms;
  std::map<std::string, Lobby> lobbies;  // by game version
  MessageCodec decoder;
  MessageCodec encoder;
  TransportEvent received;  // reused: its buffer keeps its capacity
  NetMessage incoming;
  NetMessage outgoing;  // relayed events are built here, in place
  template <class T>
  T& Outgoing() {
    if (!std::holds_alternative<T>(outgoing)) outgoing.emplace<T>();
    return std::get<T>(outgoing);
  }
  std::vector<std::vector<PeerRef>> scratchPeers;  // per transport, reused by SendBytesToRoom
  // The stream being relayed: its seq, entries and which of them go on.
  uint32_t streamSeq = 0;
  std::vector<StreamEntrySpan> streamEntries;
  std::vector<uint8_t> streamKeep;
  StreamEventWriter streamWriter;  // kept blocks for a joiner
  struct PackedClient {
    uint32_t client;
    double deadline;  // s
    bool operator>(const PackedClient& o) const { return deadline > o.deadline; }
  };
  // Clients with packed data, the earliest deadline on top.
  std::priority_queue<PackedClient, std::vector<PackedClient>, std::greater<PackedClient>>
      packedClients;
  double now = 0;
  double nextIdleCheck = 0;  // s
  double nextRoomList = 0;   // s
  double windowStart = 0;    // s, the service budget's current second
  uint64_t windowWork = 0;   // work done in it
  std::function<double()> busyClock;
  double windowWallStart = -1;       // busy clock, at the window's start (-1: not yet read)
  double busySeconds = 0;            // spent in Poll within the window
  bool behind = false;               // the last window was nearly all work
  double measuredWorkPerSecond = 0;  // what the last window carried
  uint64_t shed = 0;
  std::map<std::string, Address> addresses;  // by PeerHost, for the ones that have one
  uint64_t nextRoomNumber = 1;
  std::array<uint64_t, static_cast<int>(DropCause::Count)> drops{};
  uint64_t messagesIn = 0;
  uint64_t messagesOut = 0;
};

}  // namespace gb
