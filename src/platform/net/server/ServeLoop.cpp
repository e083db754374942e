// Serve loop: signal handling, the UDP listener, and the periodic status line.
#include "platform/net/server/ServeLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace gb {

namespace {
std::atomic<bool> stopRequested{false};

extern "C" void OnStopSignal(int) {
  stopRequested.store(true);
}

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

bool SetServeLimit(ServeOptions& options, const std::string& name, double value,
                   std::string* error) {
  ServiceLimits& l = options.limits;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!std::isfinite(value) || value < 0) return fail(name + ": expected a number >= 0");
  auto whole = [&](auto& field) {
    using T = std::decay_t<decltype(field)>;
    if (value != std::floor(value) || value > static_cast<double>(std::numeric_limits<T>::max()))
      return fail(name + ": expected a whole number in range");
    field = static_cast<T>(value);
    return true;
  };
  auto real = [&](double& field) {
    field = value;
    return true;
  };
  // clang-format off
  if (name == "maxMessageBytes") return whole(l.maxMessageBytes);
  if (name == "streamMessagesPerSecond") return real(l.streamMessagesPerSecond);
  if (name == "streamBurst") return real(l.streamBurst);
  if (name == "rpcsPerSecond") return real(l.rpcsPerSecond);
  if (name == "rpcBurst") return real(l.rpcBurst);
  if (name == "operationsPerSecond") return real(l.operationsPerSecond);
  if (name == "operationBurst") return real(l.operationBurst);
  if (name == "bytesPerSecond") return real(l.bytesPerSecond);
  if (name == "burstBytes") return real(l.burstBytes);
  if (name == "floodDropsBeforeKick") return whole(l.floodDropsBeforeKick);
  if (name == "floodWindowSeconds") return real(l.floodWindowSeconds);
  if (name == "serviceWorkPerSecond") return real(l.serviceWorkPerSecond);
  if (name == "shedBusyFraction") {
    if (value > 1) return fail(name + ": expected 0..1");
    return real(l.shedBusyFraction);
  }
  if (name == "sendTickMs") {
    if (value > 1000) return fail(name + ": expected 0..1000 (ms)");
    return real(l.sendTickMs);
  }
  if (name == "idleTimeoutSeconds") return real(l.idleTimeoutSeconds);
  if (name == "handshakeTimeoutSeconds") return real(l.handshakeTimeoutSeconds);
  if (name == "maxConnectionsPerAddress") return whole(l.maxConnectionsPerAddress);
  if (name == "maxQueuedBytesPerPeer") return whole(l.maxQueuedBytesPerPeer);
  if (name == "maxNameBytes") return whole(l.maxNameBytes);
  if (name == "maxRooms") return whole(l.maxRooms);
  if (name == "maxEntitiesPerRoom") return whole(l.maxEntitiesPerRoom);
  if (name == "maxEntitiesPerActor") return whole(l.maxEntitiesPerActor);
  if (name == "reservedEntitiesPerActor") return whole(l.reservedEntitiesPerActor);
  if (name == "maxEntityDataBytes") return whole(l.maxEntityDataBytes);
  if (name == "maxPropertyKeyBytes") return whole(l.maxPropertyKeyBytes);
  if (name == "maxPropertyValueBytes") return whole(l.maxPropertyValueBytes);
  if (name == "maxRoomPropertyBytes") return whole(l.maxRoomPropertyBytes);
  if (name == "maxPlayerPropertyBytes") return whole(l.maxPlayerPropertyBytes);
  if (name == "maxLobbyPropertyBytes") return whole(l.maxLobbyPropertyBytes);
  if (name == "maxRoomsListed") return whole(l.maxRoomsListed);
  if (name == "roomListPageBytes") return whole(l.roomListPageBytes);
  if (name == "roomListIntervalSeconds") return real(l.roomListIntervalSeconds);
  if (name == "roomListBytesPerSecond") return real(l.roomListBytesPerSecond);
  if (name == "maxActorNumber") {
    if (value < 1 || value > kMaxActorNumber) return fail(name + ": expected 1.." + std::to_string(kMaxActorNumber));
    return whole(l.maxActorNumber);
  }
  if (name == "lostPeerTimeoutMs") return whole(options.enet.lostPeerTimeoutMs);
  if (name == "maxPeers") {
    if (value < 1 || value > 4095) return fail(name + ": expected 1..4095");
    return whole(options.enet.maxPeers);
  }
  if (name == "maxPacketBytes") return whole(options.enet.maxPacketBytes);
  if (name == "socketBufferBytes") return whole(options.enet.socketBufferBytes);
  // clang-format on
  return fail("unknown limit '" + name + "'");
}

bool SetServeLimit(ServeOptions& options, const std::string& assignment, std::string* error) {
  const auto eq = assignment.find('=');
  if (eq == std::string::npos) {
    if (error) *error = "expected NAME=VALUE, not '" + assignment + "'";
    return false;
  }
  const std::string name = assignment.substr(0, eq);
  const std::string text = assignment.substr(eq + 1);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size()) {
    if (error) *error = name + ": '" + text + "' is not a number";
    return false;
  }
  return SetServeLimit(options, name, value, error);
}

void RequestServeStop() {
  stopRequested.store(true);
}

int RunServeLoop(const ServeOptions& options, Logger& log) {
  std::string error;
  auto udp = EnetTransport::Listen(options.port, options.portsToTry, options.enet, &error);
  if (!udp) {
    log.Error("serve: {}", error);
    return 1;
  }
  stopRequested.store(false);
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction oldInt = {}, oldTerm = {};
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);

  RoomService service(log, options.limits);
  service.AddTransport(*udp);
  log.Info("serve: listening on UDP port {}", udp->Port());
  if (options.onListening) options.onListening(udp->Port());

  double lastStatus = Now();
  uint64_t lastIn = 0, lastOut = 0, lastShed = 0;
  int handled = 0;
  while (!stopRequested.load()) {
    // A short wait on every pass instead of spinning: it returns at once while datagrams are
    // waiting, and otherwise sleeps until the next one (or a retransmission is due) instead of
    // walking the peers again for nothing.
    // Never past the next send tick, so a tick holds a message no longer than its length.
    const double tickMs = std::ceil(std::min(service.SecondsToNextTick(Now()), 1.0) * 1000);
    udp->Wait(std::min(handled == 0 ? 5 : 1, static_cast<int>(tickMs)));  // ms
    const double now = Now();
    handled = service.Poll(now);
    if (now - lastStatus >= options.statusIntervalSeconds) {
      const RoomService::Stats s = service.GetStats();
      const double dt = now - lastStatus;
      // Shedding is said in the status line: past its budget the service drops what the
      // heaviest clients, rooms and addresses send.
      const std::string shedding =
          s.shed > lastShed
              ? fmt::format(", shedding load ({} messages dropped)", s.shed - lastShed)
              : std::string();
      log.Info("serve: {} rooms, {} players, {} connections, {:.0f} msgs/s in, {:.0f} msgs/s out{}",
               s.rooms, s.players, s.clients, (s.messagesIn - lastIn) / dt,
               (s.messagesOut - lastOut) / dt, shedding);
      lastShed = s.shed;
      lastIn = s.messagesIn;
      lastOut = s.messagesOut;
      lastStatus = now;
    }
  }
  log.Info("serve: stopping");
  service.Shutdown();
  // A short grace so the goodbyes are delivered and acknowledged before the socket goes.
  const double graceEnd = Now() + 0.3;
  while (Now() < graceEnd) {
    udp->Wait(5);
    service.Poll(Now());
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  return 0;
}

}  // namespace gb
