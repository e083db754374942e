#include "game/bots/BotMind.h"

#include <cmath>

namespace gb::game {

namespace {

float BotMindHeading(Vector3 d) {
  return std::atan2(d.x, d.z) * Mathf::Rad2Deg;
}

float BotMindElevation(Vector3 d) {
  const float flat = std::sqrt(d.x * d.x + d.z * d.z);
  return std::atan2(d.y, flat) * Mathf::Rad2Deg;
}

}  // namespace

BotSkillSpec SkillSpecOf(BotSkill skill) {
  switch (skill) {
    case BotSkill::Easy:
      return {0.8f, 9.0f, 150.0f};
    case BotSkill::Normal:
      return {0.45f, 4.0f, 270.0f};
    case BotSkill::Hard:
      return {0.25f, 1.5f, 420.0f};
  }
  return {0.45f, 4.0f, 270.0f};
}

std::optional<BotSkill> ParseBotSkill(std::string_view name) {
  if (name == "easy") return BotSkill::Easy;
  if (name == "normal") return BotSkill::Normal;
  if (name == "hard") return BotSkill::Hard;
  return std::nullopt;
}

const char* BotSkillName(BotSkill skill) {
  switch (skill) {
    case BotSkill::Easy:
      return "easy";
    case BotSkill::Normal:
      return "normal";
    case BotSkill::Hard:
      return "hard";
  }
  return "normal";
}

BotMind::BotMind(BotSkill skill, uint64_t seed)
    : skill_(skill), spec_(SkillSpecOf(skill)), random_(seed) {}

float BotMind::TurnTowards(float current, float target, float dt) const {
  const float delta = Mathf::DeltaAngle(current, target);
  const float step = spec_.turnDegreesPerSecond * dt;
  return Mathf::Clamp(delta, -step, step);
}

BotCommands BotMind::Think(const BotSenses& s) {
  clock_ += s.dt;
  BotCommands c;
  if (!s.alive) {
    // Dead: nothing to aim at; the respawn button as soon as the HUD lets it be pressed.
    targetId_ = 0;
    engaged_ = false;
    fireHeld_ = false;
    c.respawn = s.canRespawn;
    return c;
  }

  // Noticing: the nearest enemy in sight; the same one stays noticed while it is in sight.
  const BotEnemy* seen = nullptr;
  for (const BotEnemy& e : s.enemies)
    if (e.id == targetId_) seen = &e;
  if (!seen && !s.enemies.empty()) {
    // A new enemy (or the old one was out of sight too long): the reaction time starts again.
    if (targetId_ == 0 || clock_ - lastSeenAt_ > kLoseTargetSeconds) {
      seen = &s.enemies.front();
      targetId_ = seen->id;
      noticedAt_ = clock_;
      engaged_ = false;
    }
  }
  if (seen) {
    lastSeenAt_ = clock_;
    lastSeenPoint_ = seen->aimPoint;
  } else if (targetId_ != 0 && clock_ - lastSeenAt_ > kLoseTargetSeconds) {
    targetId_ = 0;
    engaged_ = false;
  }
  if (targetId_ != 0 && !engaged_ && clock_ - noticedAt_ >= spec_.reactionSeconds) engaged_ = true;

  if (engaged_) {
    BotEnemy enemy{targetId_, lastSeenPoint_};
    Fight(s, enemy, c);
    // Shoots only at what it sees now.
    if (!seen) c.fire = false;
  } else {
    Wander(s, c);
  }
  Weapons(s, engaged_, c);
  fireHeld_ = c.fire;
  return c;
}

void BotMind::Fight(const BotSenses& s, const BotEnemy& enemy, BotCommands& c) {
  if (clock_ - aimDrawnAt_ >= kAimDriftSeconds) {
    aimYawError_ = random_.Range(-spec_.aimErrorDegrees, spec_.aimErrorDegrees);
    aimPitchError_ = random_.Range(-spec_.aimErrorDegrees, spec_.aimErrorDegrees) * 0.5f;
    aimDrawnAt_ = clock_;
  }
  const Vector3 d = enemy.aimPoint - s.eye;
  const float wantYaw = BotMindHeading(d) + aimYawError_;
  const float wantPitch = BotMindElevation(d) + aimPitchError_;
  c.yawDegrees = TurnTowards(s.yaw, wantYaw, s.dt);
  c.pitchDegrees = Mathf::Clamp(wantPitch - s.pitch, -spec_.turnDegreesPerSecond * s.dt,
                                spec_.turnDegreesPerSecond * s.dt);
  const float off = std::fabs(Mathf::DeltaAngle(s.yaw + c.yawDegrees, BotMindHeading(d)));
  const float offPitch = std::fabs(s.pitch + c.pitchDegrees - BotMindElevation(d));
  const float cone = spec_.aimErrorDegrees + kFireConeDegrees;
  c.fire = s.holdsGun && !s.reloading && s.clip > 0 && off <= cone && offPitch <= cone;
  // Sidesteps while fighting, changing side now and then.
  if (clock_ >= strafeUntil_) {
    strafe_ = random_.Value() < 0.5f ? -1.0f : 1.0f;
    strafeUntil_ = clock_ + random_.Range(0.6f, 1.6f);
  }
  c.horizontal = s.clearAhead > kProbeTurnAt ? strafe_ * 0.6f : 0;
}

void BotMind::Wander(const BotSenses& s, BotCommands& c) {
  if (s.waypoints.empty()) {
    c.yawDegrees = TurnTowards(s.yaw, s.yaw + 30, s.dt) * 0.3f;
    c.pitchDegrees = Mathf::Clamp(-s.pitch, -30 * s.dt, 30 * s.dt);
    return;
  }
  const int count = static_cast<int>(s.waypoints.size());
  const auto flatDistance = [&](int i) {
    Vector3 d = s.waypoints[i] - s.position;
    d.y = 0;
    return d.magnitude();
  };
  if (waypoint_ < 0 || waypoint_ >= count || flatDistance(waypoint_) < kReachWaypoint) {
    int next = random_.Range(0, count);
    if (count > 1 && next == waypoint_) next = (next + 1) % count;
    waypoint_ = next;
  }
  // An obstacle close ahead: turn aside for a moment (and hop, for a low one).
  if (s.clearAhead < kProbeTurnAt && clock_ >= avoidUntil_) {
    avoidYaw_ = s.yaw + (random_.Value() < 0.5f ? -90.0f : 90.0f);
    avoidUntil_ = clock_ + 0.8f;
    c.jump = true;
  }
  // Looks around every few seconds, a glance to one side.
  if (clock_ >= nextLookAround_) {
    lookAroundYaw_ = random_.Range(-70.0f, 70.0f);
    lookAroundUntil_ = clock_ + 0.6f;
    nextLookAround_ = clock_ + random_.Range(2.5f, 5.0f);
  }
  Vector3 d = s.waypoints[waypoint_] - s.position;
  float wantYaw = BotMindHeading(d);
  if (clock_ < avoidUntil_)
    wantYaw = avoidYaw_;
  else if (clock_ < lookAroundUntil_)
    wantYaw += lookAroundYaw_;
  c.yawDegrees = TurnTowards(s.yaw, wantYaw, s.dt) * 0.6f;
  c.pitchDegrees = Mathf::Clamp(-s.pitch, -40 * s.dt, 40 * s.dt);
  // Walks when it faces roughly the way it wants to go.
  const float off = std::fabs(Mathf::DeltaAngle(s.yaw, wantYaw));
  c.vertical = off < 60 && s.clearAhead > 0.6f ? 1.0f : 0.0f;
}

void BotMind::Weapons(const BotSenses& s, bool engaged, BotCommands& c) {
  if (s.reloading) return;
  if (s.holdsGun && s.clip <= 0 && s.reserve > 0) {
    c.reload = true;
    c.fire = false;
    return;
  }
  // The gravity gun or an empty weapon in its hands while fighting, or a dry weapon at any
  // time: on to the next slot (NextWeapon goes round the slots it has).
  const bool dry = s.holdsGun && s.clip <= 0 && s.reserve <= 0;
  if ((dry || (engaged && !s.holdsGun)) && clock_ - lastSwitchAt_ >= kSwitchCooldown) {
    c.nextWeapon = true;
    c.fire = false;
    lastSwitchAt_ = clock_;
  }
}

}  // namespace gb::game
