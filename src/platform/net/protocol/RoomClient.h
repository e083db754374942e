// The room client: connection, lobby, rooms, players, properties, the entity table mirror, remote
// calls and state streams, without any engine types. The engine's network layer sits on top.
//
//   Logger log("alice");
//   RoomClient client(log);
//   client.ConnectLocal(*listener, "1.0", "alice");      // or ConnectUdp("host", 27950, ...)
//   every frame:
//     client.Poll(now);                                   // reads the network, sends keep-alives
//     RoomEvent ev;
//     while (client.NextEvent(ev)) switch (ev.kind) { case RoomEventKind::RoomJoined: ... }
//     ... client.SendStream(id, values) for each owned view on a network tick ...
//     client.Flush();                                     // streams go out, batched
//   int32_t id = client.Instantiate("MyPlayer", pos, rot);          // view id at once
//   if (client.Rpc(id, "Death", {}, RpcTarget::All)) RunLocally(...); // own copy runs now
//
// Messages are applied to the state one at a time as NextEvent hands out their event, so what the
// queries show always matches the events delivered so far. SetQueueHeld(true) stops that (scene
// loading); the messages wait, in order, until it is released. A lost connection is reported even
// while held. The client's own changes (properties, destroy, transfer, instantiate) show in the
// queries at once; the service's echo of properties and ownership then raises the event.
//
// A service of several room shards answers a create or join of a room on another shard with a
// redirect: the client connects there (through its connector), presents the lobby's ticket and
// is in the room; leaving it goes back to the lobby's connection. None of it shows in the events
// (Joining ... RoomJoined, LeftRoom ... LobbyJoined), and a lost shard is a lost connection.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Log.h"
#include "platform/net/protocol/EnetTransport.h"
#include "platform/net/protocol/LocalTransport.h"
#include "platform/net/protocol/Protocol.h"
#include "platform/net/protocol/Transport.h"

namespace gb {

enum class ClientState : uint8_t {
  Disconnected,
  Connecting,  // transport and handshake, until the lobby is joined
  ConnectedToLobby,
  Joining,  // create or join sent
  InRoom,
  Leaving,  // leave sent, back in the lobby when LobbyJoined comes
};
const char* ToString(ClientState state);

enum class RoomEventKind : uint8_t {
  LobbyJoined,
  RoomListUpdated,
  RoomJoined,    // text: room name
  JoinFailed,    // failReason, text: room name
  CreateFailed,  // failReason, text: room name
  LeftRoom,
  PlayerEntered,            // actor
  PlayerLeft,               // actor (no longer in Players())
  MasterSwitched,           // actor: the new master
  PlayerPropertiesChanged,  // actor, props: the changes (Nil: removed)
  PlayerRenamed,            // actor, text: nickname
  RoomPropertiesChanged,    // sender, props
  EntityCreated,            // entity (also for each entity already there when the room is joined)
  EntityDestroyed,          // viewId, sender (0: the service, e.g. its creator left)
  OwnerChanged,             // viewId, actor: new owner, sender
  RpcReceived,              // viewId, sender, text: method, values: args
  StreamReceived,           // viewId, sender, seq, values
  Disconnected,             // disconnectReason
};
const char* ToString(RoomEventKind kind);

struct RoomEvent {
  RoomEventKind kind = RoomEventKind::LobbyJoined;
  int32_t actor = 0;
  int32_t sender = 0;
  int32_t viewId = 0;
  uint32_t seq = 0;
  std::string text;
  NetValue::Array values;
  NetProperties props;
  EntityInfo entity;
  FailReason failReason = FailReason::None;
  DisconnectReason disconnectReason = DisconnectReason::None;
};

struct RoomOptions {
  int32_t maxPlayers = 10;  // 1..255
  NetProperties props;
  std::vector<std::string> lobbyKeys;
  bool open = true;
  bool visible = true;
};

class RoomClient {
 public:
  explicit RoomClient(Logger& log);
  ~RoomClient();
  RoomClient(const RoomClient&) = delete;
  RoomClient& operator=(const RoomClient&) = delete;

  // Starts connecting over a transport whose one peer is the service. False unless disconnected.
  bool Connect(std::unique_ptr<Transport> transport, const std::string& gameVersion,
               const std::string& nickname);
  bool ConnectLocal(LocalTransport& listener, const std::string& gameVersion,
                    const std::string& nickname);
  bool ConnectUdp(const std::string& host, uint16_t port, const std::string& gameVersion,
                  const std::string& nickname, const EnetOptions& options = {});
  // Closes the connection; a Disconnected(ClientLeft) event follows.
  void Disconnect();

  // Opens a connection to host:port for a redirect to a room's shard (host empty: the lobby's
  // host), and to the lobby again after the room. ConnectUdp sets one over ENet; without one a
  // redirect fails the create or join (ShardUnreachable).
  using Connector =
      std::function<std::unique_ptr<Transport>(const std::string& host, uint16_t port)>;
  void SetConnector(Connector connector, const std::string& lobbyHost, uint16_t lobbyPort);
  // Connected to a room's shard rather than to the lobby.
  bool OnShard() const { return onShard; }

  // Reads the network and sends a keep-alive when nothing else went out for a while. now: s.
  void Poll(double now);
  // The next event, applying its message to the state. False when none (or held).
  bool NextEvent(RoomEvent& out);
  void SetQueueHeld(bool held);
  // Seconds of silence after which Poll sends a keep-alive (keep it under the service's idle
  // timeout).
  void SetKeepAliveInterval(double seconds) { pingInterval = seconds; }
  bool IsQueueHeld() const { return held; }

