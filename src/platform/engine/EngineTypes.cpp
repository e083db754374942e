/*
 * Makes Animator known to the registry the caller passes in.
 */
#include "platform/engine/EngineTypes.h"

#include "platform/engine/Animator.h"

namespace gb {
void RegisterEngineTypes(TypeRegistry& types) {
  types.Add<Animator>();
}
}  // namespace gb
