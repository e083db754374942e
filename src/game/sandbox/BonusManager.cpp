/*
 * Keeps the count of bonuses and the taken points, and lets the master client fill free points at
 * intervals. MasterClientLogic calls SpawnBonus, which draws a point and a type and creates the
 * object. The count and flags change only when that bonus reports back through AddBonus and
 * DeleteBonus, which run on clients that are not master too. UseBonus is separate from this loop:
 * it rewards the local character.
 */
#include "game/sandbox/BonusManager.h"

#include "game/match/GameManager.h"
#include "game/match/MatchInstances.h"
#include "game/player/PlayerManager.h"
#include "game/sandbox/BonusType.h"
#include "game/weapons/WeaponManager.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"

namespace gb::game {

namespace {
constexpr uint64_t kBonusRandomSalt = 0xB0B05EEDull;
}  // namespace

void BonusManager::Reflect(TypeBuilder<BonusManager>& t) {
  t.Property("Instance", &BonusManager::GetInstance, &BonusManager::SetInstance)
      .Field("max_bonus_count", &BonusManager::max_bonus_count)
      .Field("spawn_points", &BonusManager::spawn_points)
      .Field("number_bonus", &BonusManager::number_bonus)
      .Property("spawn_points_bool", &BonusManager::SpawnPointsBoolField,
                &BonusManager::SetSpawnPointsBoolField)
      .Field("game_manager", &BonusManager::game_manager)
      .Op("AddBonus", &BonusManager::AddBonus)
      .Op("DeleteBonus", &BonusManager::DeleteBonus)
      .Op("UseBonus", &BonusManager::UseBonus)
      .Op("GetRandomPoint", &BonusManager::GetRandomPoint);
}

BonusManager* BonusManager::Instance(const World& world) {
  return MatchInstances::Of(world).bonusManager;
}

Handle<Entity> BonusManager::GetInstance() const {
  BonusManager* instance = Instance(world());
  return instance ? Handle<Entity>(&instance->entity()) : Handle<Entity>();
}

void BonusManager::SetInstance(Handle<Entity> manager) {
  Entity* e = manager.Get();
  MatchInstances::Of(world()).bonusManager = e ? e->GetComponent<BonusManager>() : nullptr;
}

std::vector<int> BonusManager::SpawnPointsBoolField() const {
  return std::vector<int>(spawn_points_bool.begin(), spawn_points_bool.end());
}

// The flags need one entry per bonus point: GetRandomPoint ranges over this vector and SpawnBonus
// uses the result as an index into spawn_points.
void BonusManager::SetSpawnPointsBoolField(std::vector<int> flags) {
  spawn_points_bool.assign(flags.begin(), flags.end());
}

void BonusManager::Awake() {
  MatchInstances::Of(world()).bonusManager = this;
  random_.Seed(world().options().seed ^ kBonusRandomSalt);
  if (!game_manager) game_manager = GetComponent<GameManager>();
  spawn_points_bool.assign(spawn_points.size(), false);
  // More bonuses than points would leave the spawning looking for a free point that is not there.
  if (max_bonus_count > static_cast<int>(spawn_points.size())) {
    // For example, a maximum of 8 on a map with 5 points becomes 5.
    world().log().Warn("BonusManager: max_bonus_count {} lowered to the {} bonus points",
                       max_bonus_count, spawn_points.size());
    max_bonus_count = static_cast<int>(spawn_points.size());
  }
}

void BonusManager::Start() {
  if (NetworkService* net = world().tryNetwork(); net && net->isMasterClient()) StartSpawning();
}

void BonusManager::OnDestroy() {
  // The slot is cleared only while it still names this manager, so one that has since taken it
  // over stays registered.
  if (Instance(world()) == this) MatchInstances::Of(world()).bonusManager = nullptr;
}

void BonusManager::OnMasterClientSwitched(const NetPlayer& newMaster) {
  world().log().Info("SwithMasterClient");
  NetworkService* net = world().tryNetwork();
  if (newMaster.isLocal || (net && newMaster.actorNumber == net->localPlayer().actorNumber))
    StartSpawning();
}

void BonusManager::StartSpawning() {
  // A master that lost the role and got it back before its routine woke keeps the one routine.
  if (routineRunning_) return;
  // Set before the routine starts, so that a routine ending at once could not have its reset
  // overwritten.
  routineRunning_ = true;
  StartRoutine(MasterClientLogic());
}

Routine BonusManager::MasterClientLogic() {
  for (;;) {
    NetworkService* net = world().tryNetwork();
    // The role is checked again after each wait, so a client that lost it stops at its next
    // wake-up, up to one interval later.
    if (!net || !net->isMasterClient()) break;
    SpawnBonus();
    co_await Wait(kSpawnInterval);
  }
  // Clearing the flag lets StartSpawning launch a new routine if this client becomes master again.
  routineRunning_ = false;
}

Entity* BonusManager::SpawnBonus() {
  NetworkService* net = world().tryNetwork();
  if (!net || !net->isMasterClient()) return nullptr;
  // Fewer than the maximum, not "not equal": a count above it (bonuses that a former master
  // left and this one counts) must not keep creating.
  if (number_bonus >= max_bonus_count) return nullptr;
  const int point = GetRandomPoint();
  // No free point means no bonus this time; the routine simply tries again after the next
  // interval.
  if (point < 0) return nullptr;
  Entity* at = spawn_points[point].Get();
  if (!at) return nullptr;
  const int bonusType = random_.Range(0, kBonusTypeCount);
  // The log counts points from 1, while the creation data below carries the index from 0.
  world().log().Info("Bonus: type {} placed at point {}", bonusType, point + 1);
  // Neither the count nor the point's flag is touched here: the new bonus does that from its own
  // Start, the same way on every client.
  return net->InstantiateRoomObject(kBonusTemplate, at->transform().position(),
                                    at->transform().rotation(),
                                    NetValue::Array{NetValue(bonusType), NetValue(point)});
}

int BonusManager::GetRandomPoint() {
  const int count = static_cast<int>(spawn_points_bool.size());
  if (count == 0) return -1;
  int a = random_.Range(0, count);
  // Visits each point at most once, wrapping at the end. With 5 points, a start at 3 and points 3
  // and 4 taken, it tries 3, 4, then returns 0 if that is free.
  for (int tried = 0; tried < count; ++tried) {
    if (!spawn_points_bool[a]) return a;
    a = (a + 1) % count;
  }
  return -1;  // every point taken
}

void BonusManager::AddBonus(int spawn_point) {
  // The bonus counts towards the maximum even when its point index is out of range; only the flag
  // needs a valid index.
  ++number_bonus;
  if (spawn_point >= 0 && spawn_point < static_cast<int>(spawn_points_bool.size()))
    spawn_points_bool[spawn_point] = true;
}

void BonusManager::DeleteBonus(int spawn_point) {
  // The count stops at zero, since a negative one would let more bonuses than the maximum appear.
  if (number_bonus > 0) --number_bonus;
  if (spawn_point >= 0 && spawn_point < static_cast<int>(spawn_points_bool.size()))
    spawn_points_bool[spawn_point] = false;
}

// Called by Bonus on the client that owns the touching character, so the local player held by the
// game manager is the one rewarded. Without such a player nothing is given.
void BonusManager::UseBonus(int bonus_type) {
  GameManager* gm = game_manager.Get();
  Entity* player = gm ? gm->player.Get() : nullptr;
  if (!player) return;
  if (bonus_type == static_cast<int>(BonusType::Hp)) {
    world().log().Info("Bonus: +{} hp", kHealthBonus);
    if (PlayerManager* health = player->GetComponent<PlayerManager>()) health->AddHp(kHealthBonus);
    return;
  }
  // Health has already returned above, so only 1 to 4 pass, and the type then serves directly as
  // the weapon slot.
  if (bonus_type < 1 || bonus_type >= kBonusTypeCount) return;
  world().log().Info("Bonus: weapon {}", bonus_type);
  if (WeaponManager* weapons = player->GetComponent<WeaponManager>())
    weapons->AddWeapon(bonus_type);
}

}  // namespace gb::game
