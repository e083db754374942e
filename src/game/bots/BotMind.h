// The decisions of a bot, apart from the world: what it senses this frame in, the virtual input
// it would give out. BotBrain gathers the senses from what a player could see (its character,
// the camera, ray casts, the HUD) and writes the commands as "Horizontal", "Vertical",
// "Mouse X", "Mouse Y", "Fire", "Reload", "NextWeapon" and "Jump".
//
//   BotMind mind(BotSkill::Normal, seed);
//   BotCommands c = mind.Think(senses);   // once per frame
//
// A bot wanders between waypoints (the map's spawn and bonus points), turning away from what
// its probe ahead finds close, and walks over a bonus it sees nearby (health first when hurt).
// When an enemy comes into sight it keeps doing what it did for its reaction time, then turns
// towards it at its turn rate with an aim error that drifts now and then, fires while its view
// is on target, reloads an empty clip that has reserve, and moves on to the next weapon when the
// one in its hands is the gravity gun or out of ammunition. With nobody to fight it now and then
// spawns a prop through the spawn menu, picks a prop up with the gravity gun and flings it, or
// walks to a free car, drives it about for a while and gets out. A bot that means to move and
// does not turns and hops (on foot) or backs off and finally gets out (in a car).
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Random.h"

namespace gb::game {

enum class BotSkill { Easy, Normal, Hard };

struct BotSkillSpec {
  float reactionSeconds;  // from first sight to the first turn towards the enemy
  float aimErrorDegrees;  // the largest offset of the aim from the enemy's chest
  float turnDegreesPerSecond;
};

BotSkillSpec SkillSpecOf(BotSkill skill);
// "easy", "normal" or "hard"; anything else is none.
std::optional<BotSkill> ParseBotSkill(std::string_view name);
const char* BotSkillName(BotSkill skill);

struct BotEnemy {
  int id = 0;        // stable while the same character is in sight
  Vector3 aimPoint;  // its chest, world
};

// A bonus pickup near enough to matter.
struct BotBonus {
  Vector3 position;
  bool health = false;  // a health kit (the others are weapon crates)
  bool inSight = true;  // nothing solid between the eye and it
};

// A prop in sight within the gravity gun's walk-up range, nobody else carrying it.
struct BotProp {
  int id = 0;  // stable while the prop exists
  Vector3 centre;
};

// A car in sight within range.
struct BotCar {
  int id = 0;
  Vector3 position;
  bool free = true;  // nobody drives it
};

// The car it drives, if it drives one.
struct BotDriving {
  bool driving = false;
  Vector3 position;
  float yaw = 0;            // the car's heading, degrees
  float speed = 0;          // m/s, forward positive
  float clearAhead = 1e9f;  // m free in front of the bonnet
  float clearLeft = 1e9f;   // ... and 30 degrees to either side of it
  float clearRight = 1e9f;
};

// How often the pastimes come round, s (a random time between the two bounds each time).
struct BotTiming {
  float propMin = 20, propMax = 60;        // spawning a prop
  float gravityMin = 15, gravityMax = 45;  // the gravity gun's grab and fling
  float carMin = 30, carMax = 90;          // looking for a free car
  float driveMin = 12, driveMax = 25;      // how long a drive lasts
};

struct BotSenses {
  float dt = 0;             // s since the last Think
  bool alive = true;        // its character is there and not dead
  bool canRespawn = false;  // the HUD's respawn button can be pressed
  Vector3 position;         // its character's feet
  Vector3 eye;              // the camera, where shots start
  float yaw = 0;            // the view's heading, degrees (atan2 of forward x, z)
  float pitch = 0;          // the view's elevation, degrees, up positive
  int slot = 0;             // the weapon slot in its hands
  bool holdsGun = false;    // that slot is a weapon that shoots (not the gravity gun)
  int clip = 0;             // bullets in the clip
  int reserve = 0;          // bullets outside it
  bool reloading = false;
  float clearAhead = 1e9f;         // m free along the way it walks
  std::vector<BotEnemy> enemies;   // in sight and within range, nearest first
  std::vector<Vector3> waypoints;  // where to wander
  float health = 1;                // its hit points as a share of the full 100
  std::vector<BotBonus> bonuses;   // bonuses present, nearest first
  // The spawn menu.
  bool spawnMenuOpen = false;
  int propEntries = 0;            // usable entries on its props page
  bool propLimitReached = false;  // the room holds as many props as it allows
  // The gravity gun.
  bool carrying = false;       // the gun holds a prop (its HUD buttons are shown)
  bool aimingAtProp = false;   // the screen centre is on a prop within the gun's reach
  float gunReach = 10;         // m from the eye the gun reaches
  std::vector<BotProp> props;  // nearest first
  // Cars.
  std::vector<BotCar> cars;     // nearest first
  bool carKeysShown = false;    // the HUD offers to get into the car in reach
  bool carLockedShown = false;  // the car in reach is taken
  BotDriving car;
};

struct BotCommands {
  float horizontal = 0, vertical = 0;  // -1..1, in the view's axes
  float yawDegrees = 0;                // turn this frame, right positive
  float pitchDegrees = 0;              // look up positive
  bool fire = false, reload = false, nextWeapon = false, jump = false, respawn = false;
  bool spawnMenu = false;  // "SpawnMenu" (B): opens or closes the spawn menu
  int propEntry = -1;      // presses this entry of the props page
  bool plus = false;       // "Plus": the gravity gun pushes the prop away
  bool vehicle = false;    // "Vehicle" (G): gets into the car in reach, or out of the car
};

// What it is busy with besides fighting.
enum class BotActivity { Roam, SpawnProp, GravityGun, Car };
const char* BotActivityName(BotActivity activity);  // "roam", "prop", "gravity", "car"

class BotMind {
 public:
  static constexpr float kReachWaypoint = 2.0f;      // m: a waypoint this close is reached
  static constexpr float kProbeTurnAt = 1.5f;        // m: an obstacle this close turns the bot
  static constexpr float kFireConeDegrees = 4.0f;    // beyond the aim error: fires within this
  static constexpr float kSwitchCooldown = 0.6f;     // s between two weapon switches
  static constexpr float kAimDriftSeconds = 0.7f;    // s before the aim error is drawn again
  static constexpr float kLoseTargetSeconds = 0.5f;  // s out of sight before it forgets
  static constexpr float kBonusRange = 25;           // m: a bonus farther away is not worth it
  static constexpr float kHurtHealth = 0.6f;         // below this share it wants health first
  static constexpr float kBonusGiveUp = 12;          // s walking to one bonus before giving up
  static constexpr float kGrabShare = 0.7f;       // walks until the prop is this much of the reach
  static constexpr float kFlingSeconds = 0.4f;    // s of push and swing before letting go
  static constexpr float kCarReachTimeout = 20;   // s to walk to a car before giving up
  static constexpr float kStuckSeconds = 2.5f;    // s without moving while meaning to
  static constexpr float kStuckMetres = 0.6f;     // what counts as having moved, on foot
  static constexpr float kCarStuckMetres = 2.5f;  // ... and in a car
  static constexpr int kCarStuckLimit = 3;        // stuck this often in a drive: it gets out
  static constexpr float kCarSteerAway = 10;      // m: something closer ahead is steered round
  static constexpr float kCarBackOff = 3;         // m: something this close is backed away from
  static constexpr int kGravityGunSlot = 0;

