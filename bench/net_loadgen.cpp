// Relay load generator: many clients over a few threads against a relay in another process, for
// scripts/bench-relay. Each message carries its send time; deliveries and latency are counted at
// the receivers. Two relays: the room service (`gravbox serve`) and a raw per-message ENet
// forwarder, which this executable also runs (`--forward PORT`).
//
//   bench_net_loadgen --forward 27960                     # the raw forwarder, until SIGTERM
//   bench_net_loadgen --kind service|raw --port P --relay-pid PID [--scale 1] [--seconds 5]
//                     [--rooms 100] [--per-room 10] [--stream-hz 20] [--rpc-hz 5] [--payload 64]
//                     [--threads 4]
//
// Prints one line: kind, scale, offered and delivered deliveries/s, the delivered fraction, p50 and
// p99 latency, the relay process's CPU time per delivery (from /proc), its RSS and the seating
// time (connect to every client in its full room).
#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "net_raw_forwarder.h"
#include "platform/core/Log.h"
#include "platform/net/protocol/Protocol.h"
#include "platform/net/protocol/RoomClient.h"

using namespace gb;

namespace {

// With these defaults 1,000 clients each send 25 messages a second to 9 others, which offers
// 225,000 deliveries a second.
struct LoadOptions {
  std::string kind = "service";
  int port = 27960;
  // With 0 the /proc reads are skipped, and the CPU and RSS figures print as 0.
  int relayPid = 0;
  // Multiplies both send rates: 2 makes them 40 streams and 10 RPCs a second per client.
  double scale = 1;
  double seconds = 5;
  int rooms = 100;
  int perRoom = 10;
  double streamHz = 20;
  double rpcHz = 5;
  int payload = 64;
  int threads = 4;
};

using LoadClock = std::chrono::steady_clock;
// Wall-clock microseconds modulo 2^31: the relay and the generator are on one machine, and the
// generator's threads all read the same clock.
int32_t LoadNowMicros() {
  // The mask keeps the low 31 bits, so the reading fits a non-negative int32 and can travel as an
  // integer value in the message.
  return static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(LoadClock::now().time_since_epoch())
          .count() &
      0x7FFFFFFF);
}
// The same clock in seconds, unwrapped; it schedules the sends and bounds the window on the
// sending side.
double LoadNow() {
  return std::chrono::duration<double>(LoadClock::now().time_since_epoch()).count();
}

// Spreads the clients' send times over the period, as independent players would be.
double LoadPhase(int index, double hz) {
  // Multiples of the golden ratio's fraction fill the period evenly for any number of clients. At
  // 20 Hz, index 1 starts 30.9 ms in and index 2 starts 11.8 ms in. The result stays below one
  // period.
  return std::fmod(index * 0.6180339887, 1.0) / hz;
}

NetValue::Array LoadStreamValues(int bytes) {
  // The send time must come first: the receivers read values[0] as the timestamp.
  NetValue::Array v{NetValue(LoadNowMicros())};
  // Budgets 6 bytes for the timestamp and 5 for each float. A payload of 64 gets 11 floats, 61
  // bytes by this count; below 11 only the timestamp is sent.
  for (int size = 6; size + 5 <= bytes; size += 5) v.emplace_back(0.5f);
  return v;
}

