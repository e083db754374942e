// Room shards: the directory's reservations, counts and tickets, and clients that follow the
// lobby's redirect to the shard that holds their room, over in-process queues and over UDP.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "platform/net/protocol/EnetTransport.h"
#include "platform/net/protocol/LocalTransport.h"
#include "platform/net/protocol/RoomClient.h"
#include "platform/net/server/RoomDirectory.h"
#include "platform/net/server/RoomService.h"
#include "platform/net/server/ServeLoop.h"

namespace gb {
namespace {

// The default of 10 for maxPlayers matters to load checks: a room published with one player still
// counts as 10.
DirectoryRoom ShardRoom(int shard, const std::string& name, int players, int maxPlayers = 10) {
  DirectoryRoom d;
  d.shard = shard;
  d.info.name = name;
  d.info.playerCount = players;
  d.info.maxPlayers = maxPlayers;
  return d;
}

// ---- the directory

TEST(RoomDirectory, AReservedNameIsTakenUntilReleasedOrExpired) {
  // One address per shard, so the length of this list sets the number of shards, numbered from 0.
  InProcessRoomDirectory d({{"", 1}, {"", 2}});
  // The arguments are game version, room name, shard, the time the reservation ends, and the
  // maxRooms limit.
  EXPECT_TRUE(d.Reserve("1.0", "Arena", 1, 10.0, 100));
  EXPECT_FALSE(d.Reserve("1.0", "Arena", 0, 10.0, 100)) << "another shard takes the same name";
  EXPECT_TRUE(d.Reserve("2.0", "Arena", 0, 10.0, 100)) << "game versions have their own names";
  EXPECT_FALSE(d.Find("1.0", "Arena")) << "a reservation is no room yet";
  d.Release("1.0", "Arena", 0);  // not that shard's: stays
  EXPECT_FALSE(d.Reserve("1.0", "Arena", 0, 10.0, 100));
  d.Release("1.0", "Arena", 1);
  // Shard 0 now holds the name until 10. Expire(9.0) must leave it alone, and Expire(10.5) must
  // free it.
  EXPECT_TRUE(d.Reserve("1.0", "Arena", 0, 10.0, 100));
  d.Expire(9.0);
  EXPECT_FALSE(d.Reserve("1.0", "Arena", 1, 20.0, 100));
  d.Expire(10.5);
  EXPECT_TRUE(d.Reserve("1.0", "Arena", 1, 20.0, 100)) << "an expired reservation frees the name";
  // Published, the room stays whatever the clock says, and counts against maxRooms.
  d.Publish("1.0", ShardRoom(1, "Arena", 1));
  d.Expire(100.0);
  ASSERT_TRUE(d.Find("1.0", "Arena"));
  EXPECT_EQ(d.Find("1.0", "Arena")->shard, 1);
  EXPECT_EQ(d.RoomCount(), 1) << "2.0's reservation of \"Arena\" expired at 10";
  // One room is published, so a limit of 1 leaves no space and a limit of 2 leaves space for one
  // more.
  EXPECT_FALSE(d.Reserve("1.0", "Other", 0, 200.0, 1)) << "maxRooms";
  EXPECT_TRUE(d.Reserve("1.0", "Other", 0, 200.0, 2));
}

TEST(RoomDirectory, PicksTheShardWithTheFewestExpectedPlayers) {
  // A room counts as the size it was made for, up to 12, or as its players when it has more.
  InProcessRoomDirectory d({{"", 1}, {"", 2}, {"", 3}});
  EXPECT_EQ(d.LeastLoadedShard(), 0) << "a tie goes to the first";
  // Shard 0 counts 4, the size the room was made for, not the 3 players in it.
  d.Publish("1.0", ShardRoom(0, "A", 3, 4));   // 4
  d.Publish("1.0", ShardRoom(1, "B", 1, 10));  // 10
  EXPECT_EQ(d.LeastLoadedShard(), 2);
  d.Publish("1.0", ShardRoom(2, "C", 2, 2));  // 2
  EXPECT_EQ(d.ShardLoad(2), 2);
  d.Publish("1.0", ShardRoom(1, "B", 14, 20));  // 14: a change replaces, it does not add
  EXPECT_EQ(d.ShardLoad(1), 14);
  // Made for 255 but capped at 12, so shard 0 comes to 4 + 12 = 16, against 14 on shard 1 and 2 on
  // shard 2.
  d.Publish("1.0", ShardRoom(0, "Big", 1, 255));  // 12
  EXPECT_EQ(d.ShardLoad(0), 16);
  EXPECT_EQ(d.LeastLoadedShard(), 2);
  // Unused create tickets count as the rooms they will make, so a burst spreads over shards;
  // a join ticket adds nothing until its player is in the room.
  RoomTicket create;
  create.shard = 2;
  create.create = true;
  create.createOp.maxPlayers = 8;
  create.expiresAt = 50;
  d.IssueTicket(create);
  d.IssueTicket(create);
  RoomTicket join;
  join.shard = 1;
  join.expiresAt = 50;
  d.IssueTicket(join);
  // The room counts 2 and the two create tickets 8 each: 2 + 8 + 8 = 18. The loads are now 16, 14
  // and 18, which makes shard 1 the lightest.
  EXPECT_EQ(d.ShardLoad(2), 18);
  EXPECT_EQ(d.ShardLoad(1), 14);
  EXPECT_EQ(d.LeastLoadedShard(), 1);
  d.Remove("1.0", "A", 1);  // not that shard's room: nothing happens
  EXPECT_TRUE(d.Find("1.0", "A"));
  d.Remove("1.0", "A", 0);
  EXPECT_FALSE(d.Find("1.0", "A"));
  // Without "A" shard 0 falls from 16 to 12, below the 14 of shard 1 and the 18 of shard 2.
  EXPECT_EQ(d.ShardLoad(0), 12);
  EXPECT_EQ(d.LeastLoadedShard(), 0);
  d.Expire(60);
  EXPECT_EQ(d.ShardLoad(2), 2) << "expired tickets no longer count";
}

TEST(RoomDirectory, ListsVisibleRoomsOfEveryShardByName) {
  InProcessRoomDirectory d({{"", 1}, {"", 2}});
  d.Publish("1.0", ShardRoom(1, "b", 1));
  d.Publish("1.0", ShardRoom(0, "a", 2));
  DirectoryRoom hidden = ShardRoom(0, "c", 1);
  hidden.info.visible = false;
  d.Publish("1.0", hidden);
  d.Publish("2.0", ShardRoom(0, "other", 1));
  // This name would sort between "a" and "b", so a listed reservation would show up in the checks
  // below.
  d.Reserve("1.0", "aa", 1, 10, 100);
  const uint64_t before = d.Changes();
  std::vector<RoomInfo> list;
  d.List("1.0", 100, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "a");
  EXPECT_EQ(list[0].playerCount, 2);
  EXPECT_EQ(list[1].name, "b");
  // The vector still holds two rooms from the call before, so a size of 1 shows both that the
  // limit works and that the old contents are replaced, not added to.
  d.List("1.0", 1, list);
  EXPECT_EQ(list.size(), 1u);
  d.Publish("1.0", ShardRoom(1, "b", 2));
  // Only growth is checked: readers may compare two values of Changes() but should not count on a
  // step size.
  EXPECT_GT(d.Changes(), before);
}

TEST(RoomDirectory, ConcurrentCreatesNeverMakeTheSameRoomTwice) {
  InProcessRoomDirectory d({{"", 1}, {"", 2}, {"", 3}, {"", 4}});
  constexpr int kNames = 200;
  // One list per shard, sized before the threads start, so each thread writes only to its own
  // element and needs no lock.
  std::vector<std::vector<int>> won(4);
  std::atomic<bool> go{false};
  std::vector<std::thread> shards;
  for (int s = 0; s < 4; ++s) {
    // The shard number is captured by value, because the loop variable moves on while the threads
    // run.
    shards.emplace_back([&, s] {
      while (!go) std::this_thread::yield();
      for (int n = 0; n < kNames; ++n) {
        if (d.Reserve("1.0", "room" + std::to_string(n), s, 100, 100000)) {
          won[s].push_back(n);
          d.Publish("1.0", ShardRoom(s, "room" + std::to_string(n), 1));
        }
      }
    });
  }
  // The threads spin until this is set, so they contend for the same names together instead of one
  // finishing before the next has started.
  go = true;
  for (auto& t : shards) t.join();
  std::set<int> all;
  std::size_t total = 0;
  for (int s = 0; s < 4; ++s) {
    total += won[s].size();
    all.insert(won[s].begin(), won[s].end());
  }
  // Both counts are needed. If one name were won twice and another by nobody, the total would
  // still be 200, but the set would hold only 199.
  EXPECT_EQ(total, static_cast<std::size_t>(kNames)) << "each name won exactly once";
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kNames));
  int load = 0;
  for (int s = 0; s < 4; ++s) load += d.ShardLoad(s);
  // Each room has one player but was made for 10, so the loads of the four shards must add up to
  // 200 * 10 = 2000, however the names were shared out.
  EXPECT_EQ(load, kNames * 10) << "rooms of 10";
}

