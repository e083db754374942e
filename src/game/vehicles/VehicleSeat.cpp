/*
 * Runs a vehicle's seat on each client, from the local character's contact with the trigger to its
 * return on foot. A contact stores the character in curPlayer and binds the shared HUD buttons to
 * this seat, and a click or the vehicle key then leads to GetIn or GetOut. GetIn takes the seat at
 * once, before ownership is granted; OnOwnershipChanged or the timeout in Update later confirms it
 * or undoes it through LoseSeat. Both ways out end in StepOut, which restores the HUD, camera and
 * character. Awake has to run first, because it registers the calls that keep occupied equal
 * across clients.
 */
#include "game/vehicles/VehicleSeat.h"

#include "game/match/GameManager.h"
#include "game/player/PlayerManager.h"
#include "game/sandbox/IsInsideObject.h"
#include "game/util/FindObject.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Button.h"

namespace gb::game {

namespace {
constexpr const char* kSeatCharacterTemplate = "MyPlayer";
constexpr const char* kSeatHudTag = "PlayerCanvas";
// Every kind hides these on entry and shows them again on exit, so one list serves both
// directions. The local static is built on the first call, which avoids depending on the
// initialisation order of globals.
const std::vector<std::string>& SeatActionButtons() {
  static const std::vector<std::string> names = {"Aim",  "Sit",        "Fire",   "Reload",
                                                 "Jump", "NextWeapon", "Remove", "SpawnMenuButton"};
  return names;
}
// Takes the first list by value, so the caller's list stays unchanged while the copy grows. For
// the car's hideOnIn, 5 names joined with the 8 action buttons give 13.
std::vector<std::string> SeatJoin(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The frame in which the vehicle key last acted, so that of several vehicles in reach only one
// takes the press.
struct VehicleSeatKeyFrame {
  // Starts at -1 so that a press in frame 0 does not count as already used.
  int frame = -1;
};
}  // namespace

const VehicleSeatKind& VehicleSeatKind::Car() {
  static const VehicleSeatKind kind = [] {
    VehicleSeatKind k;
    k.enterButton = "CarKeys";
    k.leaveButton = "Leave Car";
    k.camera = "Car Camera";
    k.takenCall = "carTaken";
    k.freeCall = "carFree";
    // The car keeps the joystick for driving, whereas the other two kinds hide it on entry and
    // bring it back on exit.
    k.showOnIn = {"JoyStick", "Leave Car", "Break"};
    // The enter buttons of all three kinds go, so a driver can't be offered a second vehicle. The
    // two sniper elements are in no showOnOut list, so leaving a vehicle does not bring them back
    // by itself.
    k.hideOnIn = SeatJoin({"CarKeys", "HeliKeys", "PlaneKeys", "SniperPanel", "SniperAim"},
                          SeatActionButtons());
    k.showOnOut = SeatJoin({"CarKeys"}, SeatActionButtons());
    k.hideOnOut = {"Leave Car", "Break"};
    return k;
  }();
  return kind;
}

const VehicleSeatKind& VehicleSeatKind::Heli() {
  static const VehicleSeatKind kind = [] {
    VehicleSeatKind k;
    k.enterButton = "HeliKeys";
    k.leaveButton = "Leave Heli";
    k.camera = "Heli Camera";
    k.takenCall = "heliTaken";
    k.freeCall = "heliFree";
    k.showOnIn = {"Leave Heli", "Heli Controls"};
    k.hideOnIn =
        SeatJoin({"JoyStick", "CarKeys", "HeliKeys", "PlaneKeys", "SniperPanel", "SniperAim"},
                 SeatActionButtons());
    k.showOnOut = SeatJoin({"JoyStick", "HeliKeys"}, SeatActionButtons());
    k.hideOnOut = {"Leave Heli", "Heli Controls"};
    return k;
  }();
  return kind;
}

const VehicleSeatKind& VehicleSeatKind::Plane() {
  static const VehicleSeatKind kind = [] {
    VehicleSeatKind k;
    k.enterButton = "PlaneKeys";
    k.leaveButton = "Leave Plane";
    k.camera = "Plane Camera";
    k.takenCall = "planeTaken";
    k.freeCall = "planeFree";
    k.showOnIn = {"Leave Plane"};
    k.hideOnIn =
        SeatJoin({"JoyStick", "CarKeys", "HeliKeys", "PlaneKeys", "SniperPanel", "SniperAim"},
                 SeatActionButtons());
    k.showOnOut = SeatJoin({"JoyStick", "PlaneKeys"}, SeatActionButtons());
    k.hideOnOut = {"Leave Plane"};
    return k;
  }();
  return kind;
}

void VehicleSeat::Reflect(TypeBuilder<VehicleSeat>& t) {
  t.Field("curPlayer", &VehicleSeat::curPlayer)
      .Field("canDrive", &VehicleSeat::canDrive)
      .Field("seatsLost", &VehicleSeat::seatsLost)
      .Op("Taken", &VehicleSeat::Taken)
      .Op("Free", &VehicleSeat::Free);
}

void VehicleSeat::Awake() {
  const VehicleSeatKind& k = kind();
  // The call names come from the kind, so they must match the names that GetIn and StepOut later
  // send.
  RegisterRpc(k.takenCall, &VehicleSeat::Taken);
  RegisterRpc(k.freeCall, &VehicleSeat::Free);
  if (Entity* cam = FindObject::Find(&entity(), k.camera)) cam->SetActive(false);
}

void VehicleSeat::Taken() {
  occupied = true;
}

void VehicleSeat::Free() {
  occupied = false;
}

void VehicleSeat::FixedUpdate() {
  KeepBodyKinematicOnCopies();
}

void VehicleSeat::KeepBodyKinematicOnCopies() {
  Rigidbody* body = entity().GetComponent<Rigidbody>();
  NetworkIdentity* id = identity();
  // Without a network id there is no owner to compare with, so the body keeps the setting it has.
  if (!body || !id || id->viewId() == 0) return;
  // The controlling client simulates the vehicle; every other copy follows the pose stream.
  const bool copy = !id->isMine();
  // Checked on each fixed step, so a change of owner takes effect at the next one; the body is
  // written only when the value differs.
  if (body->isKinematic() != copy) body->SetIsKinematic(copy);
}

void VehicleSeat::Update() {
  // The comparison is strict: a request made at 10 s is given up in the first frame later than 13
  // s. Returning afterwards keeps a key press in that same frame from acting on the seat just
  // lost.
  if (ownershipAsked_ && canDrive && world().time().time - askedAt_ > kGrantTimeout) {
    const NetworkIdentity* id = identity();
    LoseSeat(id ? id->ownerActorNr() : 0);
    return;
  }
  if (!world().input().GetButtonDown(kVehicleButton)) return;
  // The record belongs to the world, so all seats share it. If the driven car uses the press in
  // frame 500 to let its driver out, another car updated later in frame 500 returns here instead
  // of taking the driver in.
  VehicleSeatKeyFrame& last = world().Extension<VehicleSeatKeyFrame>();
  const int frame = world().time().frameCount;
  if (last.frame == frame) return;
  if (canDrive) {
    last.frame = frame;
    GetOut();
    return;
  }
  // Only a seat that has the character in its volume looks for the button, and a hidden button, as
  // at a locked seat, is not pressed. The press goes through the button's listener, so it reaches
  // the seat that bound it last.
  Entity* enter = curPlayer ? FindObject::Find(Hud(), kind().enterButton) : nullptr;
  Button* button = enter && enter->activeInHierarchy() ? enter->GetComponent<Button>() : nullptr;
  if (!button) return;
  last.frame = frame;
  button->Press();
}

bool VehicleSeat::IsLocalCharacter(const Collider& other) const {
  const Entity& e = other.entity();
  if (!e.CompareTag("Player")) return false;
  // The tag alone also fits other players' characters; ownership of the identity on the collider's
  // entity or a parent picks out the local one.
  const NetworkIdentity* id = e.GetComponentInParent<NetworkIdentity>();
  return id && id->isMine();
}

Entity* VehicleSeat::Hud() const {
  return world().FindWithTag(kSeatHudTag);
}

void VehicleSeat::Show(const std::string& element, bool on) const {
  Entity* hud = Hud();
  if (Entity* e = FindObject::Find(hud, element)) e->SetActive(on);
}

void VehicleSeat::BindButton(const std::string& element, void (VehicleSeat::*op)()) {
  Entity* e = FindObject::Find(Hud(), element);
  Button* button = e ? e->GetComponent<Button>() : nullptr;
  if (!button) return;
  // The buttons are shared by all vehicles and bound again on every contact. Without this, 50
  // contacts would leave 50 listeners, and one press would call the seats 50 times.
  button->onClick.RemoveAllListeners();
  // The HUD can outlive the vehicle, so the listener holds a handle and looks the seat up at the
  // press instead of keeping a raw pointer.
  Handle<Component> self(this);
  button->onClick.AddListener([self, op] {
    if (auto* seat = dynamic_cast<VehicleSeat*>(self.Get())) (seat->*op)();
  });
}

void VehicleSeat::OnTriggerEnter(Collider& other) {
  Standing(other);
}

void VehicleSeat::OnTriggerStay(Collider& other) {
  Standing(other);
}

// Runs on entry and on every stay contact, so a seat taken or freed while the character waits
// beside it changes the HUD at the next contact, without the character having to step out and in
// again.
void VehicleSeat::Standing(Collider& other) {
  if (!IsLocalCharacter(other)) return;
  const VehicleSeatKind& k = kind();
  if (occupied) {
    Show(k.enterButton, false);
    Show(kLockedNotice, true);
    return;
  }
  // IsLocalCharacter has just found this identity, so the pointer is not null. The identity's
  // entity is stored rather than the collider's, which may be a child of it.
  curPlayer = &other.entity().GetComponentInParent<NetworkIdentity>()->entity();
  Show(k.enterButton, true);
  Show(kLockedNotice, false);
  BindButton(k.enterButton, &VehicleSeat::GetIn);
  BindButton(k.leaveButton, &VehicleSeat::GetOut);
}

void VehicleSeat::OnTriggerExit(Collider& other) {
  if (!IsLocalCharacter(other)) return;
  if (canDrive) return;  // the character was removed for the drive; the seat keeps it
  curPlayer = nullptr;
  Show(kind().enterButton, false);
  Show(kLockedNotice, false);
}

// Enters without waiting for the network: the HUD, camera and character change now, and LoseSeat
// reverses them if the identity goes to somebody else.
void VehicleSeat::GetIn() {
  if (occupied || canDrive) return;
  Entity* character = curPlayer.Get();
  NetworkIdentity* id = identity();
  if (!character || !id) return;
  NetworkService& net = world().network();
  const VehicleSeatKind& k = kind();
  driverActor = net.localPlayer().actorNumber;
  // The service grants the identity to the first who asks while nobody drives it.
  ownershipAsked_ = id->ownerActorNr() != driverActor;
  // With local actor 4 and owner 0 a request goes out and the timeout applies; with owner 4 there
  // is nothing to wait for.
  if (ownershipAsked_) id->RequestOwnership();
  askedAt_ = world().time().time;
  // Tells the room which vehicle this player drives; OnPlayerLeftRoom compares this value to
  // decide whether the seat is still in use.
  net.SetLocalPlayerProperties({{kVehicleProperty, NetValue(int32_t{id->viewId()})}});
  for (const std::string& name : k.showOnIn) Show(name, true);
  for (const std::string& name : k.hideOnIn) Show(name, false);
  Show(kLockedNotice, false);
  if (PlayerManager* pm = character->GetComponent<PlayerManager>())
    if (Entity* cam = pm->camera.Get()) cam->SetActive(false);
  if (Entity* cam = FindObject::Find(&entity(), k.camera)) cam->SetActive(true);
  // Has to be set before the character is destroyed: OnTriggerExit ignores contacts while it is
  // true, so a removal reported as an exit doesn't change the seat or the HUD.
  canDrive = true;
  id->Rpc(k.takenCall, RpcTarget::All);
  net.Destroy(character);
  OnGotIn();
}

void VehicleSeat::GetOut() {
  if (!canDrive) return;
  NetworkIdentity* id = identity();
  driverActor = 0;
  // The identity is handed back only if it is held here; while the grant is pending, there is none
  // to return.
  if (id && id->isMine()) id->TransferOwnership(kHandBackActor);
  ownershipAsked_ = false;
  world().network().SetLocalPlayerProperties({{kVehicleProperty, NetValue(int32_t{-1})}});
  StepOut(true);
}

void VehicleSeat::StepOut(bool sendFree) {
  const VehicleSeatKind& k = kind();
  for (const std::string& name : k.showOnOut) Show(name, true);
  for (const std::string& name : k.hideOnOut) Show(name, false);
  canDrive = false;
  // Without either exit point no character is created, but the rest of the exit still runs.
  if (Entity* point = ExitPoint()) {
    Entity* fresh = world().network().Instantiate(
        kSeatCharacterTemplate, point->transform().position(), Quaternion::identity);
    // The old character was destroyed on entry, so the game manager has to be pointed at its
    // replacement.
    if (GameManager* gm = GameManager::Instance(world())) gm->player = fresh;
  }
  if (NetworkIdentity* id = identity(); id && sendFree) id->Rpc(k.freeCall, RpcTarget::All);
  if (Entity* cam = FindObject::Find(&entity(), k.camera)) cam->SetActive(false);
  // The new character becomes curPlayer through its own trigger contact.
  curPlayer = nullptr;
  OnGotOut();
}

// Prefers "Respawn" and moves to the backup only when the probe reports something inside and a
// backup exists. A blocked "Respawn" without a backup is still used, a missing one yields the
// backup, and with neither the result is null.
Entity* VehicleSeat::ExitPoint() {
  Entity* respawn = FindObject::Find(&entity(), "Respawn");
  Entity* backup = FindObject::Find(&entity(), "BackUpRespawn");
  const IsInsideObject* probe = respawn ? respawn->GetComponent<IsInsideObject>() : nullptr;
  if (probe && probe->InsideObject && backup) return backup;
  return respawn ? respawn : backup;
}

// For local actor 4 waiting on a grant, owner 4 confirms the seat, owner 7 loses it to 7, and
// owner 0 leaves the wait running until the timeout.
void VehicleSeat::OnOwnershipChanged(int /*previousOwnerActorNr*/) {
  NetworkIdentity* id = identity();
  if (!id || !canDrive) return;
  const int me = world().network().localPlayer().actorNumber;
  if (id->ownerActorNr() == me) {
    ownershipAsked_ = false;
    return;
  }
  // Handed to the room meanwhile (its holder left): the request is still on its way.
  if (ownershipAsked_ && id->ownerActorNr() != 0) LoseSeat(id->ownerActorNr());
}

void VehicleSeat::LoseSeat(int holder) {
  world().log().Info("{}: actor {} got in first", entity().name(), holder);
  ++seatsLost;
  ownershipAsked_ = false;
  driverActor = 0;
  // Marks the seat taken here without waiting for the winner's call, so the next contact shows it
  // locked.
  occupied = true;
  world().network().SetLocalPlayerProperties({{kVehicleProperty, NetValue(int32_t{-1})}});
  StepOut(false);
  // Must follow StepOut, whose showOnOut list has just turned the enter button on again.
  Show(kind().enterButton, false);
  Show(kLockedNotice, true);
}

void VehicleSeat::OnPlayerEnteredRoom(const NetPlayer& /*player*/) {
  world().log().Info("on connected called from car");
  NetworkService& net = world().network();
  if (!net.isMasterClient()) return;
  // A newcomer has missed the earlier calls, so the master client repeats the current state.
  // Clients that already have it merely set the same value again.
  if (NetworkIdentity* id = identity())
    id->Rpc(occupied ? kind().takenCall : kind().freeCall, RpcTarget::All);
}

void VehicleSeat::OnPlayerLeftRoom(const NetPlayer& /*player*/) {
  world().log().Info("on dc called from car");
  NetworkIdentity* id = identity();
  if (!id) return;
  for (const NetPlayer& p : world().network().playerList()) {
    auto it = p.customProperties.find(kVehicleProperty);
    // A missing property, or one of another type, counts as 0, meaning no vehicle. For view id 12,
    // one remaining player with the value 12 keeps the seat taken, while -1 or 0 does not.
    const int value = it != p.customProperties.end() && it->second.type() == NetValue::Type::Int
                          ? static_cast<int>(it->second.AsInt())
                          : 0;
    if (value != 0 && value == id->viewId()) return;
  }
  // Each remaining client that finds no driver sends this; the repeats do no harm, since Free only
  // clears a flag.
  id->Rpc(kind().freeCall, RpcTarget::All);
}

}  // namespace gb::game
