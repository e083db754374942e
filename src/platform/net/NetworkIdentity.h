// NetworkIdentity: the per-entity networking handle. A view id shared by every client's copy of
// the entity, its owner and creator, whether the local client controls it, remote calls by
// method name, and the state stream of the observed components.
//
//   // template data: {"type": "NetworkIdentity", "ownershipOption": "Takeover",
//   //                 "observed": [".:PlayerMyController", ".:TransformSync"]}
//   // scene data (an identity placed in a scene): {"type": "NetworkIdentity", "viewId": 3}
//   auto* id = entity->GetComponent<NetworkIdentity>();
//   if (id->isMine()) id->Rpc("TakeDamage", RpcTarget::All, 25.0f, std::string("Alice"));
//   id->RegisterRpc(this, "TakeDamage", &PlayerManager::TakeDamage);   // from Awake
//
// Networked entities get their view id, owner and creation data from NetworkService before any
// component of theirs wakes up, so Awake already sees isMine() right. Identities placed in scene
// data carry a fixed view id 1..999; they are scene-owned and controlled by the master client.
// Remote calls reach their handlers even on a disabled component or an inactive entity, so no
// state change is lost; stream blocks are written and read by enabled components only.
#pragma once

#include <deque>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Log.h"
#include "platform/engine/Component.h"
#include "platform/net/NetStream.h"
#include "platform/net/RpcBinding.h"
#include "platform/net/protocol/Protocol.h"

namespace gb {

class NetworkService;
class Logger;

// A component that can tell its entity's identity that the entity rests (a sleeping or frozen
// body). While it rests and its stream blocks stay the same, the identity sends them
// kRestRepeats more times and then nothing until something changes; the room service keeps the
// newest block for players who join later.
class RestState {
 public:
  virtual ~RestState() = default;
  virtual bool IsAtRest() const = 0;
};

class NetworkIdentity : public Component {
  GB_COMPONENT(NetworkIdentity, Component)
 public:
  ~NetworkIdentity() override;

  // ---- template fields ----
  // Who may take this entity: Fixed (only its controller hands it over), Takeover (any request
  // is granted at once), Request (granted when the owner is absent).
  OwnershipOption ownershipOption = OwnershipOption::Fixed;
  // Components whose stream blocks this identity carries, in this order ("path:Type"). Empty:
  // every component of this entity that is a StreamObserver, in component order.
  std::vector<Handle<Component>> observed;
  // s between two stream blocks of this entity; 0: every network tick. Props use 0.1 (10 a
  // second, smoothed by their pose interpolation) so a yard of moving props costs half.
  float streamInterval = 0;

  // ---- state ----
  int viewId() const;
  // Scene data sets the fixed id (1..999) of an identity placed in a scene.
  void SetViewId(int id);
  int ownerActorNr() const;    // 0: the room (scene-owned, or handed back after its owner left)
  int creatorActorNr() const;  // 0 for identities placed in scene data
  // The actor that simulates it and writes its stream: the owner if present, else the master.
  int controllerActorNr() const;
  bool isMine() const;  // the local client is the controller (always false outside a room)
  bool isSceneOwned() const;
  // Has a view id that the current room knows (or a scene id), so calls and streams flow.
  bool isNetworked() const;
  const NetValue::Array& instantiationData() const;

  // ---- remote calls ----
  // All: every client; the sender's own handlers run now, before this returns. Others: every
  // other client. Master: the master client (run now when that is the local client).
  // False when nothing was sent (not in a room, no view id).
  bool Rpc(const std::string& method, RpcTarget target, const NetValue::Array& args = {});
  template <class... A>
  requires(sizeof...(A) > 0 &&
           !(sizeof...(A) == 1 && (std::is_same_v<std::decay_t<A>, NetValue::Array> &&
                                   ...))) bool Rpc(const std::string& method, RpcTarget target,
                                                   A&&... args) {
    return Rpc(method, target, NetValue::Array{NetValue(std::forward<A>(args))...});
  }

