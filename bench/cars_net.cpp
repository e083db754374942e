// Cars on the network: a room of 4 clients in one process (the room service in-process), 10 cars
// (hatchbacks and pickups) made by the master on one flat yard, each driven by one of the clients
// with scripted input: full throttle and a slow weave of the steering, braking now and then. Prints
// the world's cost per physics step (every client's frame over its steps, averaged over the four
// clients) with the ten raycast cars driving and in the same room before they were made, and what
// each driven car's pose stream costs its driver at the transport.
//
//   build/bench/bench_cars_net [--data DIR] [--seconds S]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/GameTypes.h"
#include "game/vehicles/CarControlCS.h"
#include "platform/engine/World.h"
#include "platform/input/VirtualInput.h"
#include "platform/net/NetworkService.h"
#include "platform/net/protocol/LocalTransport.h"
#include "platform/net/server/RoomService.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace {

using namespace gb;
using Clock = std::chrono::steady_clock;

constexpr float kFrame = 1.0f / 60;    // s
constexpr float kPhysicsStep = 0.02f;  // s
constexpr int kClients = 4;
constexpr int kCars = 10;

// Counts what a client puts on the wire, under the network service's pacing.
class CountingTransport : public Transport {
 public:
  CountingTransport(std::unique_ptr<Transport> inner, std::size_t* bytes)
      : inner_(std::move(inner)), bytes_(bytes) {}
  bool Poll(TransportEvent& e) override { return inner_->Poll(e); }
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
  explicit Room(const std::filesystem::path& data) : assets_(data), log_("server") {
    game::RegisterAllTypes(assets_.types());
    listener_ = LocalTransport::Listen();
    service_ = std::make_unique<RoomService>(log_);
    service_->AddTransport(*listener_);
    for (int i = 0; i < kClients; ++i) {
      auto c = std::make_unique<Client>();
      c->world = std::make_unique<World>(
          WorldOptions{.name = "client" + std::to_string(i), .seed = 11u + i}, assets_);
      c->world->log().SetCapturing(false);
      InstallPhysics(*c->world);
      c->net = InstallNetworkService(*c->world);
      std::size_t* counter = &c->bytesSent;
      LocalTransport* listener = listener_.get();
      c->net->SetTransportFactory([listener, counter]() -> std::unique_ptr<Transport> {
        return std::make_unique<CountingTransport>(LocalTransport::Connect(*listener), counter);
      });
      Entity* floor = c->world->CreateEntity("Floor");
      floor->transform().SetPosition({0, -0.5f, 0});
      floor->transform().SetLocalScale({400, 1, 400});
      floor->AddComponent<BoxCollider>();
      floor->SetLayer(9);
      clients_.push_back(std::move(c));
    }
  }
  ~Room() { clients_.clear(); }

  Client& operator[](int i) { return *clients_[static_cast<std::size_t>(i)]; }

  void Step(int frames = 1) {
    for (int f = 0; f < frames; ++f) {
      now_ += kFrame;
      service_->Poll(now_);
      for (auto& c : clients_) {
        const auto t0 = Clock::now();
        c->world->Tick(kFrame);
        c->tickSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
      }
      service_->Poll(now_);
    }
  }
  void Run(double seconds) { Step(static_cast<int>(seconds / kFrame + 0.5)); }
  template <class Pred>
  bool RunUntil(Pred pred, double maxSeconds) {
    for (int i = 0; i < static_cast<int>(maxSeconds / kFrame); ++i) {
      if (pred()) return true;
      Step();
    }
    return pred();
  }

 private:
  Assets assets_;
  Logger log_;
  std::unique_ptr<LocalTransport> listener_;
  std::unique_ptr<RoomService> service_;
  std::vector<std::unique_ptr<Client>> clients_;
  double now_ = 0;
};

std::filesystem::path DataDir(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--data") == 0) return argv[i + 1];
  const std::filesystem::path exe = std::filesystem::absolute(argv[0]).parent_path();
  for (const auto& p : {exe / "../../data", exe / "../data", std::filesystem::path("data")})
    if (std::filesystem::exists(p / "templates")) return p;
  return "data";
}

double Arg(int argc, char** argv, const char* name, double def) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atof(argv[i + 1]);
  return def;
}

double PerStepMs(Room& room, double seconds) {
  double total = 0;
  for (int i = 0; i < kClients; ++i) total += room[i].tickSeconds;
  return total / kClients / (seconds / kPhysicsStep) * 1e3;
}

