// Several worlds, each with its own NetworkService, against one room service in the same process,
// stepped in lockstep; plus the recording components the test data uses.
#pragma once

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/EngineTypes.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"
#include "platform/net/protocol/FaultyTransport.h"
#include "platform/net/protocol/LocalTransport.h"
#include "platform/net/server/RoomService.h"

namespace gb::test {

// Null goes in and null comes out, so IdOf(client.Spawned(id)) can be written in one go. Check the
// result, or the entity, before following it when the entity may be absent.
inline NetworkIdentity* IdOf(Entity* e) {
  return e ? e->GetComponent<NetworkIdentity>() : nullptr;
}

// Records the network callbacks and remote calls it gets; streams `value` (and reads one value
// more than it writes, which must come back Nil).
class Probe : public NetworkBehaviour, public StreamObserver {
  GB_COMPONENT(Probe, NetworkBehaviour)
 public:
  // Prefix of this probe's Journal entries, which tells probes of different worlds and scenes
  // apart.
  std::string label;
  std::string loadOnJoin;  // scene to LoadLevel when the room is joined
  // Entries without the label, for this probe only. They go when the probe is destroyed, for
  // instance by a scene change; Journal keeps its own copies.
  std::vector<std::string> events;
  int pings = 0;
  std::vector<int> pingSenders;
  float damage = 0;
  std::string lastAttacker;
  NetValue::Array allTypes;  // the arguments AllTypes received, re-packed
  int value = 0;             // streamed
  int reads = 0;
  // Starts as a string so that a Nil found here later proves a read took place and ran past the
  // end of the data.
  NetValue extra = NetValue("unset");
  std::vector<int> ownerChanges;  // previous owners, in order

  void Awake() override {
    // A remote call finds its method by this name, so the string must match the one given to
    // Rpc().
    RegisterRpc("Ping", &Probe::Ping);
    RegisterRpc("TakeDamage", &Probe::TakeDamage);
    RegisterRpc("AllTypes", &Probe::AllTypes);
  }
  void Ping(const RpcInfo& info) {
    // Written straight to the journal rather than through Note, so a ping shows in pings and
    // Journal() but not in events or Count().
    Journal().push_back(label + ":Ping");
    ++pings;
    pingSenders.push_back(info.senderActorNr);
  }
  void TakeDamage(float amount, std::string from) {
    damage += amount;
    lastAttacker = std::move(from);
  }
  void AllTypes(int i, float f, bool b, const std::string& s, Vector3 v, Quaternion q, NetValue any,
                NetValue::Array list, const RpcInfo& info) {
    // Eight arguments, then the sender's actor number at index 8. The received list stays one
    // nested element at index 7.
    allTypes = {i, f, b, s, v, q, any, list, info.senderActorNr};
  }

  void OnStreamWrite(NetStream& s) override { s.Send(value); }
  void OnStreamRead(NetStream& s) override {
    // Values come back in the order they were sent, so the first Receive matches the single Send
    // above and the second finds nothing left.
    value = s.Receive().AsInt();
    extra = s.Receive();
    ++reads;
  }

  void OnConnectedToMaster() override { Note("ConnectedToMaster"); }
  void OnJoinedLobby() override { Note("JoinedLobby"); }
  void OnRoomListUpdate(const std::vector<NetRoom>& rooms) override {
    Note("RoomList:" + std::to_string(rooms.size()));
  }
  void OnCreatedRoom() override { Note("CreatedRoom"); }
  void OnJoinedRoom() override {
    Note("JoinedRoom");
    if (loadOnJoin.empty()) return;
    network()->LoadLevel(loadOnJoin);
    // Asked in the same callback as LoadLevel, before the frame goes on, so the entry shows
    // whether the queue is held from the very start of the load.
    Note(network()->isMessageQueueRunning() ? "QueueRunning" : "QueueHeld");
  }
  void OnCreateRoomFailed(FailReason r, const std::string&) override {
    Note(std::string("CreateFailed:") + ToString(r));
  }
  void OnJoinRoomFailed(FailReason r, const std::string&) override {
    Note(std::string("JoinFailed:") + ToString(r));
  }
  void OnLeftRoom() override { Note("LeftRoom"); }
  void OnPlayerEnteredRoom(const NetPlayer& p) override { Note("Entered:" + p.nickname); }
  void OnPlayerLeftRoom(const NetPlayer& p) override {
    // The player count is taken inside the callback, so the entry also shows whether the list
    // still held the leaver at that moment.
    Note("Left:" + p.nickname + ":" + std::to_string(network()->playerList().size()));
  }
  void OnMasterClientSwitched(const NetPlayer& p) override { Note("Master:" + p.nickname); }
  void OnPlayerPropertiesUpdate(const NetPlayer& p, const NetProperties& changed) override {
    Note("PlayerProps:" + p.nickname + ":" + ToString(changed));
  }
  void OnRoomPropertiesUpdate(const NetProperties& changed) override {
    Note("RoomProps:" + ToString(changed));
  }
  void OnDisconnected(DisconnectReason cause) override {
    Note(std::string("Disconnected:") + ToString(cause));
  }
  void OnOwnershipChanged(int previous) override { ownerChanges.push_back(previous); }

