// The bot's decisions on small fixtures: a view that turns by exactly what the bot asks for, an
// enemy placed at a known heading, clips and reserves of known sizes; and its line of sight
// through real colliders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

// Thinking ten times a second (as a bot's brain does) keeps the reaction time within one think
// period, and the turn it decides per think is the turn rate over the period.
TEST(BotMindTest, ThinkingTenTimesASecondKeepsTheReactionTime) {
  constexpr float kThink = 0.1f;
  for (BotSkill skill : {BotSkill::Easy, BotSkill::Normal, BotSkill::Hard}) {
    SCOPED_TRACE(BotSkillName(skill));
    const BotSkillSpec spec = SkillSpecOf(skill);
    BotMind mind(skill, 42);
    BotSenses s = StandingSenses();
    s.dt = kThink;
    s.enemies = {EnemyAt(60, 20)};
    float t = 0, engagedAt = -1, firstFire = -1;
    for (int think = 0; think < 100 && firstFire < 0; ++think) {
      const BotCommands c = mind.Think(s);
      t += s.dt;
      if (mind.engagedEnemy() != 0 && engagedAt < 0) engagedAt = t;
      EXPECT_LE(std::fabs(c.yawDegrees), spec.turnDegreesPerSecond * kThink + 1e-3f);
      s.yaw += c.yawDegrees;
      if (c.fire) firstFire = t;
    }
    // Seen at the first think: engaged one reaction time later, a think period late at most.
    ASSERT_GT(engagedAt, 0);
    EXPECT_GE(engagedAt - kThink, spec.reactionSeconds - 1e-4f);
    EXPECT_LE(engagedAt - kThink, spec.reactionSeconds + kThink + 1e-4f);
    ASSERT_GT(firstFire, 0) << "never fired";
    EXPECT_LE(firstFire, spec.reactionSeconds + 60 / spec.turnDegreesPerSecond + 2 * kThink);
  }
}

