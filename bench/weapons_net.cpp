// Weapons on the network: a room of 4 headless game clients in one process (the room service
// in-process) on "Desert", every player holding "Fire" with the rifle in slot 1 (M4A1) for 30 s
// of game time, reloading when the clip runs dry. Counts what each client's transport is asked
// to send: the remote calls (shots' "ParticleHit", "TakeDamage", "TakeDamageProp") and all bytes
// (the pose, animation and weapon streams, the calls, pings).
//
//   build/bench/bench_weapons_net [--data DIR] [--seconds 30]
//
// Prints `rpcs: X per s per client` and `bytes: Y B/s per client`.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/GameClient.h"
#include "game/weapons/WeaponManager.h"
#include "platform/core/Log.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkService.h"
#include "platform/net/protocol/LocalTransport.h"
#include "platform/net/protocol/Protocol.h"
#include "platform/net/server/RoomService.h"

using namespace gb;

namespace {

// Builds a room service and its game clients on one thread and steps them by a fixed frame, so
// results rest on game time and not on the wall clock. Each client reaches the service through a
// counting transport that adds to that client's own tally and passes the traffic on. main works in
// phases: connect and join, wait until each client has its character, let things settle, hand out
// the rifle, clear the tallies, hold fire, then print. Only the firing phase is measured, because
// the tallies are cleared just before it and read right after it.
constexpr float kWeaponsFrame = 1.0f / 60;  // s
constexpr int kWeaponsClients = 4;
constexpr int kRifleSlot = 1;  // M4A1

// One client's tally. rpcs equals the sum of byName, since Send raises both together; bytes also
// covers messages that are not remote calls.
struct WeaponsCounts {
  std::size_t bytes = 0;
  std::size_t rpcs = 0;
  std::map<std::string, std::size_t> byName;
};

// Counts what a client puts on the wire (one protocol message per Send), and its remote calls.
class WeaponsCountingTransport : public Transport {
 public:
  // Owns inner but only borrows counts, which must stay alive and in place as long as the
  // transport does.
  WeaponsCountingTransport(std::unique_ptr<Transport> inner, WeaponsCounts* counts)
      : inner_(std::move(inner)), counts_(counts) {}
  bool Poll(TransportEvent& e) override { return inner_->Poll(e); }
  void Send(PeerId peer, Channel channel, std::span<const uint8_t> bytes) override {
    // Counted before decoding, so a message that fails to decode still adds its size. This is the
    // size handed to the transport, without anything a layer below might add.
    counts_->bytes += bytes.size();
    NetMessage msg;
    if (DecodeMessage(bytes, msg) == DecodeError::None)
      if (const auto* rpc = std::get_if<RpcOp>(&msg)) {
        ++counts_->rpcs;
        ++counts_->byName[rpc->method];
      }
    inner_->Send(peer, channel, bytes);
  }
  void Close(PeerId peer) override { inner_->Close(peer); }
  void Flush() override { inner_->Flush(); }
  std::string PeerName(PeerId peer) const override { return inner_->PeerName(peer); }

 private:
  std::unique_ptr<Transport> inner_;
  WeaponsCounts* counts_;
};

// A --data value wins and is returned without checking that it exists. Otherwise the first
// candidate holding a templates folder is taken: run as build/bench/bench_weapons_net, the first
// one tried is the data folder beside build.
std::filesystem::path WeaponsDataDir(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--data") == 0) return argv[i + 1];
  const std::filesystem::path exe = std::filesystem::absolute(argv[0]).parent_path();
  for (const auto& p : {exe / "../../data", exe / "../data", std::filesystem::path("data")})
    if (std::filesystem::exists(p / "templates")) return p;
  return "data";
}

// The loop stops one short of the end because a flag needs a value after it; a flag in last place
// is ignored and def is returned.
double WeaponsArg(int argc, char** argv, const char* name, double def) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atof(argv[i + 1]);
  return def;
}

}  // namespace

