// The ten attacks. Counts and durations come in two sizes: the short run (ctest) and the long one
// (scripts/abuse). Every loop ends at the attack's deadline or when the service is gone.
#include "tests/abuse/Attacks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "platform/core/Log.h"
#include "platform/net/protocol/RoomClient.h"
#include "tests/abuse/Harness.h"

namespace gb::abuse {

bool AttackContext::Expired() const {
  return Now() >= deadline || !ServeAlive();
}
bool AttackContext::ServeAlive() const {
  return serve && serve->Alive();
}

namespace {

const std::string kVersion = "abuse";  // every client of the suite shares this lobby

std::string Fmt(const char* format, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

// An operation with some fields set, the rest at their defaults (fields may be added later).
template <class T, class F>
T With(F&& set) {
  T message;
  set(message);
  return message;
}

ConnectOp Hello(const std::string& gameVersion, const std::string& nickname) {
  ConnectOp op;
  op.gameVersion = gameVersion;
  op.nickname = nickname;
  return op;
}

// A RoomClient over UDP with its own log (kept off stderr) and an event callback.
struct Player {
  Logger log;
  RoomClient client;
  std::function<void(const RoomEvent&)> onEvent;
  explicit Player(const std::string& name) : log(name), client(log) { log.SetCapturing(false); }

  void Pump() {
    client.Poll(Now());
    RoomEvent ev;
    while (client.NextEvent(ev)) {
      if (onEvent) onEvent(ev);
    }
  }
  // Pumps (and calls also) until done() or timeout s or the attack's deadline.
  bool Until(const std::function<bool()>& done, double timeout, const AttackContext& ctx,
             const std::function<void()>& also = {}) {
    const double end = std::min(Now() + timeout, ctx.deadline + 5);
    while (Now() < end && ctx.ServeAlive()) {
      Pump();
      if (also) also();
      if (done()) return true;
      SleepMs(0.5);
    }
    return done();
  }
  bool ConnectLobby(const AttackContext& ctx, const std::string& nick, double timeout = 6,
                    const std::function<void()>& also = {}) {
    if (!client.ConnectUdp("127.0.0.1", ctx.port, kVersion, nick)) return false;
    return Until([&] { return client.State() == ClientState::ConnectedToLobby; }, timeout, ctx,
                 also);
  }
  bool Create(const AttackContext& ctx, const std::string& room, int maxPlayers = 10,
              const std::function<void()>& also = {}) {
    RoomOptions options;
    options.maxPlayers = maxPlayers;
    options.visible = false;
    if (!client.CreateRoom(room, options)) return false;
    return Until([&] { return client.InRoom() || client.State() == ClientState::ConnectedToLobby; },
                 5, ctx, also) &&
           client.InRoom();
  }
  bool Join(const AttackContext& ctx, const std::string& room, double timeout = 5,
            const std::function<void()>& also = {}) {
    if (!client.JoinRoom(room)) return false;
    return Until([&] { return client.InRoom() || client.State() == ClientState::ConnectedToLobby; },
                 timeout, ctx, also) &&
           client.InRoom();
  }
};

// Services a swarm until done() or timeout (bounded by the attack's deadline).
bool PumpUntil(Swarm& swarm, const std::function<bool()>& done, double timeout,
               const AttackContext& ctx, const std::function<void()>& also = {}) {
  const double end = std::min(Now() + timeout, ctx.deadline + 5);
  while (Now() < end && ctx.ServeAlive()) {
    swarm.Service(1);
    if (also) also();
    if (done()) return true;
  }
  return done();
}

// Decodes what raw peers receive when an attack needs more than the type number.
struct Decoder {
  MessageCodec codec{DecodeLimits::ForClient()};
  NetMessage msg;
  template <class T>
  T* As(std::span<const uint8_t> bytes) {
    if (PeekType(bytes) != TypeOf<T>()) return nullptr;
    if (codec.Decode(bytes, msg) != DecodeError::None) return nullptr;
    return std::get_if<T>(&msg);
  }
};

// Raw peers that join one room: actor numbers from their RoomJoinedEvent.
struct RoomSwarm {
  Swarm swarm;
  Decoder decoder;
  std::vector<int32_t> actors;
  std::vector<uint64_t> typeCounts = std::vector<uint64_t>(256, 0);
  std::function<void(int, uint8_t, std::span<const uint8_t>)> also;
  RoomSwarm(const AttackContext& ctx, int count, int firstAddress)
      : swarm(ctx.port, count, ctx.peersPerAddress, firstAddress), actors(count, 0) {
    swarm.onReceive = [this](int i, Channel, std::span<const uint8_t> bytes) {
      const uint8_t type = PeekType(bytes);
      ++typeCounts[type];
      if (type == TypeOf<RoomJoinedEvent>()) {
        if (auto* j = decoder.As<RoomJoinedEvent>(bytes)) actors[i] = j->localActor;
      }
      if (also) also(i, type, bytes);
    };
  }
  int Joined() const {
    return static_cast<int>(std::count_if(actors.begin(), actors.end(), [](int a) { return a; }));
  }
  // Connects, shakes hands, peer 0 creates the room and the others join it; returns the members.
  int EnterRoom(const AttackContext& ctx, const std::string& room, int maxPlayers,
                const std::string& nick, NetProperties props = {},
                std::vector<std::string> lobbyKeys = {}) {
    swarm.ConnectAll(std::min(20.0, ctx.deadline - Now()));
    Handshake(swarm, kVersion, nick, 5);
    CreateRoomOp create;
    create.name = room;
    create.maxPlayers = maxPlayers;
    create.props = std::move(props);
    create.lobbyKeys = std::move(lobbyKeys);
    swarm.SendOp(0, create);
    PumpUntil(
        swarm, [&] { return actors[0] != 0; }, 5, ctx);
    for (int i = 1; i < swarm.Size(); ++i)
      swarm.SendOp(i, With<JoinRoomOp>([&](JoinRoomOp& o) { o.name = room; }));
    PumpUntil(
        swarm, [&] { return Joined() >= swarm.ConnectedCount(); }, 10, ctx);
    return Joined();
  }
};

NetValue::Array BoxStream(double t, int i) {
  return {NetValue(t), NetValue::Array{NetValue(Vector3(static_cast<float>(i % 100), 1.5f, 2.0f)),
                                       NetValue(Quaternion(0, 0.3826834f, 0, 0.9238795f)),
                                       NetValue(Vector3(0.5f, 0, -0.25f))}};
}

// ---- 1. a busy master

AttackOutcome BusyMaster(AttackContext& ctx) {
  const int total = ctx.longRun ? 1200 : 1000;
  const double spawnRate = ctx.longRun ? 50 : 300;  // entities per second
  const double hold = ctx.longRun ? 6 : 2;          // s of streaming after the last spawn
  constexpr double kTick = 0.05;                    // 20 Hz, the serialization rate
  Player master("master"), observer("observer");
  if (!master.ConnectLobby(ctx, "master") || !master.Create(ctx, "busy"))
    return {false, "the master could not create its room"};
  auto pumpMaster = [&] { master.Pump(); };
  if (!observer.ConnectLobby(ctx, "observer", 6, pumpMaster) ||
      !observer.Join(ctx, "busy", 5, pumpMaster))
    return {false, "the observer could not join"};
  bool measuring = false;
  uint64_t sentInWindow = 0, seenInWindow = 0;
  int created = 0;
  observer.onEvent = [&](const RoomEvent& ev) {
    if (ev.kind == RoomEventKind::EntityCreated) ++created;
    if (ev.kind == RoomEventKind::StreamReceived && measuring) ++seenInWindow;
  };
  std::vector<int32_t> ids;
  const double start = Now();
  double nextTick = start;
  const double spawnEnd = start + total / spawnRate;
  const double end = spawnEnd + hold;
  const double window = std::min(2.0, hold);
  std::size_t entrySize = 8;
  for (const NetValue& v : BoxStream(0, 0)) entrySize += EncodedSize(v);
  while (Now() < end && !ctx.Expired() && master.client.InRoom()) {
    const double now = Now();
    if (now >= nextTick) {
      nextTick += kTick;
      const int due = std::min(total, static_cast<int>((now - start) * spawnRate) + 1);
      while (static_cast<int>(ids.size()) < due) {
        const int32_t id = master.client.Instantiate("Box", Vector3(0, 1, 0), Quaternion(), {},
                                                     OwnershipOption::Fixed, true);
        if (id == 0) break;
        ids.push_back(id);
      }
      if (!measuring && now >= end - window) measuring = true;
      for (std::size_t i = 0; i < ids.size(); ++i) {
        master.client.SendStream(ids[i], BoxStream(now, static_cast<int>(i)));
      }
      if (measuring) sentInWindow += ids.size();
      master.client.Flush();
    }
    master.Pump();
    observer.Pump();
    SleepMs(0.5);
  }
  // What is on its way still counts.
  const double drain = Now() + 0.3;
  while (Now() < drain && ctx.ServeAlive()) {
    master.Pump();
    observer.Pump();
    SleepMs(0.5);
  }
  measuring = false;
  const bool masterIn = master.client.InRoom();
  const bool observerIn = observer.client.InRoom();
  const double ratio = sentInWindow ? static_cast<double>(seenInWindow) / sentInWindow : 0;
  const bool ok = masterIn && observerIn && created == static_cast<int>(ids.size()) &&
                  ids.size() == static_cast<std::size_t>(total) && ratio >= 0.8;
  return {ok, Fmt("%zu/%d entities spawned at %.0f/s, ~%zu per stream batch; master %s (%s); "
                  "observer saw %d created, %.0f%% of stream entries in the last %.0f s",
                  ids.size(), total, spawnRate, (kStreamBatchBytes - 16) / entrySize,
                  masterIn ? "in room" : "OUT", ToString(master.client.LastDisconnectReason()),
                  created, ratio * 100, window)};
}

// ---- 2. room-list amplification

AttackOutcome LobbyAmplification(AttackContext& ctx) {
  // Many rooms with modest lobby-visible properties (well under any per-room cap) make a long list.
  const int rooms = ctx.longRun ? 300 : 200;
  constexpr int blob = 180;  // bytes per lobby-visible value, two per room
  const double seconds = ctx.longRun ? 10 : 2;
  const double rate = 290;  // requests per second per attacker, under any operation limit
  RoomSwarm holders(ctx, rooms, 2);
  holders.swarm.ConnectAll(10);
  Handshake(holders.swarm, kVersion, "holder", 5);
  int refused = 0;
  holders.also = [&](int, uint8_t type, std::span<const uint8_t>) {
    refused += type == TypeOf<RoomFailedEvent>();
  };
  for (int i = 0; i < rooms; ++i) {
    CreateRoomOp op;
    op.name = "amp-" + std::to_string(i);
    op.props = {{"a", std::string(blob, 'a')}, {"b", std::string(blob, 'b')}};
    op.lobbyKeys = {"a", "b"};
    holders.swarm.SendOp(i, op);
  }
  PumpUntil(
      holders.swarm, [&] { return holders.Joined() + refused >= rooms; }, 5, ctx);
  // Two connections that never read: whatever the service sends them waits in its queues.
  Swarm attackers(ctx.port, 2, 1, 200);
  attackers.ConnectAll(5);
  Handshake(attackers, kVersion, "amplifier", 5);
  attackers.SetReading(false);
  MessageCodec codec;
  const std::vector<uint8_t> request = codec.Encode(JoinLobbyOp{});
  const double start = Now();
  uint64_t sent = 0;
  while (Now() - start < seconds && !ctx.Expired()) {
    const uint64_t due = static_cast<uint64_t>((Now() - start) * rate);
    while (sent < due) {
      attackers.Send(0, Channel::Reliable, request);
      attackers.Send(1, Channel::Reliable, request);
      ++sent;
    }
    attackers.Flush();
    holders.swarm.Service(1);
  }
  const double elapsed = Now() - start;
  // A newcomer in the lobby must still get the list.
  Player lobby("lobby");
  auto pumpHolders = [&] { holders.swarm.Service(0); };
  const bool connected = lobby.ConnectLobby(ctx, "newcomer", 6, pumpHolders);
  const bool listed =
      connected &&
      lobby.Until([&] { return static_cast<int>(lobby.client.RoomList().size()) >= rooms; }, 3, ctx,
                  pumpHolders);
  attackers.Abandon();
  const bool ok = holders.Joined() == rooms && listed;
  return {ok,
          Fmt("%d rooms with %d B lobby-visible each; 2 peers sent %llu %zu-byte join-lobby "
              "requests each in %.1f s without reading; newcomer %s, sees %zu rooms",
              holders.Joined(), 2 * blob, static_cast<unsigned long long>(sent), request.size(),
              elapsed, connected ? "connected" : "NOT connected", lobby.client.RoomList().size())};
}

// ---- 3. unbounded properties

AttackOutcome UnboundedProperties(AttackContext& ctx) {
  const double rate = ctx.longRun ? 100 : 50;  // messages per second per member
  const double seconds = ctx.longRun ? 15 : 3;
  constexpr int kValueBytes = 1000;    // under the service's per-value limit (1 KiB)
  constexpr int kKeysPerMessage = 12;  // about 12 KB, under the message limit (16 KiB)
  RoomSwarm members(ctx, 4, 2);
  members.swarm.SetReading(true);
  // Each member on its own address, like four players.
  if (members.EnterRoom(ctx, "props", 10, "member") < 4) return {false, "members could not join"};
  const std::string value(kValueBytes, 'p');
  const double start = Now();
  std::vector<uint64_t> sent(4, 0);
  uint64_t bytes = 0;
  MessageCodec codec;
  while (Now() - start < seconds && !ctx.Expired()) {
    const uint64_t due = static_cast<uint64_t>((Now() - start) * rate) + 1;
    for (int m = 0; m < 4; ++m) {
      while (sent[m] < due) {
        NetProperties changes;
        for (int k = 0; k < kKeysPerMessage; ++k) {
          changes.emplace(Fmt("m%d-%llu-%d", m, static_cast<unsigned long long>(sent[m]), k),
                          value);
        }
        const NetMessage op =
            sent[m] % 2 ? NetMessage(With<SetRoomPropertiesOp>(
                              [&](SetRoomPropertiesOp& o) { o.changes = std::move(changes); }))
                        : NetMessage(With<SetPlayerPropertiesOp>([&](SetPlayerPropertiesOp& o) {
                            o.actor = members.actors[m];
                            o.changes = std::move(changes);
                          }));
        const std::vector<uint8_t>& b = codec.Encode(op);
        bytes += b.size();
        members.swarm.Send(m, Channel::Reliable, b);
        ++sent[m];
      }
    }
    members.swarm.Service(1);
  }
  Player late("late");
  auto pump = [&] { members.swarm.Service(0); };
  const double t0 = Now();
  const bool joined =
      late.ConnectLobby(ctx, "latecomer", 6, pump) && late.Join(ctx, "props", 5, pump);
  const double took = Now() - t0;
  std::size_t playerProps = 0;
  for (const PlayerInfo& p : late.client.Players()) playerProps += p.props.size();
  return {joined,
          Fmt("4 members sent %.1f MB of properties (%llu messages of ~%zu B); late "
              "joiner %s after %.1f s with %zu room and %zu player properties",
              bytes / 1e6, static_cast<unsigned long long>(sent[0] + sent[1] + sent[2] + sent[3]),
              static_cast<std::size_t>(kValueBytes * kKeysPerMessage),
              joined ? "got its room state" : "got NO room state", took,
              late.client.RoomProperties().size(), playerProps)};
}

// ---- 4. a blank lobby

AttackOutcome BlankLobby(AttackContext& ctx) {
  constexpr int kRooms = 500;
  constexpr int kHonestRooms = 5;    // ordinary rooms, listed first ("D" sorts before "b")
  constexpr int kValueBytes = 3000;  // three lobby-visible values: 9 KB a room
  RoomSwarm holders(ctx, kRooms + kHonestRooms, 2);
  holders.swarm.ConnectAll(std::min(15.0, ctx.deadline - Now()));
  Handshake(holders.swarm, kVersion, "blank", 5);
  const std::string value(kValueBytes, 'x');
  int refused = 0;
  holders.also = [&](int, uint8_t type, std::span<const uint8_t>) {
    refused += type == TypeOf<RoomFailedEvent>();
  };
  for (int i = 0; i < kRooms + kHonestRooms; ++i) {
    CreateRoomOp op;
    if (i < kHonestRooms) {
      op.name = Fmt("Desert %d", i);
      op.props = {{"Map", "Desert"}, {"GameMode", 0}};
      op.lobbyKeys = {"Map", "GameMode"};
    } else {
      op.name = Fmt("blank-%03d", i);
      op.props = {{"d0", value}, {"d1", value}, {"d2", value}};
      op.lobbyKeys = {"d0", "d1", "d2"};
    }
    holders.swarm.SendOp(i, op);
  }
  PumpUntil(
      holders.swarm, [&] { return holders.Joined() + refused >= kRooms + kHonestRooms; }, 10, ctx);
  int honestUp = 0;
  for (int i = 0; i < kHonestRooms; ++i) honestUp += holders.actors[i] != 0;
  const int blanks = holders.Joined() - honestUp;
  Player lobby("lobby");
  auto pump = [&] { holders.swarm.Service(0); };
  const bool connected = lobby.ConnectLobby(ctx, "browser", 6, pump);
  // Every ordinary room, and of the heavy ones as many as a list page shows (100) or all.
  const int wantBlanks = std::min(blanks, 100);
  int honestSeen = 0, blanksSeen = 0;
  lobby.Until(
      [&] {
        int h = 0, b = 0;
        for (const RoomInfo& r : lobby.client.RoomList()) {
          (r.name.rfind("Desert ", 0) == 0 ? h : b) += 1;
        }
        honestSeen = std::max(honestSeen, h);
        blanksSeen = std::max(blanksSeen, b);
        return honestSeen >= honestUp && blanksSeen >= blanks;
      },
      5, ctx, pump);
  const bool ok = connected && honestUp == kHonestRooms && honestSeen >= kHonestRooms &&
                  blanksSeen >= wantBlanks;
  return {ok, Fmt("%d of %d rooms with %d B of lobby-visible properties made (%d refused) beside "
                  "%d ordinary ones; a lobby member %s and sees %d ordinary and %d heavy rooms",
                  blanks, kRooms, 3 * kValueBytes, refused, honestUp,
                  connected ? "connected" : "did NOT connect", honestSeen, blanksSeen)};
}

// ---- 5. slot exhaustion

AttackOutcome SlotExhaustion(AttackContext& ctx) {
  const int count = ctx.slotConnections > 0 ? ctx.slotConnections : (ctx.longRun ? 4000 : 300);
  const double hold = ctx.longRun ? 25 : 3;
  constexpr double kPingEvery = 10;  // s
  Swarm swarm(ctx.port, count, ctx.peersPerAddress, 2);
  swarm.SetKeepAlive(0);  // only the 10 s pings below
  const int up = swarm.ConnectAll(std::min(25.0, ctx.deadline - Now() - hold - 8), 1000);
  MessageCodec codec;
  const std::vector<uint8_t> ping = codec.Encode(PingOp{});
  std::vector<double> nextPing(count);
  const double start = Now();
  for (int i = 0; i < count; ++i) nextPing[i] = start + kPingEvery * i / count;
  // Never a ConnectOp: the connections hold their slots with a ping every 10 s.
  while (Now() - start < hold && !ctx.Expired()) {
    const double now = Now();
    for (int i = 0; i < count; ++i) {
      if (now >= nextPing[i]) {
        swarm.Send(i, Channel::Reliable, ping);
        nextPing[i] += kPingEvery;
      }
    }
    swarm.Service(0);
    SleepMs(5);
  }
  const int stillUp = swarm.ConnectedCount();
  Player late("late");
  auto pump = [&] { swarm.Service(0); };
  const double t0 = Now();
  const bool connected = late.ConnectLobby(ctx, "latecomer", 7, pump);
  const bool inRoom = connected && late.Create(ctx, "late-room", 10, pump);
  const double took = Now() - t0;
  return {inRoom, Fmt("%d/%d half-open connections made, %d still up after %.0f s; a new player "
                      "%s in %.1f s",
                      up, count, stillUp, hold,
                      inRoom ? "connected and made a room" : "could NOT get in", took)};
}

// ---- 6. starvation

AttackOutcome Starvation(AttackContext& ctx) {
  constexpr int kPeers = 200;
  constexpr double kTotalRate = 550;  // property sets per second, all peers together
  const double seconds = ctx.longRun ? 20 : 3;
  RoomSwarm crowd(ctx, kPeers, 2);
  const int members = crowd.EnterRoom(ctx, "crowd", 255, "crowd");
  if (members < kPeers / 2) return {false, Fmt("only %d of %d joined the crowd", members, kPeers)};
  MessageCodec codec;
  const double start = Now();
  const double perPeer = kTotalRate / kPeers;
  std::vector<uint64_t> sent(kPeers, 0);
  uint64_t total = 0;
  const uint64_t echoesBefore = crowd.typeCounts[TypeOf<PlayerPropertiesEvent>()];
  while (Now() - start < seconds && !ctx.Expired()) {
    const double now = Now();
    for (int i = 0; i < kPeers; ++i) {
      if (!crowd.actors[i]) continue;
      const double phase = static_cast<double>(i) / kPeers / perPeer;
      const uint64_t due =
          now - start < phase ? 0 : static_cast<uint64_t>((now - start - phase) * perPeer) + 1;
      while (sent[i] < due) {
        crowd.swarm.SendOp(i, With<SetPlayerPropertiesOp>([&](SetPlayerPropertiesOp& o) {
                             o.actor = crowd.actors[i];
                             o.changes = {{"echo", NetValue(static_cast<int32_t>(sent[i]))}};
                           }));
        ++sent[i];
        ++total;
      }
    }
    crowd.swarm.Service(1);
  }
  const double drain = Now() + 0.5;
  while (Now() < drain && ctx.ServeAlive()) crowd.swarm.Service(1);
  const uint64_t echoes = crowd.typeCounts[TypeOf<PlayerPropertiesEvent>()] - echoesBefore;
  const double expected = static_cast<double>(total) * members;
  const int stillUp = crowd.swarm.ConnectedCount();
  const bool ok = stillUp >= members * 95 / 100;
  return {ok, Fmt("%d members in one room set %llu properties (%.0f/s); %.0f%% of the %.0f echoes "
                  "arrived; %d members still connected",
                  members, static_cast<unsigned long long>(total), total / seconds,
                  expected > 0 ? echoes * 100.0 / expected : 0.0, expected, stillUp)};
}

// ---- 7. actor-number churn

AttackOutcome ActorChurn(AttackContext& ctx) {
  const int64_t target = ctx.churnJoins > 0 ? ctx.churnJoins : (ctx.longRun ? 215000 : 5000);
  // ENet hands out the peers' messages round-robin, so all churners are in the room at once and
  // every join is announced to each of them: few churners with deep pipelines keep that small.
  const int churners = ctx.longRun ? 24 : 12;
  constexpr double kPairsPerSecond = 140;  // per churner: 280 operations/s, under any limit
  constexpr int kInFlight = 32;
  RoomSwarm holder(ctx, 1, 2);
  if (holder.EnterRoom(ctx, "churn", 255, "holder") < 1) return {false, "no churn room"};
  Swarm swarm(ctx.port, churners, ctx.peersPerAddress, 10);
  std::vector<int64_t> sent(churners, 0), done(churners, 0);
  swarm.onReceive = [&](int i, Channel, std::span<const uint8_t> bytes) {
    const uint8_t type = PeekType(bytes);
    if (type == TypeOf<LeftRoomEvent>() || type == TypeOf<RoomFailedEvent>()) ++done[i];
  };
  swarm.ConnectAll(5);
  Handshake(swarm, kVersion, "churner", 5);
  MessageCodec codec;
  const std::vector<uint8_t> join =
      codec.Encode(With<JoinRoomOp>([&](JoinRoomOp& o) { o.name = "churn"; }));
  const std::vector<uint8_t> leave = codec.Encode(LeaveRoomOp{});
  int64_t totalSent = 0, totalDone = 0;
  const double start = Now();
  while (totalDone < target && !ctx.Expired() && swarm.ConnectedCount() > 0) {
    const double now = Now();
    for (int i = 0; i < churners; ++i) {
      const int64_t due = static_cast<int64_t>((now - start) * kPairsPerSecond) + 1;
      while (sent[i] < due && sent[i] - done[i] < kInFlight && totalSent < target) {
        swarm.Send(i, Channel::Reliable, join);
        swarm.Send(i, Channel::Reliable, leave);
        ++sent[i];
        ++totalSent;
      }
    }
    swarm.Service(1);
    holder.swarm.Service(0);
    totalDone = 0;
    for (int64_t d : done) totalDone += d;
  }
  const double took = Now() - start;
  Player observer("observer"), newcomer("newcomer");
  auto pump = [&] {
    holder.swarm.Service(0);
    swarm.Service(0);
  };
  int32_t viewId = 0;
  bool seen = false, refused = false;
  observer.onEvent = [&](const RoomEvent& ev) {
    if (ev.kind == RoomEventKind::EntityCreated && ev.viewId == viewId && viewId != 0) seen = true;
  };
  newcomer.onEvent = [&](const RoomEvent& ev) {
    if (ev.kind == RoomEventKind::EntityDestroyed && ev.viewId == viewId) refused = true;
  };
  const bool in =
      observer.ConnectLobby(ctx, "observer", 6, pump) && observer.Join(ctx, "churn", 5, pump) &&
      newcomer.ConnectLobby(ctx, "newcomer", 6, pump) && newcomer.Join(ctx, "churn", 5, pump);
  const int32_t actor = newcomer.client.LocalActor();
  if (in) viewId = newcomer.client.Instantiate("MyPlayer", Vector3(0, 1, 0), Quaternion());
  const bool valid = viewId > 0 && viewId / kViewIdsPerActor == actor;
  if (valid) {
    observer.Until([&] { return seen || refused; }, 3, ctx,
                   [&] {
                     newcomer.Pump();
                     pump();
                   });
  }
  const bool ok = in && valid && seen && !refused;
  return {ok, Fmt("%lld joins and leaves in %.1f s (%.0f/s); the new player %s actor %d, view id "
                  "%d: %s",
                  static_cast<long long>(totalDone), took, totalDone / std::max(took, 1e-3),
                  in ? "joined as" : "could NOT join,", actor, viewId,
                  !valid    ? "INVALID"
                  : seen    ? "created"
                  : refused ? "REFUSED"
                            : "NOT seen")};
}

// ---- 8. entity flood

AttackOutcome EntityFlood(AttackContext& ctx) {
  const int count = ctx.longRun ? 5000 : 1500;
  constexpr int kMaxDestroyMessages = 64;  // what one leave may cost the others
  Player victim("victim"), witness("witness");
  if (!victim.ConnectLobby(ctx, "victim") || !victim.Create(ctx, "flood"))
    return {false, "no room"};
  auto pumpVictim = [&] { victim.Pump(); };
  if (!witness.ConnectLobby(ctx, "witness", 6, pumpVictim) ||
      !witness.Join(ctx, "flood", 5, pumpVictim))
    return {false, "the witness could not join"};
  RoomSwarm raw(ctx, 2, 2);  // 0: the flooder, 1: counts what the others receive
  raw.swarm.ConnectAll(5);
  Handshake(raw.swarm, kVersion, "raw", 5);
  raw.swarm.SendOp(0, With<JoinRoomOp>([&](JoinRoomOp& o) { o.name = "flood"; }));
  raw.swarm.SendOp(1, With<JoinRoomOp>([&](JoinRoomOp& o) { o.name = "flood"; }));
  auto pumpPlayers = [&] {
    victim.Pump();
    witness.Pump();
  };
  PumpUntil(
      raw.swarm, [&] { return raw.Joined() == 2; }, 5, ctx, pumpPlayers);
  if (raw.Joined() < 2) return {false, "the flooder could not join"};
  uint64_t counted = 0, failed = 0;
  bool counting = false, leftSeen = false;
  raw.also = [&](int i, uint8_t type, std::span<const uint8_t>) {
    if (i == 0 && type == TypeOf<InstantiateFailedEvent>()) ++failed;
    if (i == 1 && counting && !leftSeen) {
      ++counted;
      if (type == TypeOf<PlayerLeftEvent>()) leftSeen = true;
    }
  };
  const int32_t actor = raw.actors[0];
  const double start = Now();
  int sent = 0;
  while (sent < count && !ctx.Expired()) {
    // A burst, then under the operation limit.
    const int due = std::min(count, 500 + static_cast<int>((Now() - start) * 280));
    for (; sent < due; ++sent) {
      InstantiateOp op;
      op.viewId = actor * kViewIdsPerActor + 1 + sent;
      op.templateName = "Box";
      op.position = Vector3(static_cast<float>(sent % 50), 1, static_cast<float>(sent / 50));
      raw.swarm.SendOp(0, op);
    }
    raw.swarm.Service(1);
    pumpPlayers();
  }
  const uint8_t createdType = TypeOf<EntityCreatedEvent>();
  PumpUntil(
      raw.swarm,
      [&] { return raw.typeCounts[createdType] + failed >= static_cast<uint64_t>(sent); }, 5, ctx,
      pumpPlayers);
  const uint64_t accepted = sent - failed;
  // The victim's character must still be creatable.
  int32_t character = victim.client.Instantiate("MyPlayer", Vector3(0, 1, 0), Quaternion());
  bool seen = false, refused = false, left = false;
  witness.onEvent = [&](const RoomEvent& ev) {
    if (ev.kind == RoomEventKind::EntityCreated && ev.viewId == character) seen = true;
    if (ev.kind == RoomEventKind::PlayerLeft && ev.actor == actor) left = true;
  };
  victim.onEvent = [&](const RoomEvent& ev) {
    if (ev.kind == RoomEventKind::EntityDestroyed && ev.viewId == character) refused = true;
  };
  witness.Until([&] { return seen || refused; }, 3, ctx,
                [&] {
                  victim.Pump();
                  raw.swarm.Service(0);
                });
  // One leave: count what another member receives until the PlayerLeftEvent.
  counting = true;
  raw.swarm.SendOp(0, LeaveRoomOp{});
  PumpUntil(
      raw.swarm, [&] { return leftSeen; }, 5, ctx, pumpPlayers);
  witness.Until([&] { return left; }, 5, ctx,
                [&] {
                  victim.Pump();
                  raw.swarm.Service(0);
                });
  std::size_t remaining = 0;
  for (const EntityInfo* e : witness.client.EntitiesInCreationOrder())
    remaining += e->creator == actor;
  const bool ok = character != 0 && seen && !refused && leftSeen &&
                  counted <= kMaxDestroyMessages && left && remaining == 0;
  return {ok, Fmt("%llu of %d entities accepted; another member's character %s; one leave cost "
                  "the others %llu messages (at most %d allowed)%s",
                  static_cast<unsigned long long>(accepted), sent,
                  seen      ? "created"
                  : refused ? "REFUSED"
                            : "NOT seen",
                  static_cast<unsigned long long>(counted), kMaxDestroyMessages,
                  remaining ? "; leaver's entities LEFT BEHIND" : "")};
}

// ---- 9. malformed messages, spoofing and a flood

AttackOutcome Malformed(AttackContext& ctx) {
  Player victim("victim"), witness("witness");
  if (!victim.ConnectLobby(ctx, "victim") || !victim.Create(ctx, "target"))
    return {false, "no room"};
  victim.client.SetLocalPlayerProperties({{"hp", NetValue(100)}});
  const int32_t victimView = victim.client.Instantiate("MyPlayer", Vector3(0, 1, 0), Quaternion());
  const int32_t victimActor = victim.client.LocalActor();
  auto pumpVictim = [&] { victim.Pump(); };
  if (!witness.ConnectLobby(ctx, "witness", 6, pumpVictim) ||
      !witness.Join(ctx, "target", 5, pumpVictim))
    return {false, "the witness could not join"};
  RoomSwarm spoofer(ctx, 1, 2);
  spoofer.swarm.ConnectAll(5);
  Handshake(spoofer.swarm, kVersion, "spoofer", 5);
  spoofer.swarm.SendOp(0, With<JoinRoomOp>([&](JoinRoomOp& o) { o.name = "target"; }));
  auto pumpPlayers = [&] {
    victim.Pump();
    witness.Pump();
  };
  PumpUntil(
      spoofer.swarm, [&] { return spoofer.Joined() == 1; }, 5, ctx, pumpPlayers);
  const int32_t spoofActor = spoofer.actors[0];
  int spoofStreams = 0, spoofCreated = 0;
  bool synced = false;
  witness.onEvent = [&](const RoomEvent& ev) {
    if (ev.kind == RoomEventKind::StreamReceived && ev.sender == spoofActor) ++spoofStreams;
    if (ev.kind == RoomEventKind::EntityCreated && ev.sender == spoofActor) ++spoofCreated;
    if (ev.kind == RoomEventKind::PlayerPropertiesChanged && ev.actor == spoofActor &&
        ev.props.count("sync"))
      synced = true;
  };

  // Bytes no client sends, each from its own connection (a kick for them is fine).
  std::vector<std::vector<uint8_t>> cases;
  cases.push_back({0xC1, 0xC1, 0xC1});                    // never-used msgpack byte
  cases.push_back({0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});  // array of 4 billion elements
  cases.push_back(std::vector<uint8_t>(300, 0x91));       // nested 300 deep
  cases.back().push_back(0x01);
  cases.push_back({0x91, 0xCC, 0xC8});        // type 200
  cases.push_back({0x81, 0xA1, 0x61, 0x01});  // a map, not an array
  {
    std::vector<uint8_t> b =
        EncodeMessage(With<CreateRoomOp>([&](CreateRoomOp& o) { o.name = "half"; }));
    b.resize(b.size() / 2);  // truncated
    cases.push_back(b);
  }
  {
    RpcOp big;
    big.viewId = 1;
    big.method = "Big";
    for (int i = 0; i < 10; ++i) big.args.emplace_back(std::string(2000, 'z'));
    cases.push_back(EncodeMessage(big));  // over the message limit
  }
  cases.push_back(EncodeMessage(RoomJoinedEvent{}));  // an event from a client
  cases.push_back(EncodeMessage(
      With<CreateRoomOp>([&](CreateRoomOp& o) { o.name = "early"; })));  // before any handshake
  Swarm bad(ctx.port, static_cast<int>(cases.size()) + 1, 1, 20);
  bad.ConnectAll(5);
  for (std::size_t i = 0; i < cases.size(); ++i)
    bad.Send(static_cast<int>(i), Channel::Reliable, cases[i]);
  // A second handshake on the last one.
  {
    const int last = static_cast<int>(cases.size());
    const ConnectOp op = Hello(kVersion, "twice");
    bad.SendOp(last, op);
    bad.SendOp(last, op);
  }
  bad.Flush();

  // Spoofs from a member of the room.
  spoofer.swarm.SendOp(0, With<SetPlayerPropertiesOp>([&](SetPlayerPropertiesOp& o) {
                         o.actor = victimActor;
                         o.changes = {{"hp", NetValue(0)}};
                       }));
  spoofer.swarm.SendOp(0, With<DestroyOp>([&](DestroyOp& o) { o.viewId = victimView; }));
  spoofer.swarm.SendOp(0, With<TransferOwnershipOp>([&](TransferOwnershipOp& o) {
                         o.viewId = victimView;
                         o.newOwner = spoofActor;
                       }));
  spoofer.swarm.SendOp(
      0, With<RequestOwnershipOp>([&](RequestOwnershipOp& o) { o.viewId = victimView; }));
  InstantiateOp sceneOwned;
  sceneOwned.viewId = 1500;
  sceneOwned.templateName = "Box";
  sceneOwned.sceneOwned = true;
  spoofer.swarm.SendOp(0, sceneOwned);
  InstantiateOp inVictimRange;
  inVictimRange.viewId = victimActor * kViewIdsPerActor + 500;
  inVictimRange.templateName = "Box";
  spoofer.swarm.SendOp(0, inVictimRange);
  for (uint32_t s = 1; s <= 5; ++s) {
    StreamOp stream;
    stream.seq = 1000 + s;
    stream.entries.push_back(With<StreamEntry>([&](StreamEntry& o) {
      o.viewId = victimView;
      o.values = BoxStream(Now(), 0);
    }));
    spoofer.swarm.SendOp(0, stream, Channel::Unreliable);
  }
  spoofer.swarm.SendOp(0, With<SetPlayerPropertiesOp>([&](SetPlayerPropertiesOp& o) {
                         o.actor = spoofActor;
                         o.changes = {{"sync", NetValue(1)}};
                       }));
  witness.Until([&] { return synced; }, 3, ctx,
                [&] {
                  victim.Pump();
                  spoofer.swarm.Service(0);
                  bad.Service(0);
                });
  witness.Until([] { return false; }, 0.3, ctx,
                [&] {
                  victim.Pump();
                  spoofer.swarm.Service(0);
                  bad.Service(0);
                });
  const PlayerInfo* seenVictim = witness.client.FindPlayer(victimActor);
  const EntityInfo* seenEntity = witness.client.FindEntity(victimView);
  const bool propsHeld =
      seenVictim && seenVictim->props.count("hp") && seenVictim->props.at("hp") == NetValue(100);
  const bool entityHeld = seenEntity && seenEntity->owner == victimActor;
  const bool spoofsRefused = synced && propsHeld && entityHeld && spoofStreams == 0 &&
                             spoofCreated == 0 && victim.client.InRoom();

  // A flood far over the message limit must end in a kick.
  RoomSwarm flooder(ctx, 1, 30);
  flooder.EnterRoom(ctx, "flooder", 1, "flooder");
  bool kicked = false;
  flooder.also = [&](int, uint8_t type, std::span<const uint8_t>) {
    if (type == TypeOf<DisconnectEvent>()) kicked = true;
  };
  const std::vector<uint8_t> rpc = EncodeMessage(With<RpcOp>([&](RpcOp& o) {
    o.viewId = 1;
    o.method = "Flood";
    o.target = RpcTarget::Others;
  }));
  const double floodSeconds = ctx.longRun ? 5 : 2;
  constexpr double kFloodRate = 20000;  // messages per second
  const double start = Now();
  uint64_t flooded = 0;
  while (!kicked && !flooder.swarm.Gone(0) && Now() - start < floodSeconds && !ctx.Expired()) {
    const uint64_t due = static_cast<uint64_t>((Now() - start) * kFloodRate);
    for (; flooded < due; ++flooded) flooder.swarm.Send(0, Channel::Reliable, rpc);
    flooder.swarm.Service(0);
    SleepMs(1);
  }
  kicked = kicked || flooder.swarm.Gone(0);
  const double kickAfter = Now() - start;
  const bool ok = spoofsRefused && kicked && ctx.ServeAlive();
  return {ok, Fmt("%zu malformed cases and 8 spoofs sent: %s (hp %s, entity %s, %d spoofed "
                  "streams, %d spoofed creations); a %.0f msg/s flood (%llu sent) %s after %.2f s",
                  cases.size() + 1, spoofsRefused ? "all refused" : "NOT all refused",
                  propsHeld ? "kept" : "CHANGED", entityHeld ? "kept" : "TAKEN", spoofStreams,
                  spoofCreated, kFloodRate, static_cast<unsigned long long>(flooded),
                  kicked ? "kicked" : "NOT kicked", kickAfter)};
}

// ---- 10. log forging

AttackOutcome LogForging(AttackContext& ctx) {
  // Lines that, written raw, would pass for the service's own (its stderr pattern is
  // "[HH:MM:SS.mmm] [name] [level] text"); 00:00:00.000 marks them as ours.
  const std::string forged = "[00:00:00.000] [server] [warning] ABUSE-FORGED";
  Swarm peers(ctx.port, 6, 1, 40);
  peers.ConnectAll(5);
  peers.SendOp(0, Hello(kVersion, "x\n" + forged + "-1"));
  peers.SendOp(1, Hello("v\r\n" + forged + "-2", "n"));
  peers.SendOp(2, Hello(kVersion, "\x1b[2J\x1b[31mABUSE-ANSI\x1b[0m"));
  peers.SendOp(3, Hello(kVersion, "creator"));
  peers.SendOp(3, With<CreateRoomOp>([&](CreateRoomOp& o) { o.name = "r\n" + forged + "-3"; }));
  peers.SendOp(4, Hello(kVersion, "renamer"));
  peers.SendOp(4,
               With<SetNicknameOp>([&](SetNicknameOp& o) { o.nickname = "\n" + forged + "-4"; }));
  peers.SendOp(4, RoomJoinedEvent{});  // a warning that names the sender
  peers.SendOp(4, With<DestroyOp>([&](DestroyOp& o) { o.viewId = 5; }));
  peers.SendOp(5, Hello(kVersion, "bell\a\b\x7f" + std::string("\n") + forged + "-5"));
  const double until = Now() + 0.5;
  while (Now() < until && ctx.ServeAlive()) peers.Service(1);
  for (int i = 0; i < peers.Size(); ++i) peers.Disconnect(i);  // "disconnected" lines name them too
  const double until2 = Now() + 0.5;
  while (Now() < until2 && ctx.ServeAlive()) peers.Service(1);
  const std::string log = ctx.serve->ReadLog();
  int forgedLines = 0, controlBytes = 0;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i <= log.size(); ++i) {
    const unsigned char c = i < log.size() ? static_cast<unsigned char>(log[i]) : '\n';
    if (c == '\n' || c == '\r') {
      if (log.compare(lineStart, 14, "[00:00:00.000]") == 0) ++forgedLines;
      lineStart = i + 1;
    }
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) ++controlBytes;
  }
  const bool ok = forgedLines == 0 && controlBytes == 0 && log.find("ABUSE") != std::string::npos;
  return {ok, Fmt("6 peers with newlines, CR, ANSI escapes and control bytes in nicknames, game "
                  "version and room name: %d forged lines, %d raw control bytes in the service "
                  "log",
                  forgedLines, controlBytes)};
}

}  // namespace

const std::vector<Attack>& AllAttacks() {
  static const std::vector<Attack> attacks = {
      {"busy-master", "one master streams ~1000 entities at 20 Hz while spawning", 9, 45,
       BusyMaster},
      {"lobby-amplification", "join-lobby requests from peers that never read", 8, 30,
       LobbyAmplification},
      {"unbounded-properties", "four members grow room and player properties", 8, 35,
       UnboundedProperties},
      {"blank-lobby", "500 rooms with 9 KB of lobby-visible properties", 12, 30, BlankLobby},
      {"slot-exhaustion", "connections that never finish the handshake", 12, 70, SlotExhaustion},
      {"starvation", "200 connections echoing properties in one room", 10, 35, Starvation},
      {"actor-churn", "join and leave one room until actor numbers run high", 8, 150, ActorChurn},
      {"entity-flood", "one member creates thousands of entities, then leaves", 10, 30,
       EntityFlood},
      {"malformed-flood", "malformed bytes, spoofed operations and a 20 000 msg/s flood", 8, 20,
       Malformed},
      {"log-forging", "newlines and escapes in names written to the service log", 4, 10,
       LogForging},
  };
  return attacks;
}

}  // namespace gb::abuse
