// Serve loop: signal handling, the UDP listener, and the periodic status line.
#include "platform/net/server/ServeLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include <sched.h>

#include "platform/net/server/RoomDirectory.h"

namespace gb {

namespace {
// The one flag that ends every loop here. The signal handler, RequestServeStop and each shard
// thread share it, so it belongs to the whole process and not to one RunServeLoop call.
std::atomic<bool> stopRequested{false};

// Only stores the flag, because logging, locking or sending from a signal handler could deadlock.
// The loops do the actual shutdown once they see it.
extern "C" void OnStopSignal(int) {
  stopRequested.store(true);
}

// Seconds on the monotonic clock, so a change of the wall clock can't stretch or skip a tick, a
// status interval or the closing grace.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

bool SetServeLimit(ServeOptions& options, const std::string& name, double value,
                   std::string* error) {
  ServiceLimits& l = options.limits;
  // Returns false so that a refusal is a single return expression; `error` may be null.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Runs before any cast or per-name check: NaN and infinities stop here, so the range tests below
  // only need to look at the upper end or at a minimum above 0.
  if (!std::isfinite(value) || value < 0) return fail(name + ": expected a number >= 0");
  // Takes the range from the field's own type. 2.5 is refused because its floor is 2, and 70000 is
  // refused for a 16-bit unsigned field, whose maximum is 65535. The field is written only after
  // both checks, so a refused value leaves the old limit in place.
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
    // 4095 is also the most peers ENet accepts for one host; a host needs at least one.
    if (value < 1 || value > 4095) return fail(name + ": expected 1..4095");
    return whole(options.enet.maxPeers);
  }
  if (name == "maxPacketBytes") return whole(options.enet.maxPacketBytes);
  if (name == "socketBufferBytes") return whole(options.enet.socketBufferBytes);
  // clang-format on
  return fail("unknown limit '" + name + "'");
}

bool SetServeLimit(ServeOptions& options, const std::string& assignment, std::string* error) {
  // Splits at the first '='. "maxRooms=100" gives the name "maxRooms" and the value 100, while
  // "a=b=c" leaves "b=c" as the text, which is refused as a number.
  const auto eq = assignment.find('=');
  if (eq == std::string::npos) {
    if (error) *error = "expected NAME=VALUE, not '" + assignment + "'";
    return false;
  }
  const std::string name = assignment.substr(0, eq);
  const std::string text = assignment.substr(eq + 1);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod must have used up the whole text, so "12ms" fails with `end` at the 'm'. Empty text
  // needs its own test: nothing is parsed, yet `end` already equals the end of the string.
  if (text.empty() || end != text.c_str() + text.size()) {
    if (error) *error = name + ": '" + text + "' is not a number";
    return false;
  }
  return SetServeLimit(options, name, value, error);
}

// RunServeLoop clears the flag after binding its ports, so a request made earlier than that is
// lost. One made from onListening or later takes effect.
void RequestServeStop() {
  stopRequested.store(true);
}

int AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts what the process may use: pinned to 4 cores of 16, it gives 4. The
  // call can fail, for instance when the kernel's mask is larger than cpu_set_t, and the fallback
  // may report 0 for "unknown", hence the floor of 1 on both paths.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {
// One shard's service counts, read by the thread that prints the status line.
struct ServeShardCounts {
  std::mutex mutex;
  RoomService::Stats stats;
};

// Rooms, players and connections are printed as they stand, while messages are running totals
// turned into rates: 12000 before and 13500 now over 5 s print as 300 msgs/s.
void ServeLogStatus(Logger& log, const RoomService::Stats& s, const RoomService::Stats& last,
                    double dt) {
  // Shedding is said in the status line: past its budget the service drops what the heaviest
  // clients, rooms and addresses send.
  const std::string shedding =
      s.shed > last.shed ? fmt::format(", shedding load ({} messages dropped)", s.shed - last.shed)
                         : std::string();
  log.Info("serve: {} rooms, {} players, {} connections, {:.0f} msgs/s in, {:.0f} msgs/s out{}",
           s.rooms, s.players, s.clients, (s.messagesIn - last.messagesIn) / dt,
           (s.messagesOut - last.messagesOut) / dt, shedding);
}

// A short wait on every pass instead of spinning: it returns at once while datagrams are
// waiting, and otherwise sleeps until the next one (or a retransmission is due) instead of walking
// the peers again for nothing. Never past the next send tick, so a tick holds a message no longer
// than its length.
int ServeWaitMs(const RoomService& service, int handled) {
  // Capping at 1 s first keeps the cast to int in range however far off the tick is. Rounding up
  // turns 3.2 ms into 4, not 3, so the loop doesn't wake just before the tick and have to wait
  // again. An idle pass then waits min(5, 4) = 4 ms, a busy one 1 ms.
  const double tickMs = std::ceil(std::min(service.SecondsToNextTick(Now()), 1.0) * 1000);
  return std::min(handled == 0 ? 5 : 1, static_cast<int>(tickMs));
}

// Serves one shard until a stop is asked, then says goodbye; counts go to `counts` now and then.
void ServeShard(RoomService& service, EnetTransport& udp, ServeShardCounts* counts) {
  int handled = 0;
  double lastCounts = 0;
  while (!stopRequested.load()) {
    udp.Wait(ServeWaitMs(service, handled));  // ms
    const double now = Now();
    handled = service.Poll(now);
    // Copying at most four times a second keeps the lock rare; the status line may therefore show
    // this shard slightly out of date.
    if (counts && now - lastCounts >= 0.25) {
      lastCounts = now;
      std::lock_guard lock(counts->mutex);
      counts->stats = service.GetStats();
    }
  }
  service.Shutdown();
  // A short grace so the goodbyes are delivered and acknowledged before the socket goes.
  const double graceEnd = Now() + 0.3;
  while (Now() < graceEnd) {
    udp.Wait(5);
    service.Poll(Now());
  }
}
}  // namespace