  // Every Probe's events, as "label:event", across worlds (outlives destroyed probes).
  static std::vector<std::string>& Journal() {
    // One list for the whole process, shared by all probes. The NetWorlds constructor empties it,
    // so a test does not see entries of the one before.
    static std::vector<std::string> journal;
    return journal;
  }
  void Note(std::string event) {
    // The journal entry has to be built first, since the next line moves the string away.
    Journal().push_back(label + ":" + event);
    events.push_back(std::move(event));
  }

  int Count(const std::string& event) const {
    // Whole entries are compared, not parts: "Entered:bob" does not count "Entered:bobby".
    return static_cast<int>(std::count(events.begin(), events.end(), event));
  }

  static void Reflect(TypeBuilder<Probe>& t) {
    // Only these two fields are described to the type system, so scene data can set them; the rest
    // is filled in at run time.
    t.Field("label", &Probe::label).Field("loadOnJoin", &Probe::loadOnJoin);
  }
};

// Streams `value` and tells its identity whether it rests, as a sleeping prop does.
class Sleeper : public NetworkBehaviour, public StreamObserver, public RestState {
  GB_COMPONENT(Sleeper, NetworkBehaviour)
 public:
  int value = 0;
  std::string payload;  // sent after value when not empty
  bool resting = false;
  int reads = 0;
  void OnStreamWrite(NetStream& s) override {
    s.Send(value);
    // The reader below takes only the value, so a payload makes the message larger without
    // changing what the receiver stores.
    if (!payload.empty()) s.Send(payload);
  }
  void OnStreamRead(NetStream& s) override {
    value = s.Receive().AsInt();
    ++reads;
  }
  bool IsAtRest() const override { return resting; }
  static void Reflect(TypeBuilder<Sleeper>&) {}
};

// Sits before the NetworkIdentity on its entity and notes what the identity says in Awake.
class EarlyReader : public Component {
  GB_COMPONENT(EarlyReader, Component)
 public:
  // The starting values are ones a bound identity would not report, so a test can tell when Awake
  // did not run or ran too early.
  int viewId = -1;
  bool isMine = false;
  int owner = -1;
  std::size_t dataSize = 0;
  void Awake() override {
    // The entity must carry a NetworkIdentity as well; the result is used without a check.
    auto* id = GetComponent<NetworkIdentity>();
    viewId = id->viewId();
    isMine = id->isMine();
    owner = id->ownerActorNr();
    dataSize = id->instantiationData().size();
  }
};

struct RawPeer {
  // Declared before client, which is built on this logger: members are destroyed in reverse order,
  // so the client goes first.
  std::unique_ptr<Logger> log;
  std::unique_ptr<RoomClient> client;
  std::vector<RoomEvent> events;
};

struct NetClient {
  std::string name;
  std::unique_ptr<World> world;
  NetworkService* net = nullptr;
  // Stays null unless Add was given some loss, delay or jitter, and is set only when the service
  // asks for a transport. It does not own the object.
  FaultyTransport* faults = nullptr;

  // Hence the two spellings in the tests: b->JoinRoom() talks to the network service, b.Logged()
  // to this struct.
  NetworkService* operator->() const { return net; }
  // The scene's Probe on the identity with view id 1 (a detached stand-in if there is none, so
  // that a broken build fails the test instead of crashing it).
  Probe* manager() const {
    // Looked up on each call because loading a scene replaces the probe. Do not keep the pointer
    // across a load.
    NetworkIdentity* id = net->Find(1);
    if (Probe* p = id ? id->GetComponent<Probe>() : nullptr) return p;
    ADD_FAILURE() << name << " has no scene identity with view id 1";
    static Probe standIn;
    return &standIn;
  }
  Entity* Spawned(int viewId) const {
    NetworkIdentity* id = net->Find(viewId);
    return id ? &id->entity() : nullptr;
  }
  bool Logged(const std::string& needle) const {
    // Matches any part of any captured line, so a message from earlier in the test counts too.
    for (const LogLine& l : world->log().Capture()) {
      if (l.text.find(needle) != std::string::npos) return true;
    }
    return false;
  }
};

class NetWorlds {
 public:
  static constexpr float kFrame = 0.02f;  // s

  NetWorlds() : serviceLog("service"), assets(GRAVBOX_TEST_DIR "/platform/net/data") {
    // The types have to be known before Add loads a scene that names them.
    RegisterEngineTypes(assets.types());
    RegisterNetTypes(assets.types());
    assets.types().Add<Probe>();
    assets.types().Add<EarlyReader>();
    assets.types().Add<Sleeper>();
    Probe::Journal().clear();
    listener = LocalTransport::Listen();
    service = std::make_unique<RoomService>(serviceLog);
    service->AddTransport(*listener);
  }
  ~NetWorlds() {
    clients.clear();  // worlds first: their transports point at the listener
    raws.clear();
  }

