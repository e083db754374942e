// The weapon manager across two clients: what a shot sends ("ParticleHit", "TakeDamage",
// "TakeDamageProp", the launches), the fire-rate gate, reloads, selection, bonuses, and what the
// other client's copy shows and plays.
//
// Targets are small colliders put exactly on the shooter's camera rays (the spread offsets are
// read from a copy of the shooter's random generator before the shot), so each case knows which
// ray hits what.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MatchRig.h"
#include "game/audio/SoundRecipes.h"
#include "game/match/GuiManager.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerMyController.h"
#include "game/sandbox/Prop.h"
#include "game/util/MyUtils.h"
#include "game/weapons/Weapon.h"
#include "game/weapons/WeaponManager.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleSystem.h"
#include "platform/ui/Text.h"

namespace gb::game::match_test {
namespace {

// Runs two clients in one process and checks what the host's shots do on both sides. SetUp puts
// them in a room, gives each a character and finds each character's copy on the other client. A
// typical test predicts the coming shot's rays, places targets on them, calls Shoot, and then
// reads recorded remote calls, played sounds, log lines or the ammunition text. The shooter's side
// can be read straight after Shoot, while the guest's side needs the rig to run first. Prediction
// and shot must stay together, because the shot advances the random generator that the prediction
// copied.
const std::shared_ptr<const ClipLibrary>& WeaponClips() {
  // The static is filled on the first call, so both clients and later tests in the process share
  // one loaded library.
  static const std::shared_ptr<const ClipLibrary> clips =
      ClipLibrary::Load(GRAVBOX_DATA_DIR, game::SoundRecipes());
  return clips;
}

// Remote calls of one name arriving on one identity, with their arguments.
struct CallLog {
  std::vector<NetValue::Array> calls;
  int Count() const { return static_cast<int>(calls.size()); }
  // ParticleHit carries seven arguments, six floats and then the kind: 1 for blood, 0 for an
  // impact on a wall or a prop. The size test comes first so that a[6] is never read from a
  // shorter call.
  int CountKind(int kind) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const auto& a) {
      return a.size() == 7 && a[6].AsInt() == kind;
    }));
  }
};

// The handler keeps a reference to log, so the log must live as long as calls can still arrive.
// Tests empty a log with `hits = {}`, which resets the same object and keeps the handler attached
// to it. A failed assertion here leaves only this helper, not the test that called it.
void RecordCalls(NetworkIdentity* id, const std::string& method, CallLog& log) {
  ASSERT_NE(id, nullptr);
  id->AddRpcHandler(id, method,
                    [&log](Component&, const NetValue::Array& args, const RpcInfo&, std::string&) {
                      log.calls.push_back(args);
                      return true;
                    });
}

// The values index both `weapons` and `has_weapons`. Slot 7 exists as well but has no name here,
// because no test picks it out by name.
enum Slot {
  kGravity = 0,
  kM4 = 1,
  kAk = 2,
  kShotgun = 3,
  kRpg = 4,
  kGrenade = 5,
  kSniper = 6,
  kFlame = 8
};

