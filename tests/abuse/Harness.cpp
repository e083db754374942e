// The abuse suite's machinery: serve child processes, the honest probe, raw ENet swarms.
#include "tests/abuse/Harness.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/net/protocol/RoomClient.h"

namespace gb::abuse {

double Now() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return duration<double>(steady_clock::now() - start).count();
}

void SleepMs(double ms) {
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(ms * 1000)));
}

uint8_t PeekType(std::span<const uint8_t> bytes) {
  // [type, ...]: a fixarray, array16 or array32 header, then a positive fixint.
  std::size_t at = 0;
  if (bytes.empty()) return 255;
  if ((bytes[0] & 0xF0) == 0x90)
    at = 1;
  else if (bytes[0] == 0xDC)
    at = 3;
  else if (bytes[0] == 0xDD)
    at = 5;
  else
    return 255;
  if (bytes.size() <= at || bytes[at] >= 0x80) return 255;
  return bytes[at];
}

// ---- child processes

namespace {
constexpr int kMaxChildren = 16;
std::atomic<pid_t> children[kMaxChildren];

void Register(pid_t pid) {
  for (auto& c : children) {
    pid_t expected = 0;
    if (c.compare_exchange_strong(expected, pid)) return;
  }
}
void Unregister(pid_t pid) {
  for (auto& c : children) {
    pid_t expected = pid;
    c.compare_exchange_strong(expected, 0);
  }
}

long ReadStatusKiB(pid_t pid, const char* key) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char line[256];
  long value = 0;
  const std::size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
      value = std::atol(line + n + 1);
      break;
    }
  }
  std::fclose(f);
  return value;
}

// A UDP port nobody uses right now (the child binds it a moment later; a clash is retried).
uint16_t FreeUdpPort() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = 0;
  uint16_t port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    socklen_t len = sizeof a;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) port = ntohs(a.sin_port);
  }
  close(s);
  return port;
}
}  // namespace

void KillAllChildren() {
  for (auto& c : children) {
    const pid_t pid = c.exchange(0);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
}

ServeProcess::~ServeProcess() {
  Stop();
}

bool ServeProcess::Start(const std::string& binary, const std::vector<std::string>& extraArgs,
                         const std::string& log, long rssCapKiB, std::string* error) {
  logPath = log;
  capKiB = rssCapKiB;
  for (int attempt = 0; attempt < 5; ++attempt) {
    port = FreeUdpPort();
    if (port == 0) continue;
    // One shard: the attacks aim at the service their raw peers talk to, not at a redirect.
    std::vector<std::string> args{binary, "serve", "--port", std::to_string(port), "--shards", "1"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
      if (error) *error = std::string("fork: ") + std::strerror(errno);
      return false;
    }
    if (child == 0) {
      // The service dies with the suite, whatever way the suite ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
        // A runaway service fails its allocations instead of taking the machine's memory. (Not
        // under AddressSanitizer, whose shadow memory needs terabytes of address space: there the
        // RSS watchdog alone stops a runaway.)
#if !defined(__SANITIZE_ADDRESS__)
      const rlim_t limit = static_cast<rlim_t>(std::max<long>(capKiB * 4, 2L << 20)) * 1024;
      rlimit as{limit, limit};
      setrlimit(RLIMIT_AS, &as);
#endif
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
      }
      setenv("GRAVBOX_LOG_LEVEL", "info", 1);  // the suite reads the info lines
      const int devnull = open("/dev/null", O_RDONLY);
      if (devnull >= 0) dup2(devnull, 0);
      execv(argv[0], argv.data());
      _exit(127);
    }
    pid = child;
    Register(pid);
    alive = true;
    killedForMemory = false;
    peak = 0;
    // Up when the log says so; a bind failure exits at once and the next port is tried.
    const double deadline = Now() + 10;
    bool listening = false;
    while (Now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        Unregister(pid);
        alive = false;
        pid = -1;
        break;
      }
      if (ReadLog().find("listening on UDP port") != std::string::npos) {
        listening = true;
        break;
      }
      SleepMs(10);
    }
    if (listening) {
      stopWatch = false;
      watchdog = std::thread([this] { Watch(); });
      return true;
    }
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      Unregister(pid);
      alive = false;
      pid = -1;
      if (error) *error = "serve did not report listening within 10 s";
      return false;
    }
  }
  if (error) *error = "serve could not start on a free port: " + ReadLog();
  return false;
}

