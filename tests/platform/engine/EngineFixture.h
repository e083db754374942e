// Shared fixture: a world over the test data folder with a few recording component types.
#pragma once

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/World.h"

namespace gb::test {

// Every lifecycle call of every Recorder lands here as "name.Call".
inline std::vector<std::string>& Calls() {
  // One list for the whole program, made on first use. It outlives every fixture, so components
  // can still log while their world is being destroyed.
  static std::vector<std::string> calls;
  return calls;
}

class Recorder : public Component {
  GB_COMPONENT(Recorder, Component)
 public:
  std::string label = "r";
  // Per-frame calls are counted, not logged, so the log holds only the one-off lifecycle calls and
  // can be compared whole.
  int updates = 0, fixedUpdates = 0, lateUpdates = 0;
  void Awake() override { Calls().push_back(label + ".Awake"); }
  void OnEnable() override { Calls().push_back(label + ".OnEnable"); }
  void Start() override { Calls().push_back(label + ".Start"); }
  void FixedUpdate() override { ++fixedUpdates; }
  void Update() override { ++updates; }
  void LateUpdate() override { ++lateUpdates; }
  void OnDisable() override { Calls().push_back(label + ".OnDisable"); }
  void OnDestroy() override { Calls().push_back(label + ".OnDestroy"); }
  static void Reflect(TypeBuilder<Recorder>& t) { t.Field("label", &Recorder::label); }
};

// A component with one field of every kind the loader knows.
class Everything : public Component {
  GB_COMPONENT(Everything, Component)
 public:
  // The order must match the names given to Enum in Reflect: Walk, Run, Fly.
  enum class Mode { Walk, Run, Fly };
  int count = 0;
  float speed = 0;
  bool flag = false;
  std::string text;
  Mode mode = Mode::Walk;
  Vector2 v2;
  Vector3 v3;
  Quaternion rot;
  Color colour;
  Handle<Entity> target;
  Handle<Recorder> recorder;
  TemplateRef spawn;
  std::vector<float> numbers;
  std::vector<Handle<Entity>> points;
  // Keeps the latest sum from Add, so a test can see that the operation ran even when it has no
  // access to the return value.
  int last = 0;
  void SetCount(int c) { count = c; }
  int Add(int a, int b) { return last = a + b; }
  static void Reflect(TypeBuilder<Everything>& t) {
    // The strings are the names by which fields and operations are reached from outside C++; a new
    // member stays unknown there until it is listed here.
    t.Field("count", &Everything::count)
        .Field("speed", &Everything::speed)
        .Field("flag", &Everything::flag)
        .Field("text", &Everything::text)
        .Enum("mode", &Everything::mode, {"Walk", "Run", "Fly"})
        .Field("v2", &Everything::v2)
        .Field("v3", &Everything::v3)
        .Field("rot", &Everything::rot)
        .Field("colour", &Everything::colour)
        .Field("target", &Everything::target)
        .Field("recorder", &Everything::recorder)
        .Field("spawn", &Everything::spawn)
        .Field("numbers", &Everything::numbers)
        .Field("points", &Everything::points)
        .Op("SetCount", &Everything::SetCount)
        .Op("Add", &Everything::Add);
  }
};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : assets(GRAVBOX_TEST_DIR "/platform/engine/data"), world(Options(), assets) {
    // Both types are registered before the test body runs, so anything it loads may name them.
    assets.types().Add<Recorder>();
    assets.types().Add<Everything>();
    // Drops what earlier tests left in the shared list, including calls made after their bodies
    // had ended.
    Calls().clear();
  }
  static WorldOptions Options() {
    WorldOptions o;
    o.name = "test";
    return o;
  }
  // Must be declared before world: members are built in this order and world is given assets.
  // Destruction runs the other way, so the assets are still there while the world is torn down.
  Assets assets;
  World world;
};

}  // namespace gb::test