class WeaponsAcrossClients : public ::testing::Test {
 protected:
  // Each stage waits for the one before: both clients in the lobby, the host in its room, the
  // guest in the same room, then both characters known on both sides. A failed assertion in SetUp
  // makes gtest skip the test body, so tests may use the pointers without checking them.
  void SetUp() override {
    WeaponClips()->RegisterAssetKind(rig.assets());
    for (MatchClient* c : {&host, &guest}) {
      // The comparison serves as the index: false gives 0 for the host, true gives 1 for the
      // guest. Played takes the same numbers.
      audio[c == &guest] = InstallAudio(*c->world, WeaponClips(), AudioOutputChoice::Null);
      Entity* floor = c->world->CreateEntity("Floor");
      floor->transform().SetPosition({0, -0.5f, 0});
      floor->transform().SetLocalScale({200, 1, 200});
      floor->AddComponent<BoxCollider>();
      // The nickname comes back as the second argument of TakeDamage, which is how tests tell that
      // Ann fired.
      c->net->SetNickName(c == &host ? "Ann" : "Ben");
      c->net->ConnectUsingSettings("weapon-test");
    }
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inLobby() && guest.net->inLobby(); }));
    host.net->CreateRoom("Range", {});
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inRoom(); }));
    guest.net->JoinRoom("Range");
    ASSERT_TRUE(rig.RunUntil([&] { return guest.net->inRoom(); }));

    // The host's HUD read-out, as the HUD template will carry it.
    Entity* hud = host.world->CreateEntity("Hud");
    // Tests compare the text written here, so they cover what the player reads as well as the
    // weapon's counters.
    gui = hud->AddComponent<GuiManager>();
    gui->bullets_text = host.world->CreateEntity("Bullets", hud)->AddComponent<Text>();

    mine = host.net->Instantiate("MyPlayer", {0, 0, 0}, Quaternion::identity);
    theirs = guest.net->Instantiate("MyPlayer", {30, 0, 0}, Quaternion::identity);
    // A character has the same view id on both clients, so the id taken from the owner's object
    // finds the copy on the other one.
    const int mineId = mine->GetComponent<NetworkIdentity>()->viewId();
    const int theirsId = theirs->GetComponent<NetworkIdentity>()->viewId();
    ASSERT_TRUE(rig.RunUntil(
        [&] { return guest.net->Find(mineId) != nullptr && host.net->Find(theirsId) != nullptr; }));
    mineCopy = &guest.net->Find(mineId)->entity();
    theirsCopy = &host.net->Find(theirsId)->entity();
    rig.Run(0.5f);
    // SetUp makes no camera of its own, so the assertion below fails if nothing else has supplied
    // the host with a main camera.
    cam = Camera::main(*host.world);
    ASSERT_NE(cam, nullptr);
  }

  WeaponManager* Wm(Entity* e) { return e->GetComponent<WeaponManager>(); }
  Weapon* W(Entity* e, int slot) { return Wm(e)->WeaponAt(slot); }
  NetworkIdentity* Id(Entity* e) { return e->GetComponent<NetworkIdentity>(); }

  // The viewport offsets the next shot of `rays` spread rays will take.
  std::vector<Vector2> NextSpread(int rays, float spread) {
    // Drawing from a copy leaves the world's generator where it was, so the shot draws these same
    // numbers. Anything else that draws in between would move the rays off their targets, and two
    // predictions without a shot between them give equal offsets.
    Random probe = host.world->random();
    std::vector<Vector2> out;
    for (int i = 0; i < rays; ++i) {
      // Each ray takes two draws, x and then y. A changed order or number of draws would shift
      // this ray and the ones after it.
      const float a = MyUtils::RandomValue(probe, spread);
      const float b = MyUtils::RandomValue(probe, spread);
      out.push_back({a, b});
    }
    return out;
  }
  // Offsets count from the middle of the viewport: an offset of (0.02, -0.01) gives the ray
  // through (0.52, 0.49). The distance is measured along the ray from its origin.
  Vector3 OnRay(Vector2 offset, float distance) {
    return cam->ViewportPointToRay({0.5f + offset.x, 0.5f + offset.y, 0}).GetPoint(distance);
  }
  // A small collider at point under parent (null: a free-standing wall piece).
  Entity* Target(Entity* parent, Vector3 point, const std::string& tag) {
    // The target exists only in the host's world, where the shot is cast, so the guest learns of a
    // hit only through remote calls. A parent makes the hit count for that character or prop,
    // wherever the parent itself stands.
    Entity* e = host.world->CreateEntity("Target", parent);
    e->SetTag(tag);
    // The point is a world position and is set after parenting, so the sphere lies on the ray
    // whatever the parent's own position is.
    e->transform().SetPosition(point);
    e->AddComponent<SphereCollider>()->SetRadius(0.05f);
    targets.push_back(e);
    return e;
  }
  // Call this before placing targets for the next shot, since a leftover sphere could stop a new
  // ray. The list is emptied too, so that no entity is destroyed twice.
  void ClearTargets() {
    for (Entity* e : targets) host.world->Destroy(e);
    targets.clear();
  }
  // One attack now, with the weapon in slot: aiming, cooldown passed.
  void Shoot(int slot) {
    // TryAttack is called directly, without running a frame, so nothing else happens between the
    // prediction and the shot. The aim and the cooldown are therefore set by hand instead of
    // through held fire and waiting.
    WeaponManager* wm = Wm(mine);
    if (wm->current_local_weapon != slot) wm->ChangeWeapon(slot);
    mine->GetComponent<PlayerMyController>()->aiming = true;
    W(mine, slot)->NEXT_ATTACK_EVENT = 0;
    // The targets were created after the last frame, so their positions must be pushed to the
    // physics world before rays are cast against them.
    host.world->physics().SyncTransforms();
    wm->TryAttack();
  }
  int Played(int client, const std::string& clip) {
    // The record builds up over the whole test. Where earlier sounds of the same clip are
    // possible, take the count beforehand and compare the difference.
    const auto& played = audio[client]->nullOutput()->played();
    return static_cast<int>(std::count_if(played.begin(), played.end(),
                                          [&](const PlayRecord& r) { return r.clip == clip; }));
  }
  std::string Bullets() { return gui->bullets_text->text(); }
  int LogCount(MatchClient& c, const std::string& needle) {
    int n = 0;
    // This matches a substring in everything logged so far, so a short needle also counts
    // unrelated lines that happen to contain it.
    for (const LogLine& line : c.world->log().Capture())
      if (line.text.find(needle) != std::string::npos) ++n;
    return n;
  }
  // The button keeps this state until the next call, so a test that holds fire must also release
  // it.
  void HoldFire(bool down) { host.world->input().SetButton("Fire", down); }

  // Must stay above host and guest: members are initialised in declaration order, and both
  // references come from calls on the rig.
  MatchRig rig;
  MatchClient& host = rig.AddClient("host");
  MatchClient& guest = rig.AddClient("guest");
  AudioSystem* audio[2] = {};  // host, guest
  GuiManager* gui = nullptr;
  Entity* mine = nullptr;        // the host's character, on the host
  Entity* mineCopy = nullptr;    // the same character on the guest
  Entity* theirs = nullptr;      // the guest's character, on the guest
  Entity* theirsCopy = nullptr;  // the same character on the host
  Camera* cam = nullptr;
  std::vector<Entity*> targets;
};