  BotMind(BotSkill skill, uint64_t seed);

  BotCommands Think(const BotSenses& senses);

  BotSkill skill() const { return skill_; }
  const BotSkillSpec& spec() const { return spec_; }
  // The enemy it is fighting (reaction time over), or 0.
  int engagedEnemy() const { return engaged_ ? targetId_ : 0; }
  // The enemy it has noticed, reaction time running or over, or 0.
  int noticedEnemy() const { return targetId_; }
  float clock() const { return clock_; }
  BotActivity activity() const { return activity_; }
  // The bonus it walks to, if any.
  std::optional<Vector3> bonusGoal() const { return bonusGoal_; }
  // Counts, for tests and tools: entries pressed, props flung, cars entered, times unstuck.
  int propsSpawned() const { return propsSpawned_; }
  int flings() const { return flings_; }
  int carsEntered() const { return carsEntered_; }
  // Looks for a free car in sight at its next thought instead of when its time comes.
  void WantCarNow() { wantCarNow_ = true; }
  int unstuck() const { return unstuck_; }

  BotTiming timing;

 private:
  void Wander(const BotSenses& s, BotCommands& c);
  // Walks to a point: turns towards it (or away from an obstacle) and goes when facing it.
  void WalkTo(const BotSenses& s, Vector3 point, bool glance, BotCommands& c);
  void ChooseBonus(const BotSenses& s);
  bool StartActivity(const BotSenses& s);
  void Finish();
  void SpawnProp(const BotSenses& s, BotCommands& c);
  void GravityGun(const BotSenses& s, BotCommands& c);
  void Carry(const BotSenses& s, BotCommands& c);
  void WalkToCar(const BotSenses& s, BotCommands& c);
  void Drive(const BotSenses& s, BotCommands& c);
  void Unstick(const BotSenses& s, BotCommands& c);
  void Aim(const BotSenses& s, Vector3 point, float rate, BotCommands& c) const;
  float Next(float lo, float hi);
  void Fight(const BotSenses& s, const BotEnemy& enemy, BotCommands& c);
  void Weapons(const BotSenses& s, bool engaged, BotCommands& c);
  float TurnTowards(float current, float target, float dt) const;

