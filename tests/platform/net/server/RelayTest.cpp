// The relay's hot path: streams relayed as their own bytes (checked in place, sender and seq
// written in), send ticks (one packet per receiver and channel, same order and content, never held
// past a tick) and shedding only when the loop falls behind.
#include <gtest/gtest.h>

#include "NetHarness.h"

namespace gb {
namespace {

// A client without RoomClient: sends exactly the bytes a test makes and keeps every message it
// gets (a packed packet's messages one by one) with the number of packets.
struct RelayRaw {
  std::unique_ptr<LocalTransport> transport;
  MessageCodec codec{DecodeLimits::ForClient()};
  std::vector<NetMessage> received;
  int packets = 0;

  explicit RelayRaw(LocalTransport& listener) : transport(LocalTransport::Connect(listener)) {}
  void Send(const NetMessage& m, Channel ch = Channel::Reliable) {
    transport->Send(kServerPeer, ch, codec.Encode(m));
  }
  void SendBytes(const std::vector<uint8_t>& b, Channel ch = Channel::Unreliable) {
    transport->Send(kServerPeer, ch, b);
  }
  void Poll() {
    TransportEvent ev;
    while (transport->Poll(ev)) {
      if (ev.kind != TransportEvent::Kind::Received) continue;
      ++packets;
      auto take = [&](std::span<const uint8_t> bytes) {
        NetMessage m;
        if (codec.Decode(bytes, m) == DecodeError::None) received.push_back(std::move(m));
      };
      if (!IsPacked(ev.data)) {
        take(ev.data);
        continue;
      }
      std::size_t offset = 1;
      std::span<const uint8_t> one;
      while (NextPacked(ev.data, offset, one)) take(one);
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
};

// Alice (a RoomClient) with her character; a raw member that joins as actor 2 and makes two
// entities of its own; a raw observer (actor 3) that sees what the room relays.
struct RelayRoom {
  NetHarness h;
  TestPeer* alice = nullptr;
  int32_t alicesPlayer = 0;
  RelayRaw member, observer;

  explicit RelayRoom(ServiceLimits limits = {})
      : h(Wire::Local, limits), member(*h.local), observer(*h.local) {
    alice = &h.CreateRoom("alice", "R");
    alicesPlayer = (*alice)->Instantiate("Player", Vector3(), Quaternion());
    for (RelayRaw* r : {&member, &observer}) {
      r->Send(ConnectOp{kProtocolVersion, "1.0", "raw"});
      r->Send(JoinRoomOp{"R"});
      Pump();
    }
    for (int32_t id : {20001, 20002}) {
      InstantiateOp op;
      op.viewId = id;
      op.templateName = "Player";
      member.Send(op);
    }
    Pump();
    observer.received.clear();
  }
  void Pump(int rounds = 10) {
    for (int i = 0; i < rounds; ++i) {
      h.Pump();
      member.Poll();
      observer.Poll();
    }
  }
};

TEST(Relay, AStreamGoesOnAsItsOwnBytesWithOnlyTheSendersEntriesAndItsSenderAndSeq) {
  for (double tick : {0.0, 10.0}) {
    SCOPED_TRACE(tick);
    ServiceLimits limits;
    limits.sendTickMs = tick;
    RelayRoom r(limits);
    const StreamOp op{
        4000000001u,
        {{20001, {NetValue(1.5f), NetValue(Vector3(1, 2, 3))}},
         {r.alicesPlayer, {NetValue(2)}},  // alice's: not the member's to stream
         {20002, {NetValue(NetValue::Table{{"k", NetValue(Quaternion(0, 0, 0, 1))}})}}}};
    r.member.Send(op, Channel::Unreliable);
    r.Pump();
    const auto got = r.observer.All<StreamEvent>();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (StreamEvent{2, 4000000001u, {op.entries[0], op.entries[2]}}));
    EXPECT_EQ(r.h.service.DropCount(DropCause::NotController), 1u);
    // Alice, a RoomClient, gets both entries as the member's.
    const auto atAlice = r.alice->Of(RoomEventKind::StreamReceived);
    ASSERT_EQ(atAlice.size(), 2u);
    EXPECT_EQ(atAlice[0].sender, 2);
    EXPECT_EQ(atAlice[0].viewId, 20001);
    EXPECT_EQ(atAlice[1].viewId, 20002);
    // A stream of nothing but another's entity relays nothing.
    r.member.Send(StreamOp{5, {{r.alicesPlayer, {}}}}, Channel::Unreliable);
    r.Pump();
    EXPECT_EQ(r.observer.All<StreamEvent>().size(), 1u);
    EXPECT_EQ(r.h.service.DropCount(DropCause::NotController), 2u);
  }
}

TEST(Relay, MalformedStreamBytesAreRefusedAndRelayNothing) {
  RelayRoom r;
  const std::vector<uint8_t> good = EncodeMessage(StreamOp{1, {{20001, {NetValue(1.0f)}}}});
  std::vector<uint8_t> nan = good;
  // The float's bits (after ca) become a NaN.
  nan[nan.size() - 4] = 0x7f;
  nan[nan.size() - 3] = 0xc0;
  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  // The same stream with a compact (not fixed-width) header.
  std::vector<uint8_t> compact{0x94, 13, 0x00, 0x01, 0x91, 0x92, 0xcd, 0x4e, 0x21, 0x90};
  for (const auto* bytes : {&nan, &truncated, &trailing, &compact}) r.member.SendBytes(*bytes);
  r.Pump();
  EXPECT_EQ(r.h.service.DropCount(DropCause::Malformed), 4u);
  EXPECT_TRUE(r.observer.All<StreamEvent>().empty());
  EXPECT_EQ(r.alice->Count(RoomEventKind::StreamReceived), 0);
  // The member is still in the room, and a good stream still goes.
  r.member.SendBytes(good);
  r.Pump();
  EXPECT_EQ(r.observer.All<StreamEvent>().size(), 1u);
}

TEST(Relay, ALateJoinerGetsTheNewestRelayedBlocks) {
  RelayRoom r;
  r.member.Send(StreamOp{8, {{20001, {NetValue(1)}}, {20002, {NetValue(2)}}}}, Channel::Unreliable);
  r.member.Send(StreamOp{9, {{20001, {NetValue(3)}}}}, Channel::Unreliable);
  r.Pump();
  TestPeer& late = r.h.JoinRoom("late", "R");
  r.Pump();
  std::map<int32_t, int32_t> newest;
  for (const RoomEvent& e : late.Of(RoomEventKind::StreamReceived)) {
    EXPECT_EQ(e.sender, 2);
    newest[e.viewId] = e.values.at(0).AsInt();
  }
  EXPECT_EQ(newest, (std::map<int32_t, int32_t>{{20001, 3}, {20002, 2}}));
}

// What bob sees of a script of alice's: remote calls, property sets and streams, interleaved;
// the reliable channel's and the streams' in their order (the two channels are independent).
std::vector<std::string> ScriptAsSeen(double tickMs) {
  ServiceLimits limits;
  limits.sendTickMs = tickMs;
  NetHarness h(Wire::Local, limits);
  TestPeer& alice = h.CreateRoom("alice", "R");
  TestPeer& bob = h.JoinRoom("bob", "R");
  const int32_t view = alice->Instantiate("Player", Vector3(), Quaternion());
  h.Settle(5);
  bob.events.clear();
  for (int step = 0; step < 60; ++step) {
    alice->Rpc(view, "Shot", {NetValue(step)}, RpcTarget::Others);
    if (step % 3 == 0) alice->SetLocalPlayerProperties({{"Kills", step}});
    alice->SendStream(view, {NetValue(step)});
    if (step % 2 == 0) alice->Rpc(view, "Hit", {NetValue(step)}, RpcTarget::Others);
    h.Pump(0.002);
  }
  h.Settle(10);
  std::vector<std::string> seen;
  for (const RoomEvent& e : bob.events) {
    if (e.kind == RoomEventKind::RpcReceived)
      seen.push_back(e.text + " " + std::to_string(e.values.at(0).AsInt()));
    else if (e.kind == RoomEventKind::PlayerPropertiesChanged)
      seen.push_back("props");
  }
  seen.push_back("streams:");
  for (const RoomEvent& e : bob.events) {
    if (e.kind == RoomEventKind::StreamReceived)
      seen.push_back("stream " + std::to_string(e.values.at(0).AsInt()));
  }
  return seen;
}

TEST(Relay, TicksKeepTheOrderAndContentOfWhatEveryReceiverGets) {
  const std::vector<std::string> immediate = ScriptAsSeen(0);
  ASSERT_EQ(immediate.size(), 60u + 20u + 30u + 1u + 60u);
  for (double tick : {5.0, 10.0, 16.7}) {
    SCOPED_TRACE(tick);
    const std::vector<std::string> ticked = ScriptAsSeen(tick);
    // Reliable messages in the sender's order, and every stream (newest wins: a tick packs
    // several of one view, and each is newer than the one before).
    EXPECT_EQ(ticked, immediate);
  }
}

TEST(Relay, ATickPacksAReceiversMessagesAndNeverHoldsOneLongerThanTheTick) {
  ServiceLimits limits;
  limits.sendTickMs = 10;
  RelayRoom r(limits);
  // Five remote calls and two streams within one millisecond: one packet per channel.
  r.h.Pump(0.0005);
  r.observer.Poll();
  const int packetsAfterQuietPump = r.observer.packets;
  for (int i = 0; i < 5; ++i) r.member.Send(RpcOp{20001, "m", RpcTarget::Others, {NetValue(i)}});
  r.member.Send(StreamOp{1, {{20001, {NetValue(1)}}}}, Channel::Unreliable);
  r.member.Send(StreamOp{2, {{20002, {NetValue(2)}}}}, Channel::Unreliable);
  const double sentAt = r.h.now;
  double seenAt = -1;
  for (int i = 0; i < 100 && seenAt < 0; ++i) {
    r.h.Pump(0.001);
    r.member.Poll();
    r.observer.Poll();
    if (r.observer.All<RpcEvent>().size() == 5 && r.observer.All<StreamEvent>().size() == 2)
      seenAt = r.h.now;
  }
  ASSERT_GE(seenAt, 0);
  EXPECT_LE(seenAt - sentAt, 0.010 + 0.0015);  // one tick, plus the pump it lands in
  EXPECT_EQ(r.observer.packets - packetsAfterQuietPump, 2);
  // Spread over 30 ms, each message still arrives within a tick of being taken in.
  std::vector<double> taken, arrived;
  r.observer.received.clear();
  for (int i = 0; i < 30; ++i) {
    r.member.Send(RpcOp{20001, "m", RpcTarget::Others, {NetValue(i)}});
    taken.push_back(r.h.now + 0.001);  // the service takes it in at the next pump
    r.h.Pump(0.001);
    r.member.Poll();
    r.observer.Poll();
    while (arrived.size() < r.observer.All<RpcEvent>().size()) arrived.push_back(r.h.now);
  }
  for (int i = 0; i < 20 && arrived.size() < 30; ++i) {
    r.h.Pump(0.001);
    r.observer.Poll();
    while (arrived.size() < r.observer.All<RpcEvent>().size()) arrived.push_back(r.h.now);
  }
  ASSERT_EQ(arrived.size(), 30u);
  for (std::size_t i = 0; i < 30; ++i) EXPECT_LE(arrived[i] - taken[i], 0.010 + 1e-9) << i;
}

// A made-up clock for how busy the loop is: every pass of Poll takes `busy` seconds, and `idle`
// pass between two.
struct RelayBusyClock {
  double wall = 0;
  double busy = 0.001, idle = 0.001;
  bool inPass = false;
  double Read() {
    if (!inPass) {
      inPass = true;
      return wall;
    }
    inPass = false;
    wall += busy;
    const double end = wall;
    wall += idle;
    return end;
  }
};

// Forty raw clients in rooms of their own echo their properties as fast as their own limits
// allow; an honest member times its own echoes. Returns the messages shed.
uint64_t ShedUnderLoad(double busyFraction, int* lateEchoes) {
  ServiceLimits limits;  // no fixed budget: shedding only when the loop falls behind
  NetHarness h(Wire::Local, limits);
  RelayBusyClock clock;
  clock.busy = busyFraction * 0.01;
  clock.idle = (1 - busyFraction) * 0.01;
  h.service.SetBusyClock([&] { return clock.Read(); });
  TestPeer& alice = h.CreateRoom("alice", "Honest");
  h.JoinRoom("bob", "Honest");
  std::vector<std::unique_ptr<RelayRaw>> spammers;
  for (int i = 0; i < 40; ++i) {
    auto r = std::make_unique<RelayRaw>(*h.local);
    r->Send(ConnectOp{kProtocolVersion, "1.0", "spam"});
    CreateRoomOp op;
    op.name = "spam-" + std::to_string(i);
    r->Send(op);
    spammers.push_back(std::move(r));
  }
  h.Settle(3);
  *lateEchoes = 0;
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
      h.Pump(0.01);
      h.Pump(0.0);
      if (alice.Count(RoomEventKind::PlayerPropertiesChanged) != before + 1) ++*lateEchoes;
    } else {
      h.Pump(0.01);
    }
  }
  return h.service.DropCount(DropCause::Shed);
}

TEST(Relay, TheHeaviestSendersAreShedOnlyWhenTheLoopFallsBehind) {
  int late = 0;
  // A loop with time to spare carries everything, however much that is.
  EXPECT_EQ(ShedUnderLoad(0.5, &late), 0u);
  EXPECT_EQ(late, 0);
  // A loop that is nearly always working sheds the spammers, and the honest echo still comes
  // back in the same pump.
  EXPECT_GT(ShedUnderLoad(0.97, &late), 0u);
  EXPECT_EQ(late, 0);
}

}  // namespace
}  // namespace gb