TEST_F(WeaponsAcrossClients, TheCharacterStartsWithTheGravityGunAndNineSlots) {
  WeaponManager* wm = Wm(mine);
  ASSERT_GE(wm->weapons.size(), 9u);
  EXPECT_EQ(wm->current_local_weapon, 0);
  // Comparing whole vectors also fixes the number of flags at exactly nine, whereas `weapons` may
  // hold more.
  EXPECT_EQ(wm->has_weapons,
            (std::vector<bool>{true, false, false, false, false, false, false, false, false}));
  EXPECT_EQ(W(mine, kSniper)->entity().name(), "Sniper");
  EXPECT_EQ(wm->FlameThrower.Get(), W(mine, kFlame));
  for (int i = 0; i < static_cast<int>(wm->weapons.size()); ++i) {
    EXPECT_EQ(W(mine, i)->entity().activeSelf(), i == 0) << "slot " << i << " on the owner";
    EXPECT_EQ(W(mineCopy, i)->entity().activeSelf(), i == 0) << "slot " << i << " on the copy";
  }
}

TEST_F(WeaponsAcrossClients, HoldingFireWithTheGravityGunAimsButNeverAttacks) {
  CallLog hits;
  RecordCalls(Id(mine), "ParticleHit", hits);
  const int shotsBefore = Played(0, "rifle_shot");
  HoldFire(true);
  rig.Run(1.0f);
  EXPECT_TRUE(mine->GetComponent<PlayerMyController>()->aiming) << "fire held puts it in aim";
  EXPECT_FALSE(Wm(mine)->attack);
  EXPECT_EQ(Wm(mine)->raysCast(), 0);
  EXPECT_EQ(hits.Count(), 0);
  EXPECT_EQ(Played(0, "rifle_shot"), shotsBefore);
  HoldFire(false);
  // A single frame has to be enough for the aim to drop after release.
  rig.Step();
  EXPECT_FALSE(mine->GetComponent<PlayerMyController>()->aiming) << "released: the aim goes";
}

TEST_F(WeaponsAcrossClients, HeldFireKeepsToTheFireRateAndTheAttackFlagFallsBack) {
  Wm(mine)->ChangeWeapon(kM4);
  Weapon* m4 = W(mine, kM4);
  ASSERT_FLOAT_EQ(m4->ATTACK_RATE, 0.35f);
  HoldFire(true);
  rig.Step();
  ASSERT_EQ(m4->AMMO_IN_CLIP, 29) << "the first attack comes at once";
  const float first = host.world->time().fixedTime;
  // The next attack time counts from the fixed-step clock, not the frame clock, so the comparisons
  // below use fixedTime as well.
  EXPECT_FLOAT_EQ(m4->NEXT_ATTACK_EVENT, first + 0.35f);
  EXPECT_TRUE(Wm(mine)->attack);
  int shots = 1;
  float lastShot = first;
  bool fellBack = false;
  for (int frame = 0; frame < 120; ++frame) {  // two seconds
    rig.Step();
    const float now = host.world->time().fixedTime;
    // The clip began at 30, so after `shots` attacks it holds 30 - shots, and one less means a new
    // attack. With shots at 1 the clip is 29, and reading 28 counts the second. Two attacks within
    // one frame would skip the value and fail the final count.
    if (m4->AMMO_IN_CLIP == 30 - shots - 1) {
      EXPECT_GE(now - lastShot, 0.35f - 1e-4f) << "never two attacks within 0.35 s";
      ++shots;
      lastShot = now;
    }
    // The flag drops 0.3 s after a shot although fire is still held.
    if (host.world->time().time - lastShot > 0.32f && !Wm(mine)->attack) fellBack = true;
  }
  // Attacks fall on fixed steps, so the 0.35 s rate comes out as 0.36 s between shots. The sixth
  // comes at 5 * 0.36 = 1.8 s, and a seventh at 2.16 s would lie past the two seconds.
  EXPECT_EQ(shots, 6) << "two seconds of fixed-step time hold 0, .36, .72, 1.08, 1.44, 1.8";
  EXPECT_TRUE(fellBack);
  EXPECT_EQ(Played(0, "rifle_shot"), shots) << "one fire sound per attack";
  HoldFire(false);
  rig.Step();
  EXPECT_FALSE(Wm(mine)->attack) << "released fire clears the flag at once";
}

TEST_F(WeaponsAcrossClients, WhatEachWeaponSendsForItsOwnCharacter) {
  CallLog hits, damage;
  RecordCalls(Id(mine), "ParticleHit", hits);
  RecordCalls(Id(mine), "TakeDamage", damage);

  // A rifle bullet on its own shooter: blood, no damage.
  Target(mine, OnRay(NextSpread(1, W(mine, kM4)->random)[0], 6), "Player");
  Shoot(kM4);
  // No frame has run since the shot: the shooter's own calls execute immediately, so the logs can
  // be read here.
  EXPECT_EQ(hits.CountKind(1), 1);
  EXPECT_EQ(damage.Count(), 0);
  ClearTargets();
  rig.Step();

  // Shotgun pellets and flame rays hurt their own shooter.
  for (int slot : {kShotgun, kFlame}) {
    hits = {};
    damage = {};
    for (Vector2 v : NextSpread(3, W(mine, slot)->random)) Target(mine, OnRay(v, 5), "Player");
    Shoot(slot);
    EXPECT_EQ(damage.Count(), 3) << "slot " << slot;
    EXPECT_EQ(hits.CountKind(1), 3) << "slot " << slot;
    for (const auto& args : damage.calls) {
      // The first argument is the damage of one ray and the second is the shooter's nickname.
      // Three hits arrive as three calls, not as one sum.
      EXPECT_FLOAT_EQ(args[0].AsFloat(), W(mine, slot)->damage);
      EXPECT_EQ(args[1].AsString(), "Ann");
    }
    ClearTargets();
    rig.Step();
  }
}

