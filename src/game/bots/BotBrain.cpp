/*
 * Plays the local character through virtual input, much as a person at the controls would. At the
 * thinkHz rate Update takes a snapshot with Sense, hands it to the BotMind for a decision, and
 * lets Act turn the commands into axes, buttons and HUD presses. On the frames between, Act
 * repeats the last commands and pays out the rest of the turn. Sense also fills propButtons_,
 * whose order gives meaning to the entry number in a command. Nothing happens until Start has
 * built the mind, and the input is let go when the bot is disabled or the GameManager is gone.
 */
#include "game/bots/BotBrain.h"

#include "platform/engine/Json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/bots/BotRoster.h"
#include "game/match/GameManager.h"
#include "game/match/GuiManager.h"
#include "game/player/PlayerManager.h"
#include "game/sandbox/Bonus.h"
#include "game/sandbox/BonusManager.h"
#include "game/sandbox/BonusType.h"
#include "game/sandbox/GraviGun.h"
#include "game/sandbox/Prop.h"
#include "game/social/ChatManager.h"
#include "game/social/PlayerProperties.h"
#include "game/util/FindObject.h"
#include "game/vehicles/CarControlCS.h"
#include "game/vehicles/VehicleSeat.h"
#include "game/weapons/WeaponManager.h"
#include "platform/core/Log.h"
#include "platform/engine/Animator.h"
#include "platform/engine/World.h"
#include "platform/input/VirtualInput.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"

