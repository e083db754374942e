// The abuse suite's machinery: a `gravbox serve` child process (port, RSS, log), the honest client
// that times a cheap echoed operation, and swarms of raw ENet peers that speak the protocol's bytes
// without a RoomClient (so they may stop reading, skip the handshake or send what no client sends).
//
//   ServeProcess serve;
//   serve.Start(binary, extraArgs, logPath, &error);      // fresh service on a free UDP port
//   HonestProbe honest(serve.Port());                      // own thread, own room
//   honest.Begin(); ... attack ... RttStats rtt = honest.End();
//   Swarm swarm(serve.Port(), 200, peersPerAddress);       // 127.0.0.2.. as source addresses
//   swarm.ConnectAll(5.0); swarm.SendOp(i, ConnectOp{...}); swarm.Service(1);
//
// Everything talks to 127.0.0.1 only; every wait has a deadline.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/net/protocol/Protocol.h"
#include "platform/net/protocol/Transport.h"

struct _ENetHost;
struct _ENetPeer;

namespace gb::abuse {

double Now();  // s, steady clock
void SleepMs(double ms);

// Wire type number of a message type (its index in NetMessage).
template <class T, std::size_t I = 0>
constexpr uint8_t TypeOf() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, NetMessage>, T>) {
    return static_cast<uint8_t>(I);
  } else {
    return TypeOf<T, I + 1>();
  }
}
// The type number of encoded bytes without decoding them (255: not a message we can read).
uint8_t PeekType(std::span<const uint8_t> bytes);

// Kills every serve child still running (signal handlers and exit paths call it).
void KillAllChildren();

class ServeProcess {
 public:
  ServeProcess() = default;
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  // Starts `binary serve --port P extraArgs...` on a free port, stderr and stdout to logPath, and
  // waits until it says it listens. rssCapKiB: the watchdog kills the child above this.
  bool Start(const std::string& binary, const std::vector<std::string>& extraArgs,
             const std::string& logPath, long rssCapKiB, std::string* error);
  // SIGTERM, then SIGKILL after a grace. Safe to call twice.
  void Stop();
  bool Alive() const { return alive.load(); }
  bool KilledForMemory() const { return killedForMemory.load(); }
  uint16_t Port() const { return port; }
  pid_t Pid() const { return pid; }
  long RssKiB() const;   // VmRSS now, 0 when gone
  long PeakKiB() const;  // the largest VmRSS the watchdog saw (VmHWM when readable)
  std::string ReadLog() const;
  const std::string& LogPath() const { return logPath; }

 private:
  void Watch();
  pid_t pid = -1;
  uint16_t port = 0;
  std::string logPath;
  long capKiB = 0;
  std::atomic<bool> alive{false};
  std::atomic<bool> killedForMemory{false};
  std::atomic<bool> stopWatch{false};
  std::atomic<long> peak{0};
  std::thread watchdog;
};

struct RttStats {
  int samples = 0;
  int timeouts = 0;  // probes unanswered after the probe timeout
  double p50Ms = 0, p99Ms = 0, worstMs = 0;
  bool connected = true;  // still in its room at the end
};

// A RoomClient on its own thread in its own room, setting its own player property and timing the
// echo; one probe in flight, the next 20 ms after the answer.
class HonestProbe {
 public:
  explicit HonestProbe(uint16_t port, std::string room = "honest");
  ~HonestProbe();
  // True once it is in its room (waits up to timeout s).
  bool WaitReady(double timeout);
  void Begin();    // forget samples so far
  RttStats End();  // the samples since Begin

 private:
  void Run();
  uint16_t port;
  std::string room;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<bool> ready{false};
  std::atomic<bool> lost{false};
  mutable std::mutex mutex;
  std::vector<double> samples;  // ms
  int timeouts = 0;
};

// Raw ENet peers to the service, spread over source addresses 127.0.0.2, 127.0.0.3, ... with at
// most peersPerAddress on each (one ENet host, one socket, per address). Not thread-safe: one
// thread drives a swarm.
class Swarm {
 public:
  Swarm(uint16_t port, int count, int peersPerAddress, int firstAddress = 2);
  ~Swarm();
  Swarm(const Swarm&) = delete;
  Swarm& operator=(const Swarm&) = delete;

  int Size() const { return static_cast<int>(peers.size()); }
  // Starts connecting peers [from, to) (all by default); Service until they are connected.
  void Connect(int from = 0, int to = -1);
  // Connects everything at up to perSecond new connections a second; returns how many are up.
  int ConnectAll(double timeout, double perSecond = 2000);
  bool Connected(int i) const;
  bool Gone(int i) const;  // disconnected after it was up (kicked, timed out)
  int ConnectedCount() const;

  void Send(int i, Channel channel, std::span<const uint8_t> bytes);
  void SendOp(int i, const NetMessage& message, Channel channel = Channel::Reliable);
  // Reads everything that arrived (unless reading is off) and sends what is queued; waits up to
  // waitMs for the first datagram.
  void Service(int waitMs = 0);
  // Only sends: incoming datagrams stay unread and unacknowledged (a peer that stopped reading).
  void SetReading(bool on) { reading = on; }
  // Peers that have sent anything send a PingOp after this many silent seconds (as RoomClient
  // does), so the service's idle timeout does not end a setup that waits; 0: never.
  void SetKeepAlive(double seconds) { keepAlive = seconds; }
  void Flush();
  // Says goodbye on one connection (the service sees a clean close).
  void Disconnect(int i);
  // Drops every connection at once without a goodbye.
  void Abandon();

  // Called for every message received: peer index, channel, bytes.
  std::function<void(int, Channel, std::span<const uint8_t>)> onReceive;
  std::function<void(int)> onDisconnect;

  // Messages received per peer (counted whether or not onReceive is set).
  std::vector<uint64_t> received;

 private:
  struct PeerSlot {
    int host = 0;
    _ENetPeer* peer = nullptr;
    bool connecting = false;
    bool up = false;
    bool gone = false;
    double lastSent = -1;  // s on Now(); -1: nothing sent yet
  };
  void KeepAlive();
  uint16_t port;
  std::vector<_ENetHost*> hosts;
  std::vector<PeerSlot> peers;
  bool reading = true;
  double keepAlive = 2;  // s
  double nextKeepAliveCheck = 0;
  MessageCodec codec;
  std::vector<uint8_t> ping;
};

// Sends ConnectOp on every connected peer of [from, to) and waits for their WelcomeEvent.
int Handshake(Swarm& swarm, const std::string& gameVersion, const std::string& nickPrefix,
              double timeout, int from = 0, int to = -1);

}  // namespace gb::abuse