TEST(RoomDirectory, TicketsAreGoodOnceOnTheirShardBeforeTheyExpire) {
  InProcessRoomDirectory d({{"", 1}, {"", 2}});
  RoomTicket t;
  t.shard = 1;
  t.roomName = "Arena";
  t.host = "10.0.0.1";
  t.expiresAt = 10;
  // The same ticket issued twice gives two separate strings, and each counts towards the address
  // until it is used or expires.
  const std::string a = d.IssueTicket(t);
  const std::string b = d.IssueTicket(t);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(d.TicketsFor("10.0.0.1"), 2);
  // A try on the wrong shard must not use the ticket up, or the next line would fail.
  EXPECT_FALSE(d.RedeemTicket(a, 0, 1)) << "another shard";
  ASSERT_TRUE(d.RedeemTicket(a, 1, 1)) << "still good on its own shard after that";
  EXPECT_EQ(d.TicketsFor("10.0.0.1"), 1);
  EXPECT_FALSE(d.RedeemTicket(a, 1, 1)) << "used";
  // The ticket ended at 10 and the time given is 11. The refused try also drops it, which is why
  // the address has no tickets left below without a call to Expire.
  EXPECT_FALSE(d.RedeemTicket(b, 1, 11)) << "expired";
  EXPECT_FALSE(d.RedeemTicket("0123456789abcdef0123456789abcdef", 1, 1)) << "forged";
  EXPECT_EQ(d.TicketsFor("10.0.0.1"), 0);
  d.IssueTicket(t);
  d.Expire(11);
  EXPECT_EQ(d.TicketsFor("10.0.0.1"), 0) << "expired ones are forgotten";
}