namespace gb::game {

namespace {

// Start registers these names and ReleaseAll resets them, so an axis or button that Act drives has
// to be listed here too, or it would stay held after the bot stops.
constexpr const char* kBotAxes[] = {"Horizontal", "Vertical", "Mouse X", "Mouse Y"};
constexpr const char* kBotButtons[] = {"Fire",      "Reload", "NextWeapon", "Jump",
                                       "SpawnMenu", "Plus",   "Vehicle"};
// What a bot says in the chat after a kill.
constexpr const char* kBotKillLines[] = {"gg", "got you", "too slow", "nice try", "again?"};
// Bounds the random pick in ChatOnKill, so it has to match the number of lines above.
constexpr int kBotKillLineCount = 5;

// Heading in degrees about the vertical axis: 0 along +z, 90 along +x, -90 along -x. The height of
// the vector plays no part.
float BotBrainHeading(Vector3 f) {
  return std::atan2(f.x, f.z) * Mathf::Rad2Deg;
}

// Stable while the character lives, which is as long as the bot keeps a target.
int BotBrainEnemyId(const Entity& e) {
  // Built from the address: the low four bits are dropped, 30 bits are kept so the result stays
  // positive in an int, and the last bit is set so it is never 0. Address 0x1000 gives 0x101,
  // which is 257.
  return static_cast<int>((reinterpret_cast<uintptr_t>(&e) >> 4) & 0x3fffffff) | 1;
}

}  // namespace

void BotBrain::Reflect(TypeBuilder<BotBrain>& t) {
  t.Field("skill", &BotBrain::skill)
      .Field("sightRange", &BotBrain::sightRange)
      .Field("fieldOfView", &BotBrain::fieldOfView)
      .Field("mouseXDegrees", &BotBrain::mouseXDegrees)
      .Field("mouseYDegrees", &BotBrain::mouseYDegrees)
      .Field("probeReach", &BotBrain::probeReach)
      .Field("bonusRange", &BotBrain::bonusRange)
      .Field("propRange", &BotBrain::propRange)
      .Field("carRange", &BotBrain::carRange)
      .Field("carProbeReach", &BotBrain::carProbeReach)
      .Field("propMinSeconds", &BotBrain::propMinSeconds)
      .Field("propMaxSeconds", &BotBrain::propMaxSeconds)
      .Field("gravityMinSeconds", &BotBrain::gravityMinSeconds)
      .Field("gravityMaxSeconds", &BotBrain::gravityMaxSeconds)
      .Field("carMinSeconds", &BotBrain::carMinSeconds)
      .Field("carMaxSeconds", &BotBrain::carMaxSeconds)
      .Field("driveMinSeconds", &BotBrain::driveMinSeconds)
      .Field("driveMaxSeconds", &BotBrain::driveMaxSeconds)
      .Field("thinkHz", &BotBrain::thinkHz)
      .Field("seed", &BotBrain::seed)
      .Field("thoughts", &BotBrain::thoughts)
      .Field("chatLines", &BotBrain::chatLines)
      .Field("lastChat", &BotBrain::lastChat)
      .Field("propsSpawned", &BotBrain::propsSpawned)
      .Field("flings", &BotBrain::flings)
      .Field("carsEntered", &BotBrain::carsEntered)
      .Field("drivenMetres", &BotBrain::drivenMetres)
      .Field("unstuck", &BotBrain::unstuck)
      .Field("activity", &BotBrain::activity);
}

std::string BotBrain::BotNickname(const std::string& name) {
  const std::string prefix = kNicknamePrefix;
  // A name that already starts with the prefix comes back unchanged, so applying this twice does
  // not double it.
  if (name.rfind(prefix, 0) == 0) return name;
  return prefix + name;
}

// Takes the hits in the order RaycastAll returns them and lets the first one that is not part of
// self decide, so it relies on the nearest coming first. With a null target, whatever stands in
// the way blocks the view.
bool BotBrain::CanSee(Physics& physics, Vector3 eye, Vector3 point, const Entity* self,
                      const Entity* target) {
  const Vector3 d = point - eye;
  const float distance = d.magnitude();
  // Eye and point practically coincide; the division by the distance below would blow up.
  if (distance < 1e-4f) return true;
  for (const RaycastHit& hit :
       physics.RaycastAll(eye, d * (1 / distance), distance, kAllLayers, QueryTriggers::Ignore)) {
    const Entity* e = hit.entity;
    if (!e) continue;
    if (self && e->IsChildOf(self)) continue;
    return target && e->IsChildOf(target);
  }
  // Nothing on the way: the point is in plain sight (the enemy's collider may lie just beyond).
  return true;
}

void BotBrain::Start() {
  const std::optional<BotSkill> parsed = ParseBotSkill(skill);
  if (!parsed) world().log().Warn("BotBrain: unknown skill '{}', playing normal", skill);
  // A seed of 0 means a fresh one from the world's random numbers; another value gives the mind
  // that same seed on each run.
  const uint64_t s = seed != 0 ? static_cast<uint64_t>(seed) : world().random().NextU32();
  BotRoster::Of(world());
  mind_ = std::make_unique<BotMind>(parsed.value_or(BotSkill::Normal), s);
  VirtualInput& input = world().input();
  for (const char* a : kBotAxes) input.RegisterAxis(a);
  for (const char* b : kBotButtons) input.RegisterButton(b);
}

void BotBrain::OnDisable() {
  ReleaseAll();
}

// Puts the axes at 0 and the buttons up. The registration checks let it run from OnDisable even if
// Start never got to register the names.
void BotBrain::ReleaseAll() {
  VirtualInput& input = world().input();
  for (const char* a : kBotAxes)
    if (input.IsAxisRegistered(a)) input.SetAxis(a, 0);
  for (const char* b : kBotButtons)
    if (input.IsButtonRegistered(b)) input.SetButton(b, false);
}

// Builds the snapshot for one thought. The order matters: the respawn button is read before the
// early returns because a dead bot needs it, and the car is looked at before the alive test
// because a driving bot has no active character. A driver gets car data and waypoints, a dead bot
// little more than canRespawn, and the other fields keep their defaults.
BotSenses BotBrain::Sense(float dt) {
  BotSenses s;
  s.dt = dt;
  GameManager* gm = GameManager::Instance(world());
  Entity* self = gm ? gm->player.Get() : nullptr;
  PlayerManager* health = self ? self->GetComponent<PlayerManager>() : nullptr;
  // Without a PlayerManager, being active in the scene is enough to count as alive.
  s.alive = self && self->activeInHierarchy() && (!health || !health->death);
  if (GuiManager* gui = GuiManager::Instance(world()))
    if (Button* b = gui->respawn_button.Get())
      s.canRespawn = b->entity().activeInHierarchy() && b->IsInteractable();
  Physics* physics = world().tryPhysics();
  // At the wheel: the character is gone while it drives; the car is what it sees from.
  BotRoster& roster = BotRoster::Of(world());
  for (CarControlCS* car : roster.cars()) {
    // The first car that can be driven is taken as the bot's own, and the break at the end of the
    // loop stops the search there.
    if (!car->canDrive) continue;
    const Transform& t = car->entity().transform();
    BotDriving& d = s.car;
    d.driving = true;
    d.position = t.position();
    const Vector3 f = t.forward();
    d.yaw = BotBrainHeading(f);
    // Signed speed: negative while reversing.
    d.speed = car->currentSpeed / CarControlCS::kMilesPerHourPerMetre * (car->reversing ? -1 : 1);
    Vector3 flat{f.x, 0, f.z};
    // A car pointing straight up or down has no usable flat heading, so the clearances then keep
    // their defaults.
    if (physics && flat.magnitude() > 1e-3f) {
      flat = flat.normalized();
      // Low and high, so a kerb or a pool's rim counts as much as a wall.
      const auto probe = [&](float degrees) {
        // Turns the flat heading about the vertical, positive degrees to the right: facing +z (0,
        // 0, 1), 30 degrees gives (0.5, 0, 0.87).
        const float r = degrees * Mathf::Deg2Rad;
        const Vector3 dir{flat.x * std::cos(r) + flat.z * std::sin(r), 0,
                          -flat.x * std::sin(r) + flat.z * std::cos(r)};
        // Stays this large when neither ray hits anything; otherwise the shorter of the low and
        // high distances wins.
        float clear = 1e9f;
        for (float height : {0.05f, 0.7f}) {
          // All three probes start 2.2 units ahead of the car's position, so the distances count
          // from there and not from its centre.
          const Vector3 from = d.position + Vector3{0, height, 0} + flat * 2.2f;
          for (const RaycastHit& hit :
               physics->RaycastAll(from, dir, carProbeReach, kAllLayers, QueryTriggers::Ignore)) {
            // Parts of the car itself are passed over; the first other hit ends this ray.
            if (hit.entity && hit.entity->IsChildOf(&car->entity())) continue;
            clear = std::min(clear, hit.distance);
            break;
          }
        }
        return clear;
      };
      d.clearAhead = probe(0);
      d.clearLeft = probe(-30);
      d.clearRight = probe(30);
    }
    break;
  }
  if (s.car.driving) {
    AddWaypoints(s);
    return s;
  }
  if (!s.alive) return s;
  if (health) s.health = health->current_hp / PlayerManager::kMaxHp;

  s.position = self->transform().position();
  Vector3 forward = self->transform().forward();
  // Fallback eye for a world without a main camera. With one, both the eye and the view direction
  // come from the camera, so the sight tests match what is on screen.
  s.eye = s.position + Vector3{0, 1.6f, 0};
  if (const Camera* cam = Camera::main(world())) {
    s.eye = cam->entity().transform().position();
    forward = cam->entity().transform().forward();
  }
  s.yaw = BotBrainHeading(forward);
  // Rounding can push forward.y slightly past 1, where asin gives NaN, hence the clamp. A
  // forward.y of 0.5 is a pitch of 30 degrees up.
  s.pitch = std::asin(Mathf::Clamp(forward.y, -1.0f, 1.0f)) * Mathf::Rad2Deg;

  if (WeaponManager* wm = self->GetComponent<WeaponManager>()) {
    s.slot = wm->current_weapon();
    s.reloading = wm->IS_RELOADING();
    const Weapon* w = wm->CurrentWeapon();
    // The gravity gun sits in a weapon slot as well but does not count as a gun; its clip and
    // reserve are still read below.
    s.holdsGun = w && s.slot != WeaponManager::kGravityGunSlot;
    if (w) {
      s.clip = w->AMMO_IN_CLIP;
      s.reserve = w->HAS_AMMO;
    }
  }

  // The probe ahead: a ray at knee height along the way the view faces.
  Vector3 flat{forward.x, 0, forward.z};
  // Looking straight up or down leaves no flat direction to probe, and clearAhead keeps its
  // default.
  if (physics && flat.magnitude() > 1e-3f) {
    flat = flat.normalized();
    const Vector3 knee = s.position + Vector3{0, 0.5f, 0};
    for (const RaycastHit& hit :
         physics->RaycastAll(knee, flat, probeReach, kAllLayers, QueryTriggers::Ignore)) {
      if (hit.entity && hit.entity->IsChildOf(self)) continue;
      s.clearAhead = hit.distance;
      break;
    }
  }

  AddWaypoints(s);

  // Enemies: the other characters in the room that stand (a copy's lying pose is the animator's
  // "death"), within range and the field of view, in sight through the physics layer.
  struct Candidate {
    float distance;
    BotEnemy enemy;
  };
  // The cheap tests on state, range and angle come first, so a ray is cast just for characters
  // that passed them.
  std::vector<Candidate> found;
  for (PlayerManager* other : roster.characters()) {
    Entity& e = other->entity();
    if (&e == self || other->death) continue;
    if (const Animator* anim = e.GetComponent<Animator>(); anim && anim->GetBool("death")) continue;
    const Vector3 point = e.transform().position() + Vector3{0, kChestHeight, 0};
    const Vector3 d = point - s.eye;
    const float distance = d.magnitude();
    if (distance > sightRange) continue;
    // DeltaAngle takes the short way round: headings of 170 and -170 are 20 degrees apart, not
    // 340. Only the heading is compared, so height does not matter here.
    const float off = std::fabs(Mathf::DeltaAngle(s.yaw, BotBrainHeading(d)));
    // fieldOfView is the full width, so 120 allows 60 degrees to each side.
    if (off > fieldOfView * 0.5f) continue;
    // Without physics there is nothing to block the view, and the character counts as seen.
    if (physics && !CanSee(*physics, s.eye, point, self, &e)) continue;
    found.push_back({distance, {BotBrainEnemyId(e), point}});
  }
  // BotEnemy carries no distance, so the order of the list is what tells the mind who is nearest.
  std::sort(found.begin(), found.end(),
            [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  for (const Candidate& c : found) s.enemies.push_back(c.enemy);
  // Has to come last, as it reads the position and eye set above.
  SenseSandbox(s, self, forward);
  return s;
}

// Appends to the list and skips handles whose entity is gone. A point in both lists appears twice.
void BotBrain::AddWaypoints(BotSenses& s) const {
  // The map's spawn and bonus points.
  if (GameManager* gm = GameManager::Instance(world()))
    for (const Handle<Entity>& h : gm->spawn_points)
      if (const Entity* e = h.Get()) s.waypoints.push_back(e->transform().position());
  if (BonusManager* bm = BonusManager::Instance(world()))
    for (const Handle<Entity>& h : bm->spawn_points)
      if (const Entity* e = h.Get()) s.waypoints.push_back(e->transform().position());
}

// Adds bonuses, HUD state, props and cars to a snapshot whose position and eye are already set.
// Beyond filling s it rebuilds propButtons_, which Act uses to press the chosen entry.
void BotBrain::SenseSandbox(BotSenses& s, Entity* self, Vector3 forward) {
  Physics* physics = world().tryPhysics();
  const auto sees = [&](Vector3 point, const Entity* target) {
    return !physics || CanSee(*physics, s.eye, point, self, target);
  };
  // Height is left out, so a bonus one floor up counts by its distance on the ground. Props below
  // use the full distance instead.
  const auto flatDistance = [&](Vector3 p) {
    Vector3 d = p - s.position;
    d.y = 0;
    return d.magnitude();
  };

  // Bonuses on the map, nearest first; whether each is in plain sight.
  std::vector<std::pair<float, BotBonus>> bonuses;
  BotRoster& roster = BotRoster::Of(world());
  for (Bonus* b : roster.bonuses()) {
    if (b->got) continue;
    const Vector3 p = b->entity().transform().position();
    const float distance = flatDistance(p);
    if (distance > bonusRange) continue;
    bonuses.push_back({distance, {p, b->type == static_cast<int>(BonusType::Hp), false}});
  }
  std::sort(bonuses.begin(), bonuses.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [distance, bonus] : bonuses) {
    // Hidden bonuses stay in the list with inSight false. No target is passed, so a collider hit
    // before the bonus's position counts as blocking.
    bonus.inSight = sees(bonus.position, nullptr);
    s.bonuses.push_back(bonus);
  }

  // The spawn menu and its props page, as shown on the HUD.
  propButtons_.clear();
  Entity* hud = world().FindWithTag("PlayerCanvas");
  if (GuiManager* gui = GuiManager::Instance(world())) {
    if (Entity* menu = gui->spawn_menu.Get()) s.spawnMenuOpen = menu->activeInHierarchy();
    for (const Handle<Entity>& h : gui->gravity_buttons)
      if (const Entity* e = h.Get(); e && e->activeInHierarchy()) s.carrying = true;
  }
  if (s.spawnMenuOpen)
    if (Entity* page = FindObject::Find(hud, "PropsMenu"); page && page->activeInHierarchy()) {
      std::vector<Button*> entries;
      page->GetComponentsInChildren<Button>(entries);
      // The mind sees just the number of entries and answers with an index into this list, so the
      // filter and the order here define what that index means.
      for (Button* b : entries)
        if (b->entity().activeInHierarchy() && b->IsInteractable()) propButtons_.push_back(b);
      s.propEntries = static_cast<int>(propButtons_.size());
    }
  if (GameManager* gm = GameManager::Instance(world())) {
    const int limit = gm->MaxProps();
    // A negative limit means no limit, while 0 counts as reached at once.
    s.propLimitReached = limit >= 0 && gm->ScenePropCount() >= limit;
  }

  // The gravity gun: what the screen centre is on, and the props it could walk up to.
  float reach = 10;
  // A gun with no positive max_distance leaves the reach at 10.
  if (const GraviGun* gun = self->GetComponentInChildren<GraviGun>(true))
    if (gun->max_distance > 0) reach = gun->max_distance;
  s.gunReach = reach;
  if (physics)
    for (const RaycastHit& hit :
         physics->RaycastAll(s.eye, forward, reach, kAllLayers, QueryTriggers::Ignore)) {
      if (hit.entity && hit.entity->IsChildOf(self)) continue;
      // The first hit outside the bot's own body decides, so a prop behind a wall does not count
      // as aimed at.
      s.aimingAtProp = hit.entity && hit.entity->CompareTag("Prop");
      break;
    }
  std::vector<std::pair<float, Prop*>> props;
  for (Prop* p : roster.props()) {
    if (!p->CanGet() || p->local_take) continue;
    const float distance = (p->entity().transform().position() - s.position).magnitude();
    if (distance <= propRange) props.push_back({distance, p});
  }
  std::sort(props.begin(), props.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  constexpr std::size_t kBotPropLooks = 6;  // the nearest few are enough
  // The cap counts props looked at, not props seen: if two of the nearest six are hidden, four are
  // reported and the seventh is not tried.
  for (std::size_t i = 0; i < props.size() && i < kBotPropLooks; ++i) {
    Entity& e = props[i].second->entity();
    const Vector3 centre = e.transform().position();
    if (sees(centre, &e)) s.props.push_back({BotBrainEnemyId(e), centre});
  }

  // Cars in sight, free or driven; and the HUD's offer to get in or its "taken" notice.
  std::vector<std::pair<float, CarControlCS*>> cars;
  for (CarControlCS* car : roster.cars()) {
    const float distance = flatDistance(car->entity().transform().position());
    if (distance <= carRange) cars.push_back({distance, car});
  }
  std::sort(cars.begin(), cars.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [distance, car] : cars) {
    Entity& e = car->entity();
    const Vector3 p = e.transform().position();
    // Aims 0.8 above the car's position, clear of the ground. Occupied cars are reported too,
    // marked as not free.
    if (sees(p + Vector3{0, 0.8f, 0}, &e))
      s.cars.push_back({BotBrainEnemyId(e), p, !car->occupied});
  }
  if (Entity* keys = FindObject::Find(hud, "CarKeys")) s.carKeysShown = keys->activeInHierarchy();
  if (Entity* locked = FindObject::Find(hud, VehicleSeat::kLockedNotice))
    s.carLockedShown = locked->activeInHierarchy();
}

// Returns this frame's step and takes it off left. With a whole of 30 and a share of 0.25 a step
// is 7.5; once only 3 is left the step is 3, and then 0. Comparing sizes without sign makes left
// turns work the same way.
float BotBrain::TurnShare(float& left, float whole, float share) {
  // This frame's part of the turn decided for the think period, never past what is left of it.
  const float part = whole * share;
  const float step = std::fabs(part) < std::fabs(left) ? part : left;
  left -= step;
  return step;
}

// Sends one frame of commands. The share is the part of the think period this frame covers, and
// thought is true on the frame the decision was made.
void BotBrain::Act(const BotCommands& c, float share, bool thought) {
  VirtualInput& input = world().input();
  const float yaw = TurnShare(yawLeft_, c.yawDegrees, share);
  const float pitch = TurnShare(pitchLeft_, c.pitchDegrees, share);
  input.SetAxis("Horizontal", c.horizontal);
  input.SetAxis("Vertical", c.vertical);
  // The setting is degrees turned per unit of axis, so 3 degrees at 1.5 per unit sends 2. A
  // setting of 0 or less turns that axis off instead of dividing by it.
  input.SetAxis("Mouse X", mouseXDegrees > 0 ? yaw / mouseXDegrees : 0);
  input.SetAxis("Mouse Y", mouseYDegrees > 0 ? pitch / mouseYDegrees : 0);
  input.SetButton("Fire", c.fire);
  input.SetButton("Reload", c.reload);
  input.SetButton("NextWeapon", c.nextWeapon);
  input.SetButton("Jump", c.jump);
  input.SetButton("SpawnMenu", c.spawnMenu);
  input.SetButton("Plus", c.plus);
  input.SetButton("Vehicle", c.vehicle);
  // The HUD's buttons are pressed once, when it decides to.
  if (!thought) return;
  // Sense refills the list only for a living bot on foot, so it may date from an earlier thought;
  // the index and the handle are both checked before the press.
  if (c.propEntry >= 0 && c.propEntry < static_cast<int>(propButtons_.size()))
    if (Button* b = propButtons_[c.propEntry].Get()) b->Press();
  if (c.respawn)
    if (GuiManager* gui = GuiManager::Instance(world()))
      if (Button* b = gui->respawn_button.Get()) b->Press();
}

void BotBrain::Update() {
  if (!mind_) return;
  // Outside a match (the menus) the bot keeps its hands off the input.
  if (!GameManager::Instance(world())) {
    // Released once on leaving the match. Doing it each frame would overwrite what others set on
    // these axes in the menus.
    if (acting_) ReleaseAll();
    acting_ = false;
    sinceThought_ = 0;
    // Makes the bot think on its first frame in the next match instead of waiting out a period.
    thoughtOnce_ = false;
    return;
  }
  acting_ = true;
  const float dt = world().time().deltaTime;
  sinceThought_ += dt;
  // It thinks (senses, decides, probes and looks along its rays) thinkHz times a second, not
  // every frame; in between it holds its commands and spreads the turn it decided over the
  // frames of the period. A frame within a thousandth of the period counts as reaching it.
  const float period = thinkHz > 0 ? 1.0f / thinkHz : 0;
  // With thinkHz at 0 or below the period is 0 and the bot thinks every frame.
  if (!thoughtOnce_ || sinceThought_ >= period * 0.999f) {
    // Copied before each thought, so changes to the fields take effect while the bot plays.
    mind_->timing = {propMinSeconds, propMaxSeconds, gravityMinSeconds, gravityMaxSeconds,
                     carMinSeconds,  carMaxSeconds,  driveMinSeconds,   driveMaxSeconds};
    // The mind gets the time since its last thought, not the frame time, so its own timers keep
    // pace.
    const BotSenses senses = Sense(thoughtOnce_ ? sinceThought_ : dt);
    // The time the turn is spread over. At 10 thoughts a second and 60 frames, 0.1 s makes each
    // frame's share about a sixth. If one frame takes 0.2 s, the share is 1 and the whole turn
    // happens at once.
    thinkSeconds_ = std::max(thoughtOnce_ ? sinceThought_ : dt, period);
    sinceThought_ = 0;
    thoughtOnce_ = true;
    ++thoughts;
    last_ = mind_->Think(senses);
    // Whatever was left of the previous turn is dropped, since the new one was worked out from the
    // current view.
    yawLeft_ = last_.yawDegrees;
    pitchLeft_ = last_.pitchDegrees;
    Act(last_, thinkSeconds_ > 0 ? dt / thinkSeconds_ : 1, true);
    ChatOnKill();
    propsSpawned = mind_->propsSpawned();
    flings = mind_->flings();
    carsEntered = mind_->carsEntered();
    unstuck = mind_->unstuck();
    activity = BotActivityName(mind_->activity());
    if (senses.car.driving) {
      // Adds the straight line between two thoughts, and only if the last thought was at the wheel
      // too; otherwise the walk from one car to the next would count as driven.
      if (hadCarPose_) drivenMetres += (senses.car.position - lastCarPosition_).magnitude();
      lastCarPosition_ = senses.car.position;
    }
    hadCarPose_ = senses.car.driving;
    return;
  }
  Act(last_, thinkSeconds_ > 0 ? dt / thinkSeconds_ : 1, false);
}

// Sends one chat line when the kill count has risen since the last thought, however many kills
// that was. A kills_ of -1 means no count is known yet: a first reading of 4 is just stored, and a
// later 5 brings a line.
void BotBrain::ChatOnKill() {
  NetworkService* net = world().tryNetwork();
  if (!net || !net->inRoom()) {
    kills_ = -1;
    return;
  }
  const int kills = PlayerProperties::GetKills(net->localPlayer());
  if (kills_ >= 0 && kills > kills_)
    if (ChatManager* chat = ChatManager::Instance(world())) {
      lastChat = kBotKillLines[world().random().Range(0, kBotKillLineCount)];
      ++chatLines;
      chat->SendMessagePlayer(lastChat);
    }
  // Stored on a drop as well, so after a reset from 5 to 0 the next kill is noticed.
  kills_ = kills;
}

}  // namespace gb::game
