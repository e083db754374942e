// Props on the network: a room of 4 clients in one process (the room service in-process), 300
// catalogue props made by the master and left to settle, then 30 s idle and 30 s with 50 of them
// thrown around. Prints what the owner (the master) sends per second in each phase beside what
// it would send if every prop streamed every tick, the physics step cost per client, and the
// worst frame on the owner while a chain of 50 gas cylinders goes off from one hit.
//
//   build/bench/bench_props_net [--data DIR] [--idle S] [--active S]
#include <algorithm>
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
#include "game/sandbox/Prop.h"
#include "platform/engine/World.h"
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

constexpr int kClients = 4;
constexpr int kProps = 300;
constexpr int kThrown = 50;
constexpr int kChain = 50;

int QuietCount(Client& c, const std::vector<int>& ids) {
  int n = 0;
  for (int id : ids)
    if (NetworkIdentity* v = c.net->Find(id); v && v->streamQuiet()) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  Log::SetStderrLevel(LogLevel::Warn);
  const double idleSeconds = Arg(argc, argv, "--idle", 30);
  const double activeSeconds = Arg(argc, argv, "--active", 30);
  Room room(DataDir(argc, argv), kClients, 7);
  Client& owner = room[0];

  for (int i = 0; i < kClients; ++i) room[i].net->ConnectUsingSettings("bench-props");
  room.RunUntil(
      [&] {
        for (int i = 0; i < kClients; ++i)
          if (!room[i].net->inLobby()) return false;
        return true;
      },
      10);
  owner.net->CreateRoom("Props", {});
  room.RunUntil([&] { return owner.net->inRoom(); }, 5);
  for (int i = 1; i < kClients; ++i) room[i].net->JoinRoom("Props");
  room.RunUntil(
      [&] {
        for (int i = 0; i < kClients; ++i)
          if (!room[i].net->inRoom()) return false;
        return true;
      },
      10);

  // 300 props of the catalogue in columns of three over a 50 x 50 m yard, the heaviest at the
  // bottom of each column (a 120 kg box dropped on a football buries it in the ground).
  const char* kinds[] = {"Concrete Block", "Large Crate", "Pallet", "Big Box",
                         "Metal Crate",    "Box",         "Ramp",   "Oil Drum",
                         "Football",       "Tyre",        "Plank",  "Traffic Cone"};
  std::vector<int> ids;
  for (int i = 0; i < kProps; ++i) {
    const int column = i / 3, level = i % 3;
    const Vector3 at{static_cast<float>(column % 10) * 5 - 22.5f, 1.0f + level * 2.2f,
                     static_cast<float>(column / 10) * 5 - 22.5f};
    Entity* e = owner.net->InstantiateRoomObject(kinds[i % 12], at, Quaternion::identity);
    if (e) ids.push_back(e->GetComponent<NetworkIdentity>()->viewId());
  }
  const bool settled = room.RunUntil([&] { return QuietCount(owner, ids) == kProps; }, 40);
  if (!settled) {
    std::printf("still moving:");
    for (int id : ids) {
      NetworkIdentity* v = owner.net->Find(id);
      if (v && !v->streamQuiet()) {
        Rigidbody* b = v->GetComponent<Rigidbody>();
        std::printf(" %s(%.2f v%.3f w%.3f)", v->entity().name().c_str(),
                    v->transform().position().y, b ? b->velocity().magnitude() : 0.0f,
                    b ? b->angularVelocity().magnitude() : 0.0f);
      }
    }
    std::printf("\n");
  }
  std::printf("props: %zu made, %d at rest after settling%s\n", ids.size(), QuietCount(owner, ids),
              settled ? "" : " (the rest still move)");

  // Idle: nothing touches them.
  owner.bytesSent = 0;
  for (int i = 0; i < kClients; ++i) room[i].tickSeconds = 0;
  room.Run(idleSeconds);
  const double idleRate = owner.bytesSent / idleSeconds;
  const int idleSteps = static_cast<int>(idleSeconds / 0.02);
  std::vector<double> idleCpu;
  for (int i = 0; i < kClients; ++i) idleCpu.push_back(room[i].tickSeconds / idleSteps * 1e3);

  // Baseline, measured: the same resting room with rest detection off (each owner's Prop
  // switched off, so its identity streams every interval as it would without it).
  auto setProps = [&](bool on) {
    for (int id : ids)
      if (NetworkIdentity* v = owner.net->Find(id)) v->GetComponent<game::Prop>()->SetEnabled(on);
  };
  setProps(false);
  owner.bytesSent = 0;
  const double baselineSeconds = 5;
  room.Run(baselineSeconds);
  const double idleBaseline = owner.bytesSent / baselineSeconds;
  setProps(true);
  room.Run(2);

  // Active: 50 props get thrown about, each again as soon as it has come down.
  owner.bytesSent = 0;
  for (int id : ids)
    if (NetworkIdentity* v = owner.net->Find(id)) v->ResetStreamCount();
  for (int i = 0; i < kClients; ++i) room[i].tickSeconds = 0;
  Random rng(99);
  std::vector<double> nextThrow(kThrown, 0);
  double t = 0;
  long movingTicks = 0;
  const int activeFrames = static_cast<int>(activeSeconds / kFrame);
  for (int f = 0; f < activeFrames; ++f, t += kFrame) {
    for (int k = 0; k < kThrown; ++k) {
      if (t < nextThrow[static_cast<std::size_t>(k)]) continue;
      // The top prop of every other column, tossed up and a little aside.
      NetworkIdentity* id =
          owner.net->Find(ids[static_cast<std::size_t>(k * kProps / kThrown + 2)]);
      auto* prop = id ? id->GetComponent<game::Prop>() : nullptr;
      Rigidbody* body = prop ? prop->rigidbody.Get() : nullptr;
      if (!body) continue;
      const Vector3 push{rng.Range(-0.3f, 0.3f), rng.Range(0.7f, 1.0f), rng.Range(-0.3f, 0.3f)};
      body->WakeUp();
      body->AddForce(push * (body->mass() * 7), ForceMode::Impulse);
      nextThrow[static_cast<std::size_t>(k)] = t + rng.Range(1.5f, 2.5f);
    }
    room.Step();
    if (f % 3 == 0) movingTicks += kProps - QuietCount(owner, ids);  // ~20 stream ticks a second
  }
  const double activeRate = owner.bytesSent / activeSeconds;
  const int activeSteps = static_cast<int>(activeSeconds / 0.02);
  std::vector<double> activeCpu;
  for (int i = 0; i < kClients; ++i) activeCpu.push_back(room[i].tickSeconds / activeSteps * 1e3);
  const double avgMoving = movingTicks / (activeFrames / 3.0);
  const double perMovingTick =
      movingTicks > 0 ? owner.bytesSent / static_cast<double>(movingTicks) : 0;
  long blocks = 0;
  for (int id : ids)
    if (NetworkIdentity* v = owner.net->Find(id)) blocks += v->streamsSent();
  const double perBlock = blocks > 0 ? owner.bytesSent / static_cast<double>(blocks) : 0;
  const double everyTick = perBlock * kProps * owner.net->serializationRate;
  (void)perMovingTick;

  std::printf("idle: %.0f B/s\n", idleRate);
  std::printf("idle baseline, rest detection off (measured): %.0f B/s\n", idleBaseline);
  std::printf("active: %.0f B/s\n", activeRate);
  std::printf("moving props in the active phase: %.0f on average (%d thrown), %.0f B/s each\n",
              avgMoving, kThrown, avgMoving > 0 ? activeRate / avgMoving : 0.0);
  std::printf("baseline, every prop streamed every tick (%.0f B a block): %.0f B/s\n", perBlock,
              everyTick);
  std::printf("cpu per physics step, idle: owner %.3f ms, others %.3f %.3f %.3f ms\n", idleCpu[0],
              idleCpu[1], idleCpu[2], idleCpu[3]);
  std::printf("cpu per physics step, active: owner %.3f ms, others %.3f %.3f %.3f ms\n",
              activeCpu[0], activeCpu[1], activeCpu[2], activeCpu[3]);

  // A row of 50 gas cylinders (chain reaction, radius 4) 1.5 m apart, far from the yard.
  std::vector<int> chain;
  for (int i = 0; i < kChain; ++i) {
    Entity* e = owner.net->InstantiateRoomObject(
        "Gas Cylinder", {100.0f + static_cast<float>(i) * 1.5f, 0.7f, 100}, Quaternion::identity);
    if (e) chain.push_back(e->GetComponent<NetworkIdentity>()->viewId());
  }
  room.Run(3);
  if (NetworkIdentity* first = owner.net->Find(chain.front()))
    first->GetComponent<game::Prop>()->TakeDamageProp();
  double worst = 0;
  int gone = 0;
  for (int f = 0; f < static_cast<int>(15 / kFrame); ++f) {
    const double before = owner.tickSeconds;
    room.Step();
    worst = std::max(worst, owner.tickSeconds - before);
    gone = 0;
    for (int id : chain)
      if (!owner.net->Find(id)) ++gone;
    if (gone == kChain) break;
  }
  std::printf("chain: %d of %d gas cylinders went off; worst owner frame %.2f ms\n", gone, kChain,
              worst * 1e3);
  return 0;
}
