// A room service and several room clients in one process, over in-process queues or real UDP on
// loopback, pumped in bounded rounds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/protocol/EnetTransport.h"
#include "platform/net/protocol/FaultyTransport.h"
#include "platform/net/protocol/LocalTransport.h"
#include "platform/net/protocol/RoomClient.h"
#include "platform/net/server/RoomService.h"

namespace gb {

// Runs a room service and its clients side by side inside one test and moves them forward in
// rounds. A round sets the shared clock, polls the service with it, then polls the clients in the
// order they were added and stores their events with their peer, where tests look them up.
// Connecting, creating and joining repeat that round until the client's state shows the result or
// the round limit is reached. The clock is also handed to the fault-injecting transports, so their
// delays run on the same time as the polls.
enum class Wire { Local, Udp };
// gtest appends this to the test name, so it must be unique within the suite and use only letters,
// digits and underscores.
inline std::string WireName(const testing::TestParamInfo<Wire>& info) {
  return info.param == Wire::Local ? "Local" : "Udp";
}

// Members are destroyed in reverse order, so the client goes before the logger it was built with.
struct TestPeer {
  std::unique_ptr<Logger> log;
  std::unique_ptr<RoomClient> client;
  std::vector<RoomEvent> events;  // everything delivered so far
  // When false, the test calls NextEvent itself, and Count, Last and Of see only what the test
  // pushes into events.
  bool autoDrain = true;          // take events after every pump

  RoomClient* operator->() { return client.get(); }
  int Count(RoomEventKind kind) const {
    int n = 0;
    for (const RoomEvent& e : events) n += e.kind == kind;
    return n;
  }
  // Points into events, so the result must be used before the next pump: a push_back may move the
  // vector's storage. Null if no such event has come.
  const RoomEvent* Last(RoomEventKind kind) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->kind == kind) return &*it;
    }
    return nullptr;
  }
  // Returns copies, which stay valid across later pumps.
  std::vector<RoomEvent> Of(RoomEventKind kind) const {
    std::vector<RoomEvent> out;
    for (const RoomEvent& e : events) {
      if (e.kind == kind) out.push_back(e);
    }
    return out;
  }
};

class NetHarness {
 public:
  explicit NetHarness(Wire w, ServiceLimits limits = {}, EnetOptions enet = {})
      : wire(w), enetOptions(enet), serviceLog("service"), service(serviceLog, limits) {
    local = LocalTransport::Listen();
    service.AddTransport(*local);
    if (wire == Wire::Udp) {
      std::string error;
      udp = EnetTransport::Listen(0, 1, enetOptions, &error);
      if (!udp)
        ADD_FAILURE() << error;
      else
        service.AddTransport(*udp);
    }
  }

  // A client that is connecting; Connect() below waits for the lobby.
  TestPeer& AddPeer(const std::string& nick, const std::string& version = "1.0",
                    FaultSettings faults = {}, uint64_t seed = 0) {
    auto p = std::make_unique<TestPeer>();
    p->log = std::make_unique<Logger>(nick);
    p->client = std::make_unique<RoomClient>(*p->log);
    std::unique_ptr<Transport> t;
    if (wire == Wire::Udp) {
      std::string error;
      t = EnetTransport::Connect("127.0.0.1", udp->Port(), enetOptions, &error);
    } else {
      t = LocalTransport::Connect(*local);
    }
    // With the default settings the transport stays bare and the seed has no effect.
    if (faults.lossPercent > 0 || faults.delayMs > 0 || faults.jitterMs > 0) {
      // The lambda reads the harness's own clock through this, so the harness must outlive the
      // transport; peers is the last member and is therefore destroyed first.
      t = std::make_unique<FaultyTransport>(std::move(t), faults, seed, [this] { return now; });
    }
    p->client->Connect(std::move(t), version, nick);
    peers.push_back(std::move(p));
    return *peers.back();
  }

  // Uses EXPECT, as a function returning a value cannot use ASSERT; the peer comes back even if
  // the lobby was not reached.
  TestPeer& Connect(const std::string& nick, const std::string& version = "1.0") {
    TestPeer& p = AddPeer(nick, version);
    EXPECT_TRUE(PumpUntil([&] { return p->State() == ClientState::ConnectedToLobby; }))
        << nick << " never reached the lobby";
    return p;
  }

  // One round: the service, then every client. Local time advances by step seconds; UDP rounds
  // follow the real clock (the transport does) and wait a millisecond for the loopback.
  void Pump(double step = 0.01) {
    if (wire == Wire::Udp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      now = RealNow();
    } else {
      now += step;
    }
    // The service goes first, so what a client sends while being polled is read in the next round
    // at the earliest.
    service.Poll(now);
    for (auto& p : peers) {
      p->client->Poll(now);
      if (!p->autoDrain) continue;
      RoomEvent ev;
      while (p->client->NextEvent(ev)) p->events.push_back(ev);
    }
  }

  // Tests the condition before each round, so one that already holds costs nothing. The default
  // 3000 rounds are 30 s of simulated time on the local wire and at least 3 s of real time over
  // UDP.
  bool PumpUntil(const std::function<bool()>& done, int maxRounds = 3000) {
    for (int i = 0; i < maxRounds; ++i) {
      if (done()) return true;
      Pump();
    }
    return done();
  }

  // Pumps a fixed number of rounds so that anything in flight lands.
  void Settle(int rounds = 30) {
    for (int i = 0; i < rounds; ++i) Pump();
  }

  // Adds a new peer on every call; a peer that already exists has to create its room through its
  // own client.
  TestPeer& CreateRoom(const std::string& nick, const std::string& room, RoomOptions options = {},
                       const std::string& version = "1.0") {
    TestPeer& p = Connect(nick, version);
    p->CreateRoom(room, options);
    EXPECT_TRUE(PumpUntil([&] { return p->InRoom(); })) << nick << " could not create " << room;
    return p;
  }

  TestPeer& JoinRoom(const std::string& nick, const std::string& room,
                     const std::string& version = "1.0") {
    TestPeer& p = Connect(nick, version);
    p->JoinRoom(room);
    EXPECT_TRUE(PumpUntil([&] { return p->InRoom(); })) << nick << " could not join " << room;
    return p;
  }

  static double RealNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }

  Wire wire;
  EnetOptions enetOptions;
  // Reads wire, so it must stay declared after it. Over UDP it starts at the real clock, so the
  // first round brings no jump in time.
  double now = wire == Wire::Udp ? RealNow() : 0;
  Logger serviceLog;
  RoomService service;
  std::unique_ptr<LocalTransport> local;
  std::unique_ptr<EnetTransport> udp;
  // Held by pointer so that the TestPeer references given to tests survive the vector growing.
  std::vector<std::unique_ptr<TestPeer>> peers;
};

}  // namespace gb
