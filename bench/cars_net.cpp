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

#include "BenchRoom.h"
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

using bench_room::Arg;
using bench_room::Client;
using bench_room::DataDir;
using bench_room::kFrame;
using bench_room::Room;

using namespace gb;
using Clock = std::chrono::steady_clock;

constexpr float kPhysicsStep = 0.02f;  // s
constexpr int kClients = 4;
constexpr int kCars = 10;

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
  Room room(DataDir(argc, argv), kClients, 11);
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
