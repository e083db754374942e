// The service's limits hold against what a busy room legitimately sends and against what an
// attacker sends: budgets by kind and bytes, bounded queues and properties, paged room lists,
// handshake and per-address limits, fair shedding, actor numbers and entity caps.
#include <gtest/gtest.h>

#include "NetHarness.h"

namespace gb {
namespace {

// A hand-driven client that speaks raw protocol bytes and reads only when told to.
struct Raw {
  std::unique_ptr<LocalTransport> transport;
  MessageCodec codec{DecodeLimits::ForClient()};
  std::vector<NetMessage> received;
  std::size_t largest = 0;  // bytes of the largest message received
  bool closed = false;

  Raw(LocalTransport& listener, const std::string& host = {})
      : transport(LocalTransport::Connect(listener, host)) {}
  void Send(const NetMessage& m, Channel ch = Channel::Reliable) {
    transport->Send(kServerPeer, ch, codec.Encode(m));
  }
  void Poll() {
    TransportEvent ev;
    while (transport->Poll(ev)) {
      if (ev.kind == TransportEvent::Kind::Disconnected) closed = true;
      NetMessage m;
      if (ev.kind == TransportEvent::Kind::Received &&
          codec.Decode(ev.data, m) == DecodeError::None) {
        largest = std::max(largest, ev.data.size());
        received.push_back(std::move(m));
      }
    }
  }
  template <class T>
  std::vector<T> All() const {
    std::vector<T> out;
    for (const auto& m : received) {
      if (auto* t = std::get_if<T>(&m)) out.push_back(*t);
    }
    return out;
  }
  DisconnectReason Kicked() const {
    auto d = All<DisconnectEvent>();
    return d.empty() ? DisconnectReason::None : d.back().reason;
  }
};

RoomOptions Visible() {
  RoomOptions o;
  o.maxPlayers = 12;
  return o;
}

// A prop's stream entry as TransformSync writes it: sent time, then position, rotation and
// velocity in one block.
NetValue::Array PropState(float t) {
  return {NetValue(t),
          NetValue(NetValue::Array{NetValue(Vector3(1, 2, 3)), NetValue(Quaternion(0, 0, 0, 1)),
                                   NetValue(Vector3(0.5f, 0, 0))})};
}

TEST(Limits, AMasterSpawningAndStreamingAThousandPropsKeepsItsRoom) {
  NetHarness h(Wire::Local);
  TestPeer& master = h.CreateRoom("master", "Busy", Visible());
  TestPeer& guest = h.JoinRoom("guest", "Busy");
  std::vector<int32_t> props;
  // 50 spawns a second, every prop streamed at 20 Hz as it exists, as the game does.
  double t = 0;
  for (int tick = 0; t < 30; ++tick, t += 0.05) {
    for (int k = 0; k < 3 && props.size() < 1200; ++k) {
      props.push_back(
          master->Instantiate("Box", Vector3(), Quaternion(), {}, OwnershipOption::Takeover, true));
      ASSERT_NE(props.back(), 0);
    }
    for (int32_t id : props) master->SendStream(id, PropState(static_cast<float>(t)));
    master->Flush();
    h.Pump(0.05);
  }
  h.Settle();
  EXPECT_TRUE(master->InRoom());
  EXPECT_TRUE(guest->InRoom());
  EXPECT_EQ(guest->Players().size(), 2u);
  EXPECT_EQ(guest->EntitiesInCreationOrder().size(), 1200u);
  EXPECT_EQ(h.service.DropCount(DropCause::Flood), 0u);
  EXPECT_GT(guest.Count(RoomEventKind::StreamReceived), 1000 * 20);
}

TEST(Limits, RateBudgetsAreByKindSoStreamsDoNotSpendRemoteCalls) {
  ServiceLimits limits;
  limits.rpcsPerSecond = 10;
  limits.rpcBurst = 10;
  NetHarness h(Wire::Local, limits);
  TestPeer& a = h.CreateRoom("a", "R");
  TestPeer& b = h.JoinRoom("b", "R");
  const int32_t id = a->Instantiate("Crate", Vector3(), Quaternion());
  h.Settle();
  for (int i = 0; i < 200; ++i) {
    a->SendStream(id, {NetValue(i)});
    a->Flush();
  }
  for (int i = 0; i < 30; ++i) a->Rpc(id, "Hit", {}, RpcTarget::Others);
  h.Pump(0.001);
  h.Settle(3);
  EXPECT_EQ(b.Count(RoomEventKind::RpcReceived), 10);  // the burst, not more
  EXPECT_GT(h.service.DropCount(DropCause::Flood), 0u);
  EXPECT_TRUE(a->InRoom());
}

TEST(Limits, ByteBudgetStopsLargeMessagesThatAreFewInNumber) {
  ServiceLimits limits;
  limits.bytesPerSecond = 20000;
  limits.burstBytes = 20000;
  NetHarness h(Wire::Local, limits);
  TestPeer& a = h.CreateRoom("a", "R");
  TestPeer& b = h.JoinRoom("b", "R");
  const std::string big(3000, 'x');
  for (int i = 0; i < 20; ++i) a->Rpc(0, "Chat", {NetValue(big)}, RpcTarget::Others);
  h.Pump(0.001);
  h.Settle(3);
  EXPECT_EQ(b.Count(RoomEventKind::RpcReceived), 6);  // 20000 bytes of ~3010-byte messages
}

TEST(Limits, RepeatedLobbyRequestsGetOneListPerIntervalAndOperationsNeedTheReliableChannel) {
  NetHarness h(Wire::Local);
  h.CreateRoom("host", "R", Visible());
  Raw m(*h.local);
  m.Send(ConnectOp{kProtocolVersion, "1.0", "m"});
  h.Settle(3);
  m.Poll();
  m.received.clear();
  // One second of asking a hundred times a second.
  for (int i = 0; i < 100; ++i) {
    for (int k = 0; k < 3; ++k) m.Send(JoinLobbyOp{});
    h.Pump(0.01);
    m.Poll();
  }
  const auto lists = m.All<RoomListEvent>();
  EXPECT_GE(lists.size(), 3u);
  EXPECT_LE(lists.size(),
            1 + static_cast<std::size_t>(1.0 / h.service.Limits().roomListIntervalSeconds));

  m.Send(SetNicknameOp{"changed"}, Channel::Unreliable);
  m.Send(JoinRoomOp{"R"}, Channel::Unreliable);
  h.Settle(3);
  EXPECT_EQ(h.service.DropCount(DropCause::WrongChannel), 2u);
  EXPECT_EQ(h.service.GetStats().players, 1);
}

TEST(Limits, APeerThatStopsReadingIsDisconnectedAtItsQueueBound) {
  ServiceLimits limits;
  limits.maxQueuedBytesPerPeer = 64 * 1024;
  NetHarness h(Wire::Local, limits);
  TestPeer& a = h.CreateRoom("a", "R");
  Raw deaf(*h.local);
  deaf.Send(ConnectOp{kProtocolVersion, "1.0", "deaf"});
  deaf.Send(JoinRoomOp{"R"});
  h.Settle(3);
  const std::string text(1000, 'y');
  for (int i = 0; i < 200 && h.service.GetStats().players == 2; ++i) {
    a->Rpc(0, "Chat", {NetValue(text)}, RpcTarget::Others);
    h.Pump(0.02);
  }
  h.Settle(20);
  EXPECT_EQ(h.service.DropCount(DropCause::Backlog), 1u);
  EXPECT_EQ(a->Players().size(), 1u);
  EXPECT_LE(h.local->QueuedBytes(2), 64u * 1024);  // what was waiting is gone
}

struct PropCase {
  const char* name;
  bool room;                           // room properties, else the player's
  std::vector<NetProperties> changes;  // sent in order; the last one must be refused
};

TEST(Limits, PropertiesPastTheirCapsAreRefusedWithAReasonAndChangeNothing) {
  ServiceLimits limits;
  limits.maxPropertyKeyBytes = 16;
  limits.maxPropertyValueBytes = 100;
  limits.maxPlayerPropertyBytes = 300;  // three of them, not four
  limits.maxRoomPropertyBytes = 400;    // four of the 94-byte properties, not five
  const std::string v90(90, 'v');
  const std::vector<PropCase> cases = {
      {"long key", false, {{{std::string(17, 'k'), 1}}}},
      {"large value", false, {{{"k", std::string(120, 'v')}}}},
      {"player total", false, {{{"a", v90}, {"b", v90}}, {{"c", v90}}, {{"d", v90}}}},
      {"room total", true, {{{"a", v90}, {"b", v90}}, {{"c", v90}, {"d", v90}}, {{"e", v90}}}},
      {"lobby-visible part", true, {{{"Map", std::string(80, 'm')}}}},
  };
  for (const PropCase& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceLimits l = limits;
    l.maxLobbyPropertyBytes = 64;
    NetHarness h(Wire::Local, l);
    RoomOptions o;
    o.lobbyKeys = {"Map"};
    TestPeer& a = h.CreateRoom("a", "R", o);
    Raw m(*h.local);
    m.Send(ConnectOp{kProtocolVersion, "1.0", "m"});
    m.Send(JoinRoomOp{"R"});
    for (const NetProperties& ch : c.changes) {
      if (c.room)
        m.Send(SetRoomPropertiesOp{ch});
      else
        m.Send(SetPlayerPropertiesOp{2, ch});
    }
    h.Settle(5);
    m.Poll();
    const auto refused = m.All<PropertiesRefusedEvent>();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].reason, FailReason::TooLarge);
    EXPECT_EQ(refused[0].actor, c.room ? 0 : 2);
    // Everything before the refused change went through, the refused one did not.
    const NetProperties& seen = c.room ? a->RoomProperties() : a->FindPlayer(2)->props;
    std::size_t keys = 0;
    for (std::size_t i = 0; i + 1 < c.changes.size(); ++i) keys += c.changes[i].size();
    EXPECT_EQ(seen.size(), keys);
    EXPECT_EQ(h.service.DropCount(DropCause::TooLarge), 1u);
  }
}

