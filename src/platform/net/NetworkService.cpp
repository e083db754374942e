// Network service: the room client's events turned into engine callbacks, networked entities
// built into the world, and the streams and outgoing queue driven from the frame loop.
#include "platform/net/NetworkService.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <cmath>
#include <exception>

#include "platform/core/Assert.h"
#include "platform/core/Utf8.h"
#include "platform/net/PacedTransport.h"
#include "platform/net/PoseLimits.h"
#include "platform/net/protocol/EnetTransport.h"
#include "platform/net/protocol/LocalTransport.h"
#include "platform/net/protocol/NameLimits.h"

namespace gb {

namespace {
// JsonRootHasIdentity starts at depth 0 and gives up once the depth exceeds this, so a template
// and up to 16 bases behind it are looked at. A template that names itself as its base therefore
// ends in false instead of endless recursion.
constexpr int kMaxTemplateDepth = 16;
constexpr double kEpsilon = 1e-9;  // s, slack for rate timers on a summed clock

ConnectionState ToConnectionState(ClientState s) {
  switch (s) {
    case ClientState::Disconnected:
      return ConnectionState::Disconnected;
    case ClientState::Connecting:
      return ConnectionState::Connecting;
    case ClientState::ConnectedToLobby:
      return ConnectionState::ConnectedToLobby;
    case ClientState::Joining:
      return ConnectionState::Joining;
    case ClientState::InRoom:
      return ConnectionState::InRoom;
    case ClientState::Leaving:
      return ConnectionState::Leaving;
  }
  // Reached for a value outside the listed cases. The switch has no default label, so a compiler
  // that warns about unhandled enumerators can point at a ClientState added later.
  return ConnectionState::Disconnected;
}

NetRoom ToNetRoom(const RoomInfo& r) {
  NetRoom n;
  n.name = r.name;
  n.playerCount = r.playerCount;
  n.maxPlayers = r.maxPlayers;
  n.isOpen = r.open;
  n.isVisible = r.visible;
  n.customProperties = r.props;
  return n;
}

}  // namespace

NetworkService::NetworkService(World& world)
    : world_(world), client_(std::make_unique<RoomClient>(world.log())) {
  world_.AddSystem(this);
  world_.SetNetwork(this);
  // Gives now_ a real value before the first OnFrameBegin, because a connect made earlier than
  // that copies it into nextFlush_.
  now_ = world_.time().realtimeSinceStartup;
  world_.Subscribe(this, NetworkBehaviour::StaticType());
}

void NetworkService::OnComponentEnabled(Component& c) {
  // The cast relies on the subscription made in the constructor, which asks for NetworkBehaviour
  // components. The list holds plain pointers, so a behaviour has to be reported disabled before
  // it is freed.
  enabledBehaviours_.push_back(static_cast<NetworkBehaviour*>(&c));
}

void NetworkService::OnComponentDisabled(Component& c) {
  auto it = std::find(enabledBehaviours_.begin(), enabledBehaviours_.end(), &c);
  GB_ASSERT(it != enabledBehaviours_.end(), "a disabled network behaviour was enabled");
  enabledBehaviours_.erase(it);
}

// Identities may outlive the service, so the ones in members_ are told first to drop their link to
// it. ForgetService must not erase from members_, since the loop is walking that container.
NetworkService::~NetworkService() {
  for (NetworkIdentity* id : members_) id->ForgetService();
  members_.clear();
  views_.clear();
  client_.reset();  // closes the connection
  // This plain pointer refers to a transport owned by the client, so it has no meaning after the
  // reset above.
  paced_ = nullptr;
  world_.RemoveSystem(this);
  // The world is cleared only if it still points here; a service set in the meantime keeps its
  // place.
  if (world_.tryNetwork() == this) world_.SetNetwork(nullptr);
}

// The world owns the service. The returned pointer is for use, not for deletion, and lasts as long
// as the world keeps the system.
NetworkService* InstallNetworkService(World& world) {
  return world.OwnSystem(std::make_unique<NetworkService>(world));
}

// Nothing is opened here; the values are read by the next ConnectUsingSettings. The listener is
// not owned and must still exist at that connect if the address is marked in-process.
void NetworkService::SetServer(ServerAddress address, LocalTransport* inProcessListener) {
  server_ = std::move(address);
  listener_ = inProcessListener;
}

// A factory takes precedence over the server address. Its transport does not go through the link
// wrapper, and no connector for redirects is set up with it.
void NetworkService::SetTransportFactory(TransportFactory factory) {
  factory_ = std::move(factory);
}

// Applied to ENet connections, both the first one and those opened by the connector. The wrapped
// link then sits inside a PacedTransport, so pacing happens before the wrapper sees the data.
void NetworkService::SetLinkWrapper(LinkWrapper wrapper) {
  wrapper_ = std::move(wrapper);
}

// ---- connection

bool NetworkService::ConnectUsingSettings(const std::string& gameVersion) {
  // A connect needs a fully disconnected client. Returning true means the attempt has started, not
  // that it succeeded: OnConnectedToMaster follows when Dispatch gets the first LobbyJoined event.
  if (client_->State() != ClientState::Disconnected) {
    log().Info("ConnectUsingSettings ignored: already {}", ToString(client_->State()));
    return false;
  }
  // The limit counts bytes, not characters, so an accented letter may use two or more. An overlong
  // version is refused rather than cut as a nickname is, since a shortened one would be a
  // different version.
  if (gameVersion.size() > kMaxNameBytes) {
    log().Error("ConnectUsingSettings: a game version over {} bytes is refused by the service",
                kMaxNameBytes);
    return false;
  }
  std::unique_ptr<Transport> transport;
  if (factory_) {
    transport = factory_();
  } else if (server_.inProcess) {
    // With no listener set, transport stays null and the check after this chain reports that no
    // service is configured.
    if (listener_) transport = LocalTransport::Connect(*listener_);
  } else {
    std::string error;
    transport = EnetTransport::Connect(server_.host, server_.port, EnetOptions{}, &error);
    if (!transport) {
      log().Error("connect to {}:{} failed: {}", server_.host, server_.port, error);
      return false;
    }
    if (wrapper_) transport = wrapper_(std::move(transport));
  }
  if (!transport) {
    log().Error("ConnectUsingSettings: no room service is configured");
    return false;
  }
  // A service of several room shards redirects a create or join to the room's shard (and the
  // client comes back to the lobby after it): those connections are paced the same way.
  RoomClient::Connector connector;
  // Factory and in-process connections leave the connector empty, and SetConnector is still called
  // with it, which replaces one left by an earlier connect.
  if (!factory_ && !server_.inProcess) {
    // The lambda keeps a plain pointer to this service. That holds because the service owns the
    // client that stores the connector and resets it in its destructor.
    connector = [this](const std::string& host, uint16_t port) -> std::unique_ptr<Transport> {
      std::string why;
      std::unique_ptr<Transport> next = EnetTransport::Connect(host, port, EnetOptions{}, &why);
      if (!next) {
        log().Error("connect to {}:{} failed: {}", host, port, why);
        return nullptr;
      }
      if (wrapper_) next = wrapper_(std::move(next));
      auto pacedNext = std::make_unique<PacedTransport>(std::move(next));
      // ReleaseOutgoing works through paced_, so it has to follow the client to the new link.
      // Otherwise the frame loop would go on addressing the previous connection and the new one's
      // queue would not be released.
      paced_ = pacedNext.get();
      return pacedNext;
    };
  }
  client_->SetConnector(std::move(connector), server_.host, server_.port);
  auto paced = std::make_unique<PacedTransport>(std::move(transport));
  // Taken before the move, because paced is empty once Connect has received it.
  PacedTransport* raw = paced.get();
  if (!client_->Connect(std::move(paced), gameVersion, nickname_)) return false;
  paced_ = raw;
  // Lets the first LobbyJoined of this connection raise OnConnectedToMaster again. Later returns
  // to the lobby on the same connection raise OnJoinedLobby alone.
  connectedRaised_ = false;
  pendingCreate_ = false;
  rooms_.clear();
  // Makes the first release due at once, whatever due time an earlier connection left behind.
  nextFlush_ = now_;
  // A fresh connection starts with messages flowing, unless a level is still loading.
  if (!loadingLevel_) client_->SetQueueHeld(false);
  if (logLevel_ != NetLogLevel::ErrorsOnly) {
    log().Info("connecting as \"{}\", game version {}", nickname_, gameVersion);
  }
  return true;
}

// Players, rooms and view registrations are not cleared here but when Dispatch handles the
// Disconnected event, so they can still be read until then.
void NetworkService::Disconnect() {
  client_->Disconnect();
}

ConnectionState NetworkService::state() const {
  return ToConnectionState(client_->State());
}

bool NetworkService::isConnected() const {
  const ClientState s = client_->State();
  // Joining, InRoom and Leaving count as connected too, not just the lobby.
  return s != ClientState::Disconnected && s != ClientState::Connecting;
}

bool NetworkService::inLobby() const {
  return client_->State() == ClientState::ConnectedToLobby;
}
bool NetworkService::inRoom() const {
  return client_->InRoom();
}
std::string NetworkService::nickName() const {
  return nickname_;
}

void NetworkService::SetNickName(const std::string& nickname) {
  // The room service refuses a longer name, and a connect that carries one: cut it here, at a
  // character boundary, and send text only.
  std::string name = Utf8Truncate(Utf8Sanitize(nickname), kMaxNameBytes);
  if (name != nickname)
    log().Warn("nickname \"{}\" is sent as \"{}\" (UTF-8 text of at most {} bytes)",
               Utf8Sanitize(nickname), name, kMaxNameBytes);
  // Kept here besides the client's copy: ConnectUsingSettings passes it to Connect, and
  // localPlayer reports it while there is no room.
  nickname_ = name;
  client_->SetNickname(nickname_);
}

// ---- lobby and rooms

bool NetworkService::CreateRoom(const std::string& name, const RoomOptions& options) {
  // True means the client took the request. The outcome arrives later as an event: RoomJoined on
  // success, CreateFailed on refusal.
  if (!client_->CreateRoom(name, options)) {
    log().Warn("CreateRoom \"{}\" ignored: {}", name, ToString(client_->State()));
    return false;
  }
  // A create and a join both end in RoomJoined, so this flag is what tells Dispatch to raise
  // OnCreatedRoom first. JoinRoom clears it, as do a failure and a disconnect.
  pendingCreate_ = true;
  return true;
}

bool NetworkService::JoinRoom(const std::string& name) {
  if (!client_->JoinRoom(name)) {
    log().Warn("JoinRoom \"{}\" ignored: {}", name, ToString(client_->State()));
    return false;
  }
  pendingCreate_ = false;
  return true;
}

bool NetworkService::LeaveRoom() {
  return client_->LeaveRoom();
}

std::optional<NetRoom> NetworkService::currentRoom() const {
  if (!inRoom()) return std::nullopt;
  NetRoom r;
  r.name = client_->RoomName();
  r.playerCount = static_cast<int>(client_->Players().size());
  r.maxPlayers = client_->MaxPlayers();
  r.isOpen = client_->RoomOpen();
  r.customProperties = client_->RoomProperties();
  return r;
}

bool NetworkService::SetRoomProperties(const NetProperties& changes) {
  if (client_->SetRoomProperties(changes)) return true;
  log().Warn("SetRoomProperties ignored: not in a room");
  return false;
}

// ---- players

NetPlayer NetworkService::MakePlayer(const PlayerInfo& info) const {
  NetPlayer p;
  p.actorNumber = info.actor;
  p.nickname = info.nickname;
  p.customProperties = info.props;
  // Both comparisons are guarded by inRoom(), since actor numbers have meaning within a room and
  // must not match by chance outside one.
  p.isLocal = inRoom() && info.actor == client_->LocalActor();
  p.isMasterClient = inRoom() && info.actor == client_->MasterActor();
  return p;
}

NetPlayer NetworkService::localPlayer() const {
  // Outside a room there is no PlayerInfo, so the caller gets a stand-alone player with the stored
  // nickname, marked local, and the actor number left at its default.
  if (const PlayerInfo* p = inRoom() ? client_->LocalPlayer() : nullptr) return MakePlayer(*p);
  NetPlayer p;
  p.nickname = nickname_;
  p.isLocal = true;
  return p;
}

std::vector<NetPlayer> NetworkService::playerList() const {
  std::vector<NetPlayer> out;
  if (!inRoom()) return out;
  out.reserve(client_->Players().size());
  for (const PlayerInfo& p : client_->Players()) out.push_back(MakePlayer(p));
  return out;
}

std::optional<NetPlayer> NetworkService::masterClient() const {
  if (!inRoom()) return std::nullopt;
  // Going through Player yields an empty result, not a half-filled player, when the master's
  // number is not in the player list.
  return Player(client_->MasterActor());
}

bool NetworkService::isMasterClient() const {
  return client_->IsMasterClient();
}

std::optional<NetPlayer> NetworkService::Player(int actorNumber) const {
  if (!inRoom()) return std::nullopt;
  const PlayerInfo* p = client_->FindPlayer(actorNumber);
  if (!p) return std::nullopt;
  return MakePlayer(*p);
}

bool NetworkService::SetLocalPlayerProperties(const NetProperties& changes) {
  if (client_->SetLocalPlayerProperties(changes)) return true;
  log().Warn("SetLocalPlayerProperties ignored: not in a room");
  return false;
}

// An owner who is present controls the entity; otherwise the master does. With master 1, owner 3
// gives 3 while actor 3 is in the room and 1 after they leave. Owner 0, used for room objects,
// gives 1 straight away.
int NetworkService::ControllerFor(int ownerActorNr) const {
  if (ownerActorNr != 0 && client_->FindPlayer(ownerActorNr)) return ownerActorNr;
  return client_->MasterActor();
}

// ---- identities

void NetworkService::Adopt(NetworkIdentity& identity) {
  // Membership is separate from view registration: an identity without a view id is still in this
  // set, so the destructor can tell it that the service is going.
  members_.insert(&identity);
}

void NetworkService::Register(NetworkIdentity& identity) {
  const int id = identity.viewId_;
  // Id 0 means no view, the same meaning Claim and Build give it, so such an identity stays out of
  // the table.
  if (id == 0) return;
  // The lookup creates an empty slot for a new id. A slot whose identity has been destroyed reads
  // null and is simply taken over.
  Handle<NetworkIdentity>& slot = views_[id];
  // The first live holder keeps the id. The second identity is left unattached, so incoming events
  // for that id still reach the first.
  if (NetworkIdentity* other = slot.Get(); other && other != &identity) {
    log().Warn("view {} already belongs to '{}'; '{}' is not networked", id,
               EntityPath(&other->entity()), EntityPath(&identity.entity()));
    return;
  }
  slot = &identity;
  identity.attached_ = true;
}

void NetworkService::Unregister(NetworkIdentity& identity) {
  // The slot is found by the identity's current viewId_, so the id must not change between
  // Register and this call.
  auto it = views_.find(identity.viewId_);
  // A destroyed identity's handle already reads null; a newer identity may hold the slot.
  if (it != views_.end() && (it->second.Get() == &identity || !it->second.Get())) views_.erase(it);
  identity.attached_ = false;
}

// Must run before an identity is freed, or the destructor would call ForgetService through a dead
// pointer.
void NetworkService::Forget(NetworkIdentity& identity) {
  Unregister(identity);
  members_.erase(&identity);
}

NetworkIdentity* NetworkService::Find(int viewId) const {
  auto it = views_.find(viewId);
  // Null covers both an unknown id and a slot whose identity has already been destroyed, so
  // callers need a single check.
  return it == views_.end() ? nullptr : it->second.Get();
}

void NetworkService::DetachSpawned() {
  // Scene-placed ids belong to the scene and work in any room; spawned ones belonged to the old.
  for (auto it = views_.begin(); it != views_.end();) {
    // Ids below this border are the scene-placed ones and stay registered. The entities behind the
    // erased ids are not destroyed here: they remain in the world, and with attached_ false a
    // later Destroy removes them locally without telling the room.
    if (it->first >= kFirstSceneViewId) {
      if (NetworkIdentity* id = it->second.Get()) id->attached_ = false;
      it = views_.erase(it);
    } else {
      ++it;
    }
  }
}

void NetworkService::RaiseOwnershipChanged(NetworkIdentity& identity, int previousOwner) {
  // Handles are gathered before the first callback, because a callback may destroy or disable
  // other behaviours. Such entries are then skipped in the loop.
  std::vector<Handle<NetworkBehaviour>> list;
  CollectBehaviours(&identity.entity(), list);
  for (const Handle<NetworkBehaviour>& h : list) {
    NetworkBehaviour* b = h.Get();
    // The identity comparison leaves out behaviours further down the tree that answer to a
    // different identity.
    if (!b || !b->isActiveAndEnabled() || b->identity() != &identity) continue;
    try {
      b->OnOwnershipChanged(previousOwner);
    } catch (const std::exception& e) {
      log().Error("OnOwnershipChanged of {} failed: {}", b->GetType().name, e.what());
    }
  }
}

// ---- networked instantiation

bool NetworkService::JsonRootHasIdentity(const Json& json, int depth) {
  // Judges the root alone: its own component list first, then the base template named by
  // "template". Identities on children do not count, because Build binds the root.
  if (depth > kMaxTemplateDepth || !json.is_object()) return false;
  if (auto c = json.find("components"); c != json.end() && c->is_array()) {
    for (const Json& cj : *c) {
      if (!cj.is_object()) continue;
      auto t = cj.find("type");
      if (t == cj.end() || !t->is_string()) continue;
      const TypeInfo* type = world_.assets().types().Find(t->get<std::string>());
      if (type && type->IsA(NetworkIdentity::StaticType())) return true;
    }
  }
  if (auto t = json.find("template"); t != json.end() && t->is_string()) {
    const std::string name = t->get<std::string>();
    // A missing base is answered with false here, before Template is asked for it.
    if (!world_.assets().HasTemplate(name)) return false;
    return JsonRootHasIdentity(world_.assets().Template(name), depth + 1);
  }
  return false;
}

// The answer is cached per name, so the JSON is walked once and later changes to a template would
// go unnoticed.
bool NetworkService::TemplateHasIdentity(const std::string& templateName) {
  auto it = templateHasIdentity_.find(templateName);
  if (it != templateHasIdentity_.end()) return it->second;
  bool has = false;
  try {
    has = JsonRootHasIdentity(world_.assets().Template(templateName), 0);
  } catch (const std::exception& e) {
    log().Error("template {}: {}", templateName, e.what());
  }
  // A failed lookup is cached as false too, so a broken template logs its error once and not at
  // each spawn.
  templateHasIdentity_[templateName] = has;
  return has;
}

Entity* NetworkService::Instantiate(const std::string& templateName, Vector3 position,
                                    Quaternion rotation, NetValue::Array data) {
  return SpawnLocal(templateName, position, rotation, data, false);
}

Entity* NetworkService::InstantiateRoomObject(const std::string& templateName, Vector3 position,
                                              Quaternion rotation, NetValue::Array data) {
  return SpawnLocal(templateName, position, rotation, data, true);
}

Entity* NetworkService::SpawnLocal(const std::string& templateName, Vector3 position,
                                   Quaternion rotation, const NetValue::Array& data,
                                   bool sceneOwned) {
  const char* what = sceneOwned ? "InstantiateRoomObject" : "Instantiate";
  // The checks come before anything is built or sent, so a refusal here leaves neither an entity
  // in the world nor a creation in the room to undo.
  if (!inRoom()) {
    log().Error("{} {}: not in a room", what, templateName);
    return nullptr;
  }
  if (sceneOwned && !isMasterClient()) {
    log().Error("{} {}: only the master client creates room objects", what, templateName);
    return nullptr;
  }
  if (!world_.assets().HasTemplate(templateName)) {
    log().Error("{}: no template named '{}'", what, templateName);
    return nullptr;
  }
  if (!TemplateHasIdentity(templateName)) {
    log().Error("{} {}: the template has no NetworkIdentity on its root", what, templateName);
    return nullptr;
  }
  // An unusable rotation also refuses a local spawn, whereas OnEntityCreated builds a remote
  // entity with the identity rotation in that case.
  if (!PoseUsable(position) || !PoseUsable(rotation)) {
    log().Error("{} {}: position ({}, {}, {}) is not finite or beyond {:g} m; not created", what,
                templateName, position.x, position.y, position.z, kMaxPoseCoordinate);
    return nullptr;
  }
  Spawn s;
  s.templateName = templateName;
  s.position = position;
  s.rotation = rotation;
  // A borrowed pointer: the array belongs to the caller, and Build is finished with it before this
  // method returns.
  s.data = &data;
  s.sceneOwned = sceneOwned;
  return Build(s);
}

void NetworkService::OfferSpawn(NetworkIdentity& identity) {
  // The root being built is the only parentless entity of the spawn.
  if (!spawn_ || spawn_->claimed || identity.bound() || identity.entity().parent()) return;
  Claim(identity, *spawn_);
}

void NetworkService::Claim(NetworkIdentity& identity, Spawn& s) {
  // Set before the request below can be refused. Otherwise Build would find the spawn unclaimed
  // and send the creation to the room a second time.
  s.claimed = &identity;
  NetworkIdentity::Binding b;
  // A remote spawn copies what the room announced. A local one asks the room client for a view id,
  // and that request also announces the entity to the room.
  if (s.remote) {
    b.viewId = s.info->viewId;
    b.owner = s.info->owner;
    b.creator = s.info->creator;
    b.sceneOwned = s.info->sceneOwned;
    b.ownership = s.info->ownership;
    b.data = s.info->data;
  } else {
    // The template's own ownership option goes to the room with the creation.
    b.viewId = client_->Instantiate(s.templateName, s.position, s.rotation, *s.data,
                                    identity.ownershipOption, s.sceneOwned);
    if (b.viewId == 0) return;  // refused; the room client logged why
    // Owner 0 makes ControllerFor fall back to the master, so a room object passes to the next
    // master when the current one leaves.
    b.owner = s.sceneOwned ? 0 : client_->LocalActor();
    b.creator = client_->LocalActor();
    b.sceneOwned = s.sceneOwned;
    b.ownership = identity.ownershipOption;
    b.data = *s.data;
  }
  // Stored before Bind so that Build can withdraw the creation from the room if a later step of
  // the build throws.
  s.viewId = b.viewId;
  identity.Bind(*this, std::move(b));
}

Entity* NetworkService::Build(Spawn& s) {
  Spawn* outer = spawn_;  // an Awake may spawn another networked entity
  spawn_ = &s;
  Entity* e = nullptr;
  try {
    // Identities woken inside this call can claim the spawn through OfferSpawn, so a binding may
    // already be in place by the time it returns.
    e = world_.Instantiate(s.templateName, s.position, s.rotation);
  } catch (const std::exception& ex) {
    log().Error("cannot build {} for view {}: {}", s.templateName, s.viewId, ex.what());
  }
  // Restored on the exception path as well, so an outer spawn still in progress can go on to be
  // claimed.
  spawn_ = outer;
  if (e && !s.claimed) {
    // Catches a root whose identity was not claimed during the build. The parameter s is passed
    // directly because spawn_ already refers to the outer spawn again.
    if (NetworkIdentity* id = e->GetComponent<NetworkIdentity>(); id && !id->bound()) Claim(*id, s);
  }
  // Success needs both an entity and a view id. If the room refuses a local spawn, viewId stays 0
  // and the entity is destroyed below. If the build throws after an id was given, e is null and
  // the room is told to destroy that id.
  if (e && s.viewId != 0) return e;
  // Limited to local spawns: a remote entity belongs to the room, and failing to build a copy here
  // must not remove it for the others.
  if (!s.remote && s.viewId != 0) client_->Destroy(s.viewId);  // the room heard of it: undo
  if (e) {
    log().Error("{}: no view id for the entity; not created", s.templateName);
    world_.Destroy(e);
  }
  return nullptr;
}

void NetworkService::Destroy(Entity* entity) {
  // Null and already destroyed entities are accepted and ignored.
  if (!entity || entity->destroyed()) return;
  NetworkIdentity* id = entity->GetComponent<NetworkIdentity>();
  if (!id) {
    log().Error("Destroy of '{}' refused: it has no NetworkIdentity", EntityPath(entity));
    return;
  }
  if (!inRoom() || !id->attached_) {
    world_.Destroy(entity);  // nobody else knows it any more
    return;
  }
  // This check comes after the one for unattached identities, so a scene-placed entity can still
  // be destroyed locally outside a room.
  if (id->viewId_ < kFirstSceneViewId) {
    log().Error("Destroy of view {} refused: identities placed in a scene stay", id->viewId_);
    return;
  }
  if (!id->isMine()) {
    log().Error("Destroy of view {} refused: actor {} controls it", id->viewId_,
                id->controllerActorNr());
    return;
  }
  // The room is told first, while the identity is still registered. With the slot then gone, an
  // EntityDestroyed event for this id finds nothing and returns.
  client_->Destroy(id->viewId_);
  Unregister(*id);
  world_.Destroy(entity);
}

// ---- scenes

void NetworkService::LoadLevel(const std::string& sceneName) {
  if (!world_.assets().HasScene(sceneName)) {
    log().Error("LoadLevel: no scene named '{}'", sceneName);
    return;
  }
  // Room messages wait from here on, so entities are not created in the scene that is about to be
  // replaced. OnSceneLoaded lifts the hold, or OnFrameBegin if the scene fails to arrive.
  client_->SetQueueHeld(true);
  // Also keeps ConnectUsingSettings from opening the queue in the middle of a load.
  loadingLevel_ = true;
  levelName_ = sceneName;
  world_.LoadScene(sceneName);
}

bool NetworkService::isMessageQueueRunning() const {
  return !client_->IsQueueHeld();
}
void NetworkService::SetMessageQueueRunning(bool running) {
  client_->SetQueueHeld(!running);
}

void NetworkService::OnSceneLoaded(World&, const std::string&) {
  // A scene loaded by other means than LoadLevel leaves the queue alone, so a hold set through
  // SetMessageQueueRunning survives it.
  if (!loadingLevel_) return;
  loadingLevel_ = false;
  client_->SetQueueHeld(false);
}

// ---- the frame

void NetworkService::OnFrameBegin(World& world) {
  // Read once per frame, so the events, rate timers and log entries of one frame share the same
  // time.
  now_ = world.time().realtimeSinceStartup;
  if (loadingLevel_ && !world.sceneLoadPending()) {
    // The load was applied last frame but the scene never arrived (bad data): do not hold the
    // room's messages forever.
    log().Error("LoadLevel {}: the scene did not load; messages flow again", levelName_);
    loadingLevel_ = false;
    client_->SetQueueHeld(false);
  }
  // Polling comes before the drain so that messages arriving now are handled in this frame. It
  // also comes after the hold check above, so messages freed there need not wait for the next
  // frame.
  client_->Poll(now_);
  while (client_->NextEvent(event_)) Dispatch(event_);
  remoteCallLog_.Flush(log(), now_);
  poseLog_.Flush(log(), now_);
}

void NetworkService::OnFrameEnd(World&) {
  if (inRoom()) SendStreams();
  // The tick's streams go into the send queue now, not at the next frame's poll: otherwise they
  // wait a frame in the room client before the send rate even looks at them.
  client_->Flush();
  // Runs after Flush so that packets just queued can leave in this same frame if a release is due.
  ReleaseOutgoing();
}

void NetworkService::SendStreams() {
  // A rate of zero or less turns streams off. The slack matters when summed frame times land a
  // hair below the due time: without it that tick would slip by a whole frame.
  if (serializationRate <= 0 || now_ + kEpsilon < nextSerialize_) return;
  const double interval = 1.0 / serializationRate;
  nextSerialize_ += interval;
  // Stepping from the due time keeps the average rate; a long stall restarts the timer instead of
  // sending a burst. At 10 per second and due at 5.0, a frame at 5.03 sets 5.1, while a frame at
  // 5.25 finds 5.1 already past and sets 5.35.
  if (nextSerialize_ <= now_) nextSerialize_ = now_ + interval;
  const int local = client_->LocalActor();
  for (auto& [viewId, handle] : views_) {
    NetworkIdentity* id = handle.Get();
    if (!id || !id->isActiveAndEnabled() || !id->isMine()) continue;
    // envelope_ is reused from view to view, and nothing is sent when WriteStream returns false.
    // The loop walks views_ itself, so code run from WriteStream must not unregister the view in
    // hand.
    if (id->WriteStream(envelope_, now_, local)) client_->SendStream(viewId, envelope_);
  }
}

void NetworkService::ReleaseOutgoing() {
  // Null until a first connect has succeeded.
  if (!paced_) return;
  if (sendRate > 0 && now_ + kEpsilon < nextFlush_) return;
  // A sendRate of zero or less gives an interval of 0 and skips the wait above, so the queue is
  // released at each frame end. A rate of 20 gives 0.05 s, stepped the same way as the stream
  // timer.
  const double interval = sendRate > 0 ? 1.0 / sendRate : 0.0;
  nextFlush_ += interval;
  if (nextFlush_ <= now_) nextFlush_ = now_ + interval;
  paced_->Release();
}

void NetworkService::SyncPlayers() {
  // A copy is kept because the client's list may already lack a player when PlayerLeft is handled;
  // this one still has their name and properties.
  players_ = client_->Players();
}

template <class F>
void NetworkService::Broadcast(const char* what, F&& fn) {
  std::vector<Handle<NetworkBehaviour>> nested;
  // The outermost broadcast reuses targets_ to save allocations. One started from inside a
  // callback takes its own list, since clearing targets_ would pull it from under the outer loop.
  std::vector<Handle<NetworkBehaviour>>& list = broadcastDepth_ == 0 ? targets_ : nested;
  list.clear();
  InTreeOrder(list);
  ++broadcastDepth_;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The handles are a snapshot taken before the first callback, so a behaviour enabled during
    // the broadcast does not get this event.
    NetworkBehaviour* b = list[i].Get();
    if (!b || !b->isActiveAndEnabled()) continue;  // destroyed or switched off by an earlier one
    try {
      fn(*b);
    } catch (const std::exception& e) {
      log().Error("{} of {} on '{}' failed: {}", what, b->GetType().name, EntityPath(&b->entity()),
                  e.what());
    }
  }
  --broadcastDepth_;
}