  // A world with the scene loaded and its NetworkService pointed at the service.
  NetClient& Add(const std::string& name, FaultSettings faults = {}, uint64_t seed = 1,
                 const std::string& scene = "Lobby") {
    auto c = std::make_unique<NetClient>();
    c->name = name;
    WorldOptions o;
    o.name = name;
    c->world = std::make_unique<World>(o, assets);
    c->net = InstallNetworkService(*c->world);
    c->net->SetNickName(name);
    // The factory below outlives this function, so it captures the heap address, which stays the
    // same when the unique_ptr moves into clients.
    NetClient* raw = c.get();
    c->net->SetTransportFactory([this, raw, faults, seed]() -> std::unique_ptr<Transport> {
      std::unique_ptr<Transport> t = LocalTransport::Connect(*listener);
      // With all settings at zero the plain local transport is used, and seed has no effect.
      if (faults.lossPercent > 0 || faults.delayMs > 0 || faults.jitterMs > 0) {
        // The wrapper reads the fixture's clock, not real time, so a delay of 100 ms passes in
        // five steps of 0.02 s, however fast the test runs.
        auto f =
            std::make_unique<FaultyTransport>(std::move(t), faults, seed, [this] { return now; });
        // Must come before the move, which leaves f empty.
        raw->faults = f.get();
        t = std::move(f);
      }
      return t;
    });
    // An empty name gives a world with no scene loaded, in which manager() has no identity to
    // find.
    if (!scene.empty()) c->world->LoadSceneNow(scene);
    clients.push_back(std::move(c));
    return *clients.back();
  }

  // A bare room client beside the worlds, for traffic no NetworkService would send.
  RawPeer& Raw(const std::string& name) {
    auto p = std::make_unique<RawPeer>();
    p->log = std::make_unique<Logger>(name);
    p->client = std::make_unique<RoomClient>(*p->log);
    p->client->ConnectLocal(*listener, "1.0", name);
    raws.push_back(std::move(p));
    RawPeer& r = *raws.back();
    // Waits for the lobby only; joining a room is left to the test.
    EXPECT_TRUE(StepUntil([&] { return r.client->State() == ClientState::ConnectedToLobby; }));
    return r;
  }

  void Step() {
    // The clock moves first, then the service polls, then the worlds tick. Answers from this poll
    // can reach a world in the same step, while what a world sends now waits for the service's
    // next poll.
    now += kFrame;
    service->Poll(now);
    for (auto& c : clients) c->world->Tick(kFrame);
    for (auto& r : raws) {
      r->client->Poll(now);
      RoomEvent ev;
      while (r->client->NextEvent(ev)) r->events.push_back(ev);
    }
  }
  bool StepUntil(const std::function<bool()>& done, int maxSteps = 1500) {
    for (int i = 0; i < maxSteps; ++i) {
      // Tested before stepping, so a condition that already holds costs no time. The limit of 1500
      // steps is 30 s of simulated time; a timeout only returns false, and the caller has to check
      // it.
      if (done()) return true;
      Step();
    }
    return done();
  }
  void Settle(int steps = 40) {
    // Runs the full number of frames whatever happens, 0.8 s by default. This is what a check that
    // something did not arrive needs, as there is no condition to wait for.
    for (int i = 0; i < steps; ++i) Step();
  }

  NetClient& Connect(const std::string& name, FaultSettings faults = {}, uint64_t seed = 1,
                     const std::string& scene = "Lobby") {
    NetClient& c = Add(name, faults, seed, scene);
    EXPECT_TRUE(c->ConnectUsingSettings("1.0"));
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void. After a failure the client is still returned.
    EXPECT_TRUE(StepUntil([&] { return c->inLobby(); })) << name << " never reached the lobby";
    return c;
  }
  NetClient& Host(const std::string& name, const std::string& room = "R", FaultSettings faults = {},
                  uint64_t seed = 1) {
    NetClient& c = Connect(name, faults, seed);
    EXPECT_TRUE(c->CreateRoom(room, RoomOptions{}));
    EXPECT_TRUE(StepUntil([&] { return c->inRoom(); })) << name << " could not create " << room;
    return c;
  }
  NetClient& Join(const std::string& name, const std::string& room = "R", FaultSettings faults = {},
                  uint64_t seed = 1, const std::string& scene = "Lobby") {
    NetClient& c = Connect(name, faults, seed, scene);
    EXPECT_TRUE(c->JoinRoom(room));
    EXPECT_TRUE(StepUntil([&] { return c->inRoom(); })) << name << " could not join " << room;
    // Ten more frames, 0.2 s, let the newcomer build what the room already holds and let the
    // others hear of the arrival before the test goes on.
    Settle(10);
    return c;
  }

  Logger serviceLog;
  Assets assets;
  std::unique_ptr<LocalTransport> listener;
  std::unique_ptr<RoomService> service;
  double now = 0;
  // Held by pointer so that the references Add, Host and Join return stay valid as the vector
  // grows.
  std::vector<std::unique_ptr<NetClient>> clients;
  std::vector<std::unique_ptr<RawPeer>> raws;
};

}  // namespace gb::test