TEST(Limits, ALateJoinerGetsALargeRoomInMessagesOfBoundedSize) {
  NetHarness h(Wire::Local);
  TestPeer& a = h.CreateRoom("a", "R", Visible());
  const NetValue::Array data{NetValue(std::string(400, 'd'))};
  for (int i = 0; i < 3000; ++i) {
    a->Instantiate("Crate", Vector3(), Quaternion(), data, OwnershipOption::Fixed, true);
    if (i % 200 == 0) h.Pump(1.0);  // within the operation budget
  }
  h.Settle();
  ASSERT_EQ(h.service.DropCount(DropCause::Flood), 0u);
  Raw late(*h.local);
  late.Send(ConnectOp{kProtocolVersion, "1.0", "late"});
  late.Send(JoinRoomOp{"R"});
  h.Settle(5);
  late.Poll();
  const auto joined = late.All<RoomJoinedEvent>();
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].entities.size() + late.All<EntityCreatedEvent>().size(), 3000u);
  EXPECT_LT(late.largest, 128u * 1024);

  MessageCodec codec;
  RoomJoinedEvent huge;
  huge.entities.resize(3000);
  for (int i = 0; i < 3000; ++i) huge.entities[i].viewId = i;
  huge.entities[0].data = data;
  EXPECT_GT(codec.Encode(huge).size(), 64u * 1024);
  codec.Encode(PingOp{});
  EXPECT_LE(codec.BufferCapacity(), 64u * 1024);  // the large buffer is released
}

