// NetworkBehaviour: the base of components that take part in the network: the service's events
// as virtual callbacks, the entity's identity, and typed remote-call handlers.
//
//   class GameManager : public NetworkBehaviour {
//     GB_COMPONENT(GameManager, NetworkBehaviour)
//    public:
//     void Awake() override { RegisterRpc("SpawnObjectMaster", &GameManager::SpawnObjectMaster); }
//     void OnDisconnected(DisconnectReason) override { world().LoadScene("MainMenu"); }
//     void SpawnObjectMaster(std::string name, Vector3 position);
//   };
//
// Callbacks reach active and enabled behaviours only, in scene-tree pre-order, on the main
// thread during the frame's network dispatch. A callback may destroy entities or load scenes.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/net/NetTypes.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/protocol/Protocol.h"

namespace gb {

class NetworkService;

class NetworkBehaviour : public Component {
  GB_COMPONENT(NetworkBehaviour, Component)
 public:
  // ---- connection and lobby ----
  virtual void OnConnectedToMaster() {}  // once per connection, before the first OnJoinedLobby
  virtual void OnJoinedLobby() {}        // also on returning to the lobby after leaving a room
  virtual void OnRoomListUpdate(const std::vector<NetRoom>& /*rooms*/) {}
  virtual void OnDisconnected(DisconnectReason /*cause*/) {}

  // ---- rooms ----
  virtual void OnCreatedRoom() {}  // before OnJoinedRoom, on the creating client only
  virtual void OnJoinedRoom() {}
  virtual void OnCreateRoomFailed(FailReason /*reason*/, const std::string& /*message*/) {}
  virtual void OnJoinRoomFailed(FailReason /*reason*/, const std::string& /*message*/) {}
  virtual void OnLeftRoom() {}
  virtual void OnPlayerEnteredRoom(const NetPlayer& /*player*/) {}
  // The player is no longer in the player list when this runs.
  virtual void OnPlayerLeftRoom(const NetPlayer& /*player*/) {}
  virtual void OnMasterClientSwitched(const NetPlayer& /*newMaster*/) {}
  virtual void OnPlayerPropertiesUpdate(const NetPlayer& /*player*/,
                                        const NetProperties& /*changed*/) {}
  virtual void OnRoomPropertiesUpdate(const NetProperties& /*changed*/) {}

  // ---- this entity ----
  // The owner of this behaviour's identity changed (a transfer, a granted request, or the owner
  // left and the entity fell back to the room).
  virtual void OnOwnershipChanged(int /*previousOwnerActorNr*/) {}

  // The identity of this entity (or of the nearest ancestor that has one); null if none.
  NetworkIdentity* identity() const;
  // The local client controls this entity (see NetworkIdentity::isMine).
  bool isMine() const;
  NetworkService* network() const;

 protected:
  // Registers a method of this component as a remote-call handler on its identity; call it from
  // Awake. The parameter types are those of RpcBinding.h.
  template <class T, class R, class... Args>
  void RegisterRpc(std::string method, R (T::*handler)(Args...)) {
    static_assert(std::is_base_of_v<NetworkBehaviour, T>);
    if (NetworkIdentity* id = identity()) {
      id->RegisterRpc(static_cast<T*>(this), std::move(method), handler);
    } else {
      MissingIdentity(method);
    }
  }

 private:
  void MissingIdentity(const std::string& method) const;
  mutable Handle<NetworkIdentity> identity_;
};

}  // namespace gb
