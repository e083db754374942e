// Serve loop: signal handling, the UDP listener, and the periodic status line.
#include "platform/net/server/ServeLoop.h"

#include <atomic>
#include <chrono>
#include <csignal>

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
    if (handled == 0) udp->Wait(5);  // ms; wakes at once on traffic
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