TEST_F(WeaponsAcrossClients, PelletsOnAPlayerAndAWall) {
  // The same call is recorded twice, once on the host's copy of the victim and once on the guest's
  // own character, to check both the sending and the delivery.
  CallLog hits, onVictimHost, onVictimGuest;
  RecordCalls(Id(mine), "ParticleHit", hits);
  RecordCalls(Id(theirsCopy), "TakeDamage", onVictimHost);
  RecordCalls(Id(theirs), "TakeDamage", onVictimGuest);
  const float spread = W(mine, kShotgun)->random;

  struct Case {
    int onPlayer;  // pellets put on the other player; the rest on a wall
  };
  // With three on the player there are 3 blood hits and 0 wall impacts; with two there are 2 and
  // 1. The mixed case shows that each pellet is judged separately.
  for (Case c : {Case{3}, Case{2}}) {
    hits = {};
    onVictimHost = {};
    onVictimGuest = {};
    const std::vector<Vector2> pellets = NextSpread(3, spread);
    for (int i = 0; i < 3; ++i)
      Target(i < c.onPlayer ? theirsCopy : nullptr, OnRay(pellets[i], 8),
             i < c.onPlayer ? "Player" : "Untagged");
    Shoot(kShotgun);
    EXPECT_EQ(onVictimHost.Count(), c.onPlayer);
    EXPECT_EQ(hits.CountKind(1), c.onPlayer);
    EXPECT_EQ(hits.CountKind(0), 3 - c.onPlayer);
    ClearTargets();
    // The guest hears of the hits over the network, so its log is checked only after the rig has
    // run.
    rig.Run(0.2f);
    EXPECT_EQ(onVictimGuest.Count(), c.onPlayer) << "every call reaches the victim's owner";
    for (const auto& args : onVictimGuest.calls) {
      EXPECT_FLOAT_EQ(args[0].AsFloat(), 12);
      EXPECT_EQ(args[1].AsString(), "Ann");
    }
  }
}

TEST_F(WeaponsAcrossClients, TheFlameReachesSevenUnitsAndLightsPropsWithoutAnEffect) {
  CallLog hits, damage, propCalls;
  RecordCalls(Id(mine), "ParticleHit", hits);
  RecordCalls(Id(theirsCopy), "TakeDamage", damage);
  const float spread = W(mine, kFlame)->random;

  // The two distances lie half a unit either side of the reach: at 6.5 all three rays hit, at 7.5
  // none do.
  for (float distance : {6.5f, 7.5f}) {
    damage = {};
    for (Vector2 v : NextSpread(3, spread)) Target(theirsCopy, OnRay(v, distance), "Player");
    Shoot(kFlame);
    EXPECT_EQ(damage.Count(), distance < 7 ? 3 : 0) << distance << " units from the camera";
    ClearTargets();
    rig.Step();
  }

  // The box stands far below the floor, out of the way of the rays. Only the spheres parented to
  // it lie on them, so each hit on the box comes from a placed target.
  Entity* box = host.net->InstantiateRoomObject("Box", {0, -20, 0}, Quaternion::identity);
  ASSERT_NE(box, nullptr);
  box->AddComponent<Prop>();
  RecordCalls(Id(box), "TakeDamageProp", propCalls);
  hits = {};
  for (Vector2 v : NextSpread(3, spread)) Target(box, OnRay(v, 4), "Prop");
  Shoot(kFlame);
  EXPECT_EQ(propCalls.Count(), 3);
  EXPECT_EQ(hits.Count(), 0) << "a flame on a prop shows no impact";
  ClearTargets();
  rig.Step();

  // A rifle bullet on the same prop: the prop hears it, and the impact shows.
  propCalls = {};
  Target(box, OnRay(NextSpread(1, W(mine, kM4)->random)[0], 6), "Prop");
  Shoot(kM4);
  EXPECT_EQ(propCalls.Count(), 1);
  EXPECT_EQ(hits.CountKind(0), 1);
}

