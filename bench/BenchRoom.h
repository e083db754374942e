// The benchmarks' room: a few complete client worlds and the room service in one process, each
// client's bytes counted at its transport, stepped in lockstep on a flat 400 m floor.
//
//   bench_room::Room room(bench_room::DataDir(argc, argv), 4, 7);
//   room.Run(2.0);  room[0].bytesSent ...
#pragma once

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/GameTypes.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"
#include "platform/net/protocol/LocalTransport.h"
#include "platform/net/server/RoomService.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"

namespace bench_room {

using namespace gb;
using Clock = std::chrono::steady_clock;

// A float slightly above 1/60, so whole seconds divided by it land just under a whole number of
// frames.
inline constexpr float kFrame = 1.0f / 60;  // s

// Counts what a client puts on the wire, under the network service's pacing.
class CountingTransport : public Transport {
 public:
  // The counter is not owned and must outlive the transport. Here it is the bytesSent of a Client.
  CountingTransport(std::unique_ptr<Transport> inner, std::size_t* bytes)
      : inner_(std::move(inner)), bytes_(bytes) {}
  bool Poll(TransportEvent& e) override { return inner_->Poll(e); }
  // Counts the payload as it is handed over, for every peer and channel; whatever the inner
  // transport adds to it stays out of the figure.
  void Send(PeerId peer, Channel channel, std::span<const uint8_t> bytes) override {
    *bytes_ += bytes.size();
    inner_->Send(peer, channel, bytes);
  }
  void Close(PeerId peer) override { inner_->Close(peer); }
  void Flush() override { inner_->Flush(); }
  std::string PeerName(PeerId peer) const override { return inner_->PeerName(peer); }

 private:
  std::unique_ptr<Transport> inner_;
  std::size_t* bytes_;
};

struct Client {
  std::unique_ptr<World> world;
  NetworkService* net = nullptr;
  std::size_t bytesSent = 0;
  double tickSeconds = 0;  // wall time in World::Tick
};

class Room {
 public:
  // clients worlds, seeded seedBase, seedBase + 1, ...
  Room(const std::filesystem::path& data, int clients, unsigned seedBase)
      : assets_(data), log_("server") {
    // The types are registered before the first world is built on these assets.
    game::RegisterAllTypes(assets_.types());
    listener_ = LocalTransport::Listen();
    service_ = std::make_unique<RoomService>(log_);
    service_->AddTransport(*listener_);
    for (int i = 0; i < clients; ++i) {
      auto c = std::make_unique<Client>();
      c->world = std::make_unique<World>(WorldOptions{.name = "client" + std::to_string(i),
                                                      .seed = seedBase + static_cast<unsigned>(i)},
                                         assets_);
      c->world->log().SetCapturing(false);
      InstallPhysics(*c->world);
      c->net = InstallNetworkService(*c->world);
      // The Client lives on the heap, so this address stays good when clients_ grows and moves its
      // pointers.
      std::size_t* counter = &c->bytesSent;
      LocalTransport* listener = listener_.get();
      // Each call makes a fresh connection on the same counter, so a client that connects again
      // keeps adding to its total.
      c->net->SetTransportFactory([listener, counter]() -> std::unique_ptr<Transport> {
        return std::make_unique<CountingTransport>(LocalTransport::Connect(*listener), counter);
      });
      Entity* floor = c->world->CreateEntity("Floor");
      // Scaled one unit high and centred at -0.5, a unit box has its top at y = 0.
      floor->transform().SetPosition({0, -0.5f, 0});
      floor->transform().SetLocalScale({400, 1, 400});
      floor->AddComponent<BoxCollider>();
      floor->SetLayer(9);
      clients_.push_back(std::move(c));
    }
  }
  // The worlds go first, while the service, listener and assets are still alive.
  ~Room() { clients_.clear(); }

  Client& operator[](int i) { return *clients_[static_cast<std::size_t>(i)]; }

  void Step(int frames = 1) {
    for (int f = 0; f < frames; ++f) {
      now_ += kFrame;
      service_->Poll(now_);
      for (auto& c : clients_) {
        // Only the world's tick is timed; the service's polls stay out of tickSeconds.
        const auto t0 = Clock::now();
        c->world->Tick(kFrame);
        c->tickSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
      }
      // The second poll at the same time gives the service a turn at what the clients sent in this
      // frame, instead of one frame later.
      service_->Poll(now_);
    }
  }
  // The half rounds to the nearest frame: 2.0 / kFrame is about 119.99999, which would truncate to
  // 119 and now gives 120.
  void Run(double seconds) { Step(static_cast<int>(seconds / kFrame + 0.5)); }
  template <class Pred>
  bool RunUntil(Pred pred, double maxSeconds) {
    // The condition is tested before each step, so one that already holds costs no frame; the call
    // after the loop sees the last step's result.
    for (int i = 0; i < static_cast<int>(maxSeconds / kFrame); ++i) {
      if (pred()) return true;
      Step();
    }
    return pred();
  }

 private:
  // Destruction runs from the bottom up, so keep this order: clients, service, listener, log, then
  // assets.
  Assets assets_;
  Logger log_;
  std::unique_ptr<LocalTransport> listener_;
  std::unique_ptr<RoomService> service_;
  std::vector<std::unique_ptr<Client>> clients_;
  double now_ = 0;
};

inline std::filesystem::path DataDir(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--data") == 0) return argv[i + 1];
  const std::filesystem::path exe = std::filesystem::absolute(argv[0]).parent_path();
  // The first candidate with a templates directory wins; if none has one, the relative "data" is
  // returned unchecked.
  for (const auto& p : {exe / "../../data", exe / "../data", std::filesystem::path("data")})
    if (std::filesystem::exists(p / "templates")) return p;
  return "data";
}

// The first match wins. Text that is not a number gives 0, not def, since atof reports no error.
inline double Arg(int argc, char** argv, const char* name, double def) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atof(argv[i + 1]);
  return def;
}

}  // namespace bench_room