TEST(RoomDirectory, CountsConnectionsPerAddressOverEveryShard) {
  InProcessRoomDirectory d({{"", 1}});
  EXPECT_TRUE(d.AcquireAddress("10.0.0.1", 2));
  EXPECT_TRUE(d.AcquireAddress("10.0.0.1", 2));
  EXPECT_FALSE(d.AcquireAddress("10.0.0.1", 2));
  EXPECT_TRUE(d.AcquireAddress("10.0.0.2", 2));
  d.ReleaseAddress("10.0.0.1");
  EXPECT_TRUE(d.AcquireAddress("10.0.0.1", 2));
  // The address already holds two connections here, so only the meaning of 0 lets a third one in.
  EXPECT_TRUE(d.AcquireAddress("10.0.0.1", 0)) << "0: no limit";
}

// ---- shards in one process

enum class ShardWire { Local, Udp };

// N services of one directory, pumped in turn on this thread. Local: ports are labels 1000 + k
// and a connector maps them to each shard's in-process listener.
class ShardRig {
 public:
  // Listeners come first, because a UDP port is known only once its socket is bound. The directory
  // is then built from the collected addresses, and the services are told of it last.
  ShardRig(int shards, ShardWire w, ServiceLimits limits = {}) : wire(w) {
    std::vector<ShardAddress> addresses;
    for (int k = 0; k < shards; ++k) {
      logs.push_back(std::make_unique<Logger>("shard" + std::to_string(k)));
      services.push_back(std::make_unique<RoomService>(*logs.back(), limits));
      // Made for either wire. In the Udp case the service has both transports, but clients made by
      // Connect use only the socket.
      locals.push_back(LocalTransport::Listen());
      services[k]->AddTransport(*locals[k]);
      uint16_t port = static_cast<uint16_t>(1000 + k);
      if (wire == ShardWire::Udp) {
        std::string error;
        udps.push_back(EnetTransport::Listen(0, 1, {}, &error));
        EXPECT_TRUE(udps.back()) << error;
        services[k]->AddTransport(*udps.back());
        port = udps.back()->Port();
      }
      addresses.push_back({"", port});
    }
    directory = std::make_unique<InProcessRoomDirectory>(addresses);
    // Shard 0 is the one marked as the lobby, which is why Connect always dials it first. The last
    // value is the life of a ticket in seconds: at 10 ms a round in the Local case, a ticket lasts
    // about 200 rounds.
    for (int k = 0; k < shards; ++k) services[k]->SetSharding({directory.get(), k, k == 0, 2.0});
  }

  // A client with all events it has reported since it connected. Nothing clears the list, so Count
  // gives totals for the whole test, not since the last check.
  struct Peer {
    // Declared before the client, which is built on this logger, so that it is destroyed after it.
    std::unique_ptr<Logger> log;
    std::unique_ptr<RoomClient> client;
    std::vector<RoomEvent> events;
    RoomClient* operator->() { return client.get(); }
    int Count(RoomEventKind kind) const {
      int n = 0;
      for (const RoomEvent& e : events) n += e.kind == kind;
      return n;
    }
  };

  // Returns once the client is in the lobby. Running out of rounds is recorded as a failure, but
  // the peer is returned all the same. The reference stays good when more peers connect, since the
  // vector holds pointers and only those move.
  Peer& Connect(const std::string& nick, const std::string& host = {}) {
    auto p = std::make_unique<Peer>();
    p->log = std::make_unique<Logger>(nick);
    p->client = std::make_unique<RoomClient>(*p->log);
    if (wire == ShardWire::Udp) {
      p->client->ConnectUdp("127.0.0.1", udps[0]->Port(), "1.0", nick);
    } else {
      // Stands in for dialling an address when the lobby redirects the client. Port 1001, for
      // example, gives k = 1 and so the listener of shard 1, while a port outside the rig gives no
      // transport. The host is passed on, so the shard sees the same client address as the lobby
      // did.
      p->client->SetConnector(
          [this, host](const std::string&, uint16_t port) -> std::unique_ptr<Transport> {
            const int k = port - 1000;
            if (k < 0 || k >= static_cast<int>(locals.size())) return nullptr;
            return LocalTransport::Connect(*locals[k], host);
          },
          "", 1000);
      p->client->Connect(LocalTransport::Connect(*locals[0], host), "1.0", nick);
    }
    peers.push_back(std::move(p));
    Peer& peer = *peers.back();
    EXPECT_TRUE(PumpUntil([&] { return peer->State() == ClientState::ConnectedToLobby; }));
    return peer;
  }

