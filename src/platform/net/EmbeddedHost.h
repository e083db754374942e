// EmbeddedHost: the room service inside a game process (`gravbox play` without --server). The
// local player reaches it in-process; players on the network reach it over UDP.
//
//   EmbeddedHost host(Log::Default());              // UDP 27950, or the next free port
//   host.Connect(world.network());
//   every frame: host.Pump(now); world.Tick(dt);
//   log.Info("others join with --server <this host>:{}", host.udpPort());
//
// Single-threaded like everything else: the game loop pumps it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Log.h"
#include "platform/net/NetTypes.h"
#include "platform/net/protocol/EnetTransport.h"
#include "platform/net/protocol/LocalTransport.h"
#include "platform/net/server/RoomService.h"

namespace gb {

class NetworkService;

struct EmbeddedHostOptions {
  uint16_t port = 27950;  // first UDP port tried; 0 asks the system for a free one
  int portsToTry = 10;    // 27950..27959
  bool lan = true;        // false: in-process players only
  ServiceLimits limits;
  EnetOptions enet;
};

class EmbeddedHost {
 public:
  explicit EmbeddedHost(Logger& log, const EmbeddedHostOptions& options = {});
  ~EmbeddedHost();  // tells the connected players the service is going away
  EmbeddedHost(const EmbeddedHost&) = delete;
  EmbeddedHost& operator=(const EmbeddedHost&) = delete;

  // Takes in, answers and relays everything that arrived. now: s, monotonic.
  void Pump(double now);
  // Points a client of this process at the in-process endpoint.
  void Connect(NetworkService& net);

  ServerAddress address() const;  // in-process, with the UDP port for display
  LocalTransport& listener() { return *local_; }
  uint16_t udpPort() const;  // 0 when no UDP port could be opened (LAN play off)
  bool lanOpen() const { return udp_ != nullptr; }
  RoomService& service() { return *service_; }

 private:
  Logger& log_;
  std::unique_ptr<LocalTransport> local_;
  std::unique_ptr<EnetTransport> udp_;
  std::unique_ptr<RoomService> service_;  // after the transports: it goes first
};

}  // namespace gb