void ServeProcess::Watch() {
  while (!stopWatch.load()) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      alive = false;
      Unregister(pid);
      return;
    }
    const long rss = ReadStatusKiB(pid, "VmRSS");
    if (rss > peak.load()) peak = rss;
    if (capKiB > 0 && rss > capKiB) {
      killedForMemory = true;
      kill(pid, SIGKILL);
    }
    SleepMs(20);
  }
}

void ServeProcess::Stop() {
  if (watchdog.joinable()) {
    stopWatch = true;
    watchdog.join();
  }
  if (pid <= 0) return;
  if (alive) {
    kill(pid, SIGTERM);
    const double deadline = Now() + 3;
    int status = 0;
    bool reaped = false;
    while (Now() < deadline) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        reaped = true;
        break;
      }
      SleepMs(10);
    }
    if (!reaped) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  Unregister(pid);
  alive = false;
  pid = -1;
}

long ServeProcess::RssKiB() const {
  return alive ? ReadStatusKiB(pid, "VmRSS") : 0;
}

long ServeProcess::PeakKiB() const {
  const long hwm = alive ? ReadStatusKiB(pid, "VmHWM") : 0;
  return std::max(hwm, peak.load());
}

std::string ServeProcess::ReadLog() const {
  std::ifstream in(logPath, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- honest probe

HonestProbe::HonestProbe(uint16_t p, std::string r) : port(p), room(std::move(r)) {
  thread = std::thread([this] { Run(); });
}

HonestProbe::~HonestProbe() {
  stop = true;
  if (thread.joinable()) thread.join();
}

bool HonestProbe::WaitReady(double timeout) {
  const double deadline = Now() + timeout;
  while (!ready.load() && !lost.load() && Now() < deadline) SleepMs(5);
  return ready.load();
}

void HonestProbe::Begin() {
  std::lock_guard lock(mutex);
  samples.clear();
  timeouts = 0;
}

RttStats HonestProbe::End() {
  std::lock_guard lock(mutex);
  RttStats s;
  s.samples = static_cast<int>(samples.size());
  s.timeouts = timeouts;
  s.connected = ready.load() && !lost.load();
  std::vector<double> sorted = samples;
  std::sort(sorted.begin(), sorted.end());
  if (!sorted.empty()) {
    s.p50Ms = sorted[sorted.size() / 2];
    s.p99Ms = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    s.worstMs = sorted.back();
  }
  return s;
}

void HonestProbe::Run() {
  constexpr double kInterval = 0.02;     // s between an answer and the next probe
  constexpr double kProbeTimeout = 1.0;  // s; counted as a timeout, then probing goes on
  Logger log("honest");
  log.SetCapturing(false);
  RoomClient client(log);
  if (!client.ConnectUdp("127.0.0.1", port, "abuse", "honest")) {
    lost = true;
    return;
  }
  int32_t seq = 0;
  double sentAt = -1, nextProbe = 0;
  bool created = false;
  while (!stop.load()) {
    const double now = Now();
    client.Poll(now);
    RoomEvent ev;
    while (client.NextEvent(ev)) {
      if (ev.kind == RoomEventKind::LobbyJoined && !created) {
        created = true;
        RoomOptions options;
        options.maxPlayers = 1;
        options.visible = false;
        client.CreateRoom(room + "-" + std::to_string(getpid()), options);
      } else if (ev.kind == RoomEventKind::RoomJoined) {
        ready = true;
      } else if (ev.kind == RoomEventKind::Disconnected || ev.kind == RoomEventKind::LeftRoom ||
                 ev.kind == RoomEventKind::CreateFailed) {
        lost = true;
      } else if (ev.kind == RoomEventKind::PlayerPropertiesChanged &&
                 ev.actor == client.LocalActor() && sentAt >= 0) {
        auto it = ev.props.find("probe");
        if (it != ev.props.end() && it->second.AsInt(-1) == seq) {
          const double t = Now();
          std::lock_guard lock(mutex);
          samples.push_back((t - sentAt) * 1000.0);
          sentAt = -1;
          nextProbe = t + kInterval;
        }
      }
    }
    if (lost.load()) return;
    if (ready.load()) {
      const double t = Now();
      if (sentAt >= 0 && t - sentAt > kProbeTimeout) {
        std::lock_guard lock(mutex);
        ++timeouts;
        sentAt = -1;
        nextProbe = t;
      }
      if (sentAt < 0 && t >= nextProbe) {
        ++seq;
        client.SetLocalPlayerProperties({{"probe", NetValue(seq)}});
        client.Flush();
        sentAt = t;
      }
    }
    SleepMs(0.2);
  }
  client.Disconnect();
  client.Poll(Now());
}

// ---- swarm

namespace {
std::once_flag enetOnce;
void InitEnetOnce() {
  std::call_once(enetOnce, [] { enet_initialize(); });
}
}  // namespace

Swarm::Swarm(uint16_t p, int count, int peersPerAddress, int firstAddress) : port(p) {
  InitEnetOnce();
  peersPerAddress = std::max(1, std::min(peersPerAddress, 4000));
  const int hostCount = (count + peersPerAddress - 1) / peersPerAddress;
  for (int h = 0; h < hostCount; ++h) {
    // 127.0.0.2, 127.0.0.3, ... then 127.0.1.x: all loopback.
    const uint32_t n = static_cast<uint32_t>(firstAddress + h);
    ENetAddress a;
    a.host = htonl((127u << 24) | ((n / 250) << 8) | (n % 250 + 2));
    a.port = 0;
    const int here = std::min(peersPerAddress, count - h * peersPerAddress);
    ENetHost* host = enet_host_create(&a, static_cast<std::size_t>(here), 2, 0, 0);
    if (!host) {
      a.host = htonl(INADDR_LOOPBACK);  // fall back to 127.0.0.1 if the address is refused
      host = enet_host_create(&a, static_cast<std::size_t>(here), 2, 0, 0);
    }
    hosts.push_back(host);
    for (int k = 0; k < here; ++k) peers.push_back(PeerSlot{h});
  }
  received.assign(peers.size(), 0);
  ping = codec.Encode(PingOp{});
}

Swarm::~Swarm() {
  Abandon();
}

void Swarm::Connect(int from, int to) {
  if (to < 0 || to > Size()) to = Size();
  ENetAddress server;
  enet_address_set_host(&server, "127.0.0.1");
  server.port = port;
  for (int i = from; i < to; ++i) {
    PeerSlot& s = peers[i];
    if (s.peer || !hosts[s.host]) continue;
    s.peer = enet_host_connect(hosts[s.host], &server, 2, 0);
    if (!s.peer) continue;
    s.peer->data = reinterpret_cast<void*>(static_cast<intptr_t>(i));
    enet_peer_timeout(s.peer, 0, 10000, 10000);
    s.connecting = true;
  }
}

int Swarm::ConnectAll(double timeout, double perSecond) {
  const double start = Now(), deadline = start + timeout;
  int started = 0;
  while (Now() < deadline) {
    const int want =
        std::min(Size(), static_cast<int>((Now() - start) * perSecond) + std::min(Size(), 50));
    if (want > started) {
      Connect(started, want);
      started = want;
    }
    Service(1);
    int up = 0, pending = 0;
    for (const PeerSlot& s : peers) {
      up += s.up;
      pending += s.connecting && !s.up && !s.gone;
    }
    if (started >= Size() && pending == 0) break;
  }
  return ConnectedCount();
}

bool Swarm::Connected(int i) const {
  return peers[i].up && !peers[i].gone;
}
bool Swarm::Gone(int i) const {
  return peers[i].gone;
}
int Swarm::ConnectedCount() const {
  int n = 0;
  for (int i = 0; i < Size(); ++i) n += Connected(i);
  return n;
}

void Swarm::Send(int i, Channel channel, std::span<const uint8_t> bytes) {
  PeerSlot& s = peers[i];
  if (!s.peer || !s.up || s.gone) return;
  const bool reliable = channel == Channel::Reliable;
  ENetPacket* packet =
      enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (packet && enet_peer_send(s.peer, reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
  s.lastSent = Now();
}

void Swarm::KeepAlive() {
  const double now = Now();
  if (keepAlive <= 0 || now < nextKeepAliveCheck) return;
  nextKeepAliveCheck = now + 0.25;
  for (int i = 0; i < Size(); ++i) {
    const PeerSlot& s = peers[i];
    if (s.up && !s.gone && s.lastSent >= 0 && now - s.lastSent > keepAlive) {
      Send(i, Channel::Reliable, ping);
    }
  }
}

void Swarm::SendOp(int i, const NetMessage& message, Channel channel) {
  Send(i, channel, codec.Encode(message));
}

void Swarm::Service(int waitMs) {
  KeepAlive();
  if (!reading) {
    Flush();
    if (waitMs > 0) SleepMs(waitMs);
    return;
  }
  bool waited = waitMs <= 0;
  for (ENetHost* host : hosts) {
    if (!host) continue;
    ENetEvent ev;
    int got = enet_host_service(host, &ev, 0);
    while (got > 0) {
      const int i = static_cast<int>(reinterpret_cast<intptr_t>(ev.peer->data));
      switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
          peers[i].up = true;
          break;
        case ENET_EVENT_TYPE_RECEIVE:
          ++received[i];
          if (onReceive) {
            onReceive(i, ev.channelID == 0 ? Channel::Reliable : Channel::Unreliable,
                      std::span<const uint8_t>(ev.packet->data, ev.packet->dataLength));
          }
          enet_packet_destroy(ev.packet);
          break;
        case ENET_EVENT_TYPE_DISCONNECT:
          peers[i].gone = true;
          peers[i].connecting = false;
          peers[i].peer = nullptr;
          if (onDisconnect) onDisconnect(i);
          break;
        case ENET_EVENT_TYPE_NONE:
          break;
      }
      got = enet_host_check_events(host, &ev);
    }
  }
  if (!waited && hosts.size() == 1 && hosts[0]) {
    // One host: block on its socket; what arrives is handled on the next round.
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
    enet_socket_wait(hosts[0]->socket, &condition, static_cast<enet_uint32>(waitMs));
  } else if (!waited) {
    SleepMs(waitMs);
  }
}

void Swarm::Flush() {
  for (ENetHost* host : hosts) {
    if (host) enet_host_flush(host);
  }
}

void Swarm::Disconnect(int i) {
  PeerSlot& s = peers[i];
  if (!s.peer) return;
  enet_peer_disconnect(s.peer, 0);
}

void Swarm::Abandon() {
  for (ENetHost*& host : hosts) {
    if (host) enet_host_destroy(host);
    host = nullptr;
  }
  for (PeerSlot& s : peers) {
    s.peer = nullptr;
    if (s.up) s.gone = true;
  }
}

int Handshake(Swarm& swarm, const std::string& gameVersion, const std::string& nickPrefix,
              double timeout, int from, int to) {
  if (to < 0 || to > swarm.Size()) to = swarm.Size();
  std::vector<char> welcomed(swarm.Size(), 0);
  auto previous = swarm.onReceive;
  swarm.onReceive = [&](int i, Channel, std::span<const uint8_t> bytes) {
    if (PeekType(bytes) == TypeOf<WelcomeEvent>()) welcomed[i] = 1;
    if (previous) previous(i, Channel::Reliable, bytes);
  };
  int expected = 0;
  for (int i = from; i < to; ++i) {
    if (!swarm.Connected(i)) continue;
    ++expected;
    ConnectOp op;
    op.gameVersion = gameVersion;
    op.nickname = nickPrefix + std::to_string(i);
    swarm.SendOp(i, op);
  }
  const double deadline = Now() + timeout;
  int n = 0;
  while (Now() < deadline) {
    swarm.Service(1);
    n = 0;
    for (int i = from; i < to; ++i) n += welcomed[i];
    if (n >= expected) break;
  }
  swarm.onReceive = previous;
  return n;
}

}  // namespace gb::abuse