  // One round polls the services first and the clients after them, so what a client sends in this
  // round is handled in the next one at the earliest. Over UDP the round takes real time, because
  // datagrams need it to arrive. In the Local case the clock is made up and gains 10 ms, so
  // seconds of timeouts pass at once and the same way each run.
  void Pump() {
    if (wire == ShardWire::Udp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      using namespace std::chrono;
      now = duration<double>(steady_clock::now().time_since_epoch()).count();
    } else {
      now += 0.01;
    }
    for (auto& s : services) s->Poll(now);
    for (auto& p : peers) {
      p->client->Poll(now);
      RoomEvent ev;
      while (p->client->NextEvent(ev)) p->events.push_back(ev);
    }
  }
  // The condition is checked before the first round, so nothing is pumped if it already holds, and
  // once more after the last round. In the Local case 3000 rounds are 30 seconds of rig time.
  bool PumpUntil(const std::function<bool()>& done, int rounds = 3000) {
    for (int i = 0; i < rounds; ++i) {
      if (done()) return true;
      Pump();
    }
    return done();
  }
  // For checks that something did not happen, or that have no condition to wait for. The default
  // is 0.4 seconds of rig time in the Local case.
  void Settle(int rounds = 40) {
    for (int i = 0; i < rounds; ++i) Pump();
  }
  int RoomsOn(int shard) const { return services[shard]->GetStats().rooms; }

  ShardWire wire;
  double now = 0;
  std::vector<std::unique_ptr<Logger>> logs;
  std::vector<std::unique_ptr<RoomService>> services;
  std::vector<std::unique_ptr<LocalTransport>> locals;
  std::vector<std::unique_ptr<EnetTransport>> udps;
  std::unique_ptr<InProcessRoomDirectory> directory;
  // Declared last, so the clients are destroyed first, while the listeners and services they talk
  // to still exist.
  std::vector<std::unique_ptr<Peer>> peers;
};

// The parameter picks the wire, so each TEST_P below has to hold for in-process queues and for
// real sockets alike.
class ShardRedirect : public testing::TestWithParam<ShardWire> {};

TEST_P(ShardRedirect, ClientsFollowTheLobbyToTheirRoomsShardAndBack) {
  ShardRig rig(2, GetParam());
  auto& ann = rig.Connect("ann");
  ann->CreateRoom("North", {});
  ASSERT_TRUE(rig.PumpUntil([&] { return ann->InRoom(); }));
  EXPECT_FALSE(ann->OnShard()) << "the first room is on the lobby's own shard (least loaded)";
  auto& bob = rig.Connect("bob");
  // "North" gives shard 0 a load while shard 1 has none, so this room is made on shard 1 and bob
  // is redirected.
  bob->CreateRoom("South", {});
  ASSERT_TRUE(rig.PumpUntil([&] { return bob->InRoom(); }));
  EXPECT_TRUE(bob->OnShard());
  EXPECT_EQ(bob->RoomName(), "South");
  EXPECT_EQ(rig.RoomsOn(0), 1);
  EXPECT_EQ(rig.RoomsOn(1), 1);
  EXPECT_EQ(bob.Count(RoomEventKind::RoomJoined), 1);
  EXPECT_EQ(bob.Count(RoomEventKind::CreateFailed), 0);
  EXPECT_EQ(bob.Count(RoomEventKind::Disconnected), 0) << "the switch is not shown";

  // Someone in the lobby sees both shards' rooms, with their player counts.
  auto& cid = rig.Connect("cid");
  ASSERT_TRUE(rig.PumpUntil([&] { return cid->RoomList().size() == 2; }));
  // The list is sorted by name, so "North" stays at index 0 and "South" at index 1. The checks
  // below rely on this as long as both rooms exist.
  EXPECT_EQ(cid->RoomList()[0].name, "North");
  EXPECT_EQ(cid->RoomList()[1].name, "South");
  EXPECT_EQ(cid->RoomList()[1].playerCount, 1);

  // A join follows the same way, and the two play together on the shard.
  cid->JoinRoom("South");
  ASSERT_TRUE(rig.PumpUntil([&] { return cid->InRoom(); }));
  EXPECT_TRUE(cid->OnShard());
  EXPECT_EQ(cid->Players().size(), 2u);
  ASSERT_TRUE(rig.PumpUntil([&] { return bob.Count(RoomEventKind::PlayerEntered) == 1; }));
  const int32_t view = bob->Instantiate("Player", Vector3(), Quaternion());
  // RpcTarget::Others leaves bob out, so cid is the one to receive the call. The entity has to be
  // known to cid by then, and the check after the wait does not pump again.
  bob->Rpc(view, "Hello", {NetValue(7)}, RpcTarget::Others);
  ASSERT_TRUE(rig.PumpUntil([&] { return cid.Count(RoomEventKind::RpcReceived) == 1; }));
  EXPECT_EQ(cid.Count(RoomEventKind::EntityCreated), 1);

  // Creating a taken name on another shard is refused by the lobby as before.
  auto& dan = rig.Connect("dan");
  dan->CreateRoom("South", {});
  ASSERT_TRUE(rig.PumpUntil([&] { return dan.Count(RoomEventKind::CreateFailed) == 1; }));
  EXPECT_EQ(dan->State(), ClientState::ConnectedToLobby);

  // Leaving goes back to the lobby, whose list shows the room's new count.
  cid->LeaveRoom();
  // The state alone is not enough: the list and its counts may come in a later round than the
  // return to the lobby.
  ASSERT_TRUE(rig.PumpUntil([&] {
    return cid->State() == ClientState::ConnectedToLobby && cid->RoomList().size() == 2 &&
           cid->RoomList()[1].playerCount == 1;
  }));
  EXPECT_FALSE(cid->OnShard());
  EXPECT_EQ(cid.Count(RoomEventKind::LeftRoom), 1);
  // Once for the first connection and once for the return from the shard. The switch between
  // servers must not show as a Disconnected event.
  EXPECT_EQ(cid.Count(RoomEventKind::LobbyJoined), 2);
  EXPECT_EQ(cid.Count(RoomEventKind::Disconnected), 0);
  // Back from the lobby's own shard too: both shards' rooms are in the list.
  dan->JoinRoom("North");
  ASSERT_TRUE(rig.PumpUntil([&] { return dan->InRoom(); }));
  EXPECT_FALSE(dan->OnShard());
  dan->LeaveRoom();
  ASSERT_TRUE(rig.PumpUntil([&] {
    return dan->State() == ClientState::ConnectedToLobby && dan->RoomList().size() == 2 &&
           dan->RoomList()[0].playerCount == 1;
  }));
  EXPECT_EQ(dan->RoomList()[1].name, "South");
  // The room's last leaver closes it; the lobby's list drops it.
  bob->LeaveRoom();
  ASSERT_TRUE(rig.PumpUntil([&] { return cid->RoomList().size() == 1; }));
  EXPECT_EQ(rig.RoomsOn(1), 0);
  // The room is gone as soon as bob has left, but his connection may take a few more rounds to
  // close, so the client count is read only after these.
  rig.Settle();
  EXPECT_EQ(rig.services[1]->GetStats().clients, 0) << "the leavers closed their shard connections";
}

