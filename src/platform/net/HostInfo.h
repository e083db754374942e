// What a player hosting the room service in its own game process tells others: the address to
// pass to `gravbox play --server`. The app sets it as a world service when it hosts.
#pragma once

#include <functional>
#include <string>

namespace gb {

struct HostInfo {
  std::string joinAddress;  // "192.168.1.20:27950"; empty when the service is not reachable
  // Connections to the hosted service other than this process's own player (null: not known).
  std::function<int()> otherConnections;
};

}  // namespace gb
