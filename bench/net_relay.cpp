// Relay benchmark: simulated clients over loopback UDP in rooms, each sending state updates and
// remote calls to the others, through the room service and, in the same run, through a raw ENet
// forwarder (receive, send to the other members of the room, nothing else).
//
//   bench_net_relay [--rooms 100] [--per-room 10] [--seconds 5] [--stream-hz 20] [--rpc-hz 5]
//                   [--payload 64] [--client-threads N] [--raw-first 1]
//
// Prints, for both: deliveries per second, p50/p99 latency from send to receipt, and the relay
// thread's CPU time per delivered message. The relay runs on one thread (one core). A last line
// gives the service's own CPU time per delivery over the in-process transport (no sockets).
#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net_raw_forwarder.h"
#include "platform/core/Log.h"
#include "platform/net/protocol/EnetTransport.h"
#include "platform/net/protocol/LocalTransport.h"
#include "platform/net/protocol/RoomClient.h"
#include "platform/net/server/RoomService.h"

using namespace gb;

namespace {

struct Options {
  int rooms = 100;
  int perRoom = 10;
  double seconds = 5;
  double streamHz = 20;
  double rpcHz = 5;
  int payload = 64;       // bytes of stream values
  bool rawFirst = false;  // measure the baseline first (to see order effects)
  // Half the hardware threads, held between 2 and 8: 12 threads give 6, 32 give 8, and a count of
  // 0 (unknown) gives 2.
  int clientThreads = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 2u, 8u));
};

using Clock = std::chrono::steady_clock;
// The common zero of every timestamp. Senders and receivers live in one process, so a send time
// can be subtracted from a receive time without synchronising clocks.
const Clock::time_point kStart = Clock::now();

double Now() {
  return std::chrono::duration<double>(Clock::now() - kStart).count();
}
// Microseconds in 32 bits reach about 2,147 s, so the whole run, setup included, has to stay under
// some 35 minutes from process start.
int32_t NowMicros() {
  return static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - kStart).count());
}
// Counts the calling thread only. A relay therefore has to sample itself, and only the difference
// between two samples from one thread means anything.
double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Spreads the clients' send times over the period, as independent players would be.
double Phase(int index, double hz) {
  // Multiples of the golden ratio's fraction stay evenly spread for any number of clients. The
  // result lies in [0, 1/hz): at 20 Hz, index 1 waits 0.618 / 20 = 31 ms and index 2 waits 0.236 /
  // 20 = 12 ms.
  return std::fmod(index * 0.6180339887, 1.0) / hz;
}

// Stream values of about `bytes` bytes: a send time, then floats.
NetValue::Array StreamValues(int bytes) {
  // The send time must stay first, because receivers compute latency from values[0].
  NetValue::Array v{NetValue(NowMicros())};
  // Counts 6 bytes before the first float and 5 for each float. A payload of 64 gives 11 floats (6
  // + 55 = 61); anything below 11 gives the send time alone.
  for (int size = 6; size + 5 <= bytes; size += 5) v.emplace_back(0.5f);
  return v;
}

// Deliveries are counted on the relay's side and are what the rates and CPU costs divide by. A
// field that a run does not measure stays 0.
struct Result {
  double deliveriesPerSecond = 0;
  double p50Ms = 0, p99Ms = 0;
  double cpuMicrosPerDelivery = 0;
  uint64_t deliveries = 0;
  uint64_t received = 0;
};

// Sorts the caller's samples in place and turns microseconds into milliseconds. With 200 samples
// p50 is element 100 and p99 is element 198; with no samples both stay 0.
void Percentiles(std::vector<int32_t>& lat, Result& r) {
  if (lat.empty()) return;
  std::sort(lat.begin(), lat.end());
  r.p50Ms = lat[lat.size() / 2] / 1000.0;
  r.p99Ms = lat[std::min(lat.size() - 1, lat.size() * 99 / 100)] / 1000.0;
}

// ---- the service, driven by RoomClients