TEST_P(ShardRedirect, ALostShardIsALostConnection) {
  ShardRig rig(2, GetParam());
  auto& ann = rig.Connect("ann");
  ann->CreateRoom("North", {});
  ASSERT_TRUE(rig.PumpUntil([&] { return ann->InRoom(); }));
  auto& bob = rig.Connect("bob");
  bob->CreateRoom("South", {});
  ASSERT_TRUE(rig.PumpUntil([&] { return bob->InRoom() && bob->OnShard(); }));
  // Only shard 1 stops. A client in a room there is not taken back to the lobby: it ends as
  // Disconnected, with the reason the shard gave.
  rig.services[1]->Shutdown();
  ASSERT_TRUE(rig.PumpUntil([&] { return bob->State() == ClientState::Disconnected; }));
  EXPECT_EQ(bob->LastDisconnectReason(), DisconnectReason::ServerShutdown);
  EXPECT_TRUE(ann->InRoom()) << "the other shard goes on";
}

INSTANTIATE_TEST_SUITE_P(Wires, ShardRedirect, testing::Values(ShardWire::Local, ShardWire::Udp),
                         [](const testing::TestParamInfo<ShardWire>& i) {
                           return i.param == ShardWire::Local ? "Local" : "Udp";
                         });

// A raw client of shard 1: handshakes, then sends what it likes.
struct RawShardPeer {
  std::unique_ptr<LocalTransport> t;
  std::vector<NetMessage> got;
  // Set when the transport reports the end of the connection. This is separate from a
  // DisconnectEvent, which is a message and lands in the list above.
  bool closed = false;
  void Send(const NetMessage& m) { t->Send(kServerPeer, Channel::Reliable, EncodeMessage(m)); }
  // Takes in all that has arrived so far without pumping, so the rig must have run some rounds
  // since the last send. Messages that do not decode are skipped.
  void Take() {
    TransportEvent ev;
    while (t->Poll(ev)) {
      if (ev.kind == TransportEvent::Kind::Disconnected) closed = true;
      if (ev.kind != TransportEvent::Kind::Received) continue;
      NetMessage m;
      if (DecodeMessage(ev.data, m, DecodeLimits::ForClient()) == DecodeError::None)
        got.push_back(std::move(m));
    }
  }
  // Searches from the newest message back and gives null when there is none of that type. The
  // pointer goes into the list, so it is good only until the next Take, which may move the
  // messages.
  template <class T>
  const T* Last() const {
    for (auto it = got.rbegin(); it != got.rend(); ++it) {
      if (auto* m = std::get_if<T>(&*it)) return m;
    }
    return nullptr;
  }
};

