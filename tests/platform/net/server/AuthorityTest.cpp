// What a client may not do: each spoofed or unauthorised operation is refused, counted, logged
// once per cause, and leaves the other members untouched.
#include <gtest/gtest.h>

#include "NetHarness.h"

namespace gb {
namespace {

// A hand-driven client that speaks raw protocol bytes, so it can send what RoomClient never would.
struct RawClient {
  std::unique_ptr<LocalTransport> transport;
  // The codec takes the client's decode limits because what it decodes here is the service's
  // output.
  MessageCodec codec{DecodeLimits::ForClient()};
  std::vector<NetMessage> received;

  explicit RawClient(LocalTransport& listener) : transport(LocalTransport::Connect(listener)) {}
  void Send(const NetMessage& m, Channel ch = Channel::Reliable) {
    transport->Send(kServerPeer, ch, codec.Encode(m));
  }
  // Skips the codec, so a test can send bytes that form no valid message.
  void SendBytes(const std::vector<uint8_t>& b) {
    transport->Send(kServerPeer, Channel::Reliable, b);
  }
  void Poll() {
    TransportEvent ev;
    // Drains the whole queue. Events other than received data, and messages that fail to decode,
    // are dropped silently, so a bad reply shows up only as a missing count.
    while (transport->Poll(ev)) {
      NetMessage m;
      if (ev.kind == TransportEvent::Kind::Received &&
          codec.Decode(ev.data, m) == DecodeError::None) {
        received.push_back(m);
      }
    }
  }
  template <class T>
  int Count() const {
    int n = 0;
    for (const auto& m : received) n += std::holds_alternative<T>(m);
    return n;
  }
};

// A room with three members whose join order fixes the numbers used in the cases below: actor 2 in
// the properties case, actor 3 in the transfer, view ids from 30001 for mallory. Adding a member
// before mallory would break them. Members are destroyed in reverse order, so mallory's transport
// goes before the harness that holds its listener.
struct Room {
  NetHarness h{Wire::Local};
  TestPeer* alice = nullptr;           // master, actor 1
  TestPeer* bob = nullptr;             // actor 2
  std::unique_ptr<RawClient> mallory;  // actor 3
  int32_t alicesPlayer = 0;
  int32_t scene = 0;

