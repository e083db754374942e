// The engine's frame and its entity churn.
// 1. One frame of a world of 10 000 entities with one updating component each, as nanoseconds
//    per component update, next to a plain loop calling the same virtual Update on the same
//    objects.
// 2. Destroying half of N entities in one frame (one routine running), for N = 1 000, 4 000 and
//    8 000: the cost should grow with N, not with N squared.
// 3. Churn: 500 short-lived entities per second (each lives 1 s, spawned at the start of a frame,
//    gone by a timed destroy) among 5 000 updating ones, at 60 frames per second: the extra frame
//    time as a share of the same world's frame without the churn (medians of interleaved frames).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/engine/World.h"

namespace {

class Spin : public gb::Component {
  GB_COMPONENT(Spin, gb::Component)
 public:
  float angle = 0;
  void Update() override { angle += 1.5f * world().time().deltaTime; }
};

// Something that keeps one routine alive, as a game always has.
class Ticker : public gb::Component {
  GB_COMPONENT(Ticker, gb::Component)
 public:
  int ticks = 0;
  void Start() override { StartRoutine(Run()); }
  gb::Routine Run() {
    for (;;) {
      ++ticks;
      co_await gb::NextFrame();
    }
  }
};

// Spawns `perSecond` short-lived entities, each destroyed `life` seconds later, at the start of
// the frame as the network's dispatch spawns, so they start in the frame that made them.
class Spawner : public gb::WorldSystem {
 public:
  bool on = false;
  float perSecond = 500;
  float life = 1.0f;
  double owed = 0;
  void OnFrameBegin(gb::World& world) override {
    if (!on) return;
    owed += perSecond * world.time().deltaTime;
    for (; owed >= 1; owed -= 1) {
      gb::Entity* e = world.CreateEntity("shot");
      e->AddComponent<Spin>();
      world.Destroy(e, life);
    }
  }
};

using Clock = std::chrono::steady_clock;

double Ns(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::nano>(b - a).count();
}

template <class F>
double MedianNs(F&& f, int reps) {
  std::vector<double> t;
  for (int i = 0; i < reps; ++i) {
    const auto a = Clock::now();
    f();
    t.push_back(Ns(a, Clock::now()));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

gb::WorldOptions Options() {
  gb::WorldOptions options;
  options.name = "bench";
  options.fixedDeltaTime = 1000;  // no physics steps: the frame is the update loop
  return options;
}

void UpdateLoop(gb::Assets& assets) {
  constexpr int kEntities = 10000;
  gb::World world(Options(), assets);
  std::vector<Spin*> spins;
  for (int i = 0; i < kEntities; ++i)
    spins.push_back(world.CreateEntity("e")->AddComponent<Spin>());
  world.Tick(1.0f / 60);  // start phase

  const double frame = MedianNs([&] { world.Tick(1.0f / 60); }, 200);
  std::vector<gb::Component*> plain(spins.begin(), spins.end());
  const double loop = MedianNs(
      [&] {
        for (gb::Component* c : plain) c->Update();
      },
      200);
  std::printf("engine frame, %d entities: %.2f ns per component update (whole frame %.1f us)\n",
              kEntities, frame / kEntities, frame / 1000);
  std::printf("plain loop over the same objects: %.2f ns per update\n", loop / kEntities);
  std::printf("ratio: %.2fx (aim: at most 2x)\n", frame / loop);
}

void DestroyHalf(gb::Assets& assets) {
  for (int n : {1000, 4000, 8000}) {
    std::vector<double> times;
    for (int rep = 0; rep < 5; ++rep) {
      gb::World world(Options(), assets);
      world.CreateEntity("ticker")->AddComponent<Ticker>();
      std::vector<gb::Entity*> all;
      for (int i = 0; i < n; ++i) {
        gb::Entity* e = world.CreateEntity("e");
        e->AddComponent<Spin>();
        all.push_back(e);
      }
      world.Tick(1.0f / 60);
      const auto a = Clock::now();
      for (int i = 0; i < n; i += 2) world.Destroy(all[i]);
      world.Tick(1.0f / 60);  // the destroys land at the end of this frame
      times.push_back(Ns(a, Clock::now()));
    }
    std::sort(times.begin(), times.end());
    std::printf("destroy half of %d entities in one frame: %.2f ms\n", n, times[2] / 1e6);
  }
}

void Churn(gb::Assets& assets) {
  constexpr int kEntities = 5000;
  constexpr int kFrames = 1200;
  // One world, its frames measured in turn with and without the churn: the spawner works on
  // every other frame (at twice the rate, so 500 a second on average), and every entity lives a
  // whole number of seconds, an even count of frames, so its destroy lands on a churning frame
  // too. The quiet frames are the same world, the same 5 000 updating entities and about 500
  // short-lived ones, in the same memory and the same caches; only the spawns and destroys are
  // missing. Two worlds whose frames alternated would instead measure each evicting the other.
  gb::World world(Options(), assets);
  world.CreateEntity("ticker")->AddComponent<Ticker>();
  for (int i = 0; i < kEntities; ++i) world.CreateEntity("e")->AddComponent<Spin>();
  world.CreateEntity("spawner");
  Spawner* spawner = world.OwnSystem(std::make_unique<Spawner>());
  spawner->perSecond = 1000;
  auto frame = [&](bool churn) {
    spawner->on = churn;
    world.Tick(1.0f / 60);
  };
  for (int i = 0; i < 240; ++i) frame(i % 2 == 0);  // into the steady state
  std::vector<double> with, without;
  for (int i = 0; i < kFrames; ++i) {
    const bool churn = i % 2 == 0;
    const auto a = Clock::now();
    frame(churn);
    (churn ? with : without).push_back(Ns(a, Clock::now()));
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  // A churning frame carries two frames' worth of spawns and destroys: half its extra time is
  // what 500 a second cost each frame.
  const double w = median(with), wo = median(without);
  const double extra = (w - wo) / 2;
  std::printf(
      "churn world: %d entities + %zu short-lived; frame %.1f us without churn, %.1f us more "
      "per frame for 500 spawns and destroys per second\n",
      kEntities, world.entityCount() - kEntities - 2, wo / 1000, extra / 1000);
  std::printf("churn: %.1f %% of the frame\n", extra / wo * 100);
}

}  // namespace

int main() {
  gb::Assets assets("");
  UpdateLoop(assets);
  DestroyHalf(assets);
  Churn(assets);
  return 0;
}