TEST(ShardTickets, AShardTakesOnlyAFreshTicketForItsRoomFromTheClientTheLobbySent) {
  ShardRig rig(2, ShardWire::Local);
  auto& ann = rig.Connect("ann");
  ann->CreateRoom("North", {});
  ASSERT_TRUE(rig.PumpUntil([&] { return ann->InRoom(); }));
  auto& bob = rig.Connect("bob");
  bob->CreateRoom("South", {});
  ASSERT_TRUE(rig.PumpUntil([&] { return bob->InRoom() && bob->OnShard(); }));

  // Tickets the lobby hands out for "South" (on shard 1), to a client at host h.
  auto ticketFor = [&](const std::string& room, const std::string& host, double life = 2.0) {
    // Goes straight to the directory instead of through the lobby, so that a test can set the
    // room, the address or the life of a ticket to a wrong value while the rest stays right.
    RoomTicket t;
    t.shard = 1;
    t.gameVersion = "1.0";
    t.roomName = room;
    t.host = host;
    t.expiresAt = rig.now + life;
    return rig.directory->IssueTicket(t);
  };
  // Sends the handshake and the ticket together, without waiting for a welcome, and gives shard 1
  // five rounds to answer. The peer is returned still connected, with its messages, so the caller
  // can look at the outcome.
  auto attempt = [&](const std::string& ticket, const std::string& room,
                     const std::string& host = "10.0.0.9") {
    RawShardPeer p;
    p.t = LocalTransport::Connect(*rig.locals[1], host);
    p.Send(ConnectOp{kProtocolVersion, "1.0", "mallory"});
    p.Send(RedeemTicketOp{ticket, room});
    for (int i = 0; i < 5; ++i) {
      rig.Pump();
      p.Take();
    }
    return p;
  };
  // The counter is compared as a difference, so drops from the setup above do not matter.
  const uint64_t before = rig.services[1]->DropCount(DropCause::BadTicket);
  struct Case {
    const char* what;
    std::function<RawShardPeer()> run;
  };
  // Each case spoils one thing about an otherwise good ticket, so a missing check on the shard
  // fails the case named for it. The functions run in the loop below, when the tickets are issued
  // at the current time of the rig.
  const Case refused[] = {
      {"forged", [&] { return attempt("0123456789abcdef0123456789abcdef", "South"); }},
      {"another room's ticket", [&] { return attempt(ticketFor("North", "10.0.0.9"), "South"); }},
      {"for another address", [&] { return attempt(ticketFor("South", "10.0.0.8"), "South"); }},
      {"expired",
       [&] {
         // A life of 0.02 seconds is two rounds, and five rounds pass before the ticket is shown.
         const std::string t = ticketFor("South", "10.0.0.9", 0.02);
         rig.Settle(5);
         return attempt(t, "South");
       }},
      {"replayed",
       [&] {
         const std::string t = ticketFor("South", "10.0.0.9");
         // Kept alive during the second attempt, so the ticket is refused for being used although
         // its first user is still connected.
         RawShardPeer first = attempt(t, "South");
         EXPECT_TRUE(first.Last<RoomJoinedEvent>()) << "the first use is good";
         return attempt(t, "South");
       }},
  };
  for (const Case& c : refused) {
    RawShardPeer p = c.run();
    const auto* fail = p.Last<RoomFailedEvent>();
    ASSERT_TRUE(fail) << c.what;
    EXPECT_EQ(fail->reason, FailReason::TicketRefused) << c.what;
    EXPECT_FALSE(p.Last<RoomJoinedEvent>()) << c.what;
  }
  // One drop for each refused case. The good first use in the last case adds none.
  EXPECT_EQ(rig.services[1]->DropCount(DropCause::BadTicket) - before, 5u);

  // Without a ticket a shard is no lobby: no list, no create, no join.
  RawShardPeer direct;
  direct.t = LocalTransport::Connect(*rig.locals[1], "10.0.0.7");
  direct.Send(ConnectOp{kProtocolVersion, "1.0", "mallory"});
  direct.Send(JoinLobbyOp{});
  direct.Send(JoinRoomOp{"South"});
  direct.Send(CreateRoomOp{"Mine", 4, {}, {}, true, true});
  rig.Settle(5);
  direct.Take();
  EXPECT_FALSE(direct.Last<LobbyJoinedEvent>());
  EXPECT_FALSE(direct.Last<RoomJoinedEvent>());
  // The one room is bob's "South", so the attempt to create "Mine" left nothing behind.
  EXPECT_EQ(rig.RoomsOn(1), 1);
  // ... and one that stays out of a room is dropped after the handshake time.
  rig.Settle(600);
  // The 600 rounds are 6 seconds of rig time.
  direct.Take();
  EXPECT_TRUE(direct.closed);

  // A ticket is tried once per connection: a second one is a kick, so none can be guessed.
  RawShardPeer guesser;
  guesser.t = LocalTransport::Connect(*rig.locals[1], "10.0.0.6");
  guesser.Send(ConnectOp{kProtocolVersion, "1.0", "mallory"});
  // Both tickets are sent before the shard is polled. The first is merely refused, and the second
  // ends the connection as a protocol error.
  guesser.Send(RedeemTicketOp{"00000000000000000000000000000000", "South"});
  guesser.Send(RedeemTicketOp{"00000000000000000000000000000001", "South"});
  rig.Settle(5);
  guesser.Take();
  ASSERT_TRUE(guesser.Last<DisconnectEvent>());
  EXPECT_EQ(guesser.Last<DisconnectEvent>()->reason, DisconnectReason::ProtocolError);
}

