// Network identity: view id and ownership as the room sees them, remote-call handlers, and the
// observed components' stream blocks.
#include "platform/net/NetworkIdentity.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/core/Utf8.h"
#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkService.h"

namespace gb {

namespace rpc_detail {
std::string ArgCountError(std::size_t expected, std::size_t got) {
  return fmt::format("expected {} argument(s), got {}", expected, got);
}
// index counts from 0 and the message from 1: index 0 is reported as "argument 1".
std::string ArgTypeError(std::size_t index, const NetValue& got, const char* expected) {
  return fmt::format("argument {} is {}, expected {}", index + 1, NetValue::TypeName(got.type()),
                     expected);
}
}  // namespace rpc_detail

namespace {
// The room service refuses a whole batch for one value that is not finite, so such a value must
// never reach the batch.
bool AllFinite(const NetValue& v, int depth = 0) {
  // Bounds the recursion: a value nested more than 32 levels below the top counts as not finite
  // and is refused like one.
  if (depth > 32) return false;
  switch (v.type()) {
    case NetValue::Type::Float:
      return std::isfinite(v.AsFloat());
    case NetValue::Type::Vector3: {
      const Vector3 p = v.AsVector3();
      return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    }
    case NetValue::Type::Quaternion: {
      const Quaternion q = v.AsQuaternion();
      return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    }
    case NetValue::Type::Array:
      for (const NetValue& e : v.AsArray())
        if (!AllFinite(e, depth + 1)) return false;
      return true;
    case NetValue::Type::Table:
      for (const auto& [k, e] : v.AsTable())
        if (!AllFinite(e, depth + 1)) return false;
      return true;
    default:
      return true;
  }
}
}  // namespace

// net_ is still set here unless the service detached itself through ForgetService, so the service
// hears of the deletion even after OnDestroy has unregistered the view.
NetworkIdentity::~NetworkIdentity() {
  if (net_) net_->Forget(*this);
}

void NetworkIdentity::Reflect(TypeBuilder<NetworkIdentity>& t) {
  t.Property("viewId", &NetworkIdentity::viewId, &NetworkIdentity::SetViewId)
      .Enum("ownershipOption", &NetworkIdentity::ownershipOption, {"Fixed", "Takeover", "Request"})
      .Field("observed", &NetworkIdentity::observed)
      .Field("streamInterval", &NetworkIdentity::streamInterval)
      .Property("ownerActorNr", &NetworkIdentity::ownerActorNr, &NetworkIdentity::SetReadOnlyInt)
      .Property("creatorActorNr", &NetworkIdentity::creatorActorNr,
                &NetworkIdentity::SetReadOnlyInt)
      .Property("isMine", &NetworkIdentity::isMine, &NetworkIdentity::SetReadOnlyBool)
      .Property("isSceneOwned", &NetworkIdentity::isSceneOwned, &NetworkIdentity::SetReadOnlyBool)
      .Property("instantiationData", &NetworkIdentity::InstantiationDataJson,
                &NetworkIdentity::SetReadOnlyJson)
      .Property("streamsSent", &NetworkIdentity::streamsSent, &NetworkIdentity::SetReadOnlyInt)
      .Property("streamQuiet", &NetworkIdentity::streamQuiet, &NetworkIdentity::SetReadOnlyBool)
      .Op("ResetStreamCount", &NetworkIdentity::ResetStreamCount)
      .Op("RequestOwnership", &NetworkIdentity::RequestOwnership)
      .Op("TransferOwnership", &NetworkIdentity::TransferOwnership);
}

// The reflected properties are declared with a setter, so the read-only ones get this, which turns
// a write into an exception instead of ignoring it.
void NetworkIdentity::SetReadOnlyInt(int) {
  throw std::invalid_argument("read-only");
}
void NetworkIdentity::SetReadOnlyBool(bool) {
  throw std::invalid_argument("read-only");
}
void NetworkIdentity::SetReadOnlyJson(Json) {
  throw std::invalid_argument("read-only");
}

Json NetworkIdentity::InstantiationDataJson() const {
  EnsureBound();
  Json a = Json::array();
  for (const NetValue& v : data_) a.push_back(NetValueToJson(v));
  return a;
}

// ---- state

Logger& NetworkIdentity::Log() const {
  return world().log();
}

// Before its own Awake an identity may be asked by another component's Awake; the spawn in
// progress (or the scene id from data) binds it then, so nobody sees a half-made identity.
void NetworkIdentity::EnsureBound() const {
  // Once awake, an unbound identity stays unbound until Bind or SetViewId runs; the getters then
  // return the plain fields.
  if (awake_ || bound_) return;
  // The getters are const, yet the first of them to be called may have to bind the identity.
  auto* self = const_cast<NetworkIdentity*>(this);
  NetworkService* s = world().tryNetwork();
  if (s) s->OfferSpawn(*self);
  // bound_ is read again because the offer above may have led to Bind. The scene id is only the
  // fallback.
  if (!bound_) self->BindScene(s);
}

void NetworkIdentity::BindScene(NetworkService* service) {
  // Ids from 1 to kFirstSceneViewId - 1 belong to scene data. Zero, negative and higher ids leave
  // the identity unbound.
  if (viewId_ <= 0 || viewId_ >= kFirstSceneViewId) return;
  sceneOwned_ = true;
  owner_ = 0;
  creator_ = 0;
  // Set even without a service: the scene id and room ownership hold offline too, while attached_
  // keeps isMine and Rpc returning false.
  bound_ = true;
  net_ = service;
  if (service) {
    service->Adopt(*this);
    service->Register(*this);
  }
}

int NetworkIdentity::viewId() const {
  EnsureBound();
  return viewId_;
}

void NetworkIdentity::SetViewId(int id) {
  if (id == viewId_) return;
  // Three cases follow: before Awake the id is only stored, an id given by the room is never
  // replaced, and otherwise the identity is registered anew under the new id.
  if (!awake_) {  // from data; Awake registers it
    viewId_ = id;
    return;
  }
  if (bound_ && viewId_ >= kFirstSceneViewId) {
    Log().Warn("view {}: the id of a networked entity is given by the room", viewId_);
    return;
  }
  // Must run while viewId_ still holds the old id, the one this identity was registered under.
  if (attached_ && net_) net_->Unregister(*this);
  viewId_ = id;
  // BindScene sets this again only for an id in the scene range, so SetViewId(0) leaves the
  // identity unbound.
  bound_ = false;
  BindScene(net_);
}

int NetworkIdentity::ownerActorNr() const {
  EnsureBound();
  return owner_;
}

int NetworkIdentity::creatorActorNr() const {
  EnsureBound();
  return creator_;
}

int NetworkIdentity::controllerActorNr() const {
  EnsureBound();
  // 0 stands for no controller here, as actor numbers start at 1.
  if (!attached_ || !net_ || !net_->inRoom()) return 0;
  return net_->ControllerFor(owner_);
}

bool NetworkIdentity::isMine() const {
  EnsureBound();
  if (!attached_ || !net_ || !net_->inRoom()) return false;
  // Compares the controller and not owner_: a scene identity has owner 0, which matches no actor,
  // yet it is controlled by the master client.
  return net_->ControllerFor(owner_) == net_->roomClient().LocalActor();
}

bool NetworkIdentity::isSceneOwned() const {
  EnsureBound();
  return sceneOwned_;
}

bool NetworkIdentity::isNetworked() const {
  EnsureBound();
  return attached_ && viewId_ != 0;
}

const NetValue::Array& NetworkIdentity::instantiationData() const {
  EnsureBound();
  return data_;
}

// ---- lifecycle

void NetworkIdentity::Awake() {
  // Has to come before awake_ is set, since EnsureBound returns at once on an awake identity.
  EnsureBound();
  awake_ = true;
  // An identity that nothing has bound still takes the service pointer, because a later SetViewId
  // registers through net_.
  if (!net_) {
    net_ = world().tryNetwork();
    if (net_) net_->Adopt(*this);
  }
  // Id 0 is a local copy of a networked template (built without the service): not networked.
  if (!bound_ && viewId_ != 0) {
    Log().Warn("'{}': scene view ids are 1..{}, not {}; not networked", EntityPath(&entity()),
               kFirstSceneViewId - 1, viewId_);
  }
}

void NetworkIdentity::OnDestroy() {
  // net_ is kept, since the destructor still needs it.
  if (net_) net_->Unregister(*this);
}

// The room's values replace those of the template, ownershipOption included. Register comes last
// so that the service meets an identity with its id, owner and data in place. The first owner is
// no change of ownership, so no callback is raised.
void NetworkIdentity::Bind(NetworkService& service, Binding b) {
  net_ = &service;
  service.Adopt(*this);
  viewId_ = b.viewId;
  owner_ = b.owner;
  creator_ = b.creator;
  sceneOwned_ = b.sceneOwned;
  ownershipOption = b.ownership;
  data_ = std::move(b.data);
  bound_ = true;
  service.Register(*this);
}

void NetworkIdentity::SetOwnerFromNetwork(int actorNr) {
  // Being told the same owner twice raises no second OnOwnershipChanged, for example when
  // TransferOwnership has already set it here.
  if (actorNr == owner_) return;
  const int previous = owner_;
  owner_ = actorNr;
  NotifyOwnerChanged(previous);
}

void NetworkIdentity::NotifyOwnerChanged(int previous) {
  // A new controller states its resting state afresh.
  haveRestBlocks_ = false;
  quiet_ = false;
  // Comes last because a callback may destroy this entity; nothing of the identity is touched
  // afterwards.
  if (net_) net_->RaiseOwnershipChanged(*this, previous);
}

// ---- remote calls

void NetworkIdentity::AddRpcHandler(Component* component, std::string method,
                                    RpcFunction function) {
  if (!component || !function) return;
  // The component is held by handle, so the entry goes dead with it and is skipped. Duplicates are
  // not filtered: a method registered twice runs twice per call.
  handlers_.push_back({std::move(method), Handle<Component>(component), std::move(function)});
}

void NetworkIdentity::RemoveRpcHandlers(const Component* component) {
  for (Handler& h : handlers_) {
    if (h.owner.Get() == component) h.owner.Reset();
  }
  // Inside a dispatch the entries only lose their owner. Erasing them would shift the indices
  // DispatchRpc is looping over and could destroy the function that is running; the outermost
  // dispatch sweeps them later.
  if (dispatchDepth_ > 0) return;
  std::erase_if(handlers_, [](const Handler& h) { return !h.owner; });
}

bool NetworkIdentity::HasRpcHandler(std::string_view method) const {
  for (const Handler& h : handlers_) {
    // An entry whose owner is gone may still be in the list until the next sweep, so the name
    // alone is not enough.
    if (h.method == method && h.owner) return true;
  }
  return false;
}

bool NetworkIdentity::Rpc(const std::string& method, RpcTarget target,
                          const NetValue::Array& args) {
  EnsureBound();
  if (!attached_ || !net_ || !net_->inRoom()) {
    Log().Warn("remote call {} on '{}' not sent: {}", method, EntityPath(&entity()),
               viewId_ == 0 ? "it has no view id"
               : !attached_ ? "it is not networked"
                            : "not in a room");
    return false;
  }
  for (const NetValue& a : args) {
    if (!AllFinite(a)) {
      // The service would drop it for everybody else while the sender ran its own copy.
      Log().Warn("remote call {} on view {} not sent: an argument is not finite", method, viewId_);
      return false;
    }
  }
  // The result tells whether the target includes this client, not whether sending worked.
  const bool runHere = net_->roomClient().Rpc(viewId_, method, args, target);
  if (runHere) {
    // The local run gets the same kind of RpcInfo as a remote one and goes through the same
    // dispatch, so handlers and error reports need no special case for the sender.
    RpcInfo info;
    info.senderActorNr = net_->roomClient().LocalActor();
    info.sentTime = net_->time();
    DispatchRpc(method, args, info);
  }
  // Says that the call was handed over. A local handler that rejected its arguments or threw does
  // not change it.
  return true;
}

void NetworkIdentity::DispatchRpc(const std::string& method, const NetValue::Array& args,
                                  const RpcInfo& info) {
  bool found = false;
  // Counts nested dispatches: a handler that calls Rpc on its own identity brings it to 2, and
  // only the return to 0 allows the list to be compacted.
  ++dispatchDepth_;
  // Index loop: a handler may register more handlers (the deque keeps the others in place).
  for (std::size_t i = 0; i < handlers_.size(); ++i) {
    if (handlers_[i].method != method) continue;
    Component* c = handlers_[i].owner.Get();
    if (!c) continue;
    // Set before the handler runs, so a call with wrong arguments is reported as dropped and not
    // also as unknown.
    found = true;
    std::string error;
    try {
      // False means that the arguments did not fit, with the reason in error. The loop goes on
      // either way, so one failing handler does not keep the others from running.
      if (!handlers_[i].function(*c, args, info, error)) {
        // The cause is what is wrong with the call: the same fault sent again is counted.
        ReportRemoteCall(LogLevel::Warn, (method + ": " + error).c_str(), info.senderActorNr,
                         fmt::format("remote call {} on view {} from actor {} dropped: {}", method,
                                     viewId_, info.senderActorNr, error));
      }
    } catch (const std::exception& e) {
      // The cause leaves out the exception's text, so failures of one method share a cause even
      // when their messages differ.
      ReportRemoteCall(LogLevel::Error, (method + " failed").c_str(), info.senderActorNr,
                       fmt::format("remote call {} on view {} failed in {}: {}", method, viewId_,
                                   c->GetType().name, e.what()));
    }
  }
  --dispatchDepth_;
  if (dispatchDepth_ == 0) std::erase_if(handlers_, [](const Handler& h) { return !h.owner; });
  // Also reached when the method was registered but its components are all gone. The name comes
  // from the sender, hence the sanitizing, and the fixed cause groups calls with different unknown
  // names.
  if (!found)
    ReportRemoteCall(LogLevel::Warn, "unknown method", info.senderActorNr,
                     fmt::format("unknown remote call {} on view {} from actor {}",
                                 Utf8Sanitize(method), viewId_, info.senderActorNr));
}

void NetworkIdentity::ReportRemoteCall(LogLevel level, const char* cause, int sender,
                                       const std::string& text) const {
  if (net_)
    net_->ReportRemoteCall(level, cause, sender, text);
  else
    Log().Write(level, text);
}

// ---- ownership

bool NetworkIdentity::RequestOwnership() {
  EnsureBound();
  if (!attached_ || !net_ || !net_->inRoom()) {
    Log().Warn("RequestOwnership on '{}': not in a room", EntityPath(&entity()));
    return false;
  }
  // Scene ids lie below kFirstSceneViewId, and their owner stays 0.
  if (viewId_ < kFirstSceneViewId) {
    Log().Warn("RequestOwnership on view {}: identities placed in a scene stay with the room",
               viewId_);
    return false;
  }
  // Tests the owner and not isMine: a master client that merely controls an entity of the room
  // (owner 0) goes on to ask for real ownership.
  if (owner_ == net_->roomClient().LocalActor()) return true;
  if (ownershipOption == OwnershipOption::Fixed) {
    Log().Warn("RequestOwnership on view {}: its ownership is fixed", viewId_);
    return false;
  }
  // True means only that the request went out; owner_ is left as it is until SetOwnerFromNetwork
  // is called.
  return net_->roomClient().RequestOwnership(viewId_);
}

bool NetworkIdentity::TransferOwnership(int actorNr) {
  EnsureBound();
  if (!attached_ || !net_ || !net_->inRoom()) {
    Log().Warn("TransferOwnership on '{}': not in a room", EntityPath(&entity()));
    return false;
  }
  if (viewId_ < kFirstSceneViewId) {
    Log().Warn("TransferOwnership on view {}: identities placed in a scene stay with the room",
               viewId_);
    return false;
  }
  // Control is enough, ownership is not needed: the master client may hand on an entity whose
  // owner is absent.
  if (!isMine()) {
    Log().Warn("TransferOwnership on view {} refused: actor {} controls it", viewId_,
               controllerActorNr());
    return false;
  }
  if (!net_->roomClient().TransferOwnership(viewId_, actorNr)) return false;
  // Reached only if the client accepted the transfer. A negative actor means the room, so -1 is
  // stored as owner 0. OnOwnershipChanged is raised from here, without waiting for an answer.
  SetOwnerFromNetwork(actorNr < 0 ? 0 : actorNr);
  return true;
}

// ---- streams

void NetworkIdentity::ResolveObservers() {
  // Runs once per identity, on the first stream written or read. Components or observed entries
  // added after that are not picked up.
  if (observersResolved_) return;
  observersResolved_ = true;
  observers_.clear();
  rest_ = nullptr;
  restComponent_ = nullptr;
  for (const auto& c : entity().components()) {
    // The first component with a RestState decides for the entity. rest_ is a plain pointer into
    // it, valid only while restComponent_ still resolves, which is why both are kept.
    if (auto* r = dynamic_cast<RestState*>(c.get())) {
      rest_ = r;
      restComponent_ = c.get();
      break;
    }
  }
  if (observed.empty()) {
    for (const auto& c : entity().components()) {
      // Slots follow component order, so the writer's and the reader's copies must have their
      // observers in the same order for the blocks to match.
      if (auto* s = dynamic_cast<StreamObserver*>(c.get())) observers_.push_back({c.get(), s});
    }
    return;
  }
  for (const Handle<Component>& h : observed) {
    Component* c = h.Get();
    auto* s = dynamic_cast<StreamObserver*>(c);
    if (c && !s && !warnedObserved_) {
      warnedObserved_ = true;
      Log().Warn("view {}: observed {} has no stream block", viewId_, c->GetType().name);
    }
    // A slot per entry even when it is unusable, so both sides keep the same block order.
    observers_.push_back({c, s});
  }
}

bool NetworkIdentity::WriteStream(NetValue::Array& envelope, double now, int localActor) {
  ResolveObservers();
  if (observers_.empty()) return false;
  // A little early rather than a tick late: the ticks come at the service's rate.
  constexpr double kIntervalSlack = 0.01;  // s
  // Example with an interval of 0.1 and a last send at 10.00, so nextStreamAt_ is 10.10: a tick at
  // 10.08 waits (10.09 < 10.10), one at 10.092 sends (10.102).
  if (streamInterval > 0 && now + kIntervalSlack < nextStreamAt_) return false;
  // Slot 0 is the time and observer i writes slot 1 + i, so two observers give a size of 3. The
  // caller may pass the same array again, as each block is cleared before use.
  envelope.resize(1 + observers_.size());
  envelope[0] = NetValue(now);
  for (std::size_t i = 0; i < observers_.size(); ++i) {
    NetValue::Array& block = envelope[1 + i].MutableArray();
    block.clear();
    Component* c = observers_[i].component.Get();
    // The block was cleared above, so a missing or disabled component sends an empty one and the
    // blocks after it keep their positions.
    if (!c || !observers_[i].stream || !c->enabled()) continue;
    NetStream s = NetStream::ForWriting(block, now, localActor);
    try {
      observers_[i].stream->OnStreamWrite(s);
    } catch (const std::exception& e) {
      Log().Error("stream write of {} on view {} failed: {}", c->GetType().name, viewId_, e.what());
    }
    if (!AllFinite(envelope[1 + i])) {
      // Only this block goes empty (its readers keep what they had); the rest goes out.
      block.clear();
      if (!warnedNonFinite_) {
        warnedNonFinite_ = true;
        Log().Warn(
            "stream block of {} on view {} holds a value that is not finite; sent empty "
            "(logged once)",
            c->GetType().name, viewId_);
      }
    }
  }
  // Leaves nextStreamAt_ alone, so a quiet entity is checked on each tick and a change goes out
  // without waiting for another interval.
  if (QuietAtRest(envelope, now)) return false;
  ++streamsSent_;
  nextStreamAt_ = now + streamInterval;
  return true;
}

bool NetworkIdentity::QuietAtRest(const NetValue::Array& envelope, double now) {
  Component* c = restComponent_.Get();
  // The handle is tested before rest_ is used. Any movement forgets the stored state, so coming to
  // rest again is sent as new, even in the same place.
  if (!c || !rest_ || !c->isActiveAndEnabled() || !rest_->IsAtRest()) {
    haveRestBlocks_ = false;
    quiet_ = false;
    return false;
  }
  // Starts at element 1 because element 0 is the time, which differs from tick to tick. The sizes
  // are compared first, which keeps std::equal within restBlocks_.
  const bool same = haveRestBlocks_ && restBlocks_.size() == envelope.size() &&
                    std::equal(envelope.begin() + 1, envelope.end(), restBlocks_.begin() + 1);
  // A new resting state goes out at once and starts the count; the repeats come on top of this
  // first copy.
  if (!same) {
    restBlocks_ = envelope;
    haveRestBlocks_ = true;
    restRepeats_ = 0;
    nextRestRepeat_ = now + kRestRepeatInterval;
    quiet_ = false;
    return false;
  }
  // Example: a state first sent at 5.00 is repeated at 5.25 and 5.50 if ticks fall there, then
  // held back for good. Between the repeats nothing is sent either, but quiet_ turns true only
  // when both are done. The 1e-6 absorbs rounding in the times.
  if (restRepeats_ >= kRestRepeats || now + 1e-6 < nextRestRepeat_) {
    quiet_ = restRepeats_ >= kRestRepeats;
    return true;
  }
  ++restRepeats_;
  nextRestRepeat_ = now + kRestRepeatInterval;
  return false;
}

void NetworkIdentity::ReadStream(const NetValue::Array& envelope, int sender) {
  ResolveObservers();
  // [sent time, block 0, block 1, ...]; anything missing or of another shape reads as empty.
  const double sentTime = envelope.empty() ? 0.0 : envelope[0].AsFloat();
  for (std::size_t i = 0; i < observers_.size(); ++i) {
    Component* c = observers_[i].component.Get();
    // A disabled component misses its values for this tick; they are not kept for later. The other
    // slots are found by index, so they are unaffected.
    if (!c || !observers_[i].stream || !c->enabled()) continue;
    // With two observers and an envelope of size 2, slot 1 is past the end and reads as Nil.
    // OnStreamRead still runs, and its Receive calls return Nil.
    const NetValue& block = i + 1 < envelope.size() ? envelope[i + 1] : NetValue::nil;
    NetStream s = NetStream::ForReading(block.AsArray(), sentTime, sender);
    try {
      observers_[i].stream->OnStreamRead(s);
    } catch (const std::exception& e) {
      // The error stays with this component: the loop goes on to the next block.
      Log().Error("stream read of {} on view {} failed: {}", c->GetType().name, viewId_, e.what());
    }
  }
}

}  // namespace gb