// utime + stime of a process, seconds.
double ProcessCpuSeconds(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(f, line);
  // The process name sits in parentheses and may itself hold spaces or parentheses, so fields are
  // counted from the last closing one. A process that is gone leaves the line empty and the result
  // 0.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  double ticks = 0;
  // The text after the name starts at field 3, the state; utime is field 14 and stime field 15,
  // both in clock ticks.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::atof(field.c_str());
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ProcessRssMiB(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    // The number after the six-character label is in kB, hence the division by 1024. atof skips
    // the padding before it and stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

// What every thread shares: the window and the counts.
struct LoadShared {
  std::atomic<bool> stop{false};
  // 1e300 stands for a window not yet open: no clock reading reaches it, so nothing counts as sent
  // until RunLoad stores the real bounds.
  std::atomic<double> windowStart{1e300}, windowEnd{1e300};
  std::atomic<uint64_t> sentInWindow{0}, receivedInWindow{0};
  std::atomic<int> seated{0};
  std::atomic<bool> go{false};  // every client seated (or the wait is over): the load starts
  // One vector per worker, sized before the threads start. Each worker appends only to its own, so
  // no lock is needed, and RunLoad reads them after the join.
  std::vector<std::vector<int32_t>> latencies;
  std::atomic<int32_t> startMicros{0};   // the window on the message clock
  std::atomic<int32_t> windowMicros{0};  // its length; 0 until it opens
};

// Microseconds from one message-clock reading to a later one; the clock wraps every 2^31 us
// (36 min), so a plain difference is wrong across the wrap.
int32_t LoadMicrosBetween(int32_t from, int32_t to) {
  // Unsigned subtraction followed by the mask gives the distance modulo 2^31. From 0x7FFFFFF0 to
  // 0x10 the difference is 0x80000020, which masks to 32 us.
  return static_cast<int32_t>((static_cast<uint32_t>(to) - static_cast<uint32_t>(from)) &
                              0x7FFFFFFFu);
}

bool InWindowMicros(const LoadShared& sh, int32_t sentAt) {
  // A message sent before the window fails too: 1,000 us early wraps to 2,147,482,648, far beyond
  // a window of 5,000,000. The test for 0 comes first because startMicros means nothing until the
  // window has opened.
  return sh.windowMicros != 0 && LoadMicrosBetween(sh.startMicros, sentAt) < sh.windowMicros;
}

// ---- the room service, through RoomClients

void ServiceWorker(const LoadOptions& o, LoadShared& sh, int t) {
  struct Sim {
    // The logger is declared before the client that is built on it, so it is destroyed after it.
    std::unique_ptr<Logger> log;
    std::unique_ptr<RoomClient> client;
    int index = 0;
    int32_t view = 0;
    bool seated = false;
    double nextStream = -1, nextRpc = -1;
    double nextJoin = 0;  // a refused join is tried again after a pause, as a player would
  };
  const int total = o.rooms * o.perRoom;
  std::vector<Sim> mine;
  // Deals the clients out in turn: of 4 threads, thread 1 gets 1, 5, 9 and so on. The members of a
  // room are thus spread over the threads.
  for (int i = t; i < total; i += o.threads) mine.emplace_back().index = i;
  for (Sim& s : mine) {
    s.log = std::make_unique<Logger>("c" + std::to_string(s.index));
    s.log->SetCapturing(false);
    s.client = std::make_unique<RoomClient>(*s.log);
    s.client->ConnectUdp("127.0.0.1", static_cast<uint16_t>(o.port), "bench",
                         "c" + std::to_string(s.index));
  }
  auto& lat = sh.latencies[t];
  // At the defaults, 50 ms between streams and 200 ms between RPCs.
  const double streamPeriod = 1.0 / (o.streamHz * o.scale), rpcPeriod = 1.0 / (o.rpcHz * o.scale);
  RoomEvent ev;
  while (!sh.stop) {
    const double now = LoadNow();
    for (Sim& s : mine) {
      RoomClient& c = *s.client;
      // Both conditions matter: after a seating timeout go is set while some clients are still
      // unseated, and those must not send.
      if (s.seated && sh.go) {
        if (s.nextStream < 0) {
          // The first due times are set once the load starts, each offset by the client's phase.
          // The negative start value marks them as unset.
          s.nextStream = now + LoadPhase(s.index, 1 / streamPeriod);
          s.nextRpc = now + LoadPhase(s.index, 1 / rpcPeriod);
        }
        if (now >= s.nextStream) {
          // Counts messages, not deliveries; RunLoad multiplies by the number of receivers.
          if (now >= sh.windowStart && now < sh.windowEnd) ++sh.sentInWindow;
          c.SendStream(s.view, LoadStreamValues(o.payload));
          // Stepping from the due time keeps the average rate despite late passes. Due at 10.00
          // and sent at 10.02, the next is due at 10.05; sent at 10.30, it is due at once, and the
          // other missed sends are dropped instead of going out in a burst.
          s.nextStream = std::max(now, s.nextStream + streamPeriod);
        }
        if (now >= s.nextRpc) {
          if (now >= sh.windowStart && now < sh.windowEnd) ++sh.sentInWindow;
          c.Rpc(s.view, "Ping",
                {NetValue(LoadNowMicros()), NetValue("hello"), NetValue(Vector3(1, 2, 3))},
                RpcTarget::Others);
          s.nextRpc = std::max(now, s.nextRpc + rpcPeriod);
        }
      }
      c.Poll(now);
      while (c.NextEvent(ev)) {
        if ((ev.kind == RoomEventKind::StreamReceived || ev.kind == RoomEventKind::RpcReceived) &&
            !ev.values.empty()) {
          const int32_t sentAt = ev.values[0].AsInt();
          // The send time decides, not the arrival, so a message sent late in the window still
          // counts when it lands after the end, and the count matches sentInWindow.
          if (InWindowMicros(sh, sentAt)) {
            lat.push_back(LoadMicrosBetween(sentAt, LoadNowMicros()));
            ++sh.receivedInWindow;
          }
        }
      }
      switch (c.State()) {
        case ClientState::ConnectedToLobby: {
          // The first of each room creates it, the others join (and retry until it exists).
          if (now < s.nextJoin) break;
          s.nextJoin = now + 0.05;
          // Rooms are blocks of consecutive indices: with 10 to a room, client 23 joins room2,
          // which client 20 creates.
          const std::string room = "room" + std::to_string(s.index / o.perRoom);
          if (s.index % o.perRoom == 0) {
            RoomOptions ro;
            ro.maxPlayers = o.perRoom;
            c.CreateRoom(room, ro);
          } else {
            c.JoinRoom(room);
          }
          break;
        }
        case ClientState::InRoom:
          // A view of 0 means there is no player object yet, so this is tried on each pass until
          // an id comes back.
          if (s.view == 0) s.view = c.Instantiate("Player", Vector3(), Quaternion());
          // A client counts as seated only once its room is full, because the offered figure
          // assumes perRoom - 1 receivers for each message. The flag is never taken back, so each
          // client adds to the shared count once.
          if (!s.seated && s.view != 0 &&
              c.Players().size() == static_cast<std::size_t>(o.perRoom)) {
            s.seated = true;
            ++sh.seated;
          }
          break;
        default:
          break;
      }
    }
    // Keeps the thread from spinning. A message that arrives meanwhile waits for the next pass,
    // and that wait is part of the measured latency.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// ---- the raw forwarder: receives, sends to the other members of the room, nothing else

std::atomic<bool> forwardStop{false};
// Only sets a flag; the service loop, which waits at most 1 ms at a time, sees it and shuts down
// in the normal way.
extern "C" void OnForwardStop(int) {
  forwardStop = true;
}

int RunForwarder(int port, int rooms, int perRoom) {
  if (enet_initialize() != 0) return 1;
  ENetAddress addr{ENET_HOST_ANY, static_cast<enet_uint16>(port)};
  // Room for 4,000 peers with two channels each, and no bandwidth limit in either direction.
  ENetHost* server = enet_host_create(&addr, 4000, 2, 0, 0);
  if (!server) {
    std::fprintf(stderr, "forward: cannot listen on %d\n", port);
    return 1;
  }
  std::signal(SIGTERM, OnForwardStop);
  std::signal(SIGINT, OnForwardStop);
  RawForwarder forward(rooms, perRoom);
  while (!forwardStop) {
    ENetEvent ev;
    // Waits up to 1 ms for the first event; the inner loop then drains those already queued
    // without waiting or touching the socket.
    int got = enet_host_service(server, &ev, 1);
    while (got > 0) {
      forward.Handle(ev);
      got = enet_host_check_events(server, &ev);
    }
    // Sends what the batch queued now, instead of at the next service call.
    enet_host_flush(server);
  }
  enet_host_destroy(server);
  enet_deinitialize();
  return 0;
}

void RawWorker(const LoadOptions& o, LoadShared& sh, int t) {
  struct RawSim {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    int index = 0;
    bool seated = false;
    double nextStream = -1, nextRpc = -1;
  };
  const int total = o.rooms * o.perRoom;
  std::vector<RawSim> mine;
  for (int i = t; i < total; i += o.threads) {
    RawSim s;
    s.index = i;
    // Each client has a host of its own, with no listening address, a single peer and two
    // channels, so the relay sees separate connections.
    s.host = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress to;
    enet_address_set_host(&to, "127.0.0.1");
    to.port = static_cast<enet_uint16>(o.port);
    // This only starts the handshake; the connect event arrives later through enet_host_service in
    // the loop below.
    s.peer = enet_host_connect(s.host, &to, 2, 0);
    mine.push_back(s);
  }
  // One codec and one message serve all of this thread's clients. That works because each packet
  // copies the encoded bytes when it is created.
  MessageCodec codec(DecodeLimits::ForClient());
  NetMessage msg;
  auto& lat = sh.latencies[t];
  const double streamPeriod = 1.0 / (o.streamHz * o.scale), rpcPeriod = 1.0 / (o.rpcHz * o.scale);
  while (!sh.stop) {
    const double now = LoadNow();
    for (RawSim& s : mine) {
      ENetEvent ev;
      for (int got = enet_host_service(s.host, &ev, 0); got > 0;
           got = enet_host_check_events(s.host, &ev)) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) {
          // The first message after connecting is the room number as a plain int in native byte
          // order, sent reliably on channel 0.
          const int room = s.index / o.perRoom;
          enet_peer_send(s.peer, 0,
                         enet_packet_create(&room, sizeof room, ENET_PACKET_FLAG_RELIABLE));
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          // The relay's answer is the bare text "seated". It is looked for only until it has come
          // once; after that, every packet goes to the decoder, and those that fail to decode are
          // ignored.
          if (!s.seated && ev.packet->dataLength == 6 &&
              std::memcmp(ev.packet->data, "seated", 6) == 0) {
            s.seated = true;
            ++sh.seated;
          } else if (codec.Decode(std::span<const uint8_t>(ev.packet->data, ev.packet->dataLength),
                                  msg) == DecodeError::None) {
            const NetValue::Array* values = nullptr;
            if (auto* st = std::get_if<StreamOp>(&msg)) {
              // The first entry is enough, as the streams sent below carry exactly one.
              if (!st->entries.empty()) values = &st->entries[0].values;
            }
            if (auto* rpc = std::get_if<RpcOp>(&msg)) values = &rpc->args;
            if (values && !values->empty()) {
              const int32_t sentAt = (*values)[0].AsInt();
              if (InWindowMicros(sh, sentAt)) {
                lat.push_back(LoadMicrosBetween(sentAt, LoadNowMicros()));
                ++sh.receivedInWindow;
              }
            }
          }
          // A received packet belongs to the receiver and must be freed, whichever branch handled
          // it.
          enet_packet_destroy(ev.packet);
        }
      }
      // Events are handled before this check, so a client that may not send yet still connects,
      // gets seated and receives.
      if (!s.seated || !sh.go) continue;
      if (s.nextStream < 0) {
        s.nextStream = now + LoadPhase(s.index, 1 / streamPeriod);
        s.nextRpc = now + LoadPhase(s.index, 1 / rpcPeriod);
      }
      bool sent = false;
      if (now >= s.nextStream) {
        sent = true;
        if (now >= sh.windowStart && now < sh.windowEnd) ++sh.sentInWindow;
        // The index plus one gives each client a distinct, nonzero view id without asking the
        // relay for one.
        const auto& b = codec.Encode(StreamOp{1, {{s.index + 1, LoadStreamValues(o.payload)}}});
        // Flags of 0 on channel 1 make streams unreliable but sequenced: a lost one is not resent,
        // and a late one is discarded. The RPCs below go reliably on channel 0.
        enet_peer_send(s.peer, 1, enet_packet_create(b.data(), b.size(), 0));
        s.nextStream = std::max(now, s.nextStream + streamPeriod);
      }
      if (now >= s.nextRpc) {
        sent = true;
        if (now >= sh.windowStart && now < sh.windowEnd) ++sh.sentInWindow;
        const auto& b = codec.Encode(
            RpcOp{s.index + 1,
                  "Ping",
                  RpcTarget::Others,
                  {NetValue(LoadNowMicros()), NetValue("hello"), NetValue(Vector3(1, 2, 3))}});
        enet_peer_send(s.peer, 0,
                       enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
        s.nextRpc = std::max(now, s.nextRpc + rpcPeriod);
      }
      // One flush covers both sends of a pass and puts them on the wire now, so the time to the
      // next service call does not add to the latency.
      if (sent) enet_host_flush(s.host);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (RawSim& s : mine) enet_host_destroy(s.host);
}

int RunLoad(const LoadOptions& o) {
  if (o.kind == "raw" && enet_initialize() != 0) return 1;
  LoadShared sh;
  sh.latencies.resize(o.threads);
  const int total = o.rooms * o.perRoom;
  const double t0 = LoadNow();
  std::vector<std::thread> workers;
  for (int t = 0; t < o.threads; ++t) {
    // The index is captured by value because the loop changes it; the options and shared state go
    // by reference and outlive the threads, which are joined below.
    workers.emplace_back([&, t] {
      if (o.kind == "raw")
        RawWorker(o, sh, t);
      else
        ServiceWorker(o, sh, t);
    });
  }
  // Gives up after 60 s and runs the load with those seated so far; the output then says seated=0.
  while (sh.seated < total && LoadNow() - t0 < 60)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double seating = LoadNow() - t0;
  sh.go = true;
  const bool allSeated = sh.seated == total;
  if (!allSeated)
    std::fprintf(stderr, "net_loadgen: %d of %d clients seated\n", sh.seated.load(), total);
  // Lets the sends spread over their phases before anything counts: a second covers five RPC
  // periods at the default rate.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // warm up
  const double cpu0 = o.relayPid ? ProcessCpuSeconds(o.relayPid) : 0;
  // The start must be stored before the length, since a nonzero length is what tells the receivers
  // that the start is valid.
  sh.startMicros = LoadNowMicros();
  sh.windowMicros = static_cast<int32_t>(o.seconds * 1e6);
  const double w0 = LoadNow();
  sh.windowStart = w0;
  sh.windowEnd = w0 + o.seconds;
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  // CPU time is read right at the window's end, so the 700 ms of draining below is not charged to
  // the relay.
  const double cpu1 = o.relayPid ? ProcessCpuSeconds(o.relayPid) : 0;
  const double rss = o.relayPid ? ProcessRssMiB(o.relayPid) : 0;
  // The workers keep sending and receiving here, but only messages stamped inside the window
  // count. One that takes longer than this wait may be missing from the delivered fraction.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the window's last messages land
  sh.stop = true;
  for (auto& w : workers) w.join();
  if (o.kind == "raw") enet_deinitialize();

  std::vector<int32_t> all;
  for (auto& l : sh.latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  const double p50 = all.empty() ? 0 : all[all.size() / 2] / 1000.0;
  // Takes the sample at 99 % of the sorted list, index 990 of 1,000, clamped to the last one;
  // microseconds become milliseconds.
  const double p99 =
      all.empty() ? 0 : all[std::min(all.size() - 1, all.size() * 99 / 100)] / 1000.0;
  // Each message should reach everyone in the room but its sender, so 100 messages in rooms of 10
  // offer 900 deliveries.
  const double offered = static_cast<double>(sh.sentInWindow) * (o.perRoom - 1);
  const double received = static_cast<double>(sh.receivedInWindow);
  std::printf(
      "kind=%s scale=%.2f offered/s=%.0f delivered/s=%.0f delivered=%.4f p50_ms=%.2f "
      "p99_ms=%.2f cpu_us=%.3f rss_mib=%.1f seating_s=%.2f seated=%d\n",
      o.kind.c_str(), o.scale, offered / o.seconds, received / o.seconds,
      offered > 0 ? received / offered : 0, p50, p99,
      received > 0 ? (cpu1 - cpu0) * 1e6 / received : 0, rss, seating, allSeated ? 1 : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("net_loadgen: the relay load generator; scripts/bench-relay runs it\n");
    return 0;
  }
  LoadOptions o;
  int forward = 0;
  // Options come in pairs of name and value, hence the step of two. Each value is also parsed as a
  // number up front, which --kind ignores.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    const std::string v = argv[i + 1];
    const double n = std::atof(v.c_str());
    if (k == "--forward")
      forward = static_cast<int>(n);
    else if (k == "--kind")
      o.kind = v;
    else if (k == "--port")
      o.port = static_cast<int>(n);
    else if (k == "--relay-pid")
      o.relayPid = static_cast<int>(n);
    else if (k == "--scale")
      o.scale = n;
    else if (k == "--seconds")
      o.seconds = n;
    else if (k == "--rooms")
      o.rooms = static_cast<int>(n);
    else if (k == "--per-room")
      o.perRoom = static_cast<int>(n);
    else if (k == "--stream-hz")
      o.streamHz = n;
    else if (k == "--rpc-hz")
      o.rpcHz = n;
    else if (k == "--payload")
      o.payload = static_cast<int>(n);
    else if (k == "--threads")
      o.threads = std::max(1, static_cast<int>(n));
    else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  Log::SetStderrLevel(LogLevel::Warn);
  // A nonzero port selects the forwarder, which of the load options uses only --per-room.
  if (forward) return RunForwarder(forward, 100000, o.perRoom);
  if (o.kind != "raw" && o.kind != "service") {
    std::fprintf(stderr, "--kind: raw or service\n");
    return 2;
  }
  return RunLoad(o);
}