TEST(ShardTickets, ARedirectNobodyAskedForOrFromAShardIsNotFollowed) {
  // A "lobby" that answers every join with a redirect to itself, as a loop would.
  auto lobby = LocalTransport::Listen();
  Logger log("loop");
  RoomClient client(log);
  // Counts only connections made through the connector. The first one is handed to Connect ready
  // made and is not included.
  int connects = 0;
  client.SetConnector(
      [&](const std::string&, uint16_t) -> std::unique_ptr<Transport> {
        ++connects;
        return LocalTransport::Connect(*lobby);
      },
      "", 1);
  client.Connect(LocalTransport::Connect(*lobby), "1.0", "ann");
  MessageCodec codec;
  double now = 0;
  // One round with the test itself as the server: it answers whatever the client has sent, then
  // polls the client and throws its events away.
  auto step = [&] {
    now += 0.01;
    TransportEvent ev;
    while (lobby->Poll(ev)) {
      if (ev.kind != TransportEvent::Kind::Received) continue;
      NetMessage m;
      if (codec.Decode(ev.data, m) != DecodeError::None) continue;
      if (std::holds_alternative<ConnectOp>(m))
        lobby->Send(ev.peer, Channel::Reliable, codec.Encode(WelcomeEvent{}));
      if (std::holds_alternative<JoinLobbyOp>(m)) {
        lobby->Send(ev.peer, Channel::Reliable, codec.Encode(LobbyJoinedEvent{}));
        // Unasked: ignored.
        lobby->Send(ev.peer, Channel::Reliable,
                    codec.Encode(RoomRedirectEvent{"", 1, "X", "t", false}));
      }
      // After following a redirect the client redeems its ticket instead of joining the lobby, so
      // that message gets a redirect as well. A client that obeyed it would go round for ever.
      if (std::holds_alternative<JoinRoomOp>(m) || std::holds_alternative<RedeemTicketOp>(m))
        lobby->Send(ev.peer, Channel::Reliable,
                    codec.Encode(RoomRedirectEvent{"", 1, "X", "t", false}));
    }
    client.Poll(now);
    RoomEvent e;
    while (client.NextEvent(e)) {
    }
  };
  // Enough rounds for the welcome, the lobby and the unasked redirect, which must leave the client
  // where it is.
  for (int i = 0; i < 10; ++i) step();
  ASSERT_EQ(client.State(), ClientState::ConnectedToLobby);
  EXPECT_EQ(connects, 0);
  client.JoinRoom("X");
  for (int i = 0; i < 20; ++i) step();
  EXPECT_EQ(connects, 1) << "one redirect followed, the second one not";
  EXPECT_EQ(client.State(), ClientState::Disconnected);
  EXPECT_EQ(client.LastDisconnectReason(), DisconnectReason::ProtocolError);
}

TEST(ShardTickets, ALobbyConnectionGetsOneRedirectAndAnAddressFewUnusedTickets) {
  ServiceLimits limits;
  // The same limit is applied to connections and to unused tickets of an address, which is why two
  // tickets are given out below and the third is refused.
  limits.maxConnectionsPerAddress = 2;
  ShardRig rig(2, ShardWire::Local, limits);
  // Three players on the lobby's shard, so new rooms go to shard 1 (they carry no address).
  auto& ann = rig.Connect("ann");
  ann->CreateRoom("North", {});
  ASSERT_TRUE(rig.PumpUntil([&] { return ann->InRoom(); }));
  for (const char* nick : {"bob", "cid"}) {
    auto& p = rig.Connect(nick);
    p->JoinRoom("North");
    ASSERT_TRUE(rig.PumpUntil([&] { return p->InRoom(); }));
  }
  // A client that takes its tickets and never goes: each reserves a name on shard 1 for a while
  // after its lobby connection is gone, so they are counted per address.
  std::vector<FailReason> outcomes;
  // Each round has a new connection and closes it again, so the address never holds more than one.
  // What adds up to the limit of 2 is the tickets left unused.
  for (int i = 0; i < 3; ++i) {
    RawShardPeer p;
    p.t = LocalTransport::Connect(*rig.locals[0], "10.0.0.4");
    p.Send(ConnectOp{kProtocolVersion, "1.0", "hoarder"});
    p.Send(CreateRoomOp{"S" + std::to_string(i), 4, {}, {}, true, true});
    rig.Settle(3);
    p.Take();
    if (p.Last<RoomRedirectEvent>()) {
      outcomes.push_back(FailReason::None);
      // One redirect per lobby connection: it may not ask for more while it is on its way.
      p.Send(CreateRoomOp{"More" + std::to_string(i), 4, {}, {}, true, true});
      p.Send(JoinRoomOp{"North"});
      // Rounds for both requests to be answered. Neither may reserve another name, or the room
      // count after the loop would be higher than 3.
      rig.Settle(3);
      p.Take();
      ASSERT_TRUE(p.Last<RoomFailedEvent>());
      EXPECT_EQ(p.Last<RoomFailedEvent>()->reason, FailReason::NotInLobby);
    } else {
      ASSERT_TRUE(p.Last<RoomFailedEvent>());
      outcomes.push_back(p.Last<RoomFailedEvent>()->reason);
    }
    p.t->Close(kServerPeer);
    // Lets the service see the close before the next connection comes from the same address.
    rig.Settle(2);
  }
  EXPECT_EQ(outcomes, (std::vector<FailReason>{FailReason::None, FailReason::None,
                                               FailReason::TicketRefused}));
  // "S0" and "S1" are reserved, while "S2" was refused its ticket and must not keep its name.
  EXPECT_EQ(rig.directory->RoomCount(), 3) << "North and two reservations";
  rig.Settle(300);  // the tickets expire (2 s here), and with them the reservations
  EXPECT_EQ(rig.directory->RoomCount(), 1);
  EXPECT_EQ(rig.directory->TicketsFor("10.0.0.4"), 0);
}