TEST(Limits, FiveHundredFullRoomsReachTheLobbyInPages) {
  NetHarness h(Wire::Local);
  std::vector<std::unique_ptr<Raw>> creators;
  const std::size_t lobbyBytes = h.service.Limits().maxLobbyPropertyBytes;
  for (int i = 0; i < 500; ++i) {
    auto r = std::make_unique<Raw>(*h.local);
    r->Send(ConnectOp{kProtocolVersion, "1.0", "c"});
    CreateRoomOp op;
    op.name = "room-" + std::to_string(1000 + i);
    op.props = {{"Map", std::string(lobbyBytes - 16, 'm')}};
    op.lobbyKeys = {"Map"};
    r->Send(op);
    creators.push_back(std::move(r));
  }
  h.Settle(5);
  ASSERT_EQ(h.service.GetStats().rooms, 500);
  TestPeer& viewer = h.Connect("viewer");
  Raw rawViewer(*h.local);
  rawViewer.Send(ConnectOp{kProtocolVersion, "1.0", "raw"});
  rawViewer.Send(JoinLobbyOp{});
  ASSERT_TRUE(h.PumpUntil([&] { return viewer->RoomList().size() == 500; }, 2000));
  EXPECT_EQ(viewer->RoomList().front().name, "room-1000");
  EXPECT_EQ(viewer->RoomList().back().name, "room-1499");
  h.Settle(5);
  rawViewer.Poll();
  EXPECT_GT(rawViewer.All<RoomListEvent>().size(), 10u);  // in pages...
  EXPECT_LT(rawViewer.largest, h.service.Limits().roomListPageBytes + 2 * lobbyBytes);  // ...small

  // A room that asks for more lobby-visible bytes than the cap is refused at creation.
  Raw greedy(*h.local);
  greedy.Send(ConnectOp{kProtocolVersion, "1.0", "greedy"});
  CreateRoomOp op;
  op.name = "greedy";
  op.props = {{"Map", std::string(lobbyBytes, 'm')}};
  op.lobbyKeys = {"Map"};
  greedy.Send(op);
  h.Settle(3);
  greedy.Poll();
  ASSERT_EQ(greedy.All<RoomFailedEvent>().size(), 1u);
  EXPECT_EQ(greedy.All<RoomFailedEvent>()[0].reason, FailReason::TooLarge);
}