void ResetCounters(Room& room) {
  for (int i = 0; i < kClients; ++i) {
    room[i].tickSeconds = 0;
    room[i].bytesSent = 0;
  }
}

std::size_t BytesSent(Room& room) {
  std::size_t total = 0;
  for (int i = 0; i < kClients; ++i) total += room[i].bytesSent;
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  Log::SetStderrLevel(LogLevel::Warn);
  const double seconds = Arg(argc, argv, "--seconds", 20);
  Room room(DataDir(argc, argv));
  Client& master = room[0];

  for (int i = 0; i < kClients; ++i) room[i].net->ConnectUsingSettings("bench-cars");
  room.RunUntil(
      [&] {
        for (int i = 0; i < kClients; ++i)
          if (!room[i].net->inLobby()) return false;
        return true;
      },
      10);
  master.net->CreateRoom("Cars", {});
  room.RunUntil([&] { return master.net->inRoom(); }, 5);
  for (int i = 1; i < kClients; ++i) room[i].net->JoinRoom("Cars");
  room.RunUntil(
      [&] {
        for (int i = 0; i < kClients; ++i)
          if (!room[i].net->inRoom()) return false;
        return true;
      },
      10);
  room.Run(1);

  // Without cars: the same room, idle.
  ResetCounters(room);
  room.Run(seconds);
  const double withoutMs = PerStepMs(room, seconds);
  const double withoutRate = BytesSent(room) / seconds;

  // Ten cars 40 m apart on a ring, so their weaving paths never meet; car k is driven by client
  // k mod 4, which asks for it as a driver getting in does.
  std::vector<int> ids;
  for (int k = 0; k < kCars; ++k) {
    const float a = static_cast<float>(k) * 6.2831853f / kCars;
    const Vector3 at{std::cos(a) * 64, 0.8f, std::sin(a) * 64};
    Entity* e = master.net->InstantiateRoomObject(
        k % 2 ? "Pickup" : "Hatchback", at, Quaternion::Euler(0, static_cast<float>(k) * 36, 0));
    if (e) ids.push_back(e->GetComponent<NetworkIdentity>()->viewId());
  }
  room.Run(2);
  for (std::size_t k = 0; k < ids.size(); ++k)
    if (NetworkIdentity* id = room[static_cast<int>(k % kClients)].net->Find(ids[k]))
      id->RequestOwnership();
  room.Run(1);
  int driven = 0;
  std::vector<game::CarControlCS*> drivers;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    NetworkIdentity* id = room[static_cast<int>(k % kClients)].net->Find(ids[k]);
    if (!id || !id->isMine()) continue;
    auto* car = id->GetComponent<game::CarControlCS>();
    car->canDrive = true;
    drivers.push_back(car);
    ++driven;
  }

  // Scripted input per client: throttle, the wheel weaving with its own period, a second's brake
  // every eight.
  ResetCounters(room);
  const int frames = static_cast<int>(seconds / kFrame);
  double t = 0;
  double speedSum = 0;
  long speedSamples = 0;
  for (int f = 0; f < frames; ++f, t += kFrame) {
    for (int i = 0; i < kClients; ++i) {
      VirtualInput& input = room[i].world->input();
      const bool braking = std::fmod(t + i, 8.0) > 7.0;
      input.SetAxis("Vertical", braking ? 0.0f : 1.0f);
      input.SetAxis("Horizontal", static_cast<float>(0.6 * std::sin(t * 6.2831853 / (5 + i))));
      input.SetButton("Jump", braking);
    }
    room.Step();
    for (game::CarControlCS* car : drivers) speedSum += car->currentSpeed;
    speedSamples += static_cast<long>(drivers.size());
  }
  const double withMs = PerStepMs(room, seconds);
  const double withRate = BytesSent(room) / seconds;
  const double perCar = driven > 0 ? (withRate - withoutRate) / driven : 0;

  std::printf("cars: %zu made, %d driven by %d clients, %.0f mph on average\n", ids.size(), driven,
              kClients, speedSamples > 0 ? speedSum / speedSamples : 0.0);
  std::printf("step with cars: %.3f ms\n", withMs);
  std::printf("step without: %.3f ms\n", withoutMs);
  std::printf("per car: %.0f B/s\n", perCar);
  std::printf("all four worlds together: %.3f ms a step with the cars, %.3f ms without\n",
              withMs * kClients, withoutMs * kClients);
  std::printf("room upstream: %.0f B/s with the cars, %.0f B/s without\n", withRate, withoutRate);
  return 0;
}