// Binds all ports first, then installs the signal handlers, builds the services and starts the
// threads. A failed bind can thus return 1 with no thread to join and no handler to restore.
int RunServeLoop(const ServeOptions& options, Logger& log) {
  std::string error;
  const int shardCount = options.shards > 0 ? options.shards : AvailableCores();
  std::vector<std::unique_ptr<EnetTransport>> udp;
  udp.push_back(EnetTransport::Listen(options.port, options.portsToTry, options.enet, &error));
  if (!udp[0]) {
    log.Error("serve: {}", error);
    return 1;
  }
  // The shards on the ports after the lobby's; one that is taken goes to any free port instead
  // (the lobby's redirects carry the port, so clients never guess it).
  for (int k = 1; k < shardCount; ++k) {
    // Counts from the port the lobby really got, which portsToTry may have moved. With the lobby
    // on 27950, shard 2 asks for 27952. A result past 65535 skips straight to any free port.
    const int want = options.port == 0 ? 0 : udp[0]->Port() + k;
    std::unique_ptr<EnetTransport> t;
    if (want > 0 && want <= 65535) {
      t = EnetTransport::Listen(static_cast<uint16_t>(want), 1, options.enet, &error);
    }
    if (!t) t = EnetTransport::Listen(0, 1, options.enet, &error);
    if (!t) {
      log.Error("serve: shard {}: {}", k, error);
      return 1;
    }
    udp.push_back(std::move(t));
  }
  // A flag left set by an earlier run in the same process would end this one at once.
  stopRequested.store(false);
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // The previous handlers are kept and put back on the way out, so the host process gets its own
  // signal behaviour again.
  struct sigaction oldInt = {}, oldTerm = {};
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);

  std::vector<ShardAddress> addresses;
  for (const auto& t : udp) addresses.push_back(ShardAddress{std::string(), t->Port()});
  // Declared before the services, as `udp` is, so it is destroyed after them; they hold pointers
  // to it.
  InProcessRoomDirectory directory(addresses);
  std::vector<std::unique_ptr<RoomService>> services;
  // Held by pointer because a mutex can't be moved when the vector grows. `udp`, `services` and
  // `counts` share the shard number as index.
  std::vector<std::unique_ptr<ServeShardCounts>> counts;
  for (int k = 0; k < shardCount; ++k) {
    services.push_back(std::make_unique<RoomService>(log, options.limits));
    services[k]->AddTransport(*udp[k]);
    // One shard alone is the service as it always was: no directory, no redirects.
    if (shardCount > 1) services[k]->SetSharding(ShardRole{&directory, k, k == 0});
    counts.push_back(std::make_unique<ServeShardCounts>());
  }
  if (shardCount == 1) {
    log.Info("serve: listening on UDP port {}", udp[0]->Port());
  } else {
    std::string ports;
    for (int k = 1; k < shardCount; ++k)
      ports += (k > 1 ? ", " : "") + std::to_string(udp[k]->Port());
    log.Info("serve: listening on UDP port {} (lobby and shard 0), {} more shards on {}",
             udp[0]->Port(), shardCount - 1, ports);
  }
  // Called with the port actually bound, after the handlers are in place and before any shard is
  // polled.
  if (options.onListening) options.onListening(udp[0]->Port());

  std::vector<std::thread> threads;
  for (int k = 1; k < shardCount; ++k) {
    // `k` is captured by value because the loop goes on changing it. The vectors are captured by
    // reference and must neither change nor go away until the join below.
    threads.emplace_back([&, k] { ServeShard(*services[k], *udp[k], counts[k].get()); });
  }
  // Shard 0 (the lobby) runs here, with the status line of all of them.
  RoomService& lobby = *services[0];
  // Starting from now puts the first status line one full interval after the start.
  double lastStatus = Now();
  RoomService::Stats last;
  int handled = 0;
  while (!stopRequested.load()) {
    udp[0]->Wait(ServeWaitMs(lobby, handled));  // ms
    const double now = Now();
    handled = lobby.Poll(now);
    if (now - lastStatus >= options.statusIntervalSeconds) {
      // The lobby's counts are read directly, since this thread is the one that polls it. Those of
      // the other shards come from their published copies, each under its own lock.
      RoomService::Stats s = lobby.GetStats();
      for (int k = 1; k < shardCount; ++k) {
        std::lock_guard lock(counts[k]->mutex);
        const RoomService::Stats& o = counts[k]->stats;
        s.clients += o.clients;
        s.players += o.players;
        s.rooms += o.rooms;
        s.messagesIn += o.messagesIn;
        s.messagesOut += o.messagesOut;
        s.dropped += o.dropped;
        s.shed += o.shed;
      }
      ServeLogStatus(log, s, last, now - lastStatus);
      // Keeps the sum over all shards, so the next rates compare totals of the same kind.
      last = s;
      lastStatus = now;
    }
  }
  log.Info("serve: stopping");
  lobby.Shutdown();
  // The other shards saw the same flag and go through their own grace meanwhile, so the waits
  // overlap instead of adding up.
  const double graceEnd = Now() + 0.3;
  while (Now() < graceEnd) {
    udp[0]->Wait(5);
    lobby.Poll(Now());
  }
  // The threads use the vectors of this function, and destroying a joinable std::thread terminates
  // the process, so the join has to come before returning.
  for (std::thread& t : threads) t.join();
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  return 0;
}

}  // namespace gb