TEST_F(WeaponsAcrossClients, ImpactsAndBloodShowOnEveryClient) {
  // Only active root entities count, so an effect that has finished by being switched off is not
  // counted, nor is one that was destroyed.
  const auto count = [](MatchClient& c, const char* name) {
    int n = 0;
    for (Entity* e : c.world->roots())
      if (e->name() == name && e->activeSelf()) ++n;
    return n;
  };
  Target(theirsCopy, OnRay(NextSpread(1, W(mine, kM4)->random)[0], 8), "Player");
  Shoot(kM4);
  ClearTargets();
  rig.Step(2);
  Target(nullptr, OnRay(NextSpread(1, W(mine, kM4)->random)[0], 8), "Untagged");
  W(mine, kM4)->NEXT_ATTACK_EVENT = 0;
  Shoot(kM4);
  ClearTargets();
  EXPECT_EQ(count(host, "BloodHit"), 1) << "the shooter's own call runs at once";
  EXPECT_EQ(count(host, "HitSparks"), 1);
  // The guest's blood came from the earlier shot, so once the sparks have arrived the blood should
  // be there too and still be visible.
  ASSERT_TRUE(rig.RunUntil([&] { return count(guest, "HitSparks") == 1; }, 0.5f));
  EXPECT_EQ(count(guest, "BloodHit"), 1);
  rig.Run(2.0f);
  EXPECT_EQ(count(host, "BloodHit") + count(guest, "HitSparks"), 0) << "effects clean up";
}

TEST_F(WeaponsAcrossClients, HitsLowerTheVictimsHitPointsOnItsOwner) {
  // Needs the character's health component, which the template gains with the health rules.
  if (!theirs->GetComponent<PlayerManager>()) GTEST_SKIP() << "no health component on MyPlayer";
  const std::vector<Vector2> pellets = NextSpread(3, W(mine, kShotgun)->random);
  for (Vector2 v : pellets) Target(theirsCopy, OnRay(v, 8), "Player");
  Shoot(kShotgun);
  ClearTargets();
  rig.Run(0.3f);
  // Three pellets of 12 take 36 from 100, leaving 64. The value is read on the guest, which owns
  // the victim.
  EXPECT_FLOAT_EQ(theirs->GetComponent<PlayerManager>()->current_hp, 100 - 3 * 12.0f);
}

TEST_F(WeaponsAcrossClients, RocketAmmunitionAtTheEndOfTheClip) {
  Weapon* rpg = W(mine, kRpg);
  struct Case {
    int clip, reserve;
    std::string after;  // the read-out after one shot
    int selected;       // the slot selected after it
  };
  // The rockets fired here burst close by: the shooter must live through them to reload.
  if (auto* health = mine->GetComponent<PlayerManager>()) health->current_hp = 1e6f;
  // A shot takes two from the clip and stops at zero: 3 becomes 1, 2 becomes 0, and 1 becomes 0
  // rather than -1. When clip and reserve are both empty the slot is given up and the gravity gun
  // selected; a reserve of 4 keeps the launcher in hand.
  for (const Case& c : {Case{2, 0, "0/0", kGravity}, Case{1, 0, "0/0", kGravity},
                        Case{1, 4, "0/4", kRpg}, Case{3, 0, "1/0", kRpg}}) {
    // A case that spends the launcher clears this flag, so it is given back before each one.
    Wm(mine)->has_weapons[kRpg] = true;
    rpg->AMMO_IN_CLIP = c.clip;
    rpg->HAS_AMMO = c.reserve;
    Shoot(kRpg);
    EXPECT_EQ(Bullets(), c.after) << c.clip << "+" << c.reserve << ": never a negative clip";
    EXPECT_GE(rpg->AMMO_IN_CLIP, 0);
    EXPECT_EQ(Wm(mine)->current_local_weapon, c.selected) << c.clip << "+" << c.reserve;
    EXPECT_EQ(Wm(mine)->has_weapons[kRpg], c.selected == kRpg) << "a spent slot loses its flag";
    rig.Step();
  }
  // A clip left at 0 with reserve reloads to a full clip, never needing more than CLIP_SIZE.
  rpg->AMMO_IN_CLIP = 1;
  rpg->HAS_AMMO = 2;
  Shoot(kRpg);
  // The shot empties the clip and leaves 2 in reserve. At 1.4 s the reload may not have begun; by
  // 3.6 s in total the cooldown and the reload are both over, and the reserve has moved into the
  // clip.
  rig.Run(1.4f);
  EXPECT_FALSE(Wm(mine)->reload) << "inside the 1.5 s cooldown";
  rig.Run(2.2f);
  EXPECT_EQ(Bullets(), "2/0");
}

TEST_F(WeaponsAcrossClients, ALaunchReachesEveryClientOnce) {
  // The test holds with or without projectile templates: it counts projectiles when they exist,
  // and the log line about the missing template otherwise.
  const bool templates = host.world->assets().HasTemplate("Rocket") &&
                         host.world->assets().HasTemplate("GrenadeLauncherAmmo");
  const auto live = [](MatchClient& c, const char* name) {
    int n = 0;
    for (Entity* e : c.world->roots())
      if (e->name() == name && e->activeSelf()) ++n;
    return n;
  };
  struct Case {
    int slot;
    const char* projectile;
  };
  for (Case c : {Case{kRpg, "Rocket"}, Case{kGrenade, "GrenadeLauncherAmmo"}}) {
    const std::string missing = std::string("no template ") + c.projectile;
    const int hostBefore = LogCount(host, missing), guestBefore = LogCount(guest, missing);
    const int hostLive = live(host, c.projectile), guestLive = live(guest, c.projectile);
    Shoot(c.slot);
    rig.Run(0.2f);
    if (templates) {
      // The shooter must gain exactly one. If its own remote call also came back to it, there
      // would be two.
      EXPECT_EQ(live(host, c.projectile), hostLive + 1) << "the shooter's own, by its direct call";
      EXPECT_EQ(live(guest, c.projectile), guestLive + 1) << "the other's, by the remote call";
    } else {
      // Without the projectile templates each client still makes exactly one attempt.
      EXPECT_EQ(LogCount(host, missing), hostBefore + 1);
      EXPECT_EQ(LogCount(guest, missing), guestBefore + 1);
    }
  }
}

