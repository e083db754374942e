// Embedded host: a room service with an in-process listener and, when a port is free, a UDP one.
#include "platform/net/EmbeddedHost.h"

#include "platform/net/NetworkService.h"

namespace gb {

EmbeddedHost::EmbeddedHost(Logger& log, const EmbeddedHostOptions& options)
    : log_(log), local_(LocalTransport::Listen()) {
  service_ = std::make_unique<RoomService>(log_, options.limits);
  service_->AddTransport(*local_);
  if (!options.lan) return;
  std::string error;
  udp_ = EnetTransport::Listen(options.port, std::max(1, options.portsToTry), options.enet, &error);
  if (!udp_) {
    // Still playable alone; only the network players are turned away.
    log_.Warn("embedded service: no UDP port from {}: {}; LAN play is off", options.port, error);
    return;
  }
  service_->AddTransport(*udp_);
  log_.Info("embedded service: listening on UDP port {}", udp_->Port());
}

EmbeddedHost::~EmbeddedHost() {
  service_->Shutdown();
}

void EmbeddedHost::Pump(double now) {
  service_->Poll(now);
}

void EmbeddedHost::Connect(NetworkService& net) {
  net.SetServer(address(), local_.get());
}

ServerAddress EmbeddedHost::address() const {
  ServerAddress a;
  a.inProcess = true;
  a.port = udpPort();
  return a;
}

uint16_t EmbeddedHost::udpPort() const {
  return udp_ ? udp_->Port() : 0;
}

}  // namespace gb
