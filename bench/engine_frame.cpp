// The engine's frame and its entity churn.
// 1. One frame of a world of 10 000 entities with one updating component each, as nanoseconds
//    per component update, next to a plain loop calling the same virtual Update on the same
//    objects.
// 2. Destroying half of N entities in one frame (one routine running), for N = 1 000, 4 000 and
//    8 000: the cost should grow with N, not with N squared.
// 3. Churn: 500 short-lived entities per second (each lives 1 s, spawned by a component, gone by
//    a timed destroy) among 5 000 updating ones, at 60 frames per second: the extra frame time
//    as a share of the same world's frame without the churn.
#include <algorithm>
#include <chrono>
#include <cstdio>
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

// Spawns `perSecond` short-lived entities, each destroyed `life` seconds later.
class Spawner : public gb::Component {
  GB_COMPONENT(Spawner, gb::Component)
 public:
  bool on = false;
  float perSecond = 500;
  float life = 1.0f;
  double owed = 0;
  void Update() override {
    if (!on) return;
    owed += perSecond * world().time().deltaTime;
    for (; owed >= 1; owed -= 1) {
      gb::Entity* e = world().CreateEntity("shot");
      e->AddComponent<Spin>();
      world().Destroy(e, life);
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
  constexpr int kFrames = 600;
  // Two worlds alike but for the churn: the same 5 000 updating entities and a routine; one
  // spawns 500 short-lived entities a second (about 500 alive), the other holds 500 more
  // lasting ones instead. Frames of the two alternate so both see the same machine.
  auto build = [&](gb::World& world) {
    world.CreateEntity("ticker")->AddComponent<Ticker>();
    for (int i = 0; i < kEntities; ++i) world.CreateEntity("e")->AddComponent<Spin>();
    return world.CreateEntity("spawner")->AddComponent<Spawner>();
  };
  gb::World churning(Options(), assets), steady(Options(), assets);
  build(churning)->on = true;
  build(steady);
  for (int i = 0; i < 500; ++i) steady.CreateEntity("shot")->AddComponent<Spin>();
  for (int i = 0; i < 120; ++i) {  // into the steady state: a second of spawns is alive
    churning.Tick(1.0f / 60);
    steady.Tick(1.0f / 60);
  }
  std::vector<double> with, without;
  for (int i = 0; i < kFrames; ++i) {
    auto a = Clock::now();
    churning.Tick(1.0f / 60);
    with.push_back(Ns(a, Clock::now()));
    a = Clock::now();
    steady.Tick(1.0f / 60);
    without.push_back(Ns(a, Clock::now()));
  }
  // Means, not medians: the churn's cost is spread unevenly across frames.
  auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
  };
  const double w = mean(with), wo = mean(without);
  std::printf(
      "churn world: %d entities + %zu short-lived; frame %.1f us with 500 spawns and "
      "destroys per second, %.1f us with as many lasting ones\n",
      kEntities, churning.entityCount() - kEntities - 2, w / 1000, wo / 1000);
  std::printf("churn: %.1f %% of the frame\n", (w - wo) / wo * 100);
}

}  // namespace

int main() {
  gb::Assets assets("");
  UpdateLoop(assets);
  DestroyHalf(assets);
  Churn(assets);
  return 0;
}