Result RunService(const Options& o) {
  Logger serviceLog("bench-service");
  serviceLog.SetCapturing(false);
  std::string error;
  EnetOptions enet;
  // Port 0 lets the system pick a free port, which is read back below for the clients to connect
  // to.
  auto udp = EnetTransport::Listen(0, 1, enet, &error);
  if (!udp) {
    std::fprintf(stderr, "listen: %s\n", error.c_str());
    std::exit(1);
  }
  const uint16_t port = udp->Port();
  // The main thread only flips these flags. The relay thread sees each change of measuring and
  // stores its own CPU time and message count, since its CPU clock cannot be read through
  // ThreadCpuSeconds from another thread.
  std::atomic<bool> stop{false}, measuring{false};
  std::atomic<double> cpuAtStart{0}, cpuAtEnd{0};
  std::atomic<uint64_t> outAtStart{0}, outAtEnd{0};
  ServiceLimits limits;
  limits.idleTimeoutSeconds = 60;
  limits.shedBusyFraction = 0;          // measures the relay, not the shedding
  limits.maxConnectionsPerAddress = 0;  // every simulated client is on 127.0.0.1
  std::thread relay([&] {
    RoomService service(serviceLog, limits);
    service.AddTransport(*udp);
    bool was = false;
    int handled = 0;
    while (!stop) {
      // Waits only after a poll that handled nothing, so a loaded relay polls back to back and an
      // idle one does not spin.
      if (handled == 0) udp->Wait(1);  // as the serve loop does
      handled = service.Poll(Now());
      // Read once per pass, so that the comparison, the choice of start or end slot and the
      // remembered state all agree even if the flag flips in between.
      const bool m = measuring;
      if (m != was) {
        (m ? cpuAtStart : cpuAtEnd) = ThreadCpuSeconds();
        (m ? outAtStart : outAtEnd) = service.GetStats().messagesOut;
        was = m;
      }
    }
  });

  struct Sim {
    // Declared before the client, which is built on a reference to it, so that the client is
    // destroyed first.
    std::unique_ptr<Logger> log;
    std::unique_ptr<RoomClient> client;
    // 0 means that no object has been instantiated yet; sending waits until this is nonzero.
    int32_t view = 0;
    double nextStream = -1, nextRpc = -1;  // -1: not started
  };
  const int total = o.rooms * o.perRoom;
  // Sized once and never grown while the workers run: they keep pointers into it and recover a
  // client's index by subtracting sims.data().
  std::vector<Sim> sims(total);
  // One vector per worker lets samples be stored without a lock; they are merged after the threads
  // are joined.
  std::vector<std::vector<int32_t>> latencies(o.clientThreads);
  std::atomic<uint64_t> received{0};
  std::atomic<int> ready{0};

  auto worker = [&](int t) {
    std::vector<Sim*> mine;
    // Deals clients out in strides: with 4 threads, thread 1 gets 1, 5, 9 and so on. Members of a
    // room are thus spread over several threads, and no client is touched by two workers.
    for (int i = t; i < total; i += o.clientThreads) mine.push_back(&sims[i]);
    for (Sim* s : mine) {
      const int index = static_cast<int>(s - sims.data());
      s->log = std::make_unique<Logger>("c" + std::to_string(index));
      s->log->SetCapturing(false);
      s->client = std::make_unique<RoomClient>(*s->log);
      s->client->ConnectUdp("127.0.0.1", port, "bench", "c" + std::to_string(index));
    }
    auto& lat = latencies[t];
    // Reserved up front so that growing the vector does not stall a worker during the measurement.
    // The 4 million samples are shared out, 1 million each with 4 threads.
    lat.reserve(4'000'000 / o.clientThreads);
    uint64_t got = 0;
    bool counted = false;
    RoomEvent ev;
    while (!stop) {
      const double now = Now();
      int inRoom = 0;
      for (Sim* s : mine) {
        RoomClient& c = *s->client;
        // Send first, so that Poll pushes it out at once (as the raw clients flush right away).
        if (c.InRoom() && s->view != 0 &&
            c.Players().size() == static_cast<std::size_t>(o.perRoom)) {
          // Schedules start only once the room is full, so that each message has all its
          // receivers. Each client then gets its own offset within the period.
          if (s->nextStream < 0) {
            const int index = static_cast<int>(s - sims.data());
            s->nextStream = now + Phase(index, o.streamHz);
            s->nextRpc = now + Phase(index, o.rpcHz);
          }
          if (now >= s->nextStream) {
            c.SendStream(s->view, StreamValues(o.payload));
            // Keeps the steady beat after a small delay but does not catch up in a burst after a
            // long one. At 20 Hz a send due at 1.00 s and made at 1.01 s is followed by 1.05 s;
            // made at 1.20 s, the next is due at 1.20 s.
            s->nextStream = std::max(now, s->nextStream + 1.0 / o.streamHz);
          }
          if (now >= s->nextRpc) {
            // As with streams, the send time goes first, so the receiving code can treat both
            // kinds of event alike.
            c.Rpc(s->view, "Ping",
                  {NetValue(NowMicros()), NetValue("hello"), NetValue(Vector3(1, 2, 3))},
                  RpcTarget::Others);
            s->nextRpc = std::max(now, s->nextRpc + 1.0 / o.rpcHz);
          }
        }
        c.Poll(now);
        // Events are drained in every state, also outside the measurement, so that no backlog
        // builds up before it begins.
        while (c.NextEvent(ev)) {
          if (ev.kind == RoomEventKind::StreamReceived || ev.kind == RoomEventKind::RpcReceived) {
            // The window is judged at receipt, so a message sent just before it opened still gives
            // a sample.
            if (measuring) {
              lat.push_back(NowMicros() - ev.values[0].AsInt());
              ++got;
            }
          }
        }
        const int index = static_cast<int>(s - sims.data());
        switch (c.State()) {
          case ClientState::ConnectedToLobby: {
            // The first of each room creates it, the others join (and retry until it exists).
            const std::string room = "room" + std::to_string(index / o.perRoom);
            // With 10 per room, client 20 creates "room2" and client 23 joins it. The request is
            // repeated on each pass for as long as the client is still in the lobby.
            if (index % o.perRoom == 0) {
              RoomOptions ro;
              ro.maxPlayers = o.perRoom;
              c.CreateRoom(room, ro);
            } else {
              c.JoinRoom(room);
            }
            break;
          }
          case ClientState::InRoom:
            // Runs again on later passes only while the view is still 0.
            if (s->view == 0) s->view = c.Instantiate("Player", Vector3(), Quaternion());
            ++inRoom;
            break;
          default:
            break;
        }
      }
      // Each worker reports once, when all its clients are in a room in the same pass. A worker
      // without clients, as when there are more threads than clients, reports at once.
      if (!counted && inRoom == static_cast<int>(mine.size())) {
        counted = true;
        ++ready;
      }
      // This pause adds to the measured latency, as a message may arrive during it. The raw
      // clients sleep equally long, so change both together.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Added once per thread at the end, which keeps the shared counter out of the measured loop.
    received += got;
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < o.clientThreads; ++t) workers.emplace_back(worker, t);
  const double setupDeadline = Now() + 30;
  // Gives up after 30 s and measures anyway, with a warning, rather than hanging when some client
  // never gets in.
  while (ready < o.clientThreads && Now() < setupDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ready < o.clientThreads)
    std::fprintf(stderr, "service: not every client got into its room\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // warm up
  measuring = true;
  const double t0 = Now();
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  measuring = false;
  const double t1 = Now();
  // Lets the relay loop come round and store its end samples. If stop followed at once, the loop
  // could exit with the end values still 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop = true;
  for (auto& w : workers) w.join();
  relay.join();
  // Only after the joins, since the workers hold pointers into this vector.
  sims.clear();

  Result r;
  r.deliveries = outAtEnd - outAtStart;
  r.received = received;
  // Divides by the time that really passed, as a sleep may last longer than asked.
  r.deliveriesPerSecond = r.deliveries / (t1 - t0);
  // CPU seconds become microseconds per delivery: 0.5 s over 225,000 deliveries is 2.22. A run
  // without deliveries reports 0 instead of dividing by zero.
  r.cpuMicrosPerDelivery = r.deliveries ? (cpuAtEnd - cpuAtStart) * 1e6 / r.deliveries : 0;
  std::vector<int32_t> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  Percentiles(all, r);
  return r;
}

// ---- the raw forwarder, driven by raw ENet clients that send the same operation bytes

Result RunRaw(const Options& o) {
  if (enet_initialize() != 0) std::exit(1);
  ENetAddress addr{ENET_HOST_ANY, 0};
  // Room for 4000 peers, so rooms times clients per room must not exceed that. There are two
  // channels, 0 for room numbers and calls and 1 for streams; the zeros leave bandwidth unlimited.
  ENetHost* server = enet_host_create(&addr, 4000, 2, 0, 0);
  if (!server) std::exit(1);
  // The host was bound to port 0, so the port the system chose has to be read back from the
  // socket.
  enet_socket_get_address(server->socket, &addr);
  const uint16_t port = addr.port;
  std::atomic<bool> stop{false}, measuring{false};
  std::atomic<double> cpuAtStart{0}, cpuAtEnd{0};
  std::atomic<uint64_t> outAtStart{0}, outAtEnd{0};

  std::thread relay([&] {
    // A perRoom of 0 turns off the "seated" message; these clients start by the clock instead.
    RawForwarder forward(o.rooms, 0);
    uint64_t out = 0;
    bool was = false;
    while (!stop) {
      ENetEvent ev;
      // Waits up to 1 ms for traffic, then takes the events already queued without going back to
      // the socket for each one.
      int got = enet_host_service(server, &ev, 1);
      while (got > 0) {
        out += forward.Handle(ev);
        got = enet_host_check_events(server, &ev);
      }
      // Handle only queues its sends. Flushing after the batch puts them on the wire now rather
      // than at the next service call.
      enet_host_flush(server);
      const bool m = measuring;
      if (m != was) {
        (m ? cpuAtStart : cpuAtEnd) = ThreadCpuSeconds();
        (m ? outAtStart : outAtEnd) = out;
        was = m;
      }
    }
  });

  const int total = o.rooms * o.perRoom;
  std::vector<std::vector<int32_t>> latencies(o.clientThreads);
  std::atomic<uint64_t> received{0};
  std::atomic<int> ready{0};
  auto worker = [&](int t) {
    // Every client has its own ENet host and so its own UDP socket, as separate players would.
    struct RawSim {
      ENetHost* host = nullptr;
      ENetPeer* peer = nullptr;
      int index = 0;
      bool up = false;
      double nextStream = -1, nextRpc = -1;
    };
    std::vector<RawSim> mine;
    for (int i = t; i < total; i += o.clientThreads) {
      RawSim s;
      s.index = i;
      s.host = enet_host_create(nullptr, 1, 2, 0, 0);
      ENetAddress to;
      enet_address_set_host(&to, "127.0.0.1");
      to.port = port;
      // Only begins the handshake; it completes while the loop below services the host, which then
      // reports a CONNECT event.
      s.peer = enet_host_connect(s.host, &to, 2, 0);
      mine.push_back(s);
    }
    MessageCodec codec(DecodeLimits::ForClient());
    NetMessage msg;
    auto& lat = latencies[t];
    lat.reserve(4'000'000 / o.clientThreads);
    uint64_t got = 0;
    int upCount = 0;
    bool counted = false;
    const double startAfter = Now() + 1.0;  // everybody connected and registered by then
    while (!stop) {
      const double now = Now();
      for (RawSim& s : mine) {
        ENetEvent ev;
        for (int got = enet_host_service(s.host, &ev, 0); got > 0;
             got = enet_host_check_events(s.host, &ev)) {
          if (ev.type == ENET_EVENT_TYPE_CONNECT) {
            s.up = true;
            ++upCount;
            const int room = s.index / o.perRoom;
            // Must be the first packet sent: the forwarder takes a room number only on channel 0
            // and with exactly the size of an int, and relays whatever follows. Client 23 with 10
            // per room sends 2.
            enet_peer_send(s.peer, 0,
                           enet_packet_create(&room, sizeof room, ENET_PACKET_FLAG_RELIABLE));
          } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            // The flag is tested first, so nothing is decoded outside the window.
            if (measuring &&
                codec.Decode(std::span<const uint8_t>(ev.packet->data, ev.packet->dataLength),
                             msg) == DecodeError::None) {
              const NetValue::Array* values = nullptr;
              if (auto* st = std::get_if<StreamOp>(&msg)) {
                // Points into msg, so it must be used before the next Decode overwrites that.
                if (!st->entries.empty()) values = &st->entries[0].values;
              }
              if (auto* rpc = std::get_if<RpcOp>(&msg)) values = &rpc->args;
              if (values && !values->empty()) {
                lat.push_back(NowMicros() - (*values)[0].AsInt());
                ++got;
              }
            }
            // A received packet belongs to the receiver and is freed whether or not it was
            // decoded.
            enet_packet_destroy(ev.packet);
          }
        }
        // Skips only the sending; the host has been serviced above, which the handshake depends
        // on.
        if (!s.up || now < startAfter) continue;
        if (s.nextStream < 0) {
          s.nextStream = now + Phase(s.index, o.streamHz);
          s.nextRpc = now + Phase(s.index, o.rpcHz);
        }
        bool sent = false;
        if (now >= s.nextStream) {
          sent = true;
          const auto& b = codec.Encode(StreamOp{1, {{s.index + 1, StreamValues(o.payload)}}});
          // Flag 0 sends unreliably, so a lost update is not repeated, while calls go reliably on
          // channel 0. ENet copies the bytes here, so the codec's buffer is free for the next
          // message.
          enet_peer_send(s.peer, 1, enet_packet_create(b.data(), b.size(), 0));
          s.nextStream = std::max(now, s.nextStream + 1.0 / o.streamHz);
        }
        if (now >= s.nextRpc) {
          sent = true;
          const auto& b = codec.Encode(
              RpcOp{s.index + 1,
                    "Ping",
                    RpcTarget::Others,
                    {NetValue(NowMicros()), NetValue("hello"), NetValue(Vector3(1, 2, 3))}});
          enet_peer_send(s.peer, 0,
                         enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
          s.nextRpc = std::max(now, s.nextRpc + 1.0 / o.rpcHz);
        }
        // One flush covers both messages when a stream and a call fall due in the same pass.
        if (sent) enet_host_flush(s.host);
      }
      if (!counted && upCount == static_cast<int>(mine.size()) && now > startAfter) {
        counted = true;
        ++ready;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Destroyed by the thread that used them, as an ENet host must not be used from two threads at
    // once.
    for (RawSim& s : mine) enet_host_destroy(s.host);
    received += got;
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < o.clientThreads; ++t) workers.emplace_back(worker, t);
  const double setupDeadline = Now() + 30;
  while (ready < o.clientThreads && Now() < setupDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  measuring = true;
  const double t0 = Now();
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  measuring = false;
  const double t1 = Now();
  // As in the service run, gives the relay time to store its end samples before it is told to
  // stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop = true;
  for (auto& w : workers) w.join();
  relay.join();
  // The relay thread uses this host until it is joined, and all hosts must be gone before ENet is
  // shut down.
  enet_host_destroy(server);
  enet_deinitialize();

  Result r;
  r.deliveries = outAtEnd - outAtStart;
  r.received = received;
  r.deliveriesPerSecond = r.deliveries / (t1 - t0);
  r.cpuMicrosPerDelivery = r.deliveries ? (cpuAtEnd - cpuAtStart) * 1e6 / r.deliveries : 0;
  std::vector<int32_t> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  Percentiles(all, r);
  return r;
}

// ---- the service's own work per delivery, without sockets: in-process transport, one thread

Result RunInProcess(const Options& o) {
  Logger serviceLog("bench-local");
  serviceLog.SetCapturing(false);
  ServiceLimits limits;
  limits.idleTimeoutSeconds = 0;
  limits.handshakeTimeoutSeconds = 0;
  limits.shedBusyFraction = 0;
  RoomService service(serviceLog, limits);
  auto listener = LocalTransport::Listen();
  service.AddTransport(*listener);
  const int total = o.rooms * o.perRoom;
  std::vector<std::unique_ptr<Logger>> logs;
  std::vector<std::unique_ptr<RoomClient>> clients;
  std::vector<int32_t> views(total, 0);
  for (int i = 0; i < total; ++i) {
    logs.push_back(std::make_unique<Logger>("l" + std::to_string(i)));
    logs.back()->SetCapturing(false);
    clients.push_back(std::make_unique<RoomClient>(*logs.back()));
    clients.back()->ConnectLocal(*listener, "bench", "l" + std::to_string(i));
  }
  // Simulated time, advanced by hand and passed to the service and the clients. CPU time is still
  // read from the real clock.
  double now = 0;
  RoomEvent ev;
  // Empties the clients' event queues without looking at them, since latency is not measured here.
  auto pumpClients = [&] {
    for (auto& c : clients) {
      c->Poll(now);
      while (c->NextEvent(ev)) {
      }
    }
  };
  // Always runs all 200 rounds, 2 simulated seconds, so joins that came before their room existed
  // can be repeated.
  for (int round = 0; round < 200; ++round) {  // everybody into its room
    now += 0.01;
    service.Poll(now);
    pumpClients();
    for (int i = 0; i < total; ++i) {
      RoomClient& c = *clients[i];
      if (c.State() == ClientState::ConnectedToLobby) {
        const std::string room = "room" + std::to_string(i / o.perRoom);
        RoomOptions ro;
        ro.maxPlayers = o.perRoom;
        if (i % o.perRoom == 0)
          c.CreateRoom(room, ro);
        else
          c.JoinRoom(room);
      } else if (c.InRoom() && views[i] == 0) {
        views[i] = c.Instantiate("Player", Vector3(), Quaternion());
      }
    }
  }
  // One simulated second per step group: each client sends its share of streams and calls.
  const int steps = static_cast<int>(o.seconds * 20);
  double cpu = 0;
  // Taken after the setup, so that its messages are not counted as deliveries.
  const uint64_t out0 = service.GetStats().messagesOut;
  for (int step = 0; step < steps; ++step) {
    now += 0.05;
    for (int i = 0; i < total; ++i) {
      clients[i]->SendStream(views[i], StreamValues(o.payload));
      // Adding the index staggers the calls: clients 0, 4, 8 call in step 0 and clients 3, 7, 11
      // in step 1, which keeps the load per step even.
      if ((step + i) % 4 == 0) {
        clients[i]->Rpc(views[i], "Ping",
                        {NetValue(NowMicros()), NetValue("hello"), NetValue(Vector3(1, 2, 3))},
                        RpcTarget::Others);
      }
      clients[i]->Flush();
    }
    // Clients and service share this thread, so only the service's Poll may stand between the two
    // readings; encoding before it and receiving after it stay out of the figure.
    const double t0 = ThreadCpuSeconds();
    service.Poll(now);
    cpu += ThreadCpuSeconds() - t0;
    pumpClients();
  }
  Result r;
  r.deliveries = service.GetStats().messagesOut - out0;
  r.cpuMicrosPerDelivery = r.deliveries ? cpu * 1e6 / r.deliveries : 0;
  return r;
}

// The last column turns cost into capacity: 2.5 us per message means 400,000 messages per second
// on one core. A cost of 0 prints 0.
void Print(const char* name, const Result& r) {
  std::printf("%-16s %12.0f %10.2f %10.2f %14.3f %12.0f\n", name, r.deliveriesPerSecond, r.p50Ms,
              r.p99Ms, r.cpuMicrosPerDelivery,
              r.cpuMicrosPerDelivery > 0 ? 1e6 / r.cpuMicrosPerDelivery : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // Arguments are read as name and value pairs, so even --raw-first needs a value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    const double v = std::atof(argv[i + 1]);
    if (k == "--rooms")
      o.rooms = static_cast<int>(v);
    else if (k == "--per-room")
      o.perRoom = static_cast<int>(v);
    else if (k == "--seconds")
      o.seconds = v;
    else if (k == "--stream-hz")
      o.streamHz = v;
    else if (k == "--rpc-hz")
      o.rpcHz = v;
    else if (k == "--payload")
      o.payload = static_cast<int>(v);
    else if (k == "--raw-first")
      o.rawFirst = v != 0;
    else if (k == "--client-threads")
      o.clientThreads = std::max(1, static_cast<int>(v));
    else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  Log::SetStderrLevel(LogLevel::Warn);
  std::printf(
      "net_relay: %d rooms x %d clients, %.0f streams/s of %d bytes + %.0f rpcs/s each, %.0f s\n",
      o.rooms, o.perRoom, o.streamHz, o.payload, o.rpcHz, o.seconds);
  Result service, raw;
  if (o.rawFirst) {
    raw = RunRaw(o);
    service = RunService(o);
  } else {
    service = RunService(o);
    raw = RunRaw(o);
  }
  std::printf("%-16s %12s %10s %10s %14s %12s\n", "relay", "deliveries/s", "p50 ms", "p99 ms",
              "cpu us/msg", "msgs/s/core");
  Print("room service", service);
  Print("raw enet", raw);
  const Result local = RunInProcess(o);
  std::printf("%-16s %12s %10s %10s %14.3f %12.0f   (service logic only, no sockets)\n",
              "in-process", "-", "-", "-", local.cpuMicrosPerDelivery,
              local.cpuMicrosPerDelivery > 0 ? 1e6 / local.cpuMicrosPerDelivery : 0.0);
  // Offered load is clients times messages per second times the other members of a room: 1000 * 25
  // * 9 = 225,000 by default. Capacity compares CPU costs, so raw is on top: 2 us against 2.5 us
  // gives 80%.
  std::printf("offered: %.0f deliveries/s; service/raw throughput %.0f%%, capacity %.0f%%\n",
              o.rooms * o.perRoom * (o.streamHz + o.rpcHz) * (o.perRoom - 1),
              raw.deliveriesPerSecond > 0
                  ? 100.0 * service.deliveriesPerSecond / raw.deliveriesPerSecond
                  : 0.0,
              service.cpuMicrosPerDelivery > 0
                  ? 100.0 * raw.cpuMicrosPerDelivery / service.cpuMicrosPerDelivery
                  : 0.0);
  return 0;
}