TEST_F(WeaponsAcrossClients, ReloadsByHandAndByThemselves) {
  WeaponManager* wm = Wm(mine);
  wm->ChangeWeapon(kM4);
  Weapon* m4 = W(mine, kM4);
  struct Case {
    int clip, reserve;
    std::string after;
  };
  // What the clip still held stays in it: 5 + 10 makes 15, nothing is thrown away.
  for (const Case& c : {Case{5, 10, "15/0"}, Case{5, 40, "30/15"}, Case{0, 7, "7/0"}}) {
    m4->AMMO_IN_CLIP = c.clip;
    m4->HAS_AMMO = c.reserve;
    m4->NEXT_RELOAD_EVENT = 0;
    m4->NEXT_ATTACK_EVENT = 1e9f;  // no automatic reload for these
    host.world->input().SetButton("Reload", true);
    rig.Step();
    host.world->input().SetButton("Reload", false);
    EXPECT_TRUE(wm->reload);
    EXPECT_TRUE(wm->IS_RELOADING());
    // The three waits straddle the two moments of a reload: about 0.87 s is before the ammunition
    // moves, about 0.97 s is after it but before the end, and about 1.07 s is past the end.
    rig.Run(0.85f);
    EXPECT_EQ(m4->AMMO_IN_CLIP, c.clip) << "the ammunition moves 0.9 s in";
    rig.Run(0.1f);
    EXPECT_EQ(Bullets(), c.after) << c.clip << "+" << c.reserve;
    EXPECT_TRUE(wm->reload) << "the flag stays to the end of the reload";
    rig.Run(0.1f);
    EXPECT_FALSE(wm->reload);
  }
  EXPECT_GE(LogCount(host, "StartReload"), 3);

  // A clip emptied by a shot reloads by itself once the cooldown has passed.
  m4->AMMO_IN_CLIP = 1;
  m4->HAS_AMMO = 60;
  m4->NEXT_RELOAD_EVENT = 0;
  // Shoot also clears the far-off attack time left by the cases above, which would otherwise keep
  // holding back the automatic reload.
  Shoot(kM4);
  const float shot = host.world->time().fixedTime;
  rig.Step();
  EXPECT_FALSE(wm->reload) << "not inside the cooldown";
  ASSERT_TRUE(rig.RunUntil([&] { return wm->reload; }, 1));
  EXPECT_GE(host.world->time().fixedTime, shot + m4->ATTACK_RATE - 1e-4f);
  rig.Run(1.1f);
  // The emptied clip takes 30 of the 60 in reserve.
  EXPECT_EQ(Bullets(), "30/30");
}

TEST_F(WeaponsAcrossClients, AReloadFillsTheWeaponItStartedOn) {
  WeaponManager* wm = Wm(mine);
  wm->ChangeWeapon(kM4);
  Weapon* m4 = W(mine, kM4);
  Weapon* ak = W(mine, kAk);
  m4->AMMO_IN_CLIP = 10;
  m4->HAS_AMMO = 50;
  ak->AMMO_IN_CLIP = 3;
  ak->HAS_AMMO = 50;
  // Attack times far in the future keep either weapon from reloading by itself, so only the reload
  // asked for by hand can move ammunition.
  m4->NEXT_ATTACK_EVENT = ak->NEXT_ATTACK_EVENT = 1e9f;
  host.world->input().SetButton("Reload", true);
  rig.Step();
  host.world->input().SetButton("Reload", false);
  // The switch comes 0.3 s in, before the ammunition moves at 0.9 s. The rest of the reload
  // therefore runs with the other weapon in hand: the rifle takes 20 to go from 10 to 30, leaving
  // 30 of its 50.
  rig.Run(0.3f);
  wm->ChangeWeapon(kAk);
  EXPECT_EQ(Bullets(), "3/50");
  rig.Run(1.0f);
  EXPECT_EQ(m4->AMMO_IN_CLIP, 30) << "the rifle that was reloading is full";
  EXPECT_EQ(m4->HAS_AMMO, 30);
  EXPECT_EQ(ak->AMMO_IN_CLIP, 3) << "the weapon switched to gets nothing for free";
  EXPECT_EQ(Bullets(), "3/50");
}