TEST(Limits, UnfinishedHandshakesTimeOutWhateverTheySendAndAddressesHaveACap) {
  ServiceLimits limits;
  limits.maxConnectionsPerAddress = 3;
  NetHarness h(Wire::Local, limits);
  Raw lingerer(*h.local, "198.51.100.1");
  for (int i = 0; i < 100 && !lingerer.closed; ++i) {
    lingerer.Send(PingOp{});
    h.Pump(0.1);
    lingerer.Poll();
  }
  EXPECT_EQ(lingerer.Kicked(), DisconnectReason::HandshakeTimeout);
  EXPECT_EQ(h.service.DropCount(DropCause::HandshakeTimeout), 1u);
  EXPECT_EQ(h.service.GetStats().clients, 0);

  std::vector<std::unique_ptr<Raw>> same;
  for (int i = 0; i < 4; ++i) {
    same.push_back(std::make_unique<Raw>(*h.local, "198.51.100.2"));
    same.back()->Send(ConnectOp{kProtocolVersion, "1.0", "s"});
  }
  Raw other(*h.local, "198.51.100.3");
  other.Send(ConnectOp{kProtocolVersion, "1.0", "o"});
  h.Settle(3);
  for (auto& r : same) r->Poll();
  other.Poll();
  EXPECT_EQ(same[3]->Kicked(), DisconnectReason::TooManyConnections);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(same[i]->All<WelcomeEvent>().size(), 1u);
  EXPECT_EQ(other.All<WelcomeEvent>().size(), 1u);
  // A slot freed on the address is usable again.
  same[0]->transport->Close(kServerPeer);
  h.Settle(3);
  Raw again(*h.local, "198.51.100.2");
  again.Send(ConnectOp{kProtocolVersion, "1.0", "again"});
  h.Settle(3);
  again.Poll();
  EXPECT_EQ(again.All<WelcomeEvent>().size(), 1u);
}

