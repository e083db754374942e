// FixedJoint: locks its entity's rigid body to another body (or to the world when the connected
// body is null), in the relative pose they have when the connection is made.
//
//   auto* joint = holder->AddComponent<FixedJoint>();   // holder has a Rigidbody
//   joint->SetConnectedBody(prop);                     // carry it
//   joint->SetConnectedBody(nullptr);                  // let go (holder is fixed in place)
//
// Connecting again (even to the same body) takes the poses anew. A connected body that is
// destroyed leaves the joint fixed to the world; one that is only inactive suspends the joint.
// Connected bodies do not collide with each other.
#pragma once

#include "platform/engine/Component.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/Rigidbody.h"

namespace gb {

class Physics;
namespace physics_detail {
struct JointRecord;
class Engine;
}  // namespace physics_detail

class FixedJoint : public Component {
  GB_COMPONENT(FixedJoint, Component)
 public:
  ~FixedJoint() override;

  Rigidbody* connectedBody() const { return connectedBody_.Get(); }
  void SetConnectedBody(Rigidbody* body);
  // Joint point in this entity's local coordinates (m, scale applies).
  Vector3 anchor() const { return anchor_; }
  void SetAnchor(Vector3 local);
  // Joint point in the connected body's local coordinates (world coordinates without one).
  // Filled in at connection while autoConfigureConnectedAnchor is set (the default).
  Vector3 connectedAnchor() const { return connectedAnchor_; }
  void SetConnectedAnchor(Vector3 local);
  bool autoConfigureConnectedAnchor() const { return autoConfigure_; }
  void SetAutoConfigureConnectedAnchor(bool autoConfigure) { autoConfigure_ = autoConfigure; }

  static void Reflect(TypeBuilder<FixedJoint>& t);

 private:
  friend class physics_detail::Engine;
  // Physics calls these as the world tells it the component was enabled or disabled.
  void Register(Physics* physics);
  void Unregister();
  Handle<Rigidbody> ConnectedHandle() const { return connectedBody_; }
  void SetConnectedHandle(Handle<Rigidbody> body) { SetConnectedBody(body.Get()); }

  Physics* physics_ = nullptr;
  physics_detail::JointRecord* record_ = nullptr;
  Handle<Rigidbody> connectedBody_;
  Vector3 anchor_;
  Vector3 connectedAnchor_;
  bool autoConfigure_ = true;
  uint32_t connectSerial_ = 0;  // bumped by every SetConnectedBody
};

}  // namespace gb