TEST_F(WeaponsAcrossClients, NextWeaponWrapsAndTheCopyFollows) {
  WeaponManager* wm = Wm(mine);
  const int slots = static_cast<int>(wm->weapons.size());
  // One press per slot, so the last pass has i equal to slots and i % slots equal to 0: the
  // selection is back at the gravity gun.
  for (int i = 1; i <= slots; ++i) {
    host.world->input().SetButton("NextWeapon", true);
    rig.Step();
    // The button is released for a frame, so each pass gives one new press and moves by one slot.
    host.world->input().SetButton("NextWeapon", false);
    rig.Step();
    EXPECT_EQ(wm->current_local_weapon, i % slots) << "flags clear are selected too";
    EXPECT_TRUE(W(mine, i % slots)->entity().activeSelf());
    ASSERT_TRUE(
        rig.RunUntil([&] { return Wm(mineCopy)->current_network_weapon == i % slots; }, 0.5f));
    for (int s = 0; s < slots; ++s)
      EXPECT_EQ(W(mineCopy, s)->entity().activeSelf(), s == i % slots) << "copy, slot " << s;
  }
  EXPECT_EQ(Played(0, "weapon_switch"), slots);
}

TEST_F(WeaponsAcrossClients, BonusesGiveTheWeaponOrMoreAmmunition) {
  WeaponManager* wm = Wm(mine);
  Weapon* shotgun = W(mine, kShotgun);
  shotgun->HAS_AMMO = 0;
  wm->AddWeapon(kShotgun);
  EXPECT_TRUE(wm->has_weapons[kShotgun]);
  EXPECT_EQ(wm->current_local_weapon, kShotgun) << "a new weapon is taken in hand";
  // The clip was already full at 8 and the reserve was emptied above, so the bonus of two clips
  // makes 16.
  EXPECT_EQ(shotgun->HAS_AMMO, 2 * shotgun->CLIP_SIZE);
  EXPECT_EQ(Bullets(), "8/16");

  wm->ChangeWeapon(kM4);
  wm->AddWeapon(kShotgun);
  EXPECT_EQ(shotgun->HAS_AMMO, 4 * shotgun->CLIP_SIZE);
  EXPECT_EQ(wm->current_local_weapon, kM4) << "more ammunition keeps the selection";
  // Four clips of 8 make the 32 looked for in the log. Exactly one line of the whole log may
  // contain those digits.
  EXPECT_EQ(LogCount(host, "32"), 1) << "the new reserve goes to the log";

  // A first bonus for a weapon that still has reserve adds nothing but the weapon.
  Weapon* ak = W(mine, kAk);
  const int reserve = ak->HAS_AMMO;
  ASSERT_GT(reserve, 0);
  wm->AddWeapon(kAk);
  EXPECT_EQ(ak->HAS_AMMO, reserve);
  EXPECT_EQ(wm->current_local_weapon, kAk);
}

TEST_F(WeaponsAcrossClients, TheCopyReplaysTheFlameAndTheSoundAtTheOwnersRate) {
  Wm(mine)->ChangeWeapon(kFlame);
  rig.Run(0.2f);
  Entity* flameCopy = Wm(mineCopy)->FlameThrowerFlame.Get();
  ASSERT_NE(flameCopy, nullptr);
  EXPECT_FALSE(flameCopy->activeSelf());
  const int soundsBefore = Played(1, "flame_burst");
  HoldFire(true);
  rig.Run(0.2f);
  EXPECT_TRUE(Wm(mine)->FlameThrowerFlame->activeSelf());
  EXPECT_TRUE(flameCopy->activeSelf()) << "the copy shows the flame";
  rig.Run(1.5f);
  // 1.5 s of replay at 0.15 s a burst: 10 or 11 bursts depending on where the stream came in.
  const int replayed = Played(1, "flame_burst") - soundsBefore;
  // The flame had already burned for 0.2 s before the 1.5 s wait, and 1.7 s at 0.15 s a burst is a
  // little over 11, hence the upper limit of 12.
  EXPECT_GE(replayed, 10);
  EXPECT_LE(replayed, 12);
  HoldFire(false);
  rig.Step();  // the frame that sees the release
  rig.Step();
  EXPECT_FALSE(Wm(mine)->FlameThrowerFlame->activeSelf()) << "hidden the frame after release";
  // The copy learns of the release from the network stream, so it may hide the flame a little
  // later than the owner does.
  ASSERT_TRUE(rig.RunUntil([&] { return !flameCopy->activeSelf(); }, 0.3f));
  const int afterStop = Played(1, "flame_burst");
  rig.Run(0.5f);
  EXPECT_EQ(Played(1, "flame_burst"), afterStop) << "the copy stops with the stream";

  // The new slot's sound and rate after a switch.
  Wm(mine)->ChangeWeapon(kM4);
  rig.Run(0.2f);
  const int rifleBefore = Played(1, "rifle_shot");
  HoldFire(true);
  rig.Run(1.0f);
  HoldFire(false);
  rig.Run(0.2f);
  const int rifle = Played(1, "rifle_shot") - rifleBefore;
  // At 0.35 s a shot, one second holds about three; the range allows one either way for when the
  // stream starts and stops.
  EXPECT_GE(rifle, 2);
  EXPECT_LE(rifle, 4);
}