TEST(ShardTickets, PerAddressConnectionsCountOverEveryShard) {
  ServiceLimits limits;
  limits.maxConnectionsPerAddress = 3;
  ShardRig rig(2, ShardWire::Local, limits);
  // Keeps the connections open while they are counted: one that was destroyed early could give its
  // place back to the address.
  std::vector<std::unique_ptr<LocalTransport>> held;
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 2; ++i) held.push_back(LocalTransport::Connect(*rig.locals[k], "10.0.0.5"));
  }
  rig.Settle(5);
  int refused = 0;
  // The refused client learns of it through a message, so each queue is searched for a
  // DisconnectEvent. Which of the four is refused does not matter.
  for (auto& t : held) {
    TransportEvent ev;
    while (t->Poll(ev)) {
      if (ev.kind != TransportEvent::Kind::Received) continue;
      NetMessage m;
      if (DecodeMessage(ev.data, m, DecodeLimits::ForClient()) == DecodeError::None) {
        if (auto* d = std::get_if<DisconnectEvent>(&m))
          refused += d->reason == DisconnectReason::TooManyConnections;
      }
    }
  }
  EXPECT_EQ(refused, 1) << "4 connections over two shards, 3 allowed to the address";
}

// ---- the serve loop with shards, over UDP

TEST(ServeShards, TwoShardsServeTwoRoomsAtOnce) {
  Logger serverLog("serve-shards");
  std::atomic<uint16_t> port{0};
  ServeOptions options;
  options.port = 0;
  options.shards = 2;
  // Short, so that several status lines fall into the time when all four players are in their
  // rooms. The last check needs at least one of them.
  options.statusIntervalSeconds = 0.05;
  options.onListening = [&](uint16_t p) { port = p; };
  std::atomic<int> result{-1};
  std::thread loop([&] { result = RunServeLoop(options, serverLog); });
  for (int i = 0; i < 2000 && port == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_NE(port.load(), 0);

  struct Player {
    std::unique_ptr<Logger> log;
    std::unique_ptr<RoomClient> c;
    int rpcs = 0, streams = 0;
    int32_t view = 0;
  };
  std::vector<Player> players(4);
  for (int i = 0; i < 4; ++i) {
    players[i].log = std::make_unique<Logger>("p" + std::to_string(i));
    players[i].c = std::make_unique<RoomClient>(*players[i].log);
    ASSERT_TRUE(players[i].c->ConnectUdp("127.0.0.1", port, "1.0", "p" + std::to_string(i)));
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  // Polls all four clients in each round with the real time since the start, so none falls silent
  // while the test waits for another. Calls and streams are counted here because NextEvent hands
  // out each event only once.
  auto pump = [&] {
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    for (Player& p : players) {
      p.c->Poll(t);
      RoomEvent ev;
      while (p.c->NextEvent(ev)) {
        p.rpcs += ev.kind == RoomEventKind::RpcReceived;
        p.streams += ev.kind == RoomEventKind::StreamReceived;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  auto until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) pump();
    return done();
  };
  ASSERT_TRUE(until([&] {
    for (Player& p : players)
      if (p.c->State() != ClientState::ConnectedToLobby) return false;
    return true;
  }));
  // Two rooms, made one after the other: the second goes to the other shard.
  players[0].c->CreateRoom("North", {});
  ASSERT_TRUE(until([&] { return players[0].c->InRoom(); }));
  players[2].c->CreateRoom("South", {});
  ASSERT_TRUE(until([&] { return players[2].c->InRoom(); }));
  // Exactly one of the two was redirected. Comparing them avoids fixing which room stays on the
  // lobby's shard.
  EXPECT_NE(players[0].c->OnShard(), players[2].c->OnShard());
  ASSERT_TRUE(until([&] { return players[1].c->RoomList().size() == 2; }));
  players[1].c->JoinRoom("North");
  players[3].c->JoinRoom("South");
  ASSERT_TRUE(until([&] {
    return players[1].c->InRoom() && players[3].c->InRoom() &&
           players[0].c->Players().size() == 2 && players[2].c->Players().size() == 2;
  }));
  // Each client gets its view before the first tick, since the streams and calls below are sent on
  // it.
  for (Player& p : players) p.view = p.c->Instantiate("Player", Vector3(), Quaternion());
  // Both rooms play at once: each member streams and calls the other for a while.
  for (int tick = 0; tick < 40; ++tick) {
    // A room has two members, so each player should receive 40 calls, one per tick from the other.
    // If calls leaked between the rooms, it would be 120 from three players.
    for (Player& p : players) {
      p.c->SendStream(p.view, {NetValue(tick)});
      p.c->Rpc(p.view, "Tick", {NetValue(tick)}, RpcTarget::Others);
    }
    for (int i = 0; i < 5; ++i) pump();
  }
  // Time for the last calls and streams to arrive before they are counted.
  for (int i = 0; i < 200; ++i) pump();
  for (Player& p : players) {
    EXPECT_EQ(p.rpcs, 40) << "remote calls are reliable, and only the room's own arrive";
    // Less than the 40 sent, because streamed values may be lost on the way without harm.
    EXPECT_GT(p.streams, 30);
  }
  // The players are still in their rooms, so the loop has to stop both shards while they are in
  // use and still return 0.
  std::raise(SIGTERM);
  loop.join();
  EXPECT_EQ(result.load(), 0);
  bool twoRooms = false;
  for (const LogLine& line : serverLog.Capture())
    twoRooms |= line.text.find("2 rooms, 4 players") != std::string::npos;
  EXPECT_TRUE(twoRooms) << "the status line counts every shard";
}

}  // namespace
}  // namespace gb
