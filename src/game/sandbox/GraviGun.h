// The gravity gun, weapon slot 0 of every character: "Fire" on a prop within reach through the
// screen centre takes the prop's ownership and carries it on an invisible hold point in front
// of the look camera; "Plus"/"Minus" push and pull it, "Rotate" turns it with the look axes
// (the view stands still meanwhile), "Freeze" leaves it hanging, "Fire" again drops it with the
// speed the hold gave it.
//
//   character "MyPlayer" -> "Model/.../RightArm/Weapons/GravityGun" (GraviGun, AudioSource)
//                                                              -> "Beam" (MeshRenderer)
//
// Only the client that controls the character acts: every routine that reads input or touches
// a prop returns at once on a remote copy (IsControlledHere). The controller streams whether it
// carries, the carried prop's view id and the grab point on it, so every copy draws the beam
// and plays the hold hum. The weapon manager switches the gun by (de)activating its entity;
// going inactive drops what it carries (Drop).
#pragma once

#include "game/sandbox/Prop.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Entity.h"
#include "platform/net/NetStream.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/physics/FixedJoint.h"
#include "platform/physics/Rigidbody.h"

namespace gb::game {

class GraviGun : public NetworkBehaviour, public StreamObserver {
  GB_COMPONENT(GraviGun, NetworkBehaviour)
 public:
  static constexpr float kDistanceStep = 0.1f;  // m per frame while "Plus"/"Minus" is held
  static constexpr float kFollowRate = 3;       // 1/s: hold-point speed per metre of gap
  static constexpr float kCarryTurn = 2;        // degrees of prop yaw per unit of "Mouse X"
  static constexpr float kRotateScale = 5;      // degrees per unit of look input, rotate mode
  static constexpr float kOwnershipWait = 1;    // s a grab waits for the prop's ownership
  static constexpr const char* kPointName = "GraviGunPoint";

  bool take = false;            // carrying a prop (on copies: what the controller streams)
  Handle<Entity> camera;        // the look camera: grab ray and hold frame
  float max_distance = 0;       // m: reach of the grab and farthest hold distance (template)
  float distance = 0;           // m from the camera along its forward
  Handle<Entity> point;         // the hold point, a top-level entity of its own
  Handle<Rigidbody> point_rig;  // its body
  Handle<FixedJoint> point_joint;
  Handle<Rigidbody> current_rigidbody;  // the carried body
  Handle<Prop> current_prop;            // the prop of the latest grab attempt / carried
  bool take_process = false;            // a grab waits for ownership

  Handle<Entity> beam;             // stretched from the gun to the carried prop while carrying
  float beam_width = 0.06f;        // m
  Handle<AudioSource> hold_sound;  // loops its clip while carrying
  ClipRef grab_clip;               // one-shot on the same source when a grab succeeds
  ClipRef release_clip;            // one-shot on every release

  bool rotation() const { return rotation_; }
  void SetRotation(bool value) { rotation_ = value; }

  void UpdateInput();
  void GetObject();
  void MoveObject();
  void DropObject();
  void FreezeObject();
  void ExtraDrop();
  void RotaionObject(float x, float y);
  void DistancePlus(float step);
  // The weapon switch: lets go of the carried prop and ends a grab still waiting.
  void Drop();

  // Whether this client runs the gun: it controls the character, or the character was never
  // networked (offline, in tests).
  bool IsControlledHere() const;

  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnStreamWrite(NetStream& stream) override;
  void OnStreamRead(NetStream& stream) override;

  static void Reflect(TypeBuilder<GraviGun>& t);

 private:
  Quaternion HoldRotation() const;
  Routine Grab(Handle<Prop> prop, Handle<Rigidbody> body, Vector3 hitPoint, float hitDistance,
               int attempt);
  void Release();  // what every release shares: buttons away, flags down, joint open
  void ShowButtons(bool shown);
  void CreatePoint();
  Entity* BeamTarget(Vector3& anchorWorld) const;
  void UpdateBeam();
  void UpdateSound();

  bool rotation_ = false;
  int attempts_ = 0;          // grab attempts so far; only the latest may finish
  Vector3 anchor_;            // the grab point in the carried prop's own frame
  int heldViewId_ = 0;        // copies: the carried prop's view id from the stream
  bool wasCarrying_ = false;  // for the grab and release one-shots, on every copy
};

}  // namespace gb::game
