// The match manager of a map scene (entity "GameManager", with a network identity of its own):
// puts the local player into the match, re-creates the character on respawn, spawns props and
// vehicles through the master client, and goes back to the menu when the connection is lost.
//
//   GameManager* gm = GameManager::Instance(world());   // this world's match manager, or null
//   gm->RespawnIE(0);                                    // new character next frame
//   gm->SpawnOjectGui("Box");                            // 2 up, 4 ahead of the character
//
// Instance is one slot per world (a world service), not per process: several client worlds in
// one process (`gravbox sim`, tests) each have their own match manager.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/net/NetworkBehaviour.h"

namespace gb::game {

class Reklama;

class GameManager : public NetworkBehaviour {
  GB_COMPONENT(GameManager, NetworkBehaviour)
 public:
  static constexpr float kSpawnGateSeconds = 0.6f;  // s a spawn request closes the gate
  // What the master takes from each other player: kSpawnRequestsPerSecond on average, up to
  // kSpawnRequestBurst at once; the rest is dropped. An honest client's gate allows 1 / 0.6 s.
  static constexpr double kSpawnRequestsPerSecond = 2.0;
  static constexpr double kSpawnRequestBurst = 5.0;
  // Room property (int): how many props the master creates at most; absent: no limit.
  static constexpr const char* kMaxPropsKey = "MaxProps";

  // The match manager of world, or null outside a match.
  static GameManager* Instance(const World& world);

  std::vector<Handle<Entity>> spawn_points;  // at least one
  Handle<Entity> player;                     // the local player's current character
  Handle<Entity> scene_camera;               // the overview camera until the first character
  Handle<Reklama> reklama;                   // the map's advert controller
  bool spawn_process = false;                // true for 0.6 s after an accepted spawn request

  void Awake() override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;

  void SpawnPlayer(float respawnTime);
  void RespawnIE(float respawnTime);
  void Respawn(float respawnTime);
  void SpawnOjectGui(std::string name);
  void SpawnObject(std::string name, Vector3 position);
  // Runs on the master client: remote call "SpawnObjectMaster" (name, position).
  void SpawnObjectMaster(std::string name, Vector3 position);
  // The remote call as it arrives from another player: limited per sender, then the above.
  void SpawnObjectMasterRequest(std::string name, Vector3 position, const RpcInfo& info);
  // Remote call "PropLimitReached" (actor) from the master: that player's prop was refused.
  void PropLimitReached(int actor);

  // The room's prop limit, or -1 when it has none.
  int MaxProps() const;
  // Scene-owned props alive in this world.
  int ScenePropCount() const;
  // True when name is a prop template and the room holds MaxProps props already.
  bool AtPropLimit(const std::string& name) const;

  void OnDisconnected(DisconnectReason reason) override;
  void OnPlayerLeftRoom(const NetPlayer& player) override;

  // The Instance slot as a field: the entity of this world's manager; writing an entity makes
  // its GameManager the instance.
  Handle<Entity> GetInstance() const;
  void SetInstance(Handle<Entity> manager);

  static void Reflect(TypeBuilder<GameManager>& t);

 private:
  Routine SpawnPlayerRoutine(float respawnTime);
  Routine RespawnRoutine(float respawnTime);
  Routine SpawnGate();
  // A random spawn point; null (logged) when the map has none.
  Entity* ChooseSpawnPoint();
  Entity* CreateCharacter();
  void NoticePropLimit(const std::string& name);
  void SetReadOnlyCount(int);  // refuses writes of the read-back counts

  struct SpawnBucket {
    double tokens = kSpawnRequestBurst;
    double last = 0;      // s, network clock of the last refill
    bool warned = false;  // the first dropped request of this sender was logged
  };
  std::map<int, SpawnBucket> spawnBuckets_;  // by sender actor; a left player's entry goes
};

}  // namespace gb::game