TEST(Limits, ManyClientsUnderTheirOwnLimitsCannotStarveAnHonestOne) {
  ServiceLimits limits;
  limits.serviceWorkPerSecond = 4000;
  NetHarness h(Wire::Local, limits);
  TestPeer& alice = h.CreateRoom("alice", "Honest");
  h.JoinRoom("bob", "Honest");
  // Forty echo-spammers from one address, each in a room of its own, each within its own budget.
  std::vector<std::unique_ptr<Raw>> spammers;
  for (int i = 0; i < 40; ++i) {
    auto r = std::make_unique<Raw>(*h.local, "203.0.113.9");
    r->Send(ConnectOp{kProtocolVersion, "1.0", "spam"});
    CreateRoomOp op;
    op.name = "spam-" + std::to_string(i);
    r->Send(op);
    spammers.push_back(std::move(r));
  }
  h.Settle(3);
  int sets = 0, lateEchoes = 0;
  for (int step = 0; step < 300; ++step) {  // 3 s
    for (auto& r : spammers) {
      r->Send(SetPlayerPropertiesOp{1, {{"x", step}}});
      r->Send(SetPlayerPropertiesOp{1, {{"y", step}}});
      r->received.clear();
      r->Poll();
    }
    if (step % 10 == 0) {
      const int before = alice.Count(RoomEventKind::PlayerPropertiesChanged);
      alice->SetLocalPlayerProperties({{"Kills", step}});
      ++sets;
      h.Pump(0.01);
      h.Pump(0.0);
      if (alice.Count(RoomEventKind::PlayerPropertiesChanged) != before + 1) ++lateEchoes;
    } else {
      h.Pump(0.01);
    }
  }
  h.Settle(3);
  EXPECT_EQ(alice.Count(RoomEventKind::PlayerPropertiesChanged), sets);
  EXPECT_EQ(lateEchoes, 0);  // each echo within the same pump
  EXPECT_GT(h.service.DropCount(DropCause::Shed), 0u);
  EXPECT_GT(h.service.GetStats().shed, 0u);
}

TEST(Limits, ActorNumbersStayInTheViewIdRangeAndFollowJoinOrderUntilThen) {
  ServiceLimits limits;
  limits.maxActorNumber = 6;
  NetHarness h(Wire::Local, limits);
  TestPeer& a = h.CreateRoom("a", "R");
  const int32_t scene =
      a->Instantiate("Crate", Vector3(), Quaternion(), {}, OwnershipOption::Fixed, true);
  h.Settle(3);
  std::vector<int32_t> actors;
  for (int i = 0; i < 8; ++i) {
    TestPeer& p = h.JoinRoom("p" + std::to_string(i), "R");
    actors.push_back(p->LocalActor());
    const int32_t own = p->Instantiate("MyPlayer", Vector3(), Quaternion());
    EXPECT_NE(own, 0);
    h.Settle(3);
    EXPECT_NE(a->FindEntity(own), nullptr);
    if (i % 2 == 1) {
      p->LeaveRoom();
      h.Settle(3);
    }
    if (i == 1) {
      // The room's crate goes to the number that just left; the number comes back later.
      a->TransferOwnership(scene, 3);
      h.Settle(3);
      EXPECT_EQ(a->FindEntity(scene)->owner, 3);
    }
  }
  // Join order up to the limit (6); then the lowest free number: 3 (p1 left), 3 again (p5
  // left), 5 (p3 left).
  EXPECT_EQ(actors, (std::vector<int32_t>{2, 3, 4, 5, 6, 3, 3, 5}));
  // The number that held the crate was given out again: the crate went back to the room first.
  EXPECT_EQ(a->FindEntity(scene)->owner, 0);
}

