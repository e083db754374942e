// Registration of the network layer's component types.
#include "platform/net/NetTypes.h"

#include "platform/net/AnimatorSync.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/TransformSync.h"

namespace gb {

void RegisterNetTypes(TypeRegistry& types) {
  types.Add<NetworkIdentity>();
  types.Add<TransformSync>();
  types.Add<AnimatorSync>();
}

}  // namespace gb