  Room(ServiceLimits limits = {}) : h(Wire::Local, limits) {
    RoomOptions o;
    alice = &h.CreateRoom("alice", "R", o);
    bob = &h.JoinRoom("bob", "R");
    alicesPlayer = (*alice)->Instantiate("MyPlayer", Vector3(), Quaternion());
    scene =
        (*alice)->Instantiate("Crate", Vector3(), Quaternion(), {}, OwnershipOption::Fixed, true);
    mallory = std::make_unique<RawClient>(*h.local);
    // The three messages are queued without pumping in between and rely on the reliable channel
    // keeping their order: a join handled before the handshake would be dropped as NotConnected.
    mallory->Send(ConnectOp{kProtocolVersion, "1.0", "mallory"});
    mallory->Send(JoinRoomOp{"R"});
    // Gives mallory an entity of its own, which the reuse case and the stream batch test need
    // under exactly this id and template name.
    mallory->Send(InstantiateOp{30001, "Mine", false, OwnershipOption::Fixed, {}, {}, {}});
    Pump();
  }
  // Mallory is not a harness peer, so its transport has to be polled here, once after each harness
  // round.
  void Pump(int rounds = 10) {
    for (int i = 0; i < rounds; ++i) {
      h.Pump();
      mallory->Poll();
    }
  }
};

struct Spoof {
  const char* name;
  DropCause cause;
  // Called twice on the same room, so the second send must fail for the same cause as the first.
  std::function<void(Room&)> send;
  std::function<bool(Room&)> untouched;  // the others' view is as before
};

std::vector<Spoof> Spoofs() {
  // Takes the id from the room passed in, because each case runs against a new Room.
  auto bobHasPlayer = [](Room& r) { return (*r.bob)->FindEntity(r.alicesPlayer) != nullptr; };
  return {
      {"stream for an entity it does not control", DropCause::NotController,
       [](Room& r) {
         r.mallory->Send(StreamOp{1, {{r.alicesPlayer, {NetValue(9.0f)}}}}, Channel::Unreliable);
       },
       [](Room& r) { return r.bob->Count(RoomEventKind::StreamReceived) == 0; }},
      {"stream for a view id the room does not have", DropCause::UnknownEntity,
       [](Room& r) {
         // 30077 lies in mallory's own range but was never instantiated, so the expected cause is
         // UnknownEntity, not NotController.
         r.mallory->Send(StreamOp{1, {{30077, {}}}}, Channel::Unreliable);
       },
       [](Room& r) { return r.bob->Count(RoomEventKind::StreamReceived) == 0; }},
      {"stream for a scene identity while not master", DropCause::NotController,
       [](Room& r) {
         r.mallory->Send(StreamOp{1, {{5, {}}}}, Channel::Unreliable);
       },
       [](Room& r) { return r.bob->Count(RoomEventKind::StreamReceived) == 0; }},
      {"destroy of another's entity", DropCause::NotController,
       [](Room& r) { r.mallory->Send(DestroyOp{r.alicesPlayer}); }, bobHasPlayer},
      {"destroy of a scene entity while not master", DropCause::NotController,
       [](Room& r) { r.mallory->Send(DestroyOp{r.scene}); },
       [](Room& r) { return (*r.bob)->FindEntity(r.scene) != nullptr; }},
      {"transfer of another's entity", DropCause::NotController,
       [](Room& r) {
         // Mallory tries to hand alice's entity to itself; the owner must still be actor 1.
         r.mallory->Send(TransferOwnershipOp{r.alicesPlayer, 3});
       },
       [](Room& r) { return (*r.bob)->FindEntity(r.alicesPlayer)->owner == 1; }},
      {"another player's properties", DropCause::OtherPlayersProperties,
       [](Room& r) {
         r.mallory->Send(SetPlayerPropertiesOp{2, {{"Kills", 999}}});
       },
       [](Room& r) { return (*r.bob)->LocalPlayer()->props.empty(); }},
      {"forged sender (an rpc event from a client)", DropCause::WrongDirection,
       [](Room& r) {
         // A well-formed message of a type that the service sends to clients, naming alice (1) as
         // the sender. It is refused for its direction, whatever it contains.
         r.mallory->Send(RpcEvent{1, r.alicesPlayer, "TakeDamage", {NetValue(100.0f)}});
       },
       [](Room& r) { return r.bob->Count(RoomEventKind::RpcReceived) == 0; }},
      {"scene-owned instantiate by a non-master", DropCause::NotMaster,
       [](Room& r) {
         // The third field asks for a scene-owned entity, which takes the master, and that is
         // alice.
         r.mallory->Send(InstantiateOp{1500, "Bomb", true, OwnershipOption::Fixed, {}, {}, {}});
       },
       [](Room& r) { return (*r.bob)->FindEntity(1500) == nullptr; }},
      {"instantiate in another actor's range", DropCause::InvalidViewId,
       [](Room& r) {
         // 10002 is in actor 1's range, while mallory may only use its own, where 30001 lies.
         r.mallory->Send(
             InstantiateOp{10002, "MyPlayer", false, OwnershipOption::Fixed, {}, {}, {}});
       },
       [](Room& r) { return (*r.bob)->FindEntity(10002) == nullptr; }},
      {"instantiate over a view id in use", DropCause::InvalidViewId,
       [](Room& r) {
         // The id is in mallory's range, so only its reuse is wrong. The template name tells the
         // outcomes apart: "Mine" if refused, "Bomb" if the entity was replaced.
         r.mallory->Send(InstantiateOp{30001, "Bomb", false, OwnershipOption::Fixed, {}, {}, {}});
       },
       [](Room& r) { return (*r.bob)->FindEntity(30001)->templateName == "Mine"; }},
      {"oversized message", DropCause::Oversized,
       [](Room& r) {
         // Five strings of 4000 bytes make 20000 bytes of text in one message. The target is All,
         // so bob would see the call if it got through.
         r.mallory->Send(RpcOp{r.alicesPlayer,
                               "Chat",
                               RpcTarget::All,
                               {NetValue(std::string(4000, 'x')), NetValue(std::string(4000, 'x')),
                                NetValue(std::string(4000, 'x')), NetValue(std::string(4000, 'x')),
                                NetValue(std::string(4000, 'x'))}});
       },
       [](Room& r) { return r.bob->Count(RoomEventKind::RpcReceived) == 0; }},
      {"malformed bytes", DropCause::Malformed,
       [](Room& r) {
         r.mallory->SendBytes({0x95, 12, 1, 0xa1});
       },
       [](Room& r) { return r.bob->Count(RoomEventKind::RpcReceived) == 0; }},
      {"a second handshake", DropCause::NotConnected,
       [](Room& r) {
         // Mallory is already connected, yet the cause is the one used for operations sent before
         // a handshake. Had it been accepted, bob could see the nickname turn into "alice".
         r.mallory->Send(ConnectOp{kProtocolVersion, "2.0", "alice"});
       },
       [](Room& r) { return (*r.bob)->FindPlayer(3)->nickname == "mallory"; }},
  };
}

TEST(Authority, UnauthorisedOperationsAreRefusedCountedAndLoggedOnce) {
  for (const Spoof& s : Spoofs()) {
    SCOPED_TRACE(s.name);
    Room r;
    ASSERT_EQ((*r.bob)->Players().size(), 3u);
    // Throws away what the setup logged, so that the count below covers just the two sends.
    r.h.serviceLog.TakeCaptured();
    // The counter is a running total, so the check compares against its value after setup.
    const uint64_t before = r.h.service.DropCount(s.cause);
    s.send(r);
    s.send(r);  // twice: counted twice, logged once
    r.Pump();
    EXPECT_EQ(r.h.service.DropCount(s.cause), before + 2);
    int lines = 0;
    for (const LogLine& line : r.h.serviceLog.TakeCaptured()) {
      // Adds 1 for a line that names the cause; unrelated lines do not disturb the count.
      lines += line.text.find(ToString(s.cause)) != std::string::npos;
    }
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(s.untouched(r));
    EXPECT_EQ((*r.bob)->Players().size(), 3u);  // refused, not kicked
  }
}

TEST(Authority, AStreamBatchKeepsOnlyTheViewsTheSenderControls) {
  Room r;
  // Entries are judged one by one: alice's entity costs one NotController drop, and the rest of
  // the batch still goes through.
  r.mallory->Send(
      StreamOp{7,
               {{30001, {NetValue(1)}}, {r.alicesPlayer, {NetValue(2)}}, {30001, {NetValue(3)}}}},
      Channel::Unreliable);
  r.Pump();
  const auto got = r.bob->Of(RoomEventKind::StreamReceived);
  ASSERT_EQ(got.size(), 1u);  // the second entry for 30001 has the same seq: not newer
  EXPECT_EQ(got[0].viewId, 30001);
  EXPECT_EQ(got[0].sender, 3);
  // The value shows which of the two entries for 30001 survived: 1 is the first, 3 would be the
  // second.
  EXPECT_EQ(got[0].values[0].AsInt(), 1);
  EXPECT_EQ(r.h.service.DropCount(DropCause::NotController), 1u);
}

TEST(Authority, OperationsBeforeTheHandshakeAreDropped) {
  NetHarness h(Wire::Local);
  TestPeer& a = h.CreateRoom("alice", "R", {});
  RawClient raw(*h.local);
  // No ConnectOp comes first, which is why this test does not use Room, whose constructor
  // completes the handshake.
  raw.Send(JoinRoomOp{"R"});
  h.Settle(5);
  raw.Poll();
  EXPECT_EQ(h.service.DropCount(DropCause::NotConnected), 1u);
  EXPECT_EQ(a->Players().size(), 1u);
  // The drop is silent: the sender gets no reply at all.
  EXPECT_TRUE(raw.received.empty());
}

TEST(Authority, FloodIsDroppedOverTheRateAndKickedWhenItGoesOn) {
  ServiceLimits limits;
  limits.rpcsPerSecond = 100;
  limits.rpcBurst = 50;
  limits.operationsPerSecond = 100;
  limits.operationBurst = 50;
  // The 300 calls below cause about 300 - 50 = 250 drops, which stays under this bound, so the
  // first half of the test sees dropping without a kick.
  limits.floodDropsBeforeKick = 500;
  Room r(limits);
  for (int i = 0; i < 300; ++i) r.mallory->Send(RpcOp{0, "Spam", RpcTarget::Others, {}});
  // A single round, because the budget refills at 100 a second and more rounds would let more
  // calls through than the burst.
  r.Pump(1);
  const int got = r.bob->Count(RoomEventKind::RpcReceived);
  EXPECT_GE(got, 40);  // about the burst went through...
  EXPECT_LE(got, 60);
  EXPECT_GT(r.h.service.DropCount(DropCause::Flood), 200u);  // ...the rest did not
  EXPECT_EQ((*r.bob)->Players().size(), 3u);
  // With a burst of 50, some 550 of these are dropped, and the total passes 500.
  for (int i = 0; i < 600; ++i) r.mallory->Send(PingOp{});
  r.Pump();
  EXPECT_EQ(r.mallory->Count<DisconnectEvent>(), 1);
  // Checking the last message also shows that nothing follows the disconnect.
  EXPECT_EQ(std::get<DisconnectEvent>(r.mallory->received.back()).reason, DisconnectReason::Flood);
  EXPECT_EQ((*r.bob)->Players().size(), 2u);
}

TEST(Authority, OtherProtocolVersionIsTurnedAway) {
  NetHarness h(Wire::Local);
  RawClient raw(*h.local);
  raw.Send(ConnectOp{kProtocolVersion + 1, "1.0", "future"});
  h.Settle(3);
  raw.Poll();
  // Must be an ASSERT, since the next line reads received[0]. That index also requires the refusal
  // to be the first message, with no welcome before it.
  ASSERT_EQ(raw.Count<DisconnectEvent>(), 1);
  EXPECT_EQ(std::get<DisconnectEvent>(raw.received[0]).reason, DisconnectReason::ProtocolMismatch);
  EXPECT_EQ(h.service.GetStats().clients, 0);
}

}  // namespace
}  // namespace gb