TEST_F(WeaponsAcrossClients, TheRecordsQueriesAndTheControllersMotionValues) {
  Weapon* m4 = W(mine, kM4);
  const float now = host.world->time().fixedTime;
  struct Case {
    int clip, size, reserve;
    float nextAttack, nextReload;
    bool attacking, empty, reloading, hasAmmo, full;
  };
  // The last case tests the edges: an attack or reload time equal to now counts as already over,
  // and a clip of -1 counts as empty. No frame runs in the loop, so `now` stays valid for all
  // three cases.
  for (const Case& c : {Case{30, 30, 90, now + 1, 0, true, false, false, true, true},
                        Case{0, 30, 0, 0, now + 1, false, true, true, false, false},
                        Case{-1, 2, 3, now, now, false, true, false, true, false}}) {
    m4->AMMO_IN_CLIP = c.clip;
    m4->CLIP_SIZE = c.size;
    m4->HAS_AMMO = c.reserve;
    m4->NEXT_ATTACK_EVENT = c.nextAttack;
    m4->NEXT_RELOAD_EVENT = c.nextReload;
    EXPECT_EQ(m4->IS_ATTACKING(), c.attacking);
    EXPECT_EQ(m4->CLIP_EMPTY(), c.empty);
    EXPECT_EQ(m4->IS_RELOADING(), c.reloading);
    EXPECT_EQ(m4->HAS_AMMO_BOOL(), c.hasAmmo);
    EXPECT_EQ(m4->CLIP_FULL(), c.full);
  }
  // The movement controller reads the selected weapon's blend values.
  m4->MOTION_TYPE_ATTACK = 0.75f;
  Wm(mine)->ChangeWeapon(kM4);
  // The controller needs frames to copy the value from the weapon manager into the animator, which
  // is read last.
  rig.Run(0.1f);
  EXPECT_FLOAT_EQ(Wm(mine)->MOTION_TYPE_ATTACK(), 0.75f);
  EXPECT_FLOAT_EQ(mine->GetComponent<Animator>()->GetFloat("MType_Attack"), 0.75f);
}

TEST_F(WeaponsAcrossClients, AShotKicksTheViewUpAndItSettlesBack) {
  Entity& eye = cam->entity();
  // The rest pose is taken before the shot, because both later angles are measured from it.
  const Quaternion rest = eye.transform().localRotation();
  Target(nullptr, OnRay(NextSpread(1, W(mine, kShotgun)->random)[0], 20), "Untagged");
  Shoot(kShotgun);
  ClearTargets();
  rig.Step();
  const float kicked = Quaternion::Angle(rest, eye.transform().localRotation());
  EXPECT_GT(kicked, 1.5f) << "degrees, the shotgun's kick is 3";
  EXPECT_LT(kicked, 3.5f);
  rig.Run(0.6f);
  EXPECT_LT(Quaternion::Angle(rest, eye.transform().localRotation()), 0.05f) << "settled";
}

TEST_F(WeaponsAcrossClients, OnlyTheCharactersOwnPlayerLaunchesAndShowsImpactsWithIt) {
  const auto blood = [](MatchClient& c) {
    int n = 0;
    for (Entity* e : c.world->roots())
      if (e->name() == "BloodHit" && e->activeSelf()) ++n;
    return n;
  };
  // Ben tries to fire a rocket and splash blood through Ann's character.
  Id(mineCopy)->Rpc("RPGShoot", RpcTarget::All, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                    std::string("Ann"));
  Id(mineCopy)->Rpc("ParticleHit", RpcTarget::All, 0.0f, 1.0f, 2.0f, 0.0f, 1.0f, 0.0f, 1);
  rig.Run(0.2f);
  for (MatchClient* c : {&host, &guest}) {
    EXPECT_EQ(LogCount(*c, "no template Rocket"), 0) << c->world->options().name;
    // Two calls were refused, yet each client logs a single line for the view.
    EXPECT_EQ(LogCount(*c, "refused on view"), 1) << "said once";
    EXPECT_EQ(blood(*c), 0);
  }
  // Ann's own calls still work everywhere.
  Id(mine)->Rpc("ParticleHit", RpcTarget::All, 0.0f, 1.0f, 2.0f, 0.0f, 1.0f, 0.0f, 1);
  rig.Run(0.2f);
  EXPECT_EQ(blood(host), 1);
  EXPECT_EQ(blood(guest), 1);
}

TEST_F(WeaponsAcrossClients, DeathStopsTheOwnersStep) {
  Wm(mine)->ChangeWeapon(kM4);
  PlayerManager* pm = mine->GetComponent<PlayerManager>();
  if (!pm) pm = mine->AddComponent<PlayerManager>();
  // The manager is given this component directly, so the death flag set next is the one it reads,
  // even when the component was only just added.
  Wm(mine)->player_manager = pm;
  pm->death = true;
  HoldFire(true);
  // Half a second is longer than the rifle's 0.35 s between shots, so a living character would
  // have fired by now.
  rig.Run(0.5f);
  EXPECT_EQ(W(mine, kM4)->AMMO_IN_CLIP, 30) << "no attack while dead";
  HoldFire(false);
  // The owner's attack and the copy's replay use separate flags. Both are raised by hand, so the
  // checks below show that OnPlayerDeath itself lowers them on either side.
  Wm(mine)->attack = true;
  Wm(mineCopy)->network_attack = true;
  Wm(mine)->OnPlayerDeath();
  Wm(mineCopy)->OnPlayerDeath();
  EXPECT_FALSE(Wm(mine)->attack);
  EXPECT_FALSE(Wm(mineCopy)->network_attack);
}

}  // namespace
}  // namespace gb::game::match_test