int main(int argc, char** argv) {
  Log::SetStderrLevel(LogLevel::Warn);
  const double seconds = WeaponsArg(argc, argv, "--seconds", 30);
  Logger serviceLog("service");
  std::unique_ptr<LocalTransport> listener = LocalTransport::Listen();
  RoomService service(serviceLog);
  service.AddTransport(*listener);
  app::GameData data(WeaponsDataDir(argc, argv));

  // The counters outlive the clients: a client's goodbye on shutdown still goes through them.
  std::vector<WeaponsCounts> counts(kWeaponsClients);
  std::vector<std::unique_ptr<app::GameClient>> clients;
  for (int i = 0; i < kWeaponsClients; ++i) {
    app::ClientConfig config;
    config.name = "client" + std::to_string(i);
    config.seed = 11u + static_cast<uint64_t>(i);
    config.headless = true;
    config.profileDir =
        std::filesystem::temp_directory_path() / ("gravbox-bench-weapons-" + std::to_string(i));
    config.server = ServerAddress{.inProcess = true};
    config.inProcessListener = listener.get();
    config.prepareStore = [](SettingsStore& store) { store.SetInt("result_gdpr", 1); };
    clients.push_back(std::make_unique<app::GameClient>(data, config));
    clients.back()->world().log().SetCapturing(false);
    // Stays valid because counts has its full size from the start and is never resized.
    WeaponsCounts* c = &counts[static_cast<std::size_t>(i)];
    LocalTransport* l = listener.get();
    // Set before ConnectUsingSettings, so the client's first link is already wrapped. The pointers
    // are captured by value since c and l end with this loop pass; every transport the factory
    // makes for this client adds to the same tally.
    clients.back()->net().SetTransportFactory([l, c]() -> std::unique_ptr<Transport> {
      return std::make_unique<WeaponsCountingTransport>(LocalTransport::Connect(*l), c);
    });
  }
  double now = 0;
  auto step = [&] {
    now += kWeaponsFrame;
    // Polling before and after the clients lets the service take up in this same frame what they
    // send during their ticks.
    service.Poll(now);
    for (auto& c : clients) c->Tick(kWeaponsFrame);
    service.Poll(now);
  };

  for (int i = 0; i < kWeaponsClients; ++i) {
    clients[static_cast<std::size_t>(i)]->net().SetNickName("Shooter" + std::to_string(i));
    clients[static_cast<std::size_t>(i)]->net().ConnectUsingSettings("bench-weapons");
  }
  std::vector<Entity*> characters(kWeaponsClients, nullptr);
  std::vector<bool> loading(kWeaponsClients, false);
  bool created = false, joined = false;
  auto allCharacters = [&] {
    for (Entity* e : characters)
      if (!e) return false;
    return true;
  };
  // At most 1800 frames, which is 30 s of game time at 60 frames a second.
  for (int f = 0; f < 60 * 30 && !allCharacters(); ++f) {
    NetworkService& host = clients[0]->net();
    if (!created && host.inLobby()) {
      RoomOptions room;
      room.maxPlayers = 4;
      room.props = {{"Map", NetValue("Desert")}, {"GameMode", NetValue(0)}};
      host.CreateRoom("Weapons", room);
      created = true;
    }
    // Once the host is inside, the room exists and can be joined by name; the loop starts at 1
    // because client 0 is the host.
    if (!joined && host.inRoom()) {
      for (int i = 1; i < kWeaponsClients; ++i)
        if (clients[static_cast<std::size_t>(i)]->net().inLobby())
          clients[static_cast<std::size_t>(i)]->net().JoinRoom("Weapons");
      joined = true;
    }
    for (int i = 0; i < kWeaponsClients; ++i) {
      app::GameClient& c = *clients[static_cast<std::size_t>(i)];
      if (c.net().inRoom() && !loading[static_cast<std::size_t>(i)]) {
        c.net().LoadLevel("Desert");
        loading[static_cast<std::size_t>(i)] = true;
      }
      if (!loading[static_cast<std::size_t>(i)] || characters[static_cast<std::size_t>(i)])
        continue;
      // A client's world may also hold the other players' characters, so isMine picks out its own.
      // Requiring a WeaponManager here is what lets the arming loop below use it without a null
      // check.
      for (Entity* p : c.world().FindAllWithTag("Player")) {
        auto* id = p->GetComponent<NetworkIdentity>();
        if (id && id->isMine() && p->GetComponent<game::WeaponManager>())
          characters[static_cast<std::size_t>(i)] = p;
      }
    }
    step();
  }
  if (!allCharacters()) {
    std::fprintf(stderr, "not every client has its character after 30 s\n");
    return 1;
  }
  for (int i = 0; i < 60; ++i) step();  // everyone sees everyone

  for (int i = 0; i < kWeaponsClients; ++i) {
    auto* weapons = characters[static_cast<std::size_t>(i)]->GetComponent<game::WeaponManager>();
    weapons->AddWeapon(kRifleSlot);
    weapons->ChangeWeapon(kRifleSlot);
  }
  // Half a second for the weapon change, so that its traffic falls before the tallies are cleared.
  for (int i = 0; i < 30; ++i) step();
  // Drops the traffic of joining, loading and arming. Assigning in place keeps the transports'
  // pointers into counts valid.
  for (auto& c : counts) c = WeaponsCounts{};
  for (auto& c : clients) c->world().input().SetButton("Fire", true);
  // The 0.5 rounds to the nearest frame: the float 1/60 is slightly too large, so 30 s gives just
  // under 1800, which plain truncation would turn into 1799.
  const int frames = static_cast<int>(seconds / kWeaponsFrame + 0.5);
  for (int f = 0; f < frames; ++f) step();
  for (auto& c : clients) c->world().input().SetButton("Fire", false);

  // Summed while the clients are still alive, so their goodbyes are not in the totals.
  std::size_t rpcs = 0, bytes = 0;
  std::map<std::string, std::size_t> byName;
  for (const WeaponsCounts& c : counts) {
    rpcs += c.rpcs;
    bytes += c.bytes;
    for (const auto& [name, n] : c.byName) byName[name] += n;
  }
  std::printf("%d clients on Desert, each holding Fire with slot %d for %.0f s\n", kWeaponsClients,
              kRifleSlot, seconds);
  for (int i = 0; i < kWeaponsClients; ++i)
    std::printf("client %d: %zu remote calls, %zu B sent\n", i,
                counts[static_cast<std::size_t>(i)].rpcs,
                counts[static_cast<std::size_t>(i)].bytes);
  std::printf("remote calls by name (all clients):");
  for (const auto& [name, n] : byName) std::printf(" %s %zu", name.c_str(), n);
  std::printf("\n");
  // Dividing by seconds, a double, keeps the fraction: 4860 calls in 30 s from 4 clients would
  // print 40.50.
  std::printf("rpcs: %.2f per s per client\n", rpcs / seconds / kWeaponsClients);
  std::printf("bytes: %.0f B/s per client\n", bytes / seconds / kWeaponsClients);
  return 0;
}