// The enabled behaviours in tree order (top-level entities in order, each before its children,
// components in their entity's order), the order a walk of the whole tree would give; sorted
// here by each one's chain of sibling indices, so an event costs the behaviours, not the world.
void NetworkService::InTreeOrder(std::vector<Handle<NetworkBehaviour>>& out) const {
  struct Keyed {
    std::vector<int> key;
    NetworkBehaviour* behaviour;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(enabledBehaviours_.size());
  for (NetworkBehaviour* b : enabledBehaviours_) {
    Keyed k{{}, b};
    const auto& comps = b->entity().components();
    for (size_t i = 0; i < comps.size(); ++i)
      if (comps[i].get() == b) k.key.push_back(static_cast<int>(i));
    for (const Entity* e = &b->entity(); e; e = e->parent()) k.key.push_back(e->siblingIndex());
    std::reverse(k.key.begin(), k.key.end());
    keyed.push_back(std::move(k));
  }
  std::sort(keyed.begin(), keyed.end(),
            [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  for (const Keyed& k : keyed) out.push_back(k.behaviour);
}

void NetworkService::CollectBehaviours(Entity* entity,
                                       std::vector<Handle<NetworkBehaviour>>& out) const {
  // An inactive entity ends the walk for its whole subtree, since its children cannot be active in
  // the hierarchy either. The entity must not be null.
  if (!entity->activeInHierarchy()) return;
  for (const auto& c : entity->components()) {
    if (auto* b = dynamic_cast<NetworkBehaviour*>(c.get()); b && b->isActiveAndEnabled()) {
      out.push_back(b);
    }
  }
  for (Entity* child : entity->children()) CollectBehaviours(child, out);
}

// Cached state is brought up to date before the callbacks run, so game code that queries the
// service from a callback sees the new situation. PlayerLeft first reads the old player copy and
// then refreshes it.
void NetworkService::Dispatch(RoomEvent& ev) {
  if (logLevel_ == NetLogLevel::Full) {
    log().Debug("net event {} view {} actor {} sender {} {}", ToString(ev.kind), ev.viewId,
                ev.actor, ev.sender, ev.text);
  }
  switch (ev.kind) {
    case RoomEventKind::LobbyJoined:
      if (!connectedRaised_) {
        connectedRaised_ = true;
        Broadcast("OnConnectedToMaster", [](NetworkBehaviour& b) { b.OnConnectedToMaster(); });
      }
      Broadcast("OnJoinedLobby", [](NetworkBehaviour& b) { b.OnJoinedLobby(); });
      break;
    case RoomEventKind::RoomListUpdated:
      rooms_.clear();
      for (const RoomInfo& r : client_->RoomList()) rooms_.push_back(ToNetRoom(r));
      Broadcast("OnRoomListUpdate", [this](NetworkBehaviour& b) { b.OnRoomListUpdate(rooms_); });
      break;
    case RoomEventKind::RoomJoined: {
      // Done before the new room's entities are handled, so that an id used in both rooms does not
      // find the old entity and get skipped as already present.
      DetachSpawned();
      SyncPlayers();
      // Makes the first streams due at the end of this same frame, as now_ does not change in
      // between.
      nextSerialize_ = now_;
      const bool created = pendingCreate_;
      // Cleared before the broadcasts, so a callback that asks for another room sets the flag
      // afresh without this event wiping it.
      pendingCreate_ = false;
      if (logLevel_ != NetLogLevel::ErrorsOnly) {
        log().Info("joined room \"{}\" as actor {}", ev.text, client_->LocalActor());
      }
      if (created) Broadcast("OnCreatedRoom", [](NetworkBehaviour& b) { b.OnCreatedRoom(); });
      Broadcast("OnJoinedRoom", [](NetworkBehaviour& b) { b.OnJoinedRoom(); });
      break;
    }
    case RoomEventKind::JoinFailed:
    case RoomEventKind::CreateFailed: {
      const bool create = ev.kind == RoomEventKind::CreateFailed;
      pendingCreate_ = false;
      const std::string message = fmt::format("{} \"{}\" refused: {}", create ? "create" : "join",
                                              ev.text, ToString(ev.failReason));
      const FailReason reason = ev.failReason;
      if (create) {
        Broadcast("OnCreateRoomFailed",
                  [&](NetworkBehaviour& b) { b.OnCreateRoomFailed(reason, message); });
      } else {
        Broadcast("OnJoinRoomFailed",
                  [&](NetworkBehaviour& b) { b.OnJoinRoomFailed(reason, message); });
      }
      break;
    }
    case RoomEventKind::LeftRoom:
      DetachSpawned();
      players_.clear();
      Broadcast("OnLeftRoom", [](NetworkBehaviour& b) { b.OnLeftRoom(); });
      break;
    case RoomEventKind::PlayerEntered: {
      SyncPlayers();
      const PlayerInfo* info = client_->FindPlayer(ev.actor);
      // The player may have left again by the time this event is handled; with nothing to
      // describe, the callback is skipped.
      if (!info) break;
      const NetPlayer p = MakePlayer(*info);
      Broadcast("OnPlayerEnteredRoom", [&](NetworkBehaviour& b) { b.OnPlayerEnteredRoom(p); });
      break;
    }
    case RoomEventKind::PlayerLeft: {
      NetPlayer p;
      p.actorNumber = ev.actor;
      // Looks in the copy from the last sync. If the player is not there either, the callback
      // still gets the actor number.
      for (const PlayerInfo& known : players_) {
        if (known.actor == ev.actor) p = MakePlayer(known);
      }
      // MakePlayer compares with the room's current numbers, so both flags are forced off: someone
      // who has left is neither the local player nor the master.
      p.isLocal = false;
      p.isMasterClient = false;
      SyncPlayers();
      Broadcast("OnPlayerLeftRoom", [&](NetworkBehaviour& b) { b.OnPlayerLeftRoom(p); });
      break;
    }
    case RoomEventKind::MasterSwitched: {
      NetPlayer p;
      p.actorNumber = ev.actor;
      if (const PlayerInfo* info = client_->FindPlayer(ev.actor)) p = MakePlayer(*info);
      Broadcast("OnMasterClientSwitched",
                [&](NetworkBehaviour& b) { b.OnMasterClientSwitched(p); });
      break;
    }
    case RoomEventKind::PlayerPropertiesChanged: {
      SyncPlayers();
      const PlayerInfo* info = client_->FindPlayer(ev.actor);
      if (!info) break;
      const NetPlayer p = MakePlayer(*info);
      const NetProperties& changed = ev.props;
      Broadcast("OnPlayerPropertiesUpdate",
                [&](NetworkBehaviour& b) { b.OnPlayerPropertiesUpdate(p, changed); });
      break;
    }
    case RoomEventKind::PlayerRenamed:
      // No callback is raised, but the refreshed copy lets a later PlayerLeft report the new name.
      SyncPlayers();
      break;
    case RoomEventKind::RoomPropertiesChanged: {
      const NetProperties& changed = ev.props;
      Broadcast("OnRoomPropertiesUpdate",
                [&](NetworkBehaviour& b) { b.OnRoomPropertiesUpdate(changed); });
      break;
    }
    case RoomEventKind::EntityCreated:
      OnEntityCreated(ev.entity);
      break;
    case RoomEventKind::EntityDestroyed:
      OnEntityDestroyed(ev.viewId);
      break;
    case RoomEventKind::OwnerChanged:
      OnOwnerChanged(ev.viewId, ev.actor);
      break;
    case RoomEventKind::RpcReceived:
      OnRpc(ev);
      break;
    case RoomEventKind::StreamReceived:
      OnStream(ev);
      break;
    case RoomEventKind::Disconnected: {
      // Drops what belonged to the lost connection before OnDisconnected runs, so a callback may
      // start a new connect without its flags being reset afterwards.
      DetachSpawned();
      players_.clear();
      rooms_.clear();
      connectedRaised_ = false;
      pendingCreate_ = false;
      const DisconnectReason cause = ev.disconnectReason;
      Broadcast("OnDisconnected", [cause](NetworkBehaviour& b) { b.OnDisconnected(cause); });
      break;
    }
  }
}

void NetworkService::OnEntityCreated(const EntityInfo& info) {
  if (Find(info.viewId)) return;  // already here (our own, or a scene rebuilt around it)
  if (!world_.assets().HasTemplate(info.templateName)) {
    log().Error("view {} from actor {}: no template named '{}'; dropped", info.viewId, info.creator,
                info.templateName);
    return;
  }
  if (!TemplateHasIdentity(info.templateName)) {
    log().Error("view {} from actor {}: template {} has no NetworkIdentity on its root; dropped",
                info.viewId, info.creator, info.templateName);
    return;
  }
  if (!PoseUsable(info.position)) {
    // Built there, the copy would go to infinity in physics and, once this client controls it,
    // spoil its streams: this entity is left out here, the others are not.
    poseLog_.Write(log(), LogLevel::Warn, "spawn pose", info.creator,
                   fmt::format("view {} ({}) from actor {}: its position ({}, {}, {}) is not "
                               "finite or beyond {:g} m; not created here",
                               info.viewId, info.templateName, info.creator, info.position.x,
                               info.position.y, info.position.z, kMaxPoseCoordinate),
                   now_);
    return;
  }
  Spawn s;
  s.remote = true;
  // Points into the event being dispatched, which stays valid because Build finishes within this
  // call.
  s.info = &info;
  s.templateName = info.templateName;
  s.position = info.position;
  // A rotation that cannot be normalised (zero, not finite) carries no facing: none is taken.
  s.rotation = PoseUsable(info.rotation) ? info.rotation.normalized() : Quaternion::identity;
  Build(s);
}

void NetworkService::OnEntityDestroyed(int viewId) {
  auto it = views_.find(viewId);
  if (it == views_.end()) return;
  NetworkIdentity* id = it->second.Get();
  // The slot goes before the entity is destroyed. Ownership is not checked as in Destroy, because
  // the room has already decided.
  views_.erase(it);
  if (!id) return;
  id->attached_ = false;
  world_.Destroy(&id->entity());
}

void NetworkService::OnOwnerChanged(int viewId, int owner) {
  // A change for an id that is not registered here is ignored, for instance when its entity was
  // left out over an unusable pose.
  if (NetworkIdentity* id = Find(viewId)) id->SetOwnerFromNetwork(owner);
}

void NetworkService::ReportRemoteCall(LogLevel level, const char* cause, int sender,
                                      const std::string& text) {
  remoteCallLog_.Write(log(), level, cause, sender, text, now_);
}

void NetworkService::OnRpc(RoomEvent& ev) {
  NetworkIdentity* id = Find(ev.viewId);
  if (!id) {
    // The method name comes from another client, so it is cleaned to valid UTF-8 before it goes
    // into the log.
    ReportRemoteCall(LogLevel::Warn, "no such view", ev.sender,
                     fmt::format("remote call {} for view {} from actor {}: no such view here; "
                                 "dropped",
                                 Utf8Sanitize(ev.text), ev.viewId, ev.sender));
    return;
  }
  RpcInfo info;
  info.senderActorNr = ev.sender;
  // Carries the local frame time at which the call is dispatched.
  info.sentTime = now_;
  id->DispatchRpc(ev.text, ev.values, info);
}

void NetworkService::OnStream(RoomEvent& ev) {
  NetworkIdentity* id = Find(ev.viewId);
  // Only the controller's stream counts: late packets of a former owner are ignored.
  if (!id || id->isMine() || ev.sender != ControllerFor(id->owner_)) return;
  id->ReadStream(ev.values, ev.sender);
}

}  // namespace gb
