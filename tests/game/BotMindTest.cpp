// The bot's decisions on small fixtures: a view that turns by exactly what the bot asks for, an
// enemy placed at a known heading, clips and reserves of known sizes; and its line of sight
// through real colliders.
#include <gtest/gtest.h>

#include <cmath>

#include "PlayerTestWorld.h"
#include "game/bots/BotBrain.h"
#include "game/bots/BotMind.h"

namespace gb::game {
namespace {

constexpr float kBotTestDt = 1.0f / 60;

// A bot standing at the origin with its eye 1.6 m up, looking along +z, an automatic weapon
// with a full clip.
BotSenses StandingSenses() {
  BotSenses s;
  s.dt = kBotTestDt;
  s.position = {0, 0, 0};
  s.eye = {0, 1.6f, 0};
  s.slot = 1;
  s.holdsGun = true;
  s.clip = 30;
  s.reserve = 60;
  return s;
}

// The enemy's chest at a heading (degrees, right positive) and distance, level with the eye.
BotEnemy EnemyAt(float headingDegrees, float distance, int id = 7) {
  const float r = headingDegrees * Mathf::Deg2Rad;
  return {id, {std::sin(r) * distance, 1.6f, std::cos(r) * distance}};
}

TEST(BotSkillTest, NamesAndLevelsOrderedByDifficulty) {
  struct Case {
    const char* name;
    BotSkill skill;
  };
  for (const Case& c : {Case{"easy", BotSkill::Easy}, Case{"normal", BotSkill::Normal},
                        Case{"hard", BotSkill::Hard}}) {
    ASSERT_TRUE(ParseBotSkill(c.name).has_value()) << c.name;
    EXPECT_EQ(*ParseBotSkill(c.name), c.skill);
    EXPECT_STREQ(BotSkillName(c.skill), c.name);
  }
  EXPECT_FALSE(ParseBotSkill("Hard").has_value());
  EXPECT_FALSE(ParseBotSkill("").has_value());
  const BotSkillSpec easy = SkillSpecOf(BotSkill::Easy), normal = SkillSpecOf(BotSkill::Normal),
                     hard = SkillSpecOf(BotSkill::Hard);
  EXPECT_GT(easy.reactionSeconds, normal.reactionSeconds);
  EXPECT_GT(normal.reactionSeconds, hard.reactionSeconds);
  EXPECT_GT(easy.aimErrorDegrees, normal.aimErrorDegrees);
  EXPECT_GT(normal.aimErrorDegrees, hard.aimErrorDegrees);
}

TEST(BotNicknameTest, PrefixedOnce) {
  EXPECT_EQ(BotBrain::BotNickname("Ann"), "[bot] Ann");
  EXPECT_EQ(BotBrain::BotNickname("[bot] Ann"), "[bot] Ann");
}

// An enemy appears 60 degrees to the right: the bot does not react before its reaction time,
// then turns at its turn rate and fires once its view is within its aim error (plus the cone)
// of the enemy, for every skill.
TEST(BotMindTest, TurnsAndFiresWithinReactionTime) {
  for (BotSkill skill : {BotSkill::Easy, BotSkill::Normal, BotSkill::Hard}) {
    SCOPED_TRACE(BotSkillName(skill));
    const BotSkillSpec spec = SkillSpecOf(skill);
    BotMind mind(skill, 42);
    BotSenses s = StandingSenses();
    s.enemies = {EnemyAt(60, 20)};
    float t = 0, firstTurnTowards = -1, firstFire = -1, yawAtFire = 0;
    for (int frame = 0; frame < 600 && firstFire < 0; ++frame) {
      const BotCommands c = mind.Think(s);
      t += s.dt;
      if (t < spec.reactionSeconds - 1e-4f) {
        EXPECT_FALSE(c.fire) << "at " << t;
        EXPECT_EQ(mind.engagedEnemy(), 0) << "at " << t;
      }
      if (mind.engagedEnemy() != 0 && firstTurnTowards < 0) firstTurnTowards = t;
      EXPECT_LE(std::fabs(c.yawDegrees), spec.turnDegreesPerSecond * s.dt + 1e-3f);
      s.yaw += c.yawDegrees;
      s.pitch += c.pitchDegrees;
      if (c.fire) {
        firstFire = t;
        yawAtFire = s.yaw;
      }
    }
    EXPECT_EQ(mind.noticedEnemy(), 7);
    // Seen first in the first frame: it engages one reaction time after that.
    EXPECT_NEAR(firstTurnTowards - kBotTestDt, spec.reactionSeconds, kBotTestDt + 1e-4f);
    ASSERT_GT(firstFire, 0) << "never fired";
    // The quickest a turn of 60 degrees less the cone can be, and the slowest allowed.
    const float cone = spec.aimErrorDegrees + BotMind::kFireConeDegrees;
    EXPECT_GE(firstFire, spec.reactionSeconds);
    EXPECT_LE(firstFire, spec.reactionSeconds + 60 / spec.turnDegreesPerSecond + 0.1f);
    EXPECT_LE(std::fabs(Mathf::DeltaAngle(yawAtFire, 60)), cone + 1e-3f);
  }
}

// Aim errors are drawn within the skill's bound: over many seconds of tracking a still enemy,
// the view never settles farther from it than the error, and not always dead on for easy.
TEST(BotMindTest, AimErrorStaysWithinTheSkillsBound) {
  for (BotSkill skill : {BotSkill::Easy, BotSkill::Hard}) {
    SCOPED_TRACE(BotSkillName(skill));
    const BotSkillSpec spec = SkillSpecOf(skill);
    BotMind mind(skill, 5);
    BotSenses s = StandingSenses();
    s.enemies = {EnemyAt(0, 30)};
    float largest = 0;
    for (int frame = 0; frame < 60 * 20; ++frame) {
      const BotCommands c = mind.Think(s);
      s.yaw += c.yawDegrees;
      s.pitch += c.pitchDegrees;
      if (frame > 120) largest = std::max(largest, std::fabs(Mathf::DeltaAngle(s.yaw, 0)));
    }
    EXPECT_LE(largest, spec.aimErrorDegrees + 1e-3f);
    if (skill == BotSkill::Easy) {
      EXPECT_GT(largest, 1.0f);
    }
  }
}

// An enemy that goes out of sight is not shot at, and after a while the bot forgets it: a new
// sighting waits for the reaction time again.
TEST(BotMindTest, StopsFiringOutOfSightAndReactsAgainLater) {
  BotMind mind(BotSkill::Hard, 3);
  BotSenses s = StandingSenses();
  s.enemies = {EnemyAt(0, 20)};
  bool fired = false;
  for (int frame = 0; frame < 60; ++frame) fired |= mind.Think(s).fire;
  ASSERT_TRUE(fired);
  s.enemies.clear();
  for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(mind.Think(s).fire);
  for (int frame = 0; frame < 60; ++frame) mind.Think(s);
  EXPECT_EQ(mind.noticedEnemy(), 0);
  s.enemies = {EnemyAt(0, 20, 9)};
  EXPECT_FALSE(mind.Think(s).fire);
  EXPECT_EQ(mind.engagedEnemy(), 0);
  EXPECT_EQ(mind.noticedEnemy(), 9);
}

TEST(BotMindTest, ReloadsAnEmptyClipAndSwitchesFromADryWeapon) {
  struct Case {
    const char* what;
    bool holdsGun;
    int clip, reserve;
    bool reloading, enemy;
    bool reload, nextWeapon;
  };
  const Case cases[] = {
      {"full clip", true, 30, 60, false, true, false, false},
      {"empty clip with reserve", true, 0, 60, false, true, true, false},
      {"empty clip, no enemy", true, 0, 60, false, false, true, false},
      {"already reloading", true, 0, 60, true, true, false, false},
      {"dry weapon", true, 0, 0, false, false, false, true},
      {"gravity gun in a fight", false, 0, 0, false, true, false, true},
      {"gravity gun, nobody around", false, 0, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BotMind mind(BotSkill::Hard, 1);
    BotSenses s = StandingSenses();
    s.holdsGun = c.holdsGun;
    s.slot = c.holdsGun ? 1 : 0;
    s.clip = c.clip;
    s.reserve = c.reserve;
    s.reloading = c.reloading;
    if (c.enemy) s.enemies = {EnemyAt(0, 10)};
    bool reload = false, next = false, fire = false;
    int switches = 0;
    // Past the reaction time, well within one switch cooldown.
    for (int frame = 0; frame < 30; ++frame) {
      const BotCommands cmd = mind.Think(s);
      reload |= cmd.reload;
      next |= cmd.nextWeapon;
      fire |= cmd.fire;
      switches += cmd.nextWeapon ? 1 : 0;
    }
    EXPECT_EQ(reload, c.reload);
    EXPECT_EQ(next, c.nextWeapon);
    EXPECT_LE(switches, 1);
    // It never pulls the trigger on an empty clip, during a reload or with the gravity gun.
    if (c.clip == 0 || c.reloading || !c.holdsGun) {
      EXPECT_FALSE(fire);
    }
  }
}

TEST(BotMindTest, DeadPressesRespawnOnlyWhenTheButtonIsUsable) {
  BotMind mind(BotSkill::Normal, 1);
  BotSenses s = StandingSenses();
  s.alive = false;
  s.enemies = {EnemyAt(0, 10)};
  BotCommands c = mind.Think(s);
  EXPECT_FALSE(c.respawn);
  EXPECT_FALSE(c.fire);
  EXPECT_EQ(c.vertical, 0);
  s.canRespawn = true;
  EXPECT_TRUE(mind.Think(s).respawn);
}

// A bot that walks where it faces (1 m per second at full "Vertical") goes from waypoint to
// waypoint; one with a wall close ahead turns aside and hops.
TEST(BotMindTest, WandersBetweenWaypointsAndTurnsFromObstacles) {
  BotMind mind(BotSkill::Normal, 11);
  BotSenses s = StandingSenses();
  s.waypoints = {{10, 0, 0}, {0, 0, 10}, {-10, 0, -5}};
  int reached = 0;
  int lastNear = -1;
  for (int frame = 0; frame < 60 * 90; ++frame) {
    const BotCommands c = mind.Think(s);
    EXPECT_FALSE(c.fire);
    s.yaw += c.yawDegrees;
    const float r = s.yaw * Mathf::Deg2Rad;
    s.position += Vector3{std::sin(r), 0, std::cos(r)} * (4 * c.vertical * s.dt);
    s.eye = s.position + Vector3{0, 1.6f, 0};
    for (int i = 0; i < 3; ++i) {
      Vector3 d = s.waypoints[i] - s.position;
      d.y = 0;
      if (d.magnitude() < BotMind::kReachWaypoint && i != lastNear) {
        ++reached;
        lastNear = i;
      }
    }
  }
  EXPECT_GE(reached, 4);

  BotMind blocked(BotSkill::Normal, 2);
  BotSenses w = StandingSenses();
  w.waypoints = {{0, 0, 20}};
  w.clearAhead = 0.5f;
  const BotCommands first = blocked.Think(w);
  EXPECT_TRUE(first.jump);
  EXPECT_EQ(first.vertical, 0);  // nothing to walk into
  float turned = first.yawDegrees;
  for (int frame = 0; frame < 30; ++frame) {
    const BotCommands c = blocked.Think(w);
    w.yaw += c.yawDegrees;
    turned += c.yawDegrees;
  }
  EXPECT_GT(std::fabs(Mathf::DeltaAngle(0, w.yaw)), 30.0f);
}

// Line of sight through the physics layer: a wall between the eye and the enemy hides it; the
// bot's own body between its third-person camera and the enemy does not.
TEST(BotSightTest, WallsHideEnemiesButTheBotsOwnBodyDoesNot) {
  player_test::PlayerTestWorld w;
  World& world = w.world();
  const auto box = [&](const char* name, Vector3 at, Vector3 size) {
    Entity* e = world.CreateEntity(name);
    e->transform().SetPosition(at);
    e->transform().SetLocalScale(size);
    e->AddComponent<BoxCollider>();
    return e;
  };
  Entity* self = box("Self", {0, 1, 2}, {0.6f, 2, 0.6f});
  Entity* enemy = box("Enemy", {0, 1, 20}, {0.6f, 2, 0.6f});
  Entity* other = box("Other", {8, 1, 20}, {0.6f, 2, 0.6f});
  box("Wall", {4.8f, 1, 12}, {3, 3, 0.3f});
  w.Frames(2);
  const Vector3 eye{0, 1.2f, 0};
  Physics& physics = w.physics();
  EXPECT_TRUE(BotBrain::CanSee(physics, eye, {0, 1.2f, 20}, self, enemy));
  // Without knowing its own body, the bot would take it for a wall.
  EXPECT_FALSE(BotBrain::CanSee(physics, eye, {0, 1.2f, 20}, nullptr, enemy));
  EXPECT_FALSE(BotBrain::CanSee(physics, eye, {8, 1.2f, 20}, self, other));
  // Another character in the way hides the one behind it.
  EXPECT_FALSE(BotBrain::CanSee(physics, {0, 1.2f, 30}, {0, 1.2f, 0}, nullptr, self));
}

}  // namespace
}  // namespace gb::game
