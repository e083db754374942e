// Network behaviour: the identity lookup behind the helpers; the callbacks are the service's.
#include "platform/net/NetworkBehaviour.h"

#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"

namespace gb {

// The handle caches the search. Once its target is gone, or if nothing was found, the next call
// searches the ancestors again, so an identity added later is still picked up.
NetworkIdentity* NetworkBehaviour::identity() const {
  if (NetworkIdentity* id = identity_.Get()) return id;
  NetworkIdentity* id = entity().GetComponentInParent<NetworkIdentity>();
  identity_ = id;
  return id;
}

// Without an identity the answer is false, so callers need no null check before asking.
bool NetworkBehaviour::isMine() const {
  const NetworkIdentity* id = identity();
  return id && id->isMine();
}

NetworkService* NetworkBehaviour::network() const {
  return world().tryNetwork();
}

void NetworkBehaviour::MissingIdentity(const std::string& method) const {
  world().log().Warn("{} on '{}': no NetworkIdentity here or above for remote call {}",
                     GetType().name, EntityPath(&entity()), method);
}

}  // namespace gb
