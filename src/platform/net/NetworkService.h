// The network service as the game sees it: connection, lobby, rooms, players, networked
// entities, remote calls and state streams, over the room client and a transport.
//
//   NetworkService* net = InstallNetworkService(world);   // the world owns it
//   net->SetServer(host.localAddress(), &host.listener()); // or {.host = "10.0.0.2", .port =
//   27950} net->ConnectUsingSettings("1.0");            // joins the default lobby by itself
//   ...  OnJoinedLobby() -> net->rooms()
//   net->CreateRoom("Arena", {.maxPlayers = 10, .props = {{"Map", "Desert"}}, .lobbyKeys =
//   {"Map"}});
//   ...  OnJoinedRoom() -> net->LoadLevel("Desert");  // incoming messages held until loaded
//   Entity* me = net->Instantiate("MyPlayer", spawn, Quaternion::identity);
//   me->GetComponent<NetworkIdentity>()->Rpc("Jump", RpcTarget::Others, {});
//
// Everything runs on the world's thread: the service polls the room client in OnFrameBegin and
// delivers events to the NetworkBehaviour components (active and enabled ones only, scene-tree
// pre-order), remote calls to the handlers registered on NetworkIdentity components, and stream
// values to the observed components; in OnFrameEnd it writes the controlled identities' streams
// at serializationRate and hands queued messages to the transport at sendRate. The clock is the
// world's unscaled one, so a paused game still keeps its connection alive.
//
// Networked templates carry a NetworkIdentity on their root. Entities of a room stay in the world
// when the room is left or the connection lost (they just stop being networked) until the game
// loads another scene.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/engine/World.h"
#include "platform/net/LogLimiter.h"
#include "platform/net/NetStream.h"
#include "platform/net/NetTypes.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/RpcBinding.h"
#include "platform/net/protocol/NetValue.h"
#include "platform/net/protocol/Protocol.h"
#include "platform/net/protocol/RoomClient.h"

namespace gb {

class PacedTransport;
class Transport;

class NetworkService : public WorldSystem {
 public:
  using TransportFactory = std::function<std::unique_ptr<Transport>()>;
  using LinkWrapper = std::function<std::unique_ptr<Transport>(std::unique_ptr<Transport>)>;

  // Adds itself to the world's systems and services; see InstallNetworkService.
  explicit NetworkService(World& world);
  ~NetworkService() override;
  NetworkService(const NetworkService&) = delete;
  NetworkService& operator=(const NetworkService&) = delete;

  // Where ConnectUsingSettings goes: set by whoever wires the client (app or sim).
  void SetServer(ServerAddress address, LocalTransport* inProcessListener = nullptr);
  // Overrides SetServer: each connect takes its transport from here (sim: fault injection).
  void SetTransportFactory(TransportFactory factory);
  // Wraps every UDP connection it opens, to the lobby and to a room's shard alike (a bad network
  // for a bot: fault injection on the real link).
  void SetLinkWrapper(LinkWrapper wrapper);
  // Where ConnectUsingSettings goes, for telling the player ("Connecting to 10.0.0.2:27950").
  const ServerAddress& serverAddress() const { return server_; }

  // ---- connection ----
  // Starts connecting (only while disconnected); OnConnectedToMaster and OnJoinedLobby follow.
  bool ConnectUsingSettings(const std::string& gameVersion);
  void Disconnect();  // OnDisconnected(ClientLeft) follows
  ConnectionState state() const;
  bool isConnected() const;  // to the lobby or in a room
  bool inLobby() const;
  bool inRoom() const;
  std::string nickName() const;
  void SetNickName(const std::string& nickname);  // also renames the local player in a room
  void SetLogLevel(NetLogLevel level) { logLevel_ = level; }
  NetLogLevel logLevel() const { return logLevel_; }

  // ---- lobby and rooms ----
  const std::vector<NetRoom>& rooms() const { return rooms_; }  // the room list as last received
  bool CreateRoom(const std::string& name, const RoomOptions& options);
  bool JoinRoom(const std::string& name);
  bool LeaveRoom();
  std::optional<NetRoom> currentRoom() const;
  bool SetRoomProperties(const NetProperties& changes);

  // ---- players ----
  NetPlayer localPlayer() const;
  std::vector<NetPlayer> playerList() const;  // actor order
  std::optional<NetPlayer> masterClient() const;
  bool isMasterClient() const;
  std::optional<NetPlayer> Player(int actorNumber) const;
  bool SetLocalPlayerProperties(const NetProperties& changes);

  // ---- networked entities ----
  // A per-player entity owned by the local player; removed when it leaves. Null on failure.
  Entity* Instantiate(const std::string& templateName, Vector3 position, Quaternion rotation,
                      NetValue::Array data = {});
  // A scene-owned entity; only the master client may create one (others get null).
  Entity* InstantiateRoomObject(const std::string& templateName, Vector3 position,
                                Quaternion rotation, NetValue::Array data = {});
  // Destroys a networked entity everywhere (if the local client controls it). Outside a room it
  // is only destroyed here.
  void Destroy(Entity* entity);
  NetworkIdentity* Find(int viewId) const;

