// The decisions of a bot, apart from the world: what it senses this frame in, the virtual input
// it would give out. BotBrain gathers the senses from what a player could see (its character,
// the camera, ray casts, the HUD) and writes the commands as "Horizontal", "Vertical",
// "Mouse X", "Mouse Y", "Fire", "Reload", "NextWeapon" and "Jump".
//
//   BotMind mind(BotSkill::Normal, seed);
//   BotCommands c = mind.Think(senses);   // once per frame
//
// A bot wanders between waypoints (the map's spawn and bonus points), turning away from what
// its probe ahead finds close. When an enemy comes into sight it keeps doing what it did for its
// reaction time, then turns towards it at its turn rate with an aim error that drifts now and
// then, fires while its view is on target, reloads an empty clip that has reserve, and moves on
// to the next weapon when the one in its hands is the gravity gun or out of ammunition.
#pragma once

#include <optional>
#include <string_view>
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
};

struct BotCommands {
  float horizontal = 0, vertical = 0;  // -1..1, in the view's axes
  float yawDegrees = 0;                // turn this frame, right positive
  float pitchDegrees = 0;              // look up positive
  bool fire = false, reload = false, nextWeapon = false, jump = false, respawn = false;
};

class BotMind {
 public:
  static constexpr float kReachWaypoint = 2.0f;      // m: a waypoint this close is reached
  static constexpr float kProbeTurnAt = 1.5f;        // m: an obstacle this close turns the bot
  static constexpr float kFireConeDegrees = 4.0f;    // beyond the aim error: fires within this
  static constexpr float kSwitchCooldown = 0.6f;     // s between two weapon switches
  static constexpr float kAimDriftSeconds = 0.7f;    // s before the aim error is drawn again
  static constexpr float kLoseTargetSeconds = 0.5f;  // s out of sight before it forgets

  BotMind(BotSkill skill, uint64_t seed);

  BotCommands Think(const BotSenses& senses);

  BotSkill skill() const { return skill_; }
  const BotSkillSpec& spec() const { return spec_; }
  // The enemy it is fighting (reaction time over), or 0.
  int engagedEnemy() const { return engaged_ ? targetId_ : 0; }
  // The enemy it has noticed, reaction time running or over, or 0.
  int noticedEnemy() const { return targetId_; }
  float clock() const { return clock_; }

 private:
  void Wander(const BotSenses& s, BotCommands& c);
  void Fight(const BotSenses& s, const BotEnemy& enemy, BotCommands& c);
  void Weapons(const BotSenses& s, bool engaged, BotCommands& c);
  float TurnTowards(float current, float target, float dt) const;

  BotSkill skill_;
  BotSkillSpec spec_;
  Random random_;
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
};

}  // namespace gb::game
