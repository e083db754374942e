#include "game/bots/BotMind.h"

#include <algorithm>
#include <cmath>

namespace gb::game {

namespace {

constexpr int kFlungStep = 9;  // the gravity gun's errand: the prop let go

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

const char* BotActivityName(BotActivity activity) {
  switch (activity) {
    case BotActivity::Roam:
      return "roam";
    case BotActivity::SpawnProp:
      return "prop";
    case BotActivity::GravityGun:
      return "gravity";
    case BotActivity::Car:
      return "car";
  }
  return "roam";
}

BotMind::BotMind(BotSkill skill, uint64_t seed)
    : skill_(skill),
      spec_(SkillSpecOf(skill)),
      random_(seed),
      pastimes_(seed ^ 0x9e3779b97f4a7c15ull) {}

float BotMind::TurnTowards(float current, float target, float dt) const {
  const float delta = Mathf::DeltaAngle(current, target);
  const float step = spec_.turnDegreesPerSecond * dt;
  return Mathf::Clamp(delta, -step, step);
}

float BotMind::Next(float lo, float hi) {
  return clock_ + pastimes_.Range(lo, std::max(lo, hi));
}

BotCommands BotMind::Think(const BotSenses& s) {
  clock_ += s.dt;
  BotCommands c;
  if (nextPropAt_ < 0) {
    nextPropAt_ = Next(timing.propMin, timing.propMax);
    nextGravityAt_ = Next(timing.gravityMin, timing.gravityMax);
    nextCarAt_ = Next(timing.carMin, timing.carMax);
  }
  if (wantCarNow_) {
    nextCarAt_ = std::min(nextCarAt_, clock_);
    wantCarNow_ = false;
  }
  if (s.car.driving) {
    // At the wheel there is nothing to shoot with: it drives until its time is up.
    targetId_ = 0;
    engaged_ = false;
    fireHeld_ = false;
    Drive(s, c);
    return c;
  }
  if (wasDriving_) {
    // Out of the car, on foot again.
    wasDriving_ = false;
    Finish();
    nextCarAt_ = Next(timing.carMin, timing.carMax);
  }
  if (!s.alive) {
    // Dead: nothing to aim at; the respawn button as soon as the HUD lets it be pressed.
    targetId_ = 0;
    engaged_ = false;
    fireHeld_ = false;
    if (activity_ != BotActivity::Roam) Finish();
    bonusGoal_.reset();
    stuckSince_ = -1;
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

  if (s.carrying) {
    // A prop on the beam: carried a moment, then flung (at the enemy, if one is in sight).
    Carry(s, c);
    fireHeld_ = c.fire;
    return c;
  }
  if (engaged_) {
    // A fight ends every pastime; a spawn menu left open is closed below.
    if (activity_ != BotActivity::Roam) Finish();
    BotEnemy enemy{targetId_, lastSeenPoint_};
    Fight(s, enemy, c);
    // Shoots only at what it sees now.
    if (!seen) c.fire = false;
    stuckSince_ = -1;
  } else {
    if (activity_ == BotActivity::Roam && targetId_ == 0) StartActivity(s);
    switch (activity_) {
      case BotActivity::SpawnProp:
        SpawnProp(s, c);
        break;
      case BotActivity::GravityGun:
        GravityGun(s, c);
        break;
      case BotActivity::Car:
        WalkToCar(s, c);
        break;
      case BotActivity::Roam:
        Wander(s, c);
        break;
    }
    Unstick(s, c);
  }
  // A spawn menu open outside its own errand (a fight broke in, a press got lost): closed.
  if (s.spawnMenuOpen && activity_ != BotActivity::SpawnProp && clock_ - lastMenuPressAt_ >= 0.5f) {
    c.spawnMenu = true;
    lastMenuPressAt_ = clock_;
  }
  if (activity_ != BotActivity::GravityGun) Weapons(s, engaged_, c);
  fireHeld_ = c.fire;
  return c;
}

bool BotMind::StartActivity(const BotSenses& s) {
  if (clock_ >= nextPropAt_) {
    nextPropAt_ = Next(timing.propMin, timing.propMax);
    // The room's limit reached: not even an attempt.
    if (!s.propLimitReached) {
      activity_ = BotActivity::SpawnProp;
      activitySince_ = clock_;
      step_ = 0;
      return true;
    }
  }
  if (clock_ >= nextGravityAt_ && !s.props.empty()) {
    activity_ = BotActivity::GravityGun;
    activitySince_ = clock_;
    targetProp_ = s.props.front().id;
    targetPoint_ = s.props.front().centre;
    targetSeenAt_ = clock_;
    step_ = 0;
    return true;
  }
  if (clock_ >= nextCarAt_) {
    for (const BotCar& car : s.cars) {
      if (!car.free) continue;
      activity_ = BotActivity::Car;
      activitySince_ = clock_;
      targetCar_ = car.id;
      targetPoint_ = car.position;
      targetSeenAt_ = clock_;
      return true;
    }
  }
  return false;
}

void BotMind::Finish() {
  switch (activity_) {
    case BotActivity::SpawnProp:
      nextPropAt_ = Next(timing.propMin, timing.propMax);
      break;
    case BotActivity::GravityGun:
      nextGravityAt_ = Next(timing.gravityMin, timing.gravityMax);
      break;
    case BotActivity::Car:
      nextCarAt_ = Next(timing.carMin, timing.carMax);
      break;
    case BotActivity::Roam:
      break;
  }
  activity_ = BotActivity::Roam;
  targetProp_ = targetCar_ = 0;
  step_ = 0;
  carryUntil_ = flingUntil_ = 0;
}

void BotMind::Aim(const BotSenses& s, Vector3 point, float rate, BotCommands& c) const {
  const Vector3 d = point - s.eye;
  c.yawDegrees = TurnTowards(s.yaw, BotMindHeading(d), s.dt) * rate;
  const float step = spec_.turnDegreesPerSecond * s.dt * rate;
  c.pitchDegrees = Mathf::Clamp(BotMindElevation(d) - s.pitch, -step, step);
}

// The spawn menu's key, one of the entries on its props page, the key again to close it.
void BotMind::SpawnProp(const BotSenses& s, BotCommands& c) {
  const float since = clock_ - activitySince_;
  if (since > 4 || s.propLimitReached) {
    Finish();
    return;
  }
  switch (step_) {
    case 0:  // open the menu
      if (!s.spawnMenuOpen) {
        c.spawnMenu = true;
        lastMenuPressAt_ = clock_;
      }
      step_ = 1;
      break;
    case 1:  // press an entry once the page shows
      if (s.spawnMenuOpen && s.propEntries > 0) {
        c.propEntry = pastimes_.Range(0, s.propEntries);
        ++propsSpawned_;
        step_ = 2;
      } else if (since > 1.5f) {
        step_ = 2;  // the menu never came: close what there is and give up
      }
      break;
    default:  // close it again
      if (!s.spawnMenuOpen) {
        Finish();
      } else if (clock_ - lastMenuPressAt_ >= 0.3f) {
        c.spawnMenu = true;
        lastMenuPressAt_ = clock_;
      }
      break;
  }
}

// Takes the gravity gun in hand, faces a prop in sight, walks up to it and grabs it.
void BotMind::GravityGun(const BotSenses& s, BotCommands& c) {
  if (step_ == kFlungStep) {
    // Flung: done with the gun for a while.
    Finish();
    Wander(s, c);
    return;
  }
  const BotProp* prop = nullptr;
  for (const BotProp& p : s.props)
    if (p.id == targetProp_) prop = &p;
  if (prop) {
    targetPoint_ = prop->centre;
    targetSeenAt_ = clock_;
  }
  if (clock_ - activitySince_ > 8 || clock_ - targetSeenAt_ > 1) {
    Finish();
    return;
  }
  if (s.slot != kGravityGunSlot) {
    if (clock_ - lastSwitchAt_ >= kSwitchCooldown) {
      c.nextWeapon = true;
      lastSwitchAt_ = clock_;
    }
  }
  Aim(s, targetPoint_, 1, c);
  // The gun reaches from the eye, which is behind the character: walks until the prop is well
  // within that reach.
  Vector3 d = targetPoint_ - s.position;
  d.y = 0;
  const float off = std::fabs(Mathf::DeltaAngle(s.yaw, BotMindHeading(d)));
  const float fromEye = (targetPoint_ - s.eye).magnitude();
  if (fromEye > s.gunReach * kGrabShare && d.magnitude() > 1.5f && off < 45 && s.clearAhead > 0.6f)
    c.vertical = 1;
  if (s.slot == kGravityGunSlot && s.aimingAtProp && clock_ - lastFireAt_ >= 0.6f) {
    c.fire = true;
    lastFireAt_ = clock_;
  }
}

// Holding a prop: carries it a moment, then swings the view towards where it goes while pushing
// the prop out, and lets go.
void BotMind::Carry(const BotSenses& s, BotCommands& c) {
  if (activity_ != BotActivity::GravityGun) {
    activity_ = BotActivity::GravityGun;
    activitySince_ = clock_;
  }
  const bool enemy = !s.enemies.empty();
  if (carryUntil_ <= 0) {
    carryUntil_ = clock_ + (enemy ? 0.3f : pastimes_.Range(1.0f, 2.5f));
    flingYaw_ = s.yaw + pastimes_.Range(-100.0f, 100.0f);
  }
  if (enemy) {
    flingYaw_ = BotMindHeading(s.enemies.front().aimPoint - s.eye);
    carryUntil_ = std::min(carryUntil_, clock_ + 0.3f);
  }
  const float rate = spec_.turnDegreesPerSecond * s.dt;
  if (clock_ < carryUntil_) {
    // Carrying: turns a little towards where it will throw, looks level.
    c.yawDegrees = Mathf::Clamp(Mathf::DeltaAngle(s.yaw, flingYaw_ + 40), -rate, rate) * 0.3f;
    c.pitchDegrees = Mathf::Clamp(-s.pitch, -40 * s.dt, 40 * s.dt);
    return;
  }
  if (flingUntil_ <= 0) flingUntil_ = clock_ + kFlingSeconds;
  if (clock_ < flingUntil_) {
    // The swing: full turn rate towards the target, the prop pushed out ahead.
    c.yawDegrees = Mathf::Clamp(Mathf::DeltaAngle(s.yaw, flingYaw_), -rate, rate);
    c.pitchDegrees = Mathf::Clamp(5 - s.pitch, -rate, rate);
    c.plus = true;
    return;
  }
  // Let go (again every 0.6 s while the gun still holds it).
  if (clock_ - lastFireAt_ >= 0.6f) {
    c.fire = true;
    lastFireAt_ = clock_;
    ++flings_;
    step_ = kFlungStep;
  }
  if (clock_ - flingUntil_ > 2) Finish();  // the gun would not let go: try again some other time
}

void BotMind::WalkToCar(const BotSenses& s, BotCommands& c) {
  const BotCar* car = nullptr;
  for (const BotCar& k : s.cars)
    if (k.id == targetCar_) car = &k;
  if (car) {
    targetPoint_ = car->position;
    targetSeenAt_ = clock_;
  }
  // Somebody got in first, it is gone (not there where it was last seen, or out of sight for
  // long), or it takes too long: never an occupied seat.
  Vector3 gap = targetPoint_ - s.position;
  gap.y = 0;
  const float unseen = clock_ - targetSeenAt_;
  if ((car && !car->free) || s.carLockedShown || unseen > 8 ||
      (unseen > 1 && gap.magnitude() < 3) || clock_ - activitySince_ > kCarReachTimeout) {
    Finish();
    return;
  }
  if (s.carKeysShown && clock_ - lastVehicleAt_ >= 1) {
    c.vehicle = true;
    lastVehicleAt_ = clock_;
    return;
  }
  WalkTo(s, targetPoint_, false, c);
}

void BotMind::Drive(const BotSenses& s, BotCommands& c) {
  const BotDriving& car = s.car;
  if (!wasDriving_) {
    wasDriving_ = true;
    activity_ = BotActivity::Car;
    activitySince_ = clock_;
    driveUntil_ = Next(timing.driveMin, timing.driveMax);
    carWaypoint_ = -1;
    reverseUntil_ = 0;
    carStuck_ = 0;
    leaving_ = false;
    stuckSince_ = -1;
    ++carsEntered_;
  }
  if (clock_ >= driveUntil_) leaving_ = true;
  if (leaving_) {
    // Brakes to a stand (3 s at most), then gets out with "Vehicle".
    c.jump = std::fabs(car.speed) > 1;
    if ((!c.jump || clock_ - driveUntil_ > 3) && clock_ - lastVehicleAt_ >= 1) {
      c.vehicle = true;
      lastVehicleAt_ = clock_;
    }
    return;
  }
  if (clock_ < reverseUntil_) {
    c.vertical = -1;
    c.horizontal = reverseSteer_;
    stuckSince_ = -1;
    return;
  }
  // Towards a waypoint at least 15 m off (the car cannot turn onto a nearer one), the next once
  // within 8 m of it or when it lies close behind, inside the turning circle.
  const int count = static_cast<int>(s.waypoints.size());
  const auto flatDistance = [&](int i) {
    Vector3 d = s.waypoints[i] - car.position;
    d.y = 0;
    return d.magnitude();
  };
  const auto offAngle = [&](int i) {
    return Mathf::DeltaAngle(car.yaw, BotMindHeading(s.waypoints[i] - car.position));
  };
  float steer = 0.3f;
  if (count > 0) {
    if (carWaypoint_ < 0 || carWaypoint_ >= count || flatDistance(carWaypoint_) < 8 ||
        (flatDistance(carWaypoint_) < 15 && std::fabs(offAngle(carWaypoint_)) > 100)) {
      int next = pastimes_.Range(0, count);
      for (int tries = 0; tries < count; ++tries, next = (next + 1) % count)
        if (next != carWaypoint_ && flatDistance(next) >= 15) break;
      carWaypoint_ = next;
    }
    steer = Mathf::Clamp(offAngle(carWaypoint_) / 25, -1.0f, 1.0f);
  }
  float throttle = std::fabs(steer) > 0.9f ? 0.6f : 1.0f;
  if (car.speed > 15) throttle = 0;  // a steady pace, not flat out
  // Something ahead: steer hard round it on the freer side, slower; right in front, back off.
  if (car.clearAhead < kCarSteerAway) {
    steer = car.clearLeft > car.clearRight ? -1.0f : 1.0f;
    throttle = std::min(throttle, 0.5f);
    if (car.clearAhead < kCarBackOff) {
      reverseUntil_ = clock_ + 1.2f;
      reverseSteer_ = -steer;
      c.vertical = -1;
      c.horizontal = reverseSteer_;
      return;
    }
  }
  c.vertical = throttle;
  c.horizontal = steer;
  // Stuck against something (or creeping along a wall): under throttle and not 2.5 m further in
  // 2.5 s, it backs off with the wheel the other way; stuck too often, it gets out.
  if (throttle <= 0) {
    stuckSince_ = -1;
    return;
  }
  if (stuckSince_ < 0 || (car.position - stuckFrom_).magnitude() > kCarStuckMetres) {
    stuckFrom_ = car.position;
    stuckSince_ = clock_;
    return;
  }
  if (clock_ - stuckSince_ < kStuckSeconds) return;
  stuckSince_ = -1;
  ++unstuck_;
  if (++carStuck_ >= kCarStuckLimit) {
    leaving_ = true;
    driveUntil_ = clock_;
    return;
  }
  reverseUntil_ = clock_ + 1.5f;
  reverseSteer_ = steer >= 0 ? -1.0f : 1.0f;
  carWaypoint_ = -1;  // that way is blocked: another waypoint after backing off
}

void BotMind::Unstick(const BotSenses& s, BotCommands& c) {
  if (c.vertical <= 0.5f) {
    stuckSince_ = -1;
    return;
  }
  if (stuckSince_ < 0 || (s.position - stuckFrom_).magnitude() > kStuckMetres) {
    stuckFrom_ = s.position;
    stuckSince_ = clock_;
    return;
  }
  if (clock_ - stuckSince_ < kStuckSeconds) return;
  // It means to walk and has not moved: turns well aside and hops.
  avoidYaw_ = s.yaw + (pastimes_.Value() < 0.5f ? -120.0f : 120.0f);
  avoidUntil_ = clock_ + 1.0f;
  c.jump = true;
  ++unstuck_;
  stuckFrom_ = s.position;
  stuckSince_ = clock_;
  if (bonusGoal_) {
    ignoredBonuses_.push_back({*bonusGoal_, clock_ + 30});
    bonusGoal_.reset();
  }
}

void BotMind::ChooseBonus(const BotSenses& s) {
  std::erase_if(ignoredBonuses_, [&](const auto& b) { return b.second < clock_; });
  const auto ignored = [&](Vector3 p) {
    for (const auto& b : ignoredBonuses_)
      if ((b.first - p).magnitude() < 0.5f) return true;
    return false;
  };
  const bool hurt = s.health < kHurtHealth;
  const BotBonus* best = nullptr;
  int bestRank = 3;
  float bestDistance = 1e9f;
  for (const BotBonus& b : s.bonuses) {
    if (!b.inSight || ignored(b.position)) continue;
    Vector3 d = b.position - s.position;
    d.y = 0;
    const float distance = d.magnitude();
    if (distance > kBonusRange) continue;
    // Hurt: health first. Otherwise weapon crates first, health only when not at full health.
    int rank = b.health ? (hurt ? 0 : (s.health < 1 ? 2 : 3)) : 1;
    if (rank >= 3) continue;
    if (rank < bestRank || (rank == bestRank && distance < bestDistance)) {
      best = &b;
      bestRank = rank;
      bestDistance = distance;
    }
  }
  if (!best) {
    // The one it walked to is gone (taken) or out of sight now: on with the waypoints.
    bonusGoal_.reset();
    return;
  }
  if (!bonusGoal_ || (*bonusGoal_ - best->position).magnitude() > 0.5f) bonusSince_ = clock_;
  bonusGoal_ = best->position;
  if (clock_ - bonusSince_ > kBonusGiveUp) {
    ignoredBonuses_.push_back({best->position, clock_ + 30});
    bonusGoal_.reset();
  }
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
  ChooseBonus(s);
  if (bonusGoal_) {
    WalkTo(s, *bonusGoal_, false, c);
    return;
  }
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
  WalkTo(s, s.waypoints[waypoint_], true, c);
}

void BotMind::WalkTo(const BotSenses& s, Vector3 point, bool glance, BotCommands& c) {
  // An obstacle close ahead: turn aside for a moment (and hop, for a low one).
  if (s.clearAhead < kProbeTurnAt && clock_ >= avoidUntil_) {
    avoidYaw_ = s.yaw + (random_.Value() < 0.5f ? -90.0f : 90.0f);
    avoidUntil_ = clock_ + 0.8f;
    c.jump = true;
  }
  // Looks around every few seconds, a glance to one side.
  if (glance && clock_ >= nextLookAround_) {
    lookAroundYaw_ = random_.Range(-70.0f, 70.0f);
    lookAroundUntil_ = clock_ + 0.6f;
    nextLookAround_ = clock_ + random_.Range(2.5f, 5.0f);
  }
  Vector3 d = point - s.position;
  d.y = 0;
  const float distance = d.magnitude();
  float wantYaw = BotMindHeading(d);
  if (clock_ < avoidUntil_)
    wantYaw = avoidYaw_;
  else if (glance && clock_ < lookAroundUntil_)
    wantYaw += lookAroundYaw_;
  // Close to the point it turns at its full rate, so it walks onto it rather than round it.
  const bool near = distance < 3;
  c.yawDegrees = TurnTowards(s.yaw, wantYaw, s.dt) * (near ? 1.0f : 0.6f);
  c.pitchDegrees = Mathf::Clamp(-s.pitch, -40 * s.dt, 40 * s.dt);
  // Walks when it faces roughly the way it wants to go.
  const float off = std::fabs(Mathf::DeltaAngle(s.yaw, wantYaw));
  if (off < (near ? 30 : 60) && s.clearAhead > 0.6f) c.vertical = near ? 0.6f : 1.0f;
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
