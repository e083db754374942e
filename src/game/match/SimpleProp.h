// A plain networked physics box for the spawn menu until the full prop component exists: the
// client that controls it simulates it, every other copy is kinematic and follows the pose
// stream.
#pragma once

#include "platform/net/NetworkBehaviour.h"

namespace gb::game {

class SimpleProp : public NetworkBehaviour {
  GB_COMPONENT(SimpleProp, NetworkBehaviour)
 public:
  // Control moves with the master client and with ownership, so this is checked every step.
  void FixedUpdate() override;
};

}  // namespace gb::game
