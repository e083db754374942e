#include "game/vehicles/IfHitExplode.h"

#include "platform/engine/Json.h"

#include <string>

#include "game/match/GameManager.h"
#include "game/util/FindObject.h"
#include "platform/core/Log.h"
#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkService.h"

namespace gb::game {
namespace {

// The explosion everybody sees: "Explosion1" under a network identity that removes itself.
constexpr const char* kCrashEffect = "CrashExplosion";
constexpr const char* kCrashOnFootButtons[] = {"Aim",  "Sit",        "Fire",   "Reload",
                                               "Jump", "NextWeapon", "Remove", "SpawnMenuButton"};

// Whether this client simulates the vehicle: it owns its identity, or nobody else knows it.
bool CrashVehicleIsMine(World& world, Entity& vehicle) {
  NetworkService* net = world.tryNetwork();
  const NetworkIdentity* id = vehicle.GetComponent<NetworkIdentity>();
  if (!net || !id || !net->inRoom() || !id->isNetworked()) return true;
  return id->isMine();
}

void CrashShow(Entity* hud, const char* name, bool on) {
  if (!hud) return;
  if (Entity* e = FindObject::Find(hud, name)) e->SetActive(on);
}

}  // namespace

void IfHitExplode::OnCollisionEnter(const Collision& collision) {
  Entity* vehicle = collision.entity.Get();
  if (!vehicle || !vehicle->CompareTag("Vehicle") || !doOnce) return;
  // Every client whose physics reports the touch would otherwise set off its own explosion and
  // remove the vehicle: the one that simulates it handles the crash for everybody.
  if (!CrashVehicleIsMine(world(), *vehicle)) return;
  const Vector3 at =
      collision.contactCount > 0 ? collision.GetContact(0).point : vehicle->transform().position();
  if (NetworkService* net = world().tryNetwork(); net && net->inRoom())
    net->Instantiate(kCrashEffect, at, Quaternion::identity);
  else
    world().Instantiate(kCrashEffect, at, Quaternion::identity);
  StartRoutine(Delay(collision));
  doOnce = false;
}

Routine IfHitExplode::Delay(Collision collision) {
  co_await Wait(kExplodeDelay);
  Explode(collision);
}

void IfHitExplode::Explode(const Collision& collision) {
  Entity* vehicle = collision.entity.Get();
  if (!vehicle) {  // removed meanwhile by its controller: nothing left to do here
    doOnce = true;
    return;
  }
  GameManager* gm = GameManager::Instance(world());
  // The pilot's character was removed on getting in: a client without a character of its own
  // drove the vehicle. A vehicle pushed in while parked puts nobody back on foot.
  const bool piloted = gm && !gm->player.Get();
  const std::string& name = vehicle->name();
  Entity* hud = world().FindWithTag("PlayerCanvas");
  if (piloted && name.find("Heli") != std::string::npos) {
    CrashShow(hud, "HeliKeys", false);
    CrashShow(hud, "JoyStick", true);
    CrashShow(hud, "Leave Heli", false);
    CrashShow(hud, "Heli Controls", false);
    for (const char* b : kCrashOnFootButtons) CrashShow(hud, b, true);
  }
  if (piloted && name.find("Plane") != std::string::npos) {
    if (Entity* controls = world().FindWithTag("PlaneControls")) world().Destroy(controls);
    CrashShow(hud, "JoyStick", true);
    if (Entity* clone = world().FindIncludingInactive("MobileAircraftControls(Clone)"))
      world().Destroy(clone);
    CrashShow(hud, "PlaneKeys", false);
    CrashShow(hud, "Leave Plane", false);
    for (const char* b : kCrashOnFootButtons) CrashShow(hud, b, true);
  }
  if (NetworkService* net = world().tryNetwork(); net && net->inRoom())
    net->Destroy(vehicle);
  else
    world().Destroy(vehicle);
  if (piloted && !gm->spawn_points.empty()) {
    const int i = world().random().Range(0, static_cast<int>(gm->spawn_points.size()));
    if (Entity* point = gm->spawn_points[i].Get()) {
      const Vector3 p = point->transform().position();
      const Quaternion r = point->transform().rotation();
      NetworkService* net = world().tryNetwork();
      gm->player = net && net->inRoom() ? net->Instantiate("MyPlayer", p, r)
                                        : world().Instantiate("MyPlayer", p, r);
    }
  }
  doOnce = true;
}

void IfHitExplode::Reflect(TypeBuilder<IfHitExplode>& t) {
  t.Field("doOnce", &IfHitExplode::doOnce);
}

}  // namespace gb::game
