// One frame of a world of 10 000 entities with one updating component each, as nanoseconds per
// component update, next to a plain loop calling the same virtual Update on the same objects.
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

template <class F>
double MedianNs(F&& f, int reps) {
  std::vector<double> t;
  for (int i = 0; i < reps; ++i) {
    const auto a = std::chrono::steady_clock::now();
    f();
    const auto b = std::chrono::steady_clock::now();
    t.push_back(std::chrono::duration<double, std::nano>(b - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main() {
  constexpr int kEntities = 10000;
  gb::Assets assets("");
  gb::WorldOptions options;
  options.name = "bench";
  options.fixedDeltaTime = 1000;  // no physics steps: the frame is the update loop
  gb::World world(options, assets);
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
  return 0;
}