  // ---- scenes ----
  // Holds incoming room messages, loads the scene, releases them once it is loaded.
  void LoadLevel(const std::string& sceneName);
  bool isMessageQueueRunning() const;
  void SetMessageQueueRunning(bool running);

  // ---- rates (per second) ----
  int sendRate = 30;           // how often queued messages go out
  int serializationRate = 20;  // how often controlled identities write their streams

  // ---- lower level ----
  double time() const { return now_; }  // s, the network clock (world's unscaled time)
  RoomClient& roomClient() { return *client_; }
  const RoomClient& roomClient() const { return *client_; }
  World& world() const { return world_; }
  Logger& log() const { return world_.log(); }

  // WorldSystem
  void OnFrameBegin(World& world) override;
  void OnFrameEnd(World& world) override;
  void OnSceneLoaded(World& world, const std::string& scene) override;
  void OnComponentEnabled(Component& c) override;
  void OnComponentDisabled(Component& c) override;

 private:
  friend class NetworkIdentity;
  // ---- the identities' side ----
  int ControllerFor(int ownerActorNr) const;
  void Adopt(NetworkIdentity& identity);  // it keeps a pointer to this service
  void Register(NetworkIdentity& identity);
  void Unregister(NetworkIdentity& identity);
  // A networked instantiate in progress hands its view id to the identity that asks first.
  void OfferSpawn(NetworkIdentity& identity);
  void Forget(NetworkIdentity& identity);
  void RaiseOwnershipChanged(NetworkIdentity& identity, int previousOwner);
  // A remote call that could not be delivered: logged once per cause and sender per 10 s, with
  // the count of the others.
  void ReportRemoteCall(LogLevel level, const char* cause, int sender, const std::string& text);

  struct Spawn {
    std::string templateName;
    Vector3 position;
    Quaternion rotation;
    const NetValue::Array* data = nullptr;
    bool sceneOwned = false;
    bool remote = false;
    const EntityInfo* info = nullptr;  // remote spawns
    NetworkIdentity* claimed = nullptr;
    int viewId = 0;
  };

  Entity* SpawnLocal(const std::string& templateName, Vector3 position, Quaternion rotation,
                     const NetValue::Array& data, bool sceneOwned);
  Entity* Build(Spawn& spawn);
  void Claim(NetworkIdentity& identity, Spawn& spawn);
  bool TemplateHasIdentity(const std::string& templateName);
  bool JsonRootHasIdentity(const Json& json, int depth);

  void Dispatch(RoomEvent& event);
  void OnEntityCreated(const EntityInfo& info);
  void OnEntityDestroyed(int viewId);
  void OnOwnerChanged(int viewId, int owner);
  void OnRpc(RoomEvent& event);
  void OnStream(RoomEvent& event);
  void DetachSpawned();
  void SendStreams();
  void ReleaseOutgoing();
  void SyncPlayers();
  NetPlayer MakePlayer(const PlayerInfo& info) const;

  // Calls fn on every active and enabled NetworkBehaviour, scene-tree pre-order. The targets are
  // collected first, so callbacks may destroy entities or load scenes.
  template <class F>
  void Broadcast(const char* what, F&& fn);
  void CollectBehaviours(Entity* entity, std::vector<Handle<NetworkBehaviour>>& out) const;
  void InTreeOrder(std::vector<Handle<NetworkBehaviour>>& out) const;

  World& world_;
  std::unique_ptr<RoomClient> client_;
  PacedTransport* paced_ = nullptr;  // owned by client_'s transport
  ServerAddress server_;
  LocalTransport* listener_ = nullptr;
  TransportFactory factory_;
  LinkWrapper wrapper_;
  std::string nickname_;
  NetLogLevel logLevel_ = NetLogLevel::ErrorsOnly;
  double now_ = 0;
  double nextSerialize_ = 0;
  double nextFlush_ = 0;
  bool connectedRaised_ = false;  // OnConnectedToMaster delivered for this connection
  bool pendingCreate_ = false;    // the room being joined is one we asked to create
  bool loadingLevel_ = false;
  std::string levelName_;

  std::vector<NetRoom> rooms_;
  std::vector<PlayerInfo> players_;  // as of the last event (the left player is still known here)
  std::map<int, Handle<NetworkIdentity>> views_;  // by view id, for dispatch and send order
  std::unordered_set<NetworkIdentity*> members_;  // every identity that points at this service
  std::unordered_map<std::string, bool> templateHasIdentity_;
  Spawn* spawn_ = nullptr;

  RoomEvent event_;
  NetValue::Array envelope_;
  std::vector<Handle<NetworkBehaviour>> targets_;
  std::vector<NetworkBehaviour*> enabledBehaviours_;  // as the world tells; any order
  int broadcastDepth_ = 0;
  LogLimiter remoteCallLog_;  // malformed and undeliverable remote calls
  LogLimiter poseLog_;        // refused poses of remote entities
};

// Makes a NetworkService that the world owns (destroyed after every entity) and returns it.
NetworkService* InstallNetworkService(World& world);

}  // namespace gb