  // Registers component's method as the handler of remote calls named method (see
  // RpcBinding.h for the parameter types). Several components may handle the same name; they
  // run in the order they registered.
  template <class T, class R, class... Args>
  void RegisterRpc(T* component, std::string method, R (T::*handler)(Args...)) {
    AddRpcHandler(component, std::move(method), MakeRpcFunction(handler));
  }
  void AddRpcHandler(Component* component, std::string method, RpcFunction function);
  void RemoveRpcHandlers(const Component* component);
  bool HasRpcHandler(std::string_view method) const;

  // ---- ownership ----
  // Asks the service to make the local client the owner. Refused locally for Fixed entities;
  // the owner changes (and OnOwnershipChanged runs) when the service's answer arrives.
  bool RequestOwnership();
  // Hands the entity to another actor (only its controller may). Takes effect here at once; an
  // absent actor leaves it to the master client.
  bool TransferOwnership(int actorNr);

  void Awake() override;
  void OnDestroy() override;
  static void Reflect(TypeBuilder<NetworkIdentity>& t);

  // Whether the service routes calls and streams to it (false once its room is gone).
  bool attached() const { return attached_; }

  // ---- streaming at rest ----
  static constexpr int kRestRepeats = 2;               // copies of an unchanged resting state
  static constexpr double kRestRepeatInterval = 0.25;  // s between them (a lost one is covered)
  int streamsSent() const { return streamsSent_; }     // stream blocks written here since reset
  void ResetStreamCount() { streamsSent_ = 0; }
  bool streamQuiet() const { return quiet_; }  // resting and sending nothing

 private:
  struct Handler {
    std::string method;
    Handle<Component> owner;
    RpcFunction function;
  };
  struct Observer {
    Handle<Component> component;
    StreamObserver* stream = nullptr;
  };

  // ---- the service's side ----
  struct Binding {
    int viewId = 0;
    int owner = 0;
    int creator = 0;
    bool sceneOwned = false;
    OwnershipOption ownership = OwnershipOption::Fixed;
    NetValue::Array data;
  };
  void Bind(NetworkService& service, Binding binding);
  bool bound() const { return bound_; }
  void SetOwnerFromNetwork(int actorNr);
  void DispatchRpc(const std::string& method, const NetValue::Array& args, const RpcInfo& info);
  // Fills envelope [time, block...] with the observed components' blocks; false if none.
  bool WriteStream(NetValue::Array& envelope, double now, int localActor);
  void ReadStream(const NetValue::Array& envelope, int sender);
  void ForgetService() {
    net_ = nullptr;
    attached_ = false;
  }

  friend class NetworkService;
  void EnsureBound() const;
  void BindScene(NetworkService* service);
  Logger& Log() const;
  // A remote call that could not be delivered, through the service's rate limit when there is one.
  void ReportRemoteCall(LogLevel level, const char* cause, int sender,
                        const std::string& text) const;
  void ResolveObservers();
  void NotifyOwnerChanged(int previous);
  // True when this tick's blocks (in envelope) need not go out: the entity rests and they are
  // the ones already sent, repeats done.
  bool QuietAtRest(const NetValue::Array& envelope, double now);

  // Read-only fields for dumps and the inspector.
  void SetReadOnlyInt(int);
  void SetReadOnlyBool(bool);
  void SetReadOnlyJson(Json);
  Json InstantiationDataJson() const;

  int viewId_ = 0;
  int owner_ = 0;
  int creator_ = 0;
  bool sceneOwned_ = false;
  NetValue::Array data_;
  NetworkService* net_ = nullptr;
  bool bound_ = false;     // got its id from the service (spawned) or registered a scene id
  bool attached_ = false;  // in the service's view table
  bool awake_ = false;
  std::deque<Handler> handlers_;  // a deque: handlers added during a call leave the others put
  int dispatchDepth_ = 0;
  std::vector<Observer> observers_;
  bool observersResolved_ = false;
  bool warnedObserved_ = false;
  bool warnedNonFinite_ = false;  // a stream block with a non-finite value was logged
  Handle<Component> restComponent_;
  RestState* rest_ = nullptr;
  NetValue::Array restBlocks_;  // the resting state last sent ([time, blocks...])
  bool haveRestBlocks_ = false;
  int restRepeats_ = 0;
  double nextRestRepeat_ = 0;  // s, network clock
  bool quiet_ = false;
  int streamsSent_ = 0;
  double nextStreamAt_ = 0;  // s, network clock: streamInterval holds the next block until then
};

}  // namespace gb