  ClientState State() const { return state; }
  bool InRoom() const { return state == ClientState::InRoom; }
  DisconnectReason LastDisconnectReason() const { return lastDisconnect; }
  const std::string& GameVersion() const { return gameVersion; }
  const std::string& Nickname() const { return nickname; }

  // Lobby.
  const std::vector<RoomInfo>& RoomList() const { return roomList; }
  bool CreateRoom(const std::string& name, const RoomOptions& options);
  bool JoinRoom(const std::string& name);
  bool LeaveRoom();
  void SetNickname(const std::string& name);

  // Room state (empty outside a room).
  const std::string& RoomName() const { return roomName; }
  int32_t MaxPlayers() const { return maxPlayers; }
  bool RoomOpen() const { return roomOpen; }
  const NetProperties& RoomProperties() const { return roomProps; }
  int32_t LocalActor() const { return localActor; }
  int32_t MasterActor() const { return masterActor; }
  bool IsMasterClient() const { return InRoom() && localActor == masterActor; }
  const std::vector<PlayerInfo>& Players() const { return players; }  // actor order
  const PlayerInfo* FindPlayer(int32_t actor) const;
  const PlayerInfo* LocalPlayer() const { return FindPlayer(localActor); }
  bool SetLocalPlayerProperties(const NetProperties& changes);
  bool SetRoomProperties(const NetProperties& changes);

  // Entities. The controller is the owner when present, else the master client; view ids that
  // the room does not know (identities placed in scene data) are controlled by the master.
  const EntityInfo* FindEntity(int32_t viewId) const;
  std::vector<const EntityInfo*> EntitiesInCreationOrder() const;
  int32_t ControllerOf(int32_t viewId) const;
  bool IsControlledLocally(int32_t viewId) const {
    return InRoom() && ControllerOf(viewId) == localActor;
  }
  // Returns the new view id (0 when not in a room, or scene-owned asked by a non-master).
  int32_t Instantiate(const std::string& templateName, Vector3 position, Quaternion rotation,
                      const NetValue::Array& data = {},
                      OwnershipOption ownership = OwnershipOption::Fixed, bool sceneOwned = false);
  bool Destroy(int32_t viewId);
  bool RequestOwnership(int32_t viewId);
  bool TransferOwnership(int32_t viewId, int32_t newOwner);
  // Sends the call; true when the caller must also run it locally now (target All, or Master
  // while this client is the master), since the service does not echo it back.
  bool Rpc(int32_t viewId, const std::string& method, const NetValue::Array& args,
           RpcTarget target);
  // Queues the view's state for this tick; Flush (or the next Poll) sends everything queued in
  // as few unreliable messages as fit a datagram. Receivers keep only the newest per view.
  bool SendStream(int32_t viewId, const NetValue::Array& values);
  // Sends the queued streams and pushes the transport (the engine calls it after its network send).
  void Flush();

 private:
  struct MirrorEntity {
    EntityInfo info;
    uint64_t order = 0;
  };

  void SendOp(Channel channel, const NetMessage& op);
  // One message from the service (alone, or one of a packed packet's).
  void TakeMessage(std::span<const uint8_t> bytes);
  bool Apply(NetMessage& message, RoomEvent& out);
  void ResetRoom();
  void EnterDisconnected(DisconnectReason reason);
  bool IsPresent(int32_t actor) const { return actor != 0 && FindPlayer(actor) != nullptr; }
  int32_t AllocateViewId(bool sceneOwned);
  void AddEntity(const EntityInfo& info);
  // Shards: follows the lobby's redirect; false (and out filled) when it cannot.
  bool FollowRedirect(const RoomRedirectEvent& redirect, RoomEvent& out);
  void ReturnToLobby();
  void SwitchTransport(std::unique_ptr<Transport> next);

  Logger& log;
  std::unique_ptr<Transport> transport;
  std::unique_ptr<Transport> closing;  // the connection left behind, pumped while it closes
  double closingUntil = 0;             // s
  Connector connector;
  std::string lobbyHost;
  uint16_t lobbyPort = 0;
  bool onShard = false;
  std::string shardTicket;
  std::string shardRoom;
  MessageCodec codec;
  ClientState state = ClientState::Disconnected;
  DisconnectReason lastDisconnect = DisconnectReason::None;
  DisconnectReason kickReason = DisconnectReason::None;
  std::string gameVersion;
  std::string nickname;
  double now = 0;
  double lastSent = 0;
  double pingInterval = 2;  // s
  bool held = false;
  std::deque<NetMessage> inbox;
  std::deque<RoomEvent> urgent;  // delivered even while held (disconnects)

  std::vector<RoomInfo> roomList;
  std::vector<RoomInfo> roomListPages;  // pages of a list still coming
  static constexpr std::size_t kMaxRoomListEntries = 100000;
  std::string roomName;
  int32_t maxPlayers = 0;
  bool roomOpen = false;
  NetProperties roomProps;
  int32_t localActor = 0;
  int32_t masterActor = 0;
  std::vector<PlayerInfo> players;
  std::unordered_map<int32_t, MirrorEntity> entities;
  uint64_t nextOrder = 0;
  int32_t nextOwnId = 1;  // offset within the local actor's range
  int32_t nextSceneId = kFirstSceneViewId;
  uint32_t streamSeq = 0;                                             // stream messages sent
  std::vector<StreamEntry> pendingStreams;                            // queued this tick
  StreamOp streamBatch;                                               // reused while sending
  std::unordered_map<int32_t, std::pair<int32_t, uint32_t>> recvSeq;  // view -> sender, seq
};

}  // namespace gb
