// The dedicated service process: `gravbox serve --port P [--shards N] [--limit NAME=VALUE ...]`
// calls RunServeLoop, which serves UDP until SIGINT or SIGTERM and prints a status line every few
// seconds. With N shards it runs N room services, one thread and one UDP port each (P, P+1, ...;
// a taken one is replaced by any free port, which the redirects carry): the first keeps the
// lobby and sends each new room to the shard with the fewest players.
//
//   ServeOptions options;
//   options.port = 27950;
//   return RunServeLoop(options, Log::Default());
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Log.h"
#include "platform/net/protocol/EnetTransport.h"
#include "platform/net/server/RoomService.h"

namespace gb {

struct ServeOptions {
  uint16_t port = 27950;  // 0: any free port
  int portsToTry = 1;     // also try port+1, ... when taken (the lobby's port)
  int shards = 1;         // room shards; 0: one per core this process may run on
  double statusIntervalSeconds = 5;
  ServiceLimits limits;
  EnetOptions enet;
  std::function<void(uint16_t port)> onListening;  // called once bound (tests, launchers)
};

// Sets one limit by its field name in ServiceLimits ("maxConnectionsPerAddress") or EnetOptions
// ("lostPeerTimeoutMs", "maxPeers", "maxPacketBytes"), from `gravbox serve --limit NAME=VALUE`.
// False (and error set) for an unknown name or a value the field cannot take.
bool SetServeLimit(ServeOptions& options, const std::string& name, double value,
                   std::string* error);
// "NAME=VALUE" form of the above.
bool SetServeLimit(ServeOptions& options, const std::string& assignment, std::string* error);

// The cores this process may run on (its affinity mask), at least 1: the default shard count.
int AvailableCores();

// Returns 0 after a clean stop on a signal (or RequestServeStop), 1 when no port could be bound.
int RunServeLoop(const ServeOptions& options, Logger& log);
// Asks a running serve loop to stop, as a signal would.
void RequestServeStop();

}  // namespace gb