  BotSkill skill_;
  BotSkillSpec spec_;
  Random random_;
  Random pastimes_;  // its own stream, so the pastimes leave the fighting's draws as they were
  float clock_ = 0;
  // Noticing and fighting.
  int targetId_ = 0;
  float noticedAt_ = 0;
  float lastSeenAt_ = 0;
  Vector3 lastSeenPoint_;
  bool engaged_ = false;
  float aimYawError_ = 0, aimPitchError_ = 0, aimDrawnAt_ = -1e9f;
  float strafe_ = 1, strafeUntil_ = 0;
  // Wandering.
  int waypoint_ = -1;
  float avoidUntil_ = 0, avoidYaw_ = 0;
  float lookAroundUntil_ = 0, lookAroundYaw_ = 0, nextLookAround_ = 3;
  // Weapons.
  float lastSwitchAt_ = -1e9f;
  bool fireHeld_ = false;
  // Bonuses.
  std::optional<Vector3> bonusGoal_;
  float bonusSince_ = 0;
  std::vector<std::pair<Vector3, float>> ignoredBonuses_;  // where, until when
  // Pastimes.
  BotActivity activity_ = BotActivity::Roam;
  float activitySince_ = 0;
  int step_ = 0;
  int targetProp_ = 0, targetCar_ = 0;
  float targetSeenAt_ = 0;
  Vector3 targetPoint_;
  float nextPropAt_ = -1, nextGravityAt_ = -1, nextCarAt_ = -1;
  bool wantCarNow_ = false;
  float lastMenuPressAt_ = -1e9f, lastFireAt_ = -1e9f, lastVehicleAt_ = -1e9f;
  float carryUntil_ = 0, flingUntil_ = 0, flingYaw_ = 0;
  // Driving.
  bool wasDriving_ = false;
  float driveUntil_ = 0;
  int carWaypoint_ = -1;
  float reverseUntil_ = 0, reverseSteer_ = 1;
  int carStuck_ = 0;
  bool leaving_ = false;
  // Stuck on the way.
  Vector3 stuckFrom_;
  float stuckSince_ = -1;
  // Counts.
  int propsSpawned_ = 0, flings_ = 0, carsEntered_ = 0, unstuck_ = 0;
};

}  // namespace gb::game
