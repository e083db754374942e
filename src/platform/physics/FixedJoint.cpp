/*
 * Keeps a joint's settings and tells the physics engine when the joint comes and goes. The setters
 * only bump connectSerial_; Engine::UpdateJoint notices the new number at its next run and
 * captures the poses afresh.
 */
#include "platform/physics/FixedJoint.h"

#include <nlohmann/json.hpp>

#include "platform/physics/PhysicsEngine.h"

namespace gb {

using namespace physics_detail;

FixedJoint::~FixedJoint() {
  if (physics_) physics_->engine_->RemoveJoint(*this);
}

void FixedJoint::Register(Physics* physics) {
  physics_ = physics;
  physics->engine_->AddJoint(*this);
}

// Clears physics_ so that the destructor, which tests it, does not ask for the record's removal a
// second time.
void FixedJoint::Unregister() {
  if (physics_) physics_->engine_->RemoveJoint(*this);
  physics_ = nullptr;
}

void FixedJoint::SetConnectedBody(Rigidbody* body) {
  connectedBody_ = body;
  ++connectSerial_;
}

void FixedJoint::SetAnchor(Vector3 local) {
  anchor_ = local;
  ++connectSerial_;
}

void FixedJoint::SetConnectedAnchor(Vector3 local) {
  connectedAnchor_ = local;
  ++connectSerial_;
}

void FixedJoint::Reflect(TypeBuilder<FixedJoint>& t) {
  t.Property("connectedBody", &FixedJoint::ConnectedHandle, &FixedJoint::SetConnectedHandle)
      .Property("anchor", &FixedJoint::anchor, &FixedJoint::SetAnchor)
      .Property("connectedAnchor", &FixedJoint::connectedAnchor, &FixedJoint::SetConnectedAnchor)
      .Property("autoConfigureConnectedAnchor", &FixedJoint::autoConfigureConnectedAnchor,
                &FixedJoint::SetAutoConfigureConnectedAnchor);
}

}  // namespace gb