TEST(Limits, EachPlayerHasItsOwnEntityCapAndALeaverIsDestroyedInOneBatch) {
  ServiceLimits limits;
  limits.maxEntitiesPerRoom = 30;
  limits.maxEntitiesPerActor = 20;
  limits.reservedEntitiesPerActor = 2;
  NetHarness h(Wire::Local, limits);
  TestPeer& a = h.CreateRoom("a", "R");
  Raw watcher(*h.local);
  watcher.Send(ConnectOp{kProtocolVersion, "1.0", "w"});
  watcher.Send(JoinRoomOp{"R"});
  Raw hog(*h.local);
  hog.Send(ConnectOp{kProtocolVersion, "1.0", "hog"});
  hog.Send(JoinRoomOp{"R"});
  h.Settle(3);
  for (int i = 1; i <= 40; ++i) {
    hog.Send(InstantiateOp{30000 + i, "Crate", false, OwnershipOption::Fixed, {}, {}, {}});
  }
  h.Settle(3);
  EXPECT_EQ(a->EntitiesInCreationOrder().size(), 20u);  // its own cap
  for (int i = 0; i < 15; ++i) {
    a->Instantiate("Crate", Vector3(), Quaternion(), {}, OwnershipOption::Fixed, true);
  }
  h.Settle(3);
  EXPECT_EQ(a->EntitiesInCreationOrder().size(), 30u);  // the room's cap
  // The room is full, and still a player's character gets in.
  const int32_t character = a->Instantiate("MyPlayer", Vector3(), Quaternion());
  h.Settle(3);
  EXPECT_NE(a->FindEntity(character), nullptr);

  watcher.Poll();
  watcher.received.clear();
  const int before = a.Count(RoomEventKind::EntityDestroyed);
  hog.transport->Close(kServerPeer);
  h.Settle(3);
  watcher.Poll();
  const auto batches = watcher.All<EntitiesDestroyedEvent>();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].viewIds.size(), 20u);
  EXPECT_EQ(batches[0].viewIds.front(), 30001);
  EXPECT_TRUE(watcher.All<EntityDestroyedEvent>().empty());
  EXPECT_EQ(a.Count(RoomEventKind::EntityDestroyed) - before, 20);  // one event per entity
  EXPECT_EQ(a->EntitiesInCreationOrder().size(), 11u);              // the room's and the character
}

TEST(Limits, ClientChosenTextIsEscapedInTheLog) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain name", "plain name"},
      {"evil\n[info] forged", "evil\\x0a[info] forged"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"tab\there", "tab\\x09here"},
      {"back\\slash", "back\\\\slash"},
      {"Jos\xc3\xa9", "Jos\xc3\xa9"},  // UTF-8 stays
      {"c1\xc2\x9b"
       "2J",
       "c1\\xc2\\x9b2J"},  // a C1 control does not
      {"bad\xff", "bad\\xff"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(LogSafe(in), out) << in;

  NetHarness h(Wire::Local);
  h.serviceLog.SetCapturing(true);
  TestPeer& p = h.Connect("evil\n[warn] forged line");
  p->CreateRoom("room\r\x1b[2J", RoomOptions());
  h.Settle(5);
  bool sawNick = false;
  for (const LogLine& line : h.serviceLog.Capture()) {
    EXPECT_EQ(line.text.find_first_of("\n\r\x1b"), std::string::npos) << line.text;
    sawNick = sawNick || line.text.find("evil\\x0a[warn] forged line") != std::string::npos;
  }
  EXPECT_TRUE(sawNick);
}

TEST(LimitsUdp, AFrozenClientLeavesTheRoomWithinAFewSeconds) {
  NetHarness h(Wire::Udp);  // the default EnetOptions and ServiceLimits
  TestPeer& a = h.CreateRoom("a", "R");
  TestPeer& b = h.JoinRoom("b", "R");
  ASSERT_EQ(a->Players().size(), 2u);
  // Bob's process freezes: never pumped again, no goodbye, no acknowledgements.
  std::unique_ptr<RoomClient> frozen = std::move(b.client);
  b.client = std::make_unique<RoomClient>(*b.log);
  const double frozeAt = NetHarness::RealNow();
  ASSERT_TRUE(h.PumpUntil([&] { return a->Players().size() == 1; }, 20000));
  // ENet's lost-peer timeout notices it, long before the service's idle timeout (2 s of margin
  // for a loaded machine).
  EXPECT_LT(NetHarness::RealNow() - frozeAt, EnetOptions().lostPeerTimeoutMs / 1000.0 + 2.0);
}

}  // namespace
}  // namespace gb
