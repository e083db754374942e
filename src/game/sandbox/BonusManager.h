// The map's bonus points and the spawning of bonuses (on the map's "GameManager" entity). The
// master client creates a scene-owned "Bonus" at a free point every 5 s while the map holds
// fewer than max_bonus_count; every client counts the bonuses present and the points they hold
// (each Bonus reports its start and its removal), so a new master carries on where the old one
// stopped.
//
//   BonusManager* bm = BonusManager::Instance(world());
//   bm->UseBonus(0);            // 50 health to the local character
//   int free = bm->GetRandomPoint();
//
// Instance is one slot per world (see MatchInstances).
#pragma once

#include <vector>

#include "platform/core/Random.h"
#include "platform/engine/Json.h"

#include "platform/net/NetworkBehaviour.h"

namespace gb::game {

class GameManager;

class BonusManager : public NetworkBehaviour {
  GB_COMPONENT(BonusManager, NetworkBehaviour)
 public:
  static constexpr float kSpawnInterval = 5;  // s between two bonuses
  static constexpr float kHealthBonus = 50;   // hit points of a health bonus
  static constexpr const char* kBonusTemplate = "Bonus";

  static BonusManager* Instance(const World& world);

  int max_bonus_count = 0;                   // at most this many at once (<= bonus points)
  std::vector<Handle<Entity>> spawn_points;  // the bonus points
  int number_bonus = 0;                      // bonuses present on this client
  std::vector<bool> spawn_points_bool;       // per point: a bonus is there
  Handle<GameManager> game_manager;          // on the same entity

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void OnMasterClientSwitched(const NetPlayer& newMaster) override;

  void AddBonus(int spawn_point);
  void DeleteBonus(int spawn_point);
  void UseBonus(int bonus_type);
  // A free point, walking on from a random one; -1 when every point is taken.
  int GetRandomPoint();
  // Creates one bonus now if the map has room for it (master only); the created entity or null.
  Entity* SpawnBonus();

  Handle<Entity> GetInstance() const;
  void SetInstance(Handle<Entity> manager);
  static void Reflect(TypeBuilder<BonusManager>& t);

 private:
  Routine MasterClientLogic();
  void StartSpawning();
  bool routineRunning_ = false;
  // The bonus draws (points, types) have a stream of their own, from the world's seed, so placing
  // bonuses never changes what the rest of the match draws (spawn points, spread).
  Random random_;
  std::vector<int> SpawnPointsBoolField() const;
  void SetSpawnPointsBoolField(std::vector<int>);
};

}  // namespace gb::game