// Between two thinks the brain spreads the decided turn over the frames: six frames of a sixth
// each make the whole turn, and a longer period than decided for never turns past it.
TEST(BotBrainTest, SpreadsItsTurnOverTheThinkPeriodWithoutOvershooting) {
  struct Case {
    float whole;
    int frames;
    float share;
    float made;
  };
  const Case cases[] = {
      {30, 6, 1.0f / 6, 30}, {-12, 2, 0.5f, -12}, {30, 8, 1.0f / 6, 30},
      {30, 3, 1.0f / 6, 15}, {0, 6, 1.0f / 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.whole << " over " << c.frames);
    float left = c.whole, made = 0;
    for (int f = 0; f < c.frames; ++f) {
      const float step = BotBrain::TurnShare(left, c.whole, c.share);
      EXPECT_LE(std::fabs(step), std::fabs(c.whole * c.share) + 1e-4f) << "frame " << f;
      made += step;
    }
    EXPECT_NEAR(made, c.made, 1e-3f);
    EXPECT_NEAR(left, c.whole - c.made, 1e-3f);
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

// A small stand-in for the world around a bot on foot: the view turns by what the bot asks for,
// the character walks 4 m/s along the view at full "Vertical", and nothing else moves.
void BotTestStep(BotSenses& s, const BotCommands& c) {
  s.yaw += c.yawDegrees;
  s.pitch += c.pitchDegrees;
  const float r = s.yaw * Mathf::Deg2Rad;
  s.position += Vector3{std::sin(r), 0, std::cos(r)} * (4 * c.vertical * s.dt);
  s.eye = s.position + Vector3{0, 1.6f, 0};
}

float BotTestFlat(Vector3 a, Vector3 b) {
  Vector3 d = a - b;
  d.y = 0;
  return d.magnitude();
}

// Pastimes that do not come round during a test about something else.
BotTiming QuietTiming() {
  BotTiming t;
  t.propMin = t.propMax = t.gravityMin = t.gravityMax = t.carMin = t.carMax = 1e6f;
  return t;
}

// A bonus it sees becomes where it goes, and it walks right over it; one behind a wall (out of
// sight) or far off does not, however near.
TEST(BotMindTest, WalksOverAVisibleBonusButNotOneBehindAWall) {
  BotMind mind(BotSkill::Normal, 4);
  mind.timing = QuietTiming();
  BotSenses s = StandingSenses();
  s.waypoints = {{-30, 0, -30}};
  const Vector3 hidden{3, 1, 3}, visible{-8, 1, 10}, far{0, 1, 40};
  s.bonuses = {{hidden, false, false}, {visible, false, true}, {far, false, true}};
  bool reached = false;
  float nearestHidden = 1e9f;
  for (int frame = 0; frame < 60 * 10 && !reached; ++frame) {
    const BotCommands c = mind.Think(s);
    ASSERT_TRUE(mind.bonusGoal().has_value()) << "frame " << frame;
    EXPECT_NEAR(BotTestFlat(*mind.bonusGoal(), visible), 0, 1e-4f);
    BotTestStep(s, c);
    nearestHidden = std::min(nearestHidden, BotTestFlat(s.position, hidden));
    // The pickup's trigger is a sphere of 0.9 m about a point a metre up.
    reached = BotTestFlat(s.position, visible) < 0.5f;
  }
  EXPECT_TRUE(reached);
  EXPECT_GT(nearestHidden, 1.0f);
  // Taken: gone from what it sees, so it goes on with its waypoints.
  s.bonuses = {{hidden, false, false}, {far, false, true}};
  mind.Think(s);
  EXPECT_FALSE(mind.bonusGoal().has_value());
}

TEST(BotMindTest, PrefersHealthWhenHurtAndWeaponsOtherwise) {
  struct Case {
    const char* what;
    float health;
    bool withCrate;
    int want;  // 0 the health kit, 1 the crate, -1 neither
  };
  const Vector3 kit{0, 1, 20}, crate{4, 1, 5};
  const Case cases[] = {
      {"badly hurt: the kit, though the crate is nearer", 0.3f, true, 0},
      {"full health: the crate", 1.0f, true, 1},
      {"slightly hurt: the crate first", 0.9f, true, 1},
      {"slightly hurt, only a kit: the kit", 0.9f, false, 0},
      {"full health, only a kit: nothing to gain", 1.0f, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BotMind mind(BotSkill::Normal, 1);
    mind.timing = QuietTiming();
    BotSenses s = StandingSenses();
    s.health = c.health;
    s.bonuses = {{kit, true, true}};
    if (c.withCrate) s.bonuses.push_back({crate, false, true});
    mind.Think(s);
    if (c.want < 0) {
      EXPECT_FALSE(mind.bonusGoal().has_value());
      continue;
    }
    ASSERT_TRUE(mind.bonusGoal().has_value());
    EXPECT_NEAR(BotTestFlat(*mind.bonusGoal(), c.want == 0 ? kit : crate), 0, 1e-4f);
  }
}

// The spawn menu of the HUD as the bot sees it: "SpawnMenu" toggles it; an entry pressed while
// it is open spawns a prop.
struct BotTestMenu {
  bool open = false;
  int spawned = 0;
  void Apply(BotSenses& s, const BotCommands& c) {
    if (c.propEntry >= 0) {
      EXPECT_TRUE(open) << "an entry pressed with the menu shut";
      EXPECT_LT(c.propEntry, s.propEntries);
      ++spawned;
    }
    if (c.spawnMenu) open = !open;
    s.spawnMenuOpen = open;
  }
};

// Left alone it spawns a prop every 20 to 60 s through the menu, closing the menu each time; at
// the room's limit it does not even open the menu.
TEST(BotMindTest, SpawnsAPropEveryTwentyToSixtySecondsAndClosesTheMenu) {
  BotMind mind(BotSkill::Normal, 8);
  BotSenses s = StandingSenses();
  s.propEntries = 15;
  BotTestMenu menu;
  std::vector<float> spawnedAt;
  float openSince = -1, longestOpen = 0;
  for (int frame = 0; frame < 60 * 600; ++frame) {
    const BotCommands c = mind.Think(s);
    const int before = menu.spawned;
    menu.Apply(s, c);
    if (menu.spawned > before) spawnedAt.push_back(mind.clock());
    if (menu.open && openSince < 0) openSince = mind.clock();
    if (!menu.open && openSince >= 0) {
      longestOpen = std::max(longestOpen, mind.clock() - openSince);
      openSince = -1;
    }
  }
  ASSERT_GE(spawnedAt.size(), 9u);  // 600 s at 20..60 s apart (the errand takes a moment)
  EXPECT_LE(spawnedAt.size(), 31u);
  EXPECT_GE(spawnedAt.front(), 20.0f);
  EXPECT_LE(spawnedAt.front(), 61.0f);
  for (std::size_t i = 1; i < spawnedAt.size(); ++i) {
    const float gap = spawnedAt[i] - spawnedAt[i - 1];
    EXPECT_GE(gap, 20.0f) << i;
    EXPECT_LE(gap, 62.0f) << i;
  }
  EXPECT_FALSE(menu.open);
  EXPECT_LT(longestOpen, 1.0f);
  EXPECT_EQ(mind.propsSpawned(), static_cast<int>(spawnedAt.size()));

  BotMind limited(BotSkill::Normal, 8);
  BotSenses l = StandingSenses();
  l.propEntries = 15;
  l.propLimitReached = true;
  BotTestMenu shut;
  for (int frame = 0; frame < 60 * 300; ++frame) {
    const BotCommands c = limited.Think(l);
    EXPECT_FALSE(c.spawnMenu);
    shut.Apply(l, c);
  }
  EXPECT_EQ(shut.spawned, 0);
}

// With an enemy to fight it never opens the menu, however overdue a prop is; a menu open when
// the fight starts is shut.
TEST(BotMindTest, NeverSpawnsWhileFighting) {
  BotMind mind(BotSkill::Hard, 2);
  mind.timing.propMin = mind.timing.propMax = 1;
  BotSenses s = StandingSenses();
  s.propEntries = 15;
  s.enemies = {EnemyAt(10, 20)};
  BotTestMenu menu;
  for (int frame = 0; frame < 60 * 20; ++frame) {
    const BotCommands c = mind.Think(s);
    EXPECT_EQ(c.propEntry, -1);
    EXPECT_FALSE(c.spawnMenu);
    menu.Apply(s, c);
    BotTestStep(s, c);
    s.position = {0, 0, 0};
    s.eye = {0, 1.6f, 0};
  }
  EXPECT_EQ(menu.spawned, 0);

  // Open when an enemy turns up (the menu was opened, the enemy came before the entry).
  BotMind late(BotSkill::Hard, 2);
  BotSenses t = StandingSenses();
  t.spawnMenuOpen = true;
  t.enemies = {EnemyAt(0, 20)};
  bool closed = false;
  for (int frame = 0; frame < 60 && !closed; ++frame) closed = late.Think(t).spawnMenu;
  EXPECT_TRUE(closed);
}

// The gravity gun and a prop as the bot sees them: "NextWeapon" goes round five slots, the
// screen centre is on the prop when the view faces it within 5 degrees and it is within the
// gun's reach, "Fire" on it starts a carry, "Fire" while carrying lets go.
struct BotTestGun {
  Vector3 prop{6, 1, 6};
  int grabs = 0, releases = 0;
  float carriedFor = 0, pushedFor = 0;
  float releaseYaw = 0;
  void Sense(BotSenses& s) {
    const Vector3 d = prop - s.eye;
    const float heading = std::atan2(d.x, d.z) * Mathf::Rad2Deg;
    s.props = {{42, prop}};
    s.aimingAtProp =
        s.slot == 0 && std::fabs(Mathf::DeltaAngle(s.yaw, heading)) < 5 && d.magnitude() < 10;
  }
  void Apply(BotSenses& s, const BotCommands& c) {
    if (c.nextWeapon) s.slot = (s.slot + 1) % 5;
    s.holdsGun = s.slot != 0;
    if (s.carrying) {
      carriedFor += s.dt;
      if (c.plus) pushedFor += s.dt;
    }
    if (c.fire && s.slot == 0) {
      if (s.carrying) {
        s.carrying = false;
        ++releases;
        releaseYaw = s.yaw;
      } else if (s.aimingAtProp) {
        s.carrying = true;
        ++grabs;
      }
    }
  }
};

TEST(BotMindTest, GravityGunTakesAPropCarriesItAndFlingsIt) {
  BotMind mind(BotSkill::Normal, 6);
  mind.timing = QuietTiming();
  mind.timing.gravityMin = mind.timing.gravityMax = 1;
  BotSenses s = StandingSenses();
  BotTestGun gun;
  for (int frame = 0; frame < 60 * 12 && gun.releases == 0; ++frame) {
    gun.Sense(s);
    const BotCommands c = mind.Think(s);
    gun.Apply(s, c);
    BotTestStep(s, c);
  }
  EXPECT_EQ(gun.grabs, 1);
  EXPECT_EQ(gun.releases, 1);
  EXPECT_EQ(mind.flings(), 1);
  // Carried a moment (1 to 2.5 s) and then the fling: the prop pushed out while the view swings.
  EXPECT_GE(gun.carriedFor, 1.0f + BotMind::kFlingSeconds - 0.05f);
  EXPECT_LE(gun.carriedFor, 2.5f + BotMind::kFlingSeconds + 0.2f);
  EXPECT_NEAR(gun.pushedFor, BotMind::kFlingSeconds, 2 * kBotTestDt);
  for (int frame = 0; frame < 10; ++frame) mind.Think(s);
  EXPECT_EQ(mind.activity(), BotActivity::Roam);
}

// Carrying a prop when an enemy shows up: the fling goes its way.
TEST(BotMindTest, FlingsAtAnEnemyInSight) {
  BotMind mind(BotSkill::Hard, 9);
  mind.timing = QuietTiming();
  BotSenses s = StandingSenses();
  s.slot = 0;
  s.holdsGun = false;
  s.carrying = true;
  s.enemies = {EnemyAt(-70, 15)};
  BotTestGun gun;
  for (int frame = 0; frame < 60 * 4 && gun.releases == 0; ++frame) {
    const BotCommands c = mind.Think(s);
    EXPECT_FALSE(c.nextWeapon);  // a switch would drop the prop where it is
    gun.Apply(s, c);
    BotTestStep(s, c);
  }
  ASSERT_EQ(gun.releases, 1);
  EXPECT_LE(std::fabs(Mathf::DeltaAngle(gun.releaseYaw, -70)), 10.0f);
}

// A car and its HUD as the bot sees them: the enter button shows within 3 m of a free car, the
// locked notice within 3 m of a taken one; "Vehicle" in reach of a free car gets in.
struct BotTestCar {
  Vector3 at{0, 0.4f, 12};
  bool free = true;
  bool inSight = true;
  int entered = 0, left = 0;
  void Sense(BotSenses& s) {
    s.cars.clear();
    if (inSight) s.cars.push_back({5, at, free});
    const bool near = BotTestFlat(s.position, at) < 3;
    s.carKeysShown = near && free && !s.car.driving;
    s.carLockedShown = near && !free;
  }
  void Apply(BotSenses& s, const BotCommands& c) {
    if (!c.vehicle) return;
    if (s.car.driving) {
      s.car.driving = false;
      s.alive = true;
      ++left;
    } else if (s.carKeysShown) {
      s.car.driving = true;
      s.car.position = at;
      s.alive = false;  // the character is gone while it drives
      ++entered;
    }
  }
};

TEST(BotMindTest, GetsOnlyIntoAFreeCarInSight) {
  struct Case {
    const char* what;
    bool free, inSight;
    int entered;
  };
  const Case cases[] = {
      {"a free car in sight", true, true, 1},
      {"a taken car", false, true, 0},
      {"a free car out of sight", true, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BotMind mind(BotSkill::Normal, 3);
    mind.timing = QuietTiming();
    mind.timing.carMin = mind.timing.carMax = 1;
    BotSenses s = StandingSenses();
    s.waypoints = {{0, 0, 12}};  // wandering takes it past the car anyway
    BotTestCar car;
    car.free = k.free;
    car.inSight = k.inSight;
    for (int frame = 0; frame < 60 * 15 && car.entered == 0; ++frame) {
      car.Sense(s);
      const BotCommands c = mind.Think(s);
      if (!k.free) {
        EXPECT_FALSE(c.vehicle);
      }
      car.Apply(s, c);
      BotTestStep(s, c);
    }
    EXPECT_EQ(car.entered, k.entered);
    mind.Think(s);  // the first frame at the wheel
    EXPECT_EQ(mind.carsEntered(), k.entered);
    EXPECT_EQ(mind.activity(), k.entered ? BotActivity::Car : BotActivity::Roam);
  }
}

// Told to go for a car (one it just spawned), it does at its next thought, not after its usual
// 30-90 s; without the word it waits for its time.
TEST(BotMindTest, GoesForACarAtOnceWhenToldTo) {
  for (bool told : {true, false}) {
    SCOPED_TRACE(told ? "told" : "not told");
    BotMind mind(BotSkill::Normal, 3);
    mind.timing = QuietTiming();
    mind.timing.carMin = mind.timing.carMax = 1000;
    BotSenses s = StandingSenses();
    BotTestCar car;
    car.Sense(s);
    mind.Think(s);  // its first thought draws its times
    if (told) mind.WantCarNow();
    car.Sense(s);
    mind.Think(s);
    EXPECT_EQ(mind.activity(), told ? BotActivity::Car : BotActivity::Roam);
  }
}

// Somebody else gets in while it walks there: it turns away and never presses "Vehicle".
TEST(BotMindTest, GivesUpACarTakenOnTheWay) {
  BotMind mind(BotSkill::Normal, 3);
  mind.timing = QuietTiming();
  mind.timing.carMin = mind.timing.carMax = 1;
  BotSenses s = StandingSenses();
  BotTestCar car;
  for (int frame = 0; frame < 60 * 10; ++frame) {
    if (mind.clock() > 1.5f) car.free = false;
    car.Sense(s);
    const BotCommands c = mind.Think(s);
    EXPECT_FALSE(c.vehicle);
    car.Apply(s, c);
    BotTestStep(s, c);
  }
  EXPECT_EQ(car.entered, 0);
  EXPECT_EQ(mind.activity(), BotActivity::Roam);
}

// At the wheel: throttle and steer towards a waypoint, and out again once its time is up (braked
// to a stand first).
TEST(BotMindTest, DrivesTowardsWaypointsAndGetsOutAfterItsTime) {
  BotMind mind(BotSkill::Normal, 12);
  mind.timing = QuietTiming();
  BotSenses s = StandingSenses();
  s.alive = false;
  s.car.driving = true;
  s.car.position = {0, 0.4f, 0};
  s.waypoints = {{40, 0, 0}};
  float outAt = -1, throttle = 0;
  int frames = 0;
  bool steeredRight = false;
  for (int frame = 0; frame < 60 * 40 && outAt < 0; ++frame) {
    const BotCommands c = mind.Think(s);
    ++frames;
    throttle += c.vertical;
    steeredRight |= c.horizontal > 0.5f;
    EXPECT_FALSE(c.fire);
    // A simple car: turns by the steer at speed, runs at 8 m/s under throttle.
    s.car.speed = c.jump ? std::max(0.0f, s.car.speed - 20 * s.dt) : 8 * std::max(0.0f, c.vertical);
    s.car.yaw += c.horizontal * 40 * s.dt;
    const float r = s.car.yaw * Mathf::Deg2Rad;
    s.car.position += Vector3{std::sin(r), 0, std::cos(r)} * (s.car.speed * s.dt);
    if (c.vehicle) outAt = mind.clock();
  }
  EXPECT_TRUE(steeredRight);  // the waypoint lies to the right of the car's heading
  EXPECT_GT(throttle / frames, 0.3f);
  ASSERT_GT(outAt, 0);
  EXPECT_GE(outAt, BotTiming{}.driveMin);
  EXPECT_LE(outAt, BotTiming{}.driveMax + 3 + 0.1f);
  EXPECT_EQ(mind.carsEntered(), 1);
}

// A car that does not move under throttle backs off with the wheel turned; stuck again and
// again, the bot gets out long before its time is up.
TEST(BotMindTest, BacksOffWhenTheCarIsStuckAndGetsOutWhenItStaysStuck) {
  BotMind mind(BotSkill::Normal, 12);
  mind.timing = QuietTiming();
  mind.timing.driveMin = mind.timing.driveMax = 100;
  BotSenses s = StandingSenses();
  s.alive = false;
  s.car.driving = true;
  s.waypoints = {{0, 0, 40}};
  float firstReverse = -1, outAt = -1;
  for (int frame = 0; frame < 60 * 30 && outAt < 0; ++frame) {
    const BotCommands c = mind.Think(s);
    if (c.vertical < 0 && firstReverse < 0) firstReverse = mind.clock();
    if (c.vehicle) outAt = mind.clock();
    s.car.speed = 0;  // against a wall whatever it does
  }
  EXPECT_NEAR(firstReverse, BotMind::kStuckSeconds, 0.1f);
  ASSERT_GT(outAt, 0);
  EXPECT_LT(outAt, 20.0f);
  EXPECT_EQ(mind.unstuck(), BotMind::kCarStuckLimit);
}

// On foot against something its probe misses (a low rail, another player): after a few seconds
// of walking without moving it hops and turns well aside.
TEST(BotMindTest, TurnsAndHopsWhenItDoesNotMoveOnFoot) {
  BotMind mind(BotSkill::Normal, 2);
  mind.timing = QuietTiming();
  BotSenses s = StandingSenses();
  s.waypoints = {{0, 0, 30}};
  float hopAt = -1, yawAtHop = 0;
  for (int frame = 0; frame < 60 * 6 && hopAt < 0; ++frame) {
    const BotCommands c = mind.Think(s);
    s.yaw += c.yawDegrees;
    if (c.jump) {
      hopAt = mind.clock();
      yawAtHop = s.yaw;
    }
  }
  ASSERT_GT(hopAt, 0);
  EXPECT_NEAR(hopAt, BotMind::kStuckSeconds, 0.1f);
  EXPECT_EQ(mind.unstuck(), 1);
  float turned = 0;
  for (int frame = 0; frame < 60; ++frame) {
    const BotCommands c = mind.Think(s);
    s.yaw += c.yawDegrees;
    turned = std::max(turned, std::fabs(Mathf::DeltaAngle(yawAtHop, s.yaw)));
  }
  EXPECT_GT(turned, 60.0f);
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
