// The driver's seat shared by every vehicle kind (car, helicopter, aeroplane): the enter and
// leave buttons, occupancy kept equal on every client, the hand-over of the vehicle's network
// identity, the HUD swap, the vehicle camera and the driver's character, removed while driving
// and created again at the exit point.
//
// How a kind uses it:
//
//   class HelicopterController : public VehicleSeat {
//     GB_COMPONENT(HelicopterController, VehicleSeat)
//    public:
//     const VehicleSeatKind& kind() const override { return VehicleSeatKind::Heli(); }
//     void GetInHeli() { GetIn(); }      // reflected as "GetInHeli"
//     void GetOutHeli() { GetOut(); }    // reflected as "GetOutHeli"
//     static void Reflect(TypeBuilder<HelicopterController>& t) {
//       t.Field("heliOccupied", SeatField<HelicopterController>(&VehicleSeat::occupied))
//        .Property("playerInHeli", ...driverActor...)
//        .Op("GetInHeli", &HelicopterController::GetInHeli) ...;
//     }
//    protected:
//     void OnGotIn() override { ... }    // the kind's own steps after getting in
//     void OnGotOut() override { ... }   // ... and after getting out
//   };
//
// The vehicle's template gives: a NetworkIdentity with "ownershipOption": "Request" (the seat's
// arbitration relies on it, see below), a TransformSync for the pose, a Rigidbody, a trigger
// volume (any trigger collider of the vehicle: the enter zone should also cover the exit points),
// and the descendants named by the kind: the vehicle camera (inactive), "Respawn" and
// "BackUpRespawn" (each with a trigger and an IsInsideObject).
//
// The kind's FixedUpdate must call VehicleSeat::FixedUpdate() (it keeps the remote copy's body
// kinematic) and run its own physics only while canDrive is set. Awake must call
// VehicleSeat::Awake() (it registers the taken and free calls).
//
// Two players who press the enter button before either taken call has arrived: both get in at
// once, each asks the service for the vehicle's identity, and the service grants it only to the
// first ("Request": granted while the owner is absent). The other sees the vehicle's owner become
// somebody else while it still sits in the seat, and is put back on foot beside the vehicle with
// "Car Locked" shown; it sends no free call, since the winner drives (a grant that never comes
// gives the seat up the same way after kGrantTimeout). Getting out hands the identity back to
// the room, so the master client simulates the vehicle and the next request is granted; when the
// driver leaves the room the service gives the vehicle back to the room as well.
#pragma once

#include <string>
#include <vector>

#include "platform/net/NetworkBehaviour.h"

namespace gb {
class Collider;
}

namespace gb::game {

// The names that tell the kinds apart, and which HUD elements each transition shows and hides.
struct VehicleSeatKind {
  std::string enterButton;  // "CarKeys"
  std::string leaveButton;  // "Leave Car"
  std::string camera;       // "Car Camera"
  std::string takenCall;    // "carTaken"
  std::string freeCall;     // "carFree"
  std::vector<std::string> showOnIn, hideOnIn, showOnOut, hideOnOut;

  static const VehicleSeatKind& Car();
  static const VehicleSeatKind& Heli();
  static const VehicleSeatKind& Plane();
};

class VehicleSeat : public NetworkBehaviour {
  GB_COMPONENT(VehicleSeat, NetworkBehaviour)
 public:
  static constexpr const char* kLockedNotice = "Car Locked";
  static constexpr const char* kVehicleProperty = "curVehicleViewId";
  // Getting out hands the vehicle back to the room: the master client simulates it and the next
  // player's request is granted (a fixed actor number could belong to a player in the room, who
  // would then hold the car without driving it, and nobody else could get in).
  static constexpr int kHandBackActor = 0;
  // s a player sits in the seat waiting for the service's grant before giving the seat up.
  static constexpr float kGrantTimeout = 3;
  // The desktop key for the enter and leave buttons (G): it presses the enter button, which acts
  // on the vehicle whose volume reported the character last, or leaves the driven vehicle.
  static constexpr const char* kVehicleButton = "Vehicle";

  bool occupied = false;     // somebody drives it; written only by the taken and free calls
  Handle<Entity> curPlayer;  // the local character while it stands in the trigger volume
  int driverActor = 0;       // the local player while driving here; 0 otherwise
  bool canDrive = false;     // true on the driving client from getting in until getting out

  virtual const VehicleSeatKind& kind() const = 0;

  void Awake() override;
  void FixedUpdate() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerStay(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
  void OnPlayerEnteredRoom(const NetPlayer& player) override;
  void OnPlayerLeftRoom(const NetPlayer& player) override;
  void OnOwnershipChanged(int previousOwnerActorNr) override;

  void GetIn();
  void GetOut();
  void Taken();  // the taken call: occupied := true
  void Free();   // the free call: occupied := false

  // How many times this client lost the seat to another player who asked first.
  int seatsLost = 0;

  static void Reflect(TypeBuilder<VehicleSeat>& t);

 protected:
  // The kind's own steps, after the common ones.
  virtual void OnGotIn() {}
  virtual void OnGotOut() {}
  // For Reflect of the kinds: a seat field as a member of the kind.
  template <class Kind, class V>
  static V Kind::*SeatField(V VehicleSeat::*member) {
    return static_cast<V Kind::*>(member);
  }

 private:
  void Standing(Collider& other);
  bool IsLocalCharacter(const Collider& other) const;
  Entity* Hud() const;
  void Show(const std::string& element, bool on) const;
  void BindButton(const std::string& element, void (VehicleSeat::*op)());
  // The HUD, camera and character steps of getting out; sendFree: the free call too.
  void StepOut(bool sendFree);
  Entity* ExitPoint();
  void KeepBodyKinematicOnCopies();
  // Somebody else holds the vehicle: back on foot beside it with the seat shown locked.
  void LoseSeat(int holder);
  bool ownershipAsked_ = false;  // got in and asked for the identity; not yet granted
  double askedAt_ = 0;           // s, world time of the request
};

}  // namespace gb::game
