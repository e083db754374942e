/*
 * Puts the HUD and the local character into a map, replaces the character on respawn, and carries
 * spawn requests to the master client. A request runs from SpawnOjectGui through SpawnObject,
 * which checks the gate and the prop limit, and then either creates the object directly on the
 * master or sends a remote call. The master's handler for that call meters each sender and checks
 * the limit again before SpawnObjectMaster creates anything. Awake fills the per-world slot and
 * registers both remote calls, so it has to run before others look the manager up or call it
 * remotely.
 */
#include "game/match/GameManager.h"

#include "platform/engine/Json.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "game/customisation/Reklama.h"
#include "game/match/MatchInstances.h"
#include "game/match/MatchScenes.h"
#include "game/match/MenuNotice.h"
#include "game/sandbox/Prop.h"
#include "game/social/ChatManager.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkService.h"

namespace gb::game {

namespace {
constexpr const char* kHudTemplate = "PlayerCanvas";
constexpr const char* kCharacterTemplate = "MyPlayer";
}  // namespace

void GameManager::Reflect(TypeBuilder<GameManager>& t) {
  t.Property("Instance", &GameManager::GetInstance, &GameManager::SetInstance)
      .Field("spawn_points", &GameManager::spawn_points)
      .Field("player", &GameManager::player)
      .Field("scene_camera", &GameManager::scene_camera)
      .Field("reklama", &GameManager::reklama)
      .Field("spawn_process", &GameManager::spawn_process)
      .Op("SpawnPlayer", &GameManager::SpawnPlayer)
      .Op("RespawnIE", &GameManager::RespawnIE)
      .Op("Respawn", &GameManager::Respawn)
      .Op("SpawnOjectGui", &GameManager::SpawnOjectGui)
      .Op("SpawnObject", &GameManager::SpawnObject)
      .Op("SpawnObjectMaster", &GameManager::SpawnObjectMaster)
      .Property("MaxProps", &GameManager::MaxProps, &GameManager::SetReadOnlyCount)
      .Property("scene_props", &GameManager::ScenePropCount, &GameManager::SetReadOnlyCount);
}

GameManager* GameManager::Instance(const World& world) {
  return MatchInstances::Of(world).gameManager;
}

Handle<Entity> GameManager::GetInstance() const {
  GameManager* instance = Instance(world());
  return instance ? &instance->entity() : nullptr;
}

// An empty handle, or an entity without a GameManager, clears the slot.
void GameManager::SetInstance(Handle<Entity> manager) {
  Entity* e = manager.Get();
  MatchInstances::Of(world()).gameManager = e ? e->GetComponent<GameManager>() : nullptr;
}

void GameManager::Awake() {
  MatchInstances::Of(world()).gameManager = this;
  // The remote name is bound to the metered handler, while a local call on the master goes
  // straight to the unmetered method of the same name.
  RegisterRpc("SpawnObjectMaster", &GameManager::SpawnObjectMasterRequest);
  RegisterRpc("PropLimitReached", &GameManager::PropLimitReached);
}

void GameManager::OnDestroy() {
  // The slot is cleared only while it still points here, so a manager destroyed after a newer one
  // woke does not wipe the newer one's entry.
  if (Instance(world()) == this) MatchInstances::Of(world()).gameManager = nullptr;
}

void GameManager::Start() {
  SpawnPlayer(0);
  world().network().SetLocalPlayerProperties({{"curVehicleViewId", NetValue(int32_t{0})}});
}

void GameManager::OnDisable() {
  // The gate's routine ends with the entity; do not leave the gate shut for good.
  spawn_process = false;
}

void GameManager::SpawnPlayer(float respawnTime) {
  StartRoutine(SpawnPlayerRoutine(respawnTime));
}

Routine GameManager::SpawnPlayerRoutine(float respawnTime) {
  co_await Wait(respawnTime);
  try {
    world().Instantiate(kHudTemplate);
  } catch (const DataError& e) {
    // A HUD that cannot be built is logged and passed over, so the player still gets a character.
    world().log().Error("GameManager: cannot build the HUD: {}", e.what());
  }
  player = CreateCharacter();
  // Without a character (not in a room, no spawn point) the overview stays rather than black.
  if (!player) co_return;
  if (Entity* camera = scene_camera.Get()) camera->SetActive(false);
}

void GameManager::RespawnIE(float respawnTime) {
  StartRoutine(RespawnRoutine(respawnTime));
}

void GameManager::Respawn(float respawnTime) {
  RespawnIE(respawnTime);
}

Routine GameManager::RespawnRoutine(float respawnTime) {
  co_await Wait(respawnTime);
  // The old character goes through the network service first. If no spawn point can be used
  // afterwards, player ends up null.
  if (Entity* dead = player.Get()) world().network().Destroy(dead);
  player = CreateCharacter();
}

Entity* GameManager::ChooseSpawnPoint() {
  if (spawn_points.empty()) {
    world().log().Error("GameManager: the map has no spawn points");
    return nullptr;
  }
  // The index relies on Range leaving out its upper bound: three points give 0, 1 or 2.
  const int i = world().random().Range(0, static_cast<int>(spawn_points.size()));
  Entity* point = spawn_points[static_cast<size_t>(i)].Get();
  if (!point) world().log().Error("GameManager: spawn point {} is gone", i);
  return point;
}

Entity* GameManager::CreateCharacter() {
  Entity* point = ChooseSpawnPoint();
  if (!point) return nullptr;
  const Transform& at = point->transform();
  return world().network().Instantiate(kCharacterTemplate, at.position(), at.rotation());
}

void GameManager::SpawnOjectGui(std::string name) {
  Entity* character = player.Get();
  if (!character) {
    world().log().Info("SpawnOjectGui: no local character");
    return;
  }
  const Transform& t = character->transform();
  // A character at (10, 0, 5) with forward (0, 0, 1) gets the object at (10, 2, 9).
  const Vector3 position = t.position() + Vector3::up * 2.0f + t.forward() * 4.0f;
  SpawnObject(std::move(name), position);
}

void GameManager::SpawnObject(std::string name, Vector3 position) {
  if (spawn_process) return;  // dropped, not queued
  // What this client sees of the room: the master checks again with its own count.
  if (AtPropLimit(name)) {
    NoticePropLimit(name);
    return;
  }
  // The gate closes only after the limit check has passed, so a refused request does not make the
  // player wait 0.6 s before trying again.
  StartRoutine(SpawnGate());
  if (world().network().isMasterClient()) {
    SpawnObjectMaster(std::move(name), position);
    return;
  }
  if (NetworkIdentity* id = identity())
    id->Rpc("SpawnObjectMaster", RpcTarget::Master, name, position);
}

Routine GameManager::SpawnGate() {
  spawn_process = true;
  co_await Wait(kSpawnGateSeconds);
  spawn_process = false;
}

void GameManager::SpawnObjectMaster(std::string name, Vector3 position) {
  if (AtPropLimit(name)) {
    NoticePropLimit(name);
    return;
  }
  // An unknown template is reported by the service and nothing is made.
  world().network().InstantiateRoomObject(name, position, Quaternion::identity);
}

// Returns -1 for no limit: without a network service, a room or the property, or when the property
// is not an int. A negative stored value becomes 0, so -5 forbids props instead of lifting the
// limit.
int GameManager::MaxProps() const {
  const NetworkService* net = world().tryNetwork();
  if (!net) return -1;
  const std::optional<NetRoom> room = net->currentRoom();
  if (!room) return -1;
  auto it = room->customProperties.find(kMaxPropsKey);
  if (it == room->customProperties.end() || it->second.type() != NetValue::Type::Int) return -1;
  return std::max(0, static_cast<int>(it->second.AsInt()));
}

// Looks at root entities only, so a prop parented under another entity is not counted, nor is one
// whose identity is not scene-owned.
int GameManager::ScenePropCount() const {
  int count = 0;
  for (Entity* root : world().roots()) {
    if (!root->activeInHierarchy()) continue;  // destroyed this frame
    const Prop* prop = root->GetComponent<Prop>();
    if (!prop) continue;
    const NetworkIdentity* id = root->GetComponent<NetworkIdentity>();
    if (id && id->isSceneOwned()) ++count;
  }
  return count;
}

// Decides from the template's JSON whether name is a prop, before anything is built. Unknown
// templates and those without a Prop component are never held back here. With a limit of 20, the
// check passes at 19 props and refuses at 20.
bool GameManager::AtPropLimit(const std::string& name) const {
  const int limit = MaxProps();
  if (limit < 0) return false;
  const Assets& assets = world().assets();
  if (!assets.HasTemplate(name)) return false;
  const Json& root = assets.Template(name);
  bool isProp = false;
  if (auto c = root.find("components"); c != root.end() && c->is_array()) {
    for (const Json& comp : *c) {
      if (comp.is_object() && comp.value("type", std::string()) == Prop::StaticType().name)
        isProp = true;
    }
  }
  return isProp && ScenePropCount() >= limit;
}

void GameManager::NoticePropLimit(const std::string& name) {
  const int limit = MaxProps();
  world().log().Info("MaxProps: the room holds its limit of {} props; {} not spawned", limit, name);
  if (ChatManager* chat = ChatManager::Instance(world()))
    chat->PostWarning("Prop limit reached: this room allows " + std::to_string(limit) + " props");
}

// Serves as the setter of both count properties, so writing either one through reflection throws.
void GameManager::SetReadOnlyCount(int) {
  throw std::invalid_argument("read-only");
}

// The master sends a refusal to all other clients with the refused actor's number, so each client
// ignores those meant for someone else. The call carries no template name, hence the general
// wording for the log.
void GameManager::PropLimitReached(int actor) {
  if (actor != world().network().localPlayer().actorNumber) return;
  NoticePropLimit("the requested prop");
}

void GameManager::SpawnObjectMasterRequest(std::string name, Vector3 position,
                                           const RpcInfo& info) {
  NetworkService& net = world().network();
  if (!net.isMasterClient()) return;  // only the master creates room objects
  // The master's own requests skip the metering; SpawnObjectMaster still applies the prop limit to
  // them.
  if (info.senderActorNr != net.localPlayer().actorNumber) {
    const double now = net.time();
    const auto [it, fresh] = spawnBuckets_.try_emplace(info.senderActorNr);
    SpawnBucket& bucket = it->second;
    // A new bucket starts full with 5 tokens, and setting last to now makes its first refill add
    // nothing.
    if (fresh) bucket.last = now;
    // Tokens grow with the time since the last request. A bucket at 0.5 holds 1.3 after 0.4 s, so
    // the request passes and leaves 0.3; after a long pause it stops at 5.
    bucket.tokens =
        std::min(kSpawnRequestBurst, bucket.tokens + (now - bucket.last) * kSpawnRequestsPerSecond);
    bucket.last = now;
    if (bucket.tokens < 1.0) {
      if (!bucket.warned) {
        // The flag stays set until the sender leaves the room, so a flood of requests logs one
        // warning per sender.
        bucket.warned = true;
        world().log().Warn(
            "SpawnObjectMaster: actor {} asks faster than {} per second; dropping the excess",
            info.senderActorNr, kSpawnRequestsPerSecond);
      }
      return;
    }
    // The token is spent before the limit check, so requests refused for the limit count against
    // the sender's rate too.
    bucket.tokens -= 1.0;
    // SpawnObjectMaster would refuse as well, but its notice appears in the master's own chat.
    // Checking here lets the answer go back to the requester.
    if (AtPropLimit(name)) {
      // The requester's own count lagged behind: tell it, since the refusal happens here.
      world().log().Info("MaxProps: {} from actor {} refused", name, info.senderActorNr);
      if (NetworkIdentity* id = identity())
        id->Rpc("PropLimitReached", RpcTarget::Others, static_cast<int32_t>(info.senderActorNr));
      return;
    }
  }
  SpawnObjectMaster(std::move(name), position);
}

void GameManager::OnPlayerLeftRoom(const NetPlayer& player) {
  // Forgetting the actor keeps the map from growing as players come and go.
  spawnBuckets_.erase(player.actorNumber);
}

void GameManager::OnDisconnected(DisconnectReason reason) {
  // The menu says what happened: it is a new scene, so the text travels in the world.
  MenuNotice::Of(world()).text = DroppedMessage(reason);
  world().LoadScene(kMenuScene);
}

}  // namespace gb::game
