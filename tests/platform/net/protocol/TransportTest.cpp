/*
 * Checks three transports through the same calls of Send, Flush, Poll and Close: one within the
 * process, one that wraps another and adds loss and delay, and one over ENet on loopback. Payloads
 * are small numbers packed by Msg and read back by Num, so loss and reordering show up in a list
 * of ints. The first two kinds need no real waiting, since FaultyPair supplies its own clock. The
 * ENet tests run in real time and poll until a condition holds or a deadline passes. A server
 * learns its peer ids from Connected events, so these are polled before it sends anything.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/net/protocol/EnetTransport.h"
#include "platform/net/protocol/FaultyTransport.h"
#include "platform/net/protocol/LocalTransport.h"

namespace gb {
namespace {

// Low byte first, so numbers from 0 to 65535 survive. 1000 becomes 232 and 3, and Num gives back
// 232 + 3 * 256 = 1000.
std::vector<uint8_t> Msg(int i) {
  return {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
}
// Any size other than two bytes gives -1, a number Num never gives for a Msg payload.
int Num(const std::vector<uint8_t>& d) {
  return d.size() == 2 ? d[0] | (d[1] << 8) : -1;
}

std::vector<TransportEvent> Drain(Transport& t) {
  std::vector<TransportEvent> out;
  TransportEvent ev;
  // The bound ends the loop if a transport never runs dry, so the test fails instead of hanging.
  for (int i = 0; i < 100000 && t.Poll(ev); ++i) out.push_back(ev);
  return out;
}

TEST(LocalTransport, ConnectsDeliversInOrderAndReportsClose) {
  auto server = LocalTransport::Listen();
  auto a = LocalTransport::Connect(*server);
  auto b = LocalTransport::Connect(*server);
  auto sv = Drain(*server);
  ASSERT_EQ(sv.size(), 2u);
  EXPECT_EQ(sv[0].kind, TransportEvent::Kind::Connected);
  EXPECT_NE(sv[0].peer, sv[1].peer);
  ASSERT_EQ(Drain(*a).size(), 1u);  // Connected
  for (int i = 0; i < 5; ++i) a->Send(kServerPeer, Channel::Reliable, Msg(i));
  a->Close(kServerPeer);
  sv = Drain(*server);
  // Five messages and then the disconnect: what was sent before Close still arrives, and ahead of
  // it.
  ASSERT_EQ(sv.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Num(sv[i].data), i);
  EXPECT_EQ(sv[5].kind, TransportEvent::Kind::Disconnected);
  EXPECT_EQ(sv[5].reason, DisconnectReason::Closed);
}

TEST(LocalTransport, ServerCloseAndSeverAndListenerGone) {
  auto server = LocalTransport::Listen();
  auto a = LocalTransport::Connect(*server);
  auto b = LocalTransport::Connect(*server);
  auto sv = Drain(*server);
  // Relies on the Connected events coming in the order of the Connect calls, so the first belongs
  // to `a` and the second to `b`.
  const PeerId aId = sv[0].peer, bId = sv[1].peer;
  Drain(*a);
  Drain(*b);
  server->Send(aId, Channel::Reliable, Msg(7));
  server->Close(aId);
  a->Send(kServerPeer, Channel::Reliable, Msg(8));  // after the close: nobody hears it
  auto ae = Drain(*a);
  ASSERT_EQ(ae.size(), 2u);
  EXPECT_EQ(Num(ae[0].data), 7);
  EXPECT_EQ(ae[1].kind, TransportEvent::Kind::Disconnected);
  EXPECT_TRUE(Drain(*server).empty());

  // Unlike Close, Sever gives neither end an event, and what either end sends afterwards vanishes.
  // Both drains below must therefore be empty.
  b->Sever();
  b->Send(kServerPeer, Channel::Reliable, Msg(9));
  server->Send(bId, Channel::Reliable, Msg(10));
  EXPECT_TRUE(Drain(*server).empty());  // a pulled cable says nothing
  EXPECT_TRUE(Drain(*b).empty());

  auto c = LocalTransport::Connect(*server);
  // Removes c's own Connected event, so the single event found later can only come from the
  // listener going away.
  Drain(*c);
  server.reset();
  auto ce = Drain(*c);
  ASSERT_EQ(ce.size(), 1u);
  EXPECT_EQ(ce[0].kind, TransportEvent::Kind::Disconnected);
}

// The client's clock reads `now` through a captured `this`, so a pair must stay where it was
// constructed. The server is declared before the client, which makes it ready for the constructor
// and destroys it last.
struct FaultyPair {
  double now = 0;
  std::unique_ptr<LocalTransport> server = LocalTransport::Listen();
  std::unique_ptr<FaultyTransport> client;
  FaultyPair(FaultSettings s, uint64_t seed) {
    client = std::make_unique<FaultyTransport>(LocalTransport::Connect(*server), s, seed,
                                               [this] { return now; });
    // Takes the Connected event away, which Run would otherwise report as -1.
    Drain(*server);
  }
  // Runs 10 ms steps for `seconds`, collecting what the server receives.
  std::vector<int> Run(double seconds) {
    std::vector<int> got;
    for (int step = 0; step < static_cast<int>(seconds * 100); ++step) {
      // Time moves only here and carries over between calls, so a second Run goes on where the
      // first stopped. Client work comes before the server is drained, so a message let out in
      // this step is collected in the same step.
      now += 0.01;
      Drain(*client);
      client->Flush();
      for (auto& ev : Drain(*server)) got.push_back(Num(ev.data));
    }
    return got;
  }
};

TEST(FaultyTransport, ReliableIsDelayedButCompleteAndOrdered) {
  FaultyPair p({50, 100, 40}, 1);
  for (int i = 0; i < 200; ++i) p.client->Send(kServerPeer, Channel::Reliable, Msg(i));
  // Nine steps end at 90 ms, just short of the 100 ms delay.
  const auto early = p.Run(0.09);
  EXPECT_TRUE(early.empty());  // 100 ms delay: nothing before
  auto got = p.Run(1.0);
  ASSERT_EQ(got.size(), 200u);  // loss never touches the reliable channel
  for (int i = 0; i < 200; ++i) EXPECT_EQ(got[i], i);
}

TEST(FaultyTransport, UnreliableLosesAboutTheShareAndReordersWithJitter) {
  FaultyPair p({20, 50, 30}, 42);
  for (int i = 0; i < 2000; ++i) p.client->Send(kServerPeer, Channel::Unreliable, Msg(i));
  auto got = p.Run(1.0);
  // 20 percent of 2000 is 400, so about 1600 should arrive. The bounds leave 100 on either side,
  // over five standard deviations of such a draw.
  EXPECT_GT(got.size(), 1500u);
  EXPECT_LT(got.size(), 1700u);
  EXPECT_FALSE(std::is_sorted(got.begin(), got.end()));

  FaultyPair again({20, 50, 30}, 42);  // same seed, same faults
  for (int i = 0; i < 2000; ++i) again.client->Send(kServerPeer, Channel::Unreliable, Msg(i));
  EXPECT_EQ(again.Run(1.0), got);
}

// ---- UDP on loopback

bool PumpUntil(const std::function<bool()>& done, std::initializer_list<Transport*> ts,
               int maxMillis = 3000) {
  // `done` does the polling itself, while the listed transports are only flushed. The steady clock
  // keeps changes of the system time from moving the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMillis);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    for (Transport* t : ts) t->Flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look after the deadline, so a condition met during the final sleep still counts.
  return done();
}

TEST(EnetTransport, LoopbackConnectSendBothChannelsAndClose) {
  std::string error;
  // Port 0 lets the system pick a free port, which Port() then reports. Test runs side by side
  // therefore do not compete for a fixed number.
  auto server = EnetTransport::Listen(0, 1, {}, &error);
  ASSERT_TRUE(server) << error;
  ASSERT_NE(server->Port(), 0);
  auto client = EnetTransport::Connect("127.0.0.1", server->Port(), {}, &error);
  ASSERT_TRUE(client) << error;
  std::vector<TransportEvent> sv, cv;
  auto pollBoth = [&] {
    TransportEvent ev;
    while (server->Poll(ev)) sv.push_back(ev);
    while (client->Poll(ev)) cv.push_back(ev);
  };
  ASSERT_TRUE(PumpUntil(
      [&] {
        pollBoth();
        return !sv.empty() && !cv.empty();
      },
      {}));
  EXPECT_EQ(sv[0].kind, TransportEvent::Kind::Connected);
  EXPECT_EQ(cv[0].kind, TransportEvent::Kind::Connected);
  const PeerId id = sv[0].peer;
  for (int i = 0; i < 50; ++i) client->Send(kServerPeer, Channel::Reliable, Msg(i));
  client->Send(kServerPeer, Channel::Unreliable, Msg(1000));
  const std::vector<PeerId> to{id};
  server->Broadcast(to, Channel::Reliable, Msg(77));
  ASSERT_TRUE(PumpUntil(
      [&] {
        pollBoth();
        // The server waits for its Connected event, 50 reliable messages and 1 unreliable one, 52
        // in all; the client for its Connected event and the broadcast.
        return sv.size() >= 52 && cv.size() >= 2;
      },
      {server.get(), client.get()}));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Num(sv[1 + i].data), i);
  EXPECT_EQ(sv[51].channel, Channel::Unreliable);
  EXPECT_EQ(Num(cv[1].data), 77);
  client->Close(kServerPeer);
  ASSERT_TRUE(PumpUntil(
      [&] {
        pollBoth();
        return sv.back().kind == TransportEvent::Kind::Disconnected;
      },
      {server.get(), client.get()}));
  EXPECT_EQ(sv.back().reason, DisconnectReason::Closed);
}

// ENet is shown only a window of the listener's peer slots; a crowd larger than the window
// arriving at once must still find every slot up to the limit, be heard from the highest one,
// and the limit itself must still refuse one more.
TEST(EnetTransport, ACrowdBeyondThePeerWindowConnectsUpToTheLimitAndNoFurther) {
  constexpr int kLimit = 700;  // above the window's headroom of free slots
  EnetOptions options;
  options.maxPeers = kLimit;
  // Nobody here goes quiet on purpose: a starved machine must not time the crowd out.
  options.lostPeerTimeoutMs = 30000;
  std::string error;
  auto server = EnetTransport::Listen(0, 1, options, &error);
  ASSERT_TRUE(server) << error;
  std::vector<std::unique_ptr<EnetTransport>> clients;
  // A loaded machine may take its time over 700 handshakes at once: the clients wait for as long
  // as the test does, so only a refused or lost connect counts against the limit.
  EnetOptions crowdOptions;
  crowdOptions.connectTimeoutMs = 20000;
  crowdOptions.lostPeerTimeoutMs = 30000;
  for (int i = 0; i < kLimit; ++i) {
    clients.push_back(EnetTransport::Connect("127.0.0.1", server->Port(), crowdOptions, &error));
    ASSERT_TRUE(clients.back()) << error;
  }
  // `connected` goes down again on a disconnect, so it tells how many peers the server has now,
  // not how many ever came. `up` makes each client count once and send its message once.
  int connected = 0, heard = 0, clientsUp = 0;
  std::vector<bool> up(kLimit, false);
  auto pump = [&] {
    TransportEvent ev;
    while (server->Poll(ev)) {
      if (ev.kind == TransportEvent::Kind::Connected) ++connected;
      if (ev.kind == TransportEvent::Kind::Disconnected) --connected;
      if (ev.kind == TransportEvent::Kind::Received && Num(ev.data) == 7) ++heard;
    }
    for (int i = 0; i < kLimit; ++i) {
      while (clients[i]->Poll(ev)) {
        if (ev.kind == TransportEvent::Kind::Disconnected && !up[i]) {
          // A handshake lost on a starved machine: that client tries again, as a player would.
          clients[i] = EnetTransport::Connect("127.0.0.1", server->Port(), crowdOptions, &error);
          // The assignment above destroyed the transport this loop was polling. Its replacement
          // gets its turn on the next pump.
          break;
        }
        if (ev.kind == TransportEvent::Kind::Connected && !up[i]) {
          up[i] = true;
          ++clientsUp;
          clients[i]->Send(kServerPeer, Channel::Reliable, Msg(7));
          clients[i]->Flush();
        }
      }
    }
    server->Flush();
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Waits for the messages as well as the connects, since a peer may be connected and still not be
  // heard.
  while ((connected < kLimit || heard < kLimit) && std::chrono::steady_clock::now() < deadline) {
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(connected, kLimit);
  EXPECT_EQ(clientsUp, kLimit);
  EXPECT_EQ(heard, kLimit);
  // One past the limit is refused: its connect times out.
  EnetOptions extraOptions;
  extraOptions.connectTimeoutMs = 1500;
  auto extra = EnetTransport::Connect("127.0.0.1", server->Port(), extraOptions, &error);
  ASSERT_TRUE(extra) << error;
  bool failed = false, extraUp = false;
  const auto extraDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  // The crowd is pumped along with the extra client, so its connections stay alive and the limit
  // is still reached when the extra one times out. Four seconds leave ample room for its 1.5 s
  // timeout.
  while (!failed && std::chrono::steady_clock::now() < extraDeadline) {
    pump();
    TransportEvent ev;
    while (extra->Poll(ev)) {
      if (ev.kind == TransportEvent::Kind::Connected) extraUp = true;
      if (ev.kind == TransportEvent::Kind::Disconnected) failed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(extraUp);
  EXPECT_TRUE(failed);
  // The refused client has not pushed anyone else out.
  EXPECT_EQ(connected, kLimit);
}

TEST(EnetTransport, ListenSkipsATakenPort) {
  std::string error;
  auto first = EnetTransport::Listen(0, 1, {}, &error);
  ASSERT_TRUE(first) << error;
  const uint16_t taken = first->Port();
  // The second argument is how many ports to try in turn. With 5 the search covers `taken` to
  // `taken + 4`, and the first is in use, hence the bounds below.
  auto second = EnetTransport::Listen(taken, 5, {}, &error);
  ASSERT_TRUE(second) << error;
  EXPECT_GT(second->Port(), taken);
  EXPECT_LT(second->Port(), taken + 5);
  // With a single port to try there is nowhere to move on to, so the result is null and the error
  // names the port.
  EXPECT_FALSE(EnetTransport::Listen(taken, 1, {}, &error));
  EXPECT_NE(error.find(std::to_string(taken)), std::string::npos);
}

TEST(EnetTransport, ConnectToNobodyFailsWithinItsTimeout) {
  std::string error;
  uint16_t freePort;
  {
    // Listening for a moment finds a port that was free. The end of the block closes the listener,
    // so nobody answers there afterwards.
    auto probe = EnetTransport::Listen(0, 1, {}, &error);
    ASSERT_TRUE(probe);
    freePort = probe->Port();
  }
  EnetOptions opts;
  opts.connectTimeoutMs = 200;
  auto client = EnetTransport::Connect("127.0.0.1", freePort, opts, &error);
  // Connect succeeds even with nobody at the other end. The failure comes later, as a Disconnected
  // event from Poll.
  ASSERT_TRUE(client);
  TransportEvent got;
  bool done = false;
  ASSERT_TRUE(PumpUntil(
      [&] {
        TransportEvent ev;
        while (client->Poll(ev)) {
          got = ev;
          done = true;
        }
        return done;
      },
      {}, 2000));
  EXPECT_EQ(got.kind, TransportEvent::Kind::Disconnected);
  EXPECT_EQ(got.reason, DisconnectReason::ConnectFailed);
}

TEST(EnetTransport, AbandonedPeerIsReportedLost) {
  std::string error;
  EnetOptions opts;
  opts.lostPeerTimeoutMs = 300;
  auto server = EnetTransport::Listen(0, 1, opts, &error);
  ASSERT_TRUE(server);
  auto client = EnetTransport::Connect("127.0.0.1", server->Port(), opts, &error);
  std::vector<TransportEvent> sv;
  bool clientUp = false;
  ASSERT_TRUE(PumpUntil(
      [&] {
        TransportEvent ev;
        while (server->Poll(ev)) sv.push_back(ev);
        while (client->Poll(ev)) clientUp = true;
        return clientUp && !sv.empty();
      },
      {}));
  // The client goes quiet without a close, so the server has to find out by its own timeout. That
  // is why the reason is ConnectionLost and not Closed.
  client->Abandon();
  server->Send(sv[0].peer, Channel::Reliable, Msg(1));  // unacknowledged: the timeout runs
  ASSERT_TRUE(PumpUntil(
      [&] {
        TransportEvent ev;
        while (server->Poll(ev)) sv.push_back(ev);
        // back() is valid here because the first wait ended only once `sv` held an event.
        return sv.back().kind == TransportEvent::Kind::Disconnected;
      },
      {server.get()}, 4000));
  EXPECT_EQ(sv.back().reason, DisconnectReason::ConnectionLost);
}

}  // namespace
}  // namespace gb
