// The rules of one networked physics prop, on the prop's root entity next to its body,
// colliders and network identity.
#pragma once

#include "platform/engine/Entity.h"
#include "platform/engine/Json.h"
#include "platform/engine/Reflection.h"
#include "platform/net/NetStream.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/physics/Rigidbody.h"

namespace gb::game {

class Prop : public NetworkBehaviour, public StreamObserver {
  GB_COMPONENT(Prop, NetworkBehaviour)
 public:
  bool take = false;          // another client's gravity gun holds it (from the owner's stream)
  bool local_take = false;    // the local player's gravity gun holds it
  bool is_kinematic = false;  // frozen: the owner keeps the body immovable

  // Free to pick up: nobody else's gravity gun holds it.
  bool CanGet() const { return !take; }

  // Freezes (true) or frees (false) the body; the flag travels in the stream.
  void SetKinematic(bool kinematic) {
    if (Rigidbody* body = GetComponent<Rigidbody>()) body->SetIsKinematic(kinematic);
    is_kinematic = kinematic;
  }

  // Asks for the prop when another client controls it; nothing when this one does.
  void ChangeOwner() {
    NetworkIdentity* id = identity();
    if (!id || id->viewId() == 0 || id->isMine()) return;  // ours already (or never networked)
    id->RequestOwnership();
  }

  // The owner simulates the prop (frozen or not); every other copy follows the pose stream.
  void Update() override {
    if (local_take) return;
    Rigidbody* body = GetComponent<Rigidbody>();
    if (!body) return;
    const NetworkIdentity* id = identity();
    const bool owned = !id || id->viewId() == 0 || id->isMine();
    const bool kinematic = owned ? is_kinematic : true;
    if (body->isKinematic() != kinematic) body->SetIsKinematic(kinematic);
  }

  // A carrier that left: ownership came back here, but the last stream still says held.
  void OnPlayerLeftRoom(const NetPlayer&) override {
    if (isMine() && !local_take && take) take = false;
  }

  void OnStreamWrite(NetStream& s) override {
    s.Send(local_take);
    s.Send(is_kinematic);
  }
  void OnStreamRead(NetStream& s) override {
    take = s.Receive().AsBool(take);
    is_kinematic = s.Receive().AsBool(is_kinematic);
  }

  static void Reflect(TypeBuilder<Prop>& t) {
    t.Field("take", &Prop::take)
        .Field("local_take", &Prop::local_take)
        .Field("is_kinematic", &Prop::is_kinematic)
        .Op("SetKinematic", &Prop::SetKinematic)
        .Op("ChangeOwner", &Prop::ChangeOwner);
  }
};

}  // namespace gb::game
