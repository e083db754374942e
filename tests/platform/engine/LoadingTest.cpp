/*
 * Loads JSON templates and scenes into a World and checks both sides of the contract: good data
 * gives a complete, linked entity tree, and bad data gives an error and no entities. Templates
 * come in through Instantiate by name or InstantiateJson from a value in memory, and their faults
 * reach the caller as DataError with file, JSON path, field and message. Scenes are either loaded
 * at once or queued until the end of a Tick, where a failed load leaves the running scene alone.
 * Calls() is a shared log of lifecycle callbacks, so a test that repeats loads clears it before
 * each one.
 */
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "EngineFixture.h"

namespace gb::test {
namespace {

TEST_F(EngineTest, TemplateBuildsTreeWithEveryFieldKind) {
  Entity* e = world.Instantiate("AllFields", {1, 2, 3}, Quaternion::identity);
  auto* ev = e->GetComponent<Everything>();
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(ev->count, 3);
  EXPECT_FLOAT_EQ(ev->speed, 2.5f);
  EXPECT_TRUE(ev->flag);
  EXPECT_EQ(ev->text, "hi");
  EXPECT_EQ(ev->mode, Everything::Mode::Fly);
  EXPECT_EQ(ev->v2, Vector2(1, 2));
  EXPECT_EQ(ev->v3, Vector3(1, 2, 3));
  // A quarter turn to the right takes forward (0, 0, 1) to +x, so x near 1 pins both the angle and
  // its direction.
  EXPECT_NEAR((ev->rot * Vector3::forward).x, 1.0f, 1e-5f);
  // Alpha is given in steps of 1/255, about 0.0039. The tolerance of 0.001 is smaller than one
  // step, so 127 or 129 would fail.
  EXPECT_NEAR(ev->colour.a, 128 / 255.0f, 1e-3f);
  ASSERT_NE(ev->target.Get(), nullptr);
  EXPECT_EQ(ev->target->name(), "Hand");
  ASSERT_NE(ev->recorder.Get(), nullptr);
  EXPECT_EQ(ev->recorder->label, "arm");
  EXPECT_EQ(ev->spawn.name, "Pair");
  EXPECT_EQ(ev->numbers, (std::vector<float>{1, 2.5f}));
  ASSERT_EQ(ev->points.size(), 2u);
  // A reference may point back at the entity that owns the component, here the root of the same
  // template.
  EXPECT_EQ(ev->points[0].Get(), e);
  EXPECT_EQ(e->transform().position(), Vector3(1, 2, 3));
  // The same table writes values back out.
  const FieldInfo* target = ev->GetType().FindField("target");
  // An entity reference is written as its path of names from the root, root included, and an enum
  // as the name of its value, not its number.
  EXPECT_EQ(target->get(*ev), Json("AllFields/Arm/Hand"));
  EXPECT_EQ(ev->GetType().FindField("mode")->get(*ev), Json("Fly"));
}

TEST_F(EngineTest, OperationsTakeJsonArguments) {
  Entity* e = world.Instantiate("AllFields");
  auto* ev = e->GetComponent<Everything>();
  LoadContext ctx;
  ctx.world = &world;
  // Arguments go by position in a JSON array, and the context supplies the world they are resolved
  // in.
  ev->GetType().FindOp("SetCount")->invoke(*ev, Json::array({7}), ctx);
  EXPECT_EQ(ev->count, 7);
  EXPECT_EQ(ev->GetType().FindOp("Add")->invoke(*ev, Json::array({2, 3}), ctx), Json(5));
  // The argument count is checked as well as the types: Add takes two, so one alone is refused.
  EXPECT_THROW(ev->GetType().FindOp("Add")->invoke(*ev, Json::array({2}), ctx),
               std::invalid_argument);
  EXPECT_THROW(ev->GetType().FindOp("SetCount")->invoke(*ev, Json::array({"x"}), ctx),
               std::invalid_argument);
}

TEST_F(EngineTest, TemplateLifecycleRunsInTreeOrderAfterFieldsAreSet) {
  world.Instantiate("Pair");
  // Each entity gets Awake and then OnEnable before its child gets Awake. The last entry has no
  // OnEnable after it, so Awake does not wait for a component to be enabled.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"root.Awake", "root.OnEnable", "child.Awake",
                                               "child.OnEnable", "hidden.Awake"}));
  Entity* pair = world.Find("Pair");
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->tag(), "Player");
  EXPECT_EQ(pair->layer(), 8);
  EXPECT_EQ(world.Find("Pair/Child")->transform().position(), Vector3(0, 1, 0));
}

TEST_F(EngineTest, NestedTemplatesTakeOverrides) {
  Entity* e = world.Instantiate("Nested");
  Entity* inner = e->FindChild("Inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->tag(), "Player");
  // The override is relative to the outer entity, hence the local position. The next check shows
  // that overriding the root keeps the template's own children.
  EXPECT_EQ(inner->transform().localPosition(), Vector3(5, 0, 0));
  EXPECT_NE(inner->FindChild("Child"), nullptr);
}

// Every kind of fault names the file, the JSON path and the field, and leaves nothing behind.
TEST_F(EngineTest, BadDataIsAnErrorAndLoadsNothing) {
  struct Case {
    const char* json;
    const char* path;
    const char* field;
    // A fault inside a nested template is reported against that template's file, so the Loop row
    // replaces this default.
    const char* file = "bad.json";
  };
  // The path leads to the object that holds the bad field, not to the value itself: the bad
  // element in numbers still gives /components/0 with field numbers. An empty path stands for the
  // top-level object.
  const std::vector<Case> cases = {
      {R"({"name": "x", "colour": 1})", "", "colour"},
      {R"({"name": "x", "components": [{"type": "Missing"}]})", "/components/0", "type"},
      {R"({"name": "x", "components": [{"type": "Everything", "nope": 1}]})", "/components/0",
       "nope"},
      {R"({"name": "x", "components": [{"type": "Everything", "count": "three"}]})",
       "/components/0", "count"},
      {R"({"name": "x", "components": [{"type": "Everything", "count": 1.5}]})", "/components/0",
       "count"},
      {R"({"name": "x", "components": [{"type": "Everything", "v3": [1, 2]}]})", "/components/0",
       "v3"},
      {R"({"name": "x", "components": [{"type": "Everything", "mode": "Swim"}]})", "/components/0",
       "mode"},
      {R"({"name": "x", "children": [{"name": "y", "components": [{"type": "Everything", "target": "Nowhere"}]}]})",
       "/children/0/components/0", "target"},
      {R"({"name": "x", "components": [{"type": "Everything", "recorder": "."}]})", "/components/0",
       "recorder"},
      {R"({"name": "x", "components": [{"type": "Everything", "spawn": "NoSuchTemplate"}]})",
       "/components/0", "spawn"},
      {R"({"name": "x", "components": [{"type": "Everything", "numbers": [1, "a"]}]})",
       "/components/0", "numbers"},
      {R"({"name": "x", "layer": 40})", "", "layer"},
      {R"({"name": "x", "children": [{"template": "Missing"}]})", "/children/0", "template"},
      {R"({"name": "x", "children": [{"template": "Loop"}]})", "/children/0", "template",
       "Loop.json"},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, so that a leak in one row is not blamed on the rows after it.
    const size_t before = world.entityCount();
    const size_t objects = world.objects().liveCount();
    Calls().clear();
    try {
      world.InstantiateJson(Json::parse(c.json), "bad.json");
      ADD_FAILURE() << "loaded: " << c.json;
    } catch (const DataError& e) {
      EXPECT_NE(e.file.find(c.file), std::string::npos) << c.json << " -> " << e.what();
      // Rows with an empty path skip this comparison; their file and field are still checked.
      if (std::string(c.path).size()) {
        EXPECT_EQ(e.jsonPath, c.path) << c.json << " -> " << e.what();
      }
      EXPECT_EQ(e.field, c.field) << c.json << " -> " << e.what();
    }
    // No Tick runs between the throw and these counts, so a half-built tree has to be gone by the
    // time the error reaches the caller, not at the end of the frame.
    EXPECT_EQ(world.entityCount(), before) << "half-loaded: " << c.json;
    EXPECT_EQ(world.objects().liveCount(), objects) << c.json;
    EXPECT_TRUE(Calls().empty()) << "no lifecycle for a failed load: " << c.json;
  }
}

TEST_F(EngineTest, MalformedTemplateFileNamesTheFile) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folders.
  const fs::path dir = fs::temp_directory_path() / ("gb-assets-" + std::to_string(getpid()));
  fs::create_directories(dir / "templates");
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // anything loads it.
  std::ofstream(dir / "templates" / "Broken.json") << "{\"name\": ";
  Assets a(dir);
  World w(Options(), a);
  try {
    w.Instantiate("Broken");
    ADD_FAILURE() << "malformed JSON loaded";
  } catch (const DataError& e) {
    EXPECT_NE(e.file.find("Broken.json"), std::string::npos);
    EXPECT_NE(e.message.find("malformed JSON"), std::string::npos);
  }
  EXPECT_THROW(w.Instantiate("../templates/Broken"), DataError) << "names are not paths";
  fs::remove_all(dir);
}

// Files that no loader should survive by luck: each is an error naming the file and where in it.
TEST_F(EngineTest, OversizedDataIsAnErrorNamingTheFileAndPath) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("gb-limits-" + std::to_string(getpid()));
  fs::create_directories(dir / "templates");
  std::string deep;
  // Each turn opens an object and an array, so the text nests 40000 containers around the
  // innermost object.
  for (int i = 0; i < 20000; ++i) deep += "{\"children\": [";
  deep += "{}";
  for (int i = 0; i < 20000; ++i) deep += "]}";
  std::ofstream(dir / "templates" / "Deep.json") << deep;
  // A double ends near 1.8e308, so 1e400 cannot be held. It has to be written as raw text, since
  // no C++ double could carry it into a Json value.
  std::ofstream(dir / "templates" / "Huge.json")
      << R"({"name": "h", "components": [{"type": "Everything", "count": 1, "speed": 1e400}]})";
  std::ofstream(dir / "templates" / "HugeInList.json")
      << R"({"components": [{"type": "Everything", "numbers": [1, 2, -1e400]}]})";
  struct Case {
    const char* name;
    std::string pathStart, field, message;
  };
  std::string deepPath;
  // One level of children costs two levels of depth, the object and its array, hence the halving.
  // With a limit of 64 the loop would add 31 steps. Writing i + 1 on the left avoids subtracting
  // from an unsigned value.
  for (size_t i = 0; i + 1 < kMaxDataDepth / 2; ++i) deepPath += "/children/0";
  const Case cases[] = {
      {"Deep", deepPath, "", "nested deeper than"},
      {"Huge", "/components/0", "speed", "number overflow"},
      {"HugeInList", "/components/0/numbers/2", "", "number overflow"},
  };
  Assets a(dir);
  // Huge and HugeInList name this type; registering it keeps an unknown type from being the fault
  // reported.
  a.types().Add<Everything>();
  World w(Options(), a);
  for (const Case& c : cases) {
    try {
      w.Instantiate(c.name);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const DataError& e) {
      EXPECT_NE(e.file.find(std::string(c.name) + ".json"), std::string::npos) << c.name;
      // Only the start is compared, because the reported path may go on below the expected one.
      EXPECT_EQ(e.jsonPath.substr(0, c.pathStart.size()), c.pathStart) << c.name;
      EXPECT_EQ(e.field, c.field) << c.name;
      EXPECT_NE(e.message.find(c.message), std::string::npos) << c.name << ": " << e.message;
    }
  }
  EXPECT_EQ(w.entityCount(), 0u);

  // A tree built in code has the same bound, and nothing of it stays.
  Json tree = Json::object();
  // Each turn wraps the tree so far in a new parent, giving 1000 levels above the empty object. No
  // text is parsed here, so the bound has to hold while entities are being built too.
  for (int i = 0; i < 1000; ++i) tree = Json{{"name", "n"}, {"children", Json::array({tree})}};
  try {
    w.InstantiateJson(tree, "code");
    ADD_FAILURE() << "a 1000-level tree loaded";
  } catch (const DataError& e) {
    EXPECT_EQ(e.file, "code");
    EXPECT_EQ(e.field, "children");
    // rfind with position 0 matches only at the start, so this tests for a prefix.
    EXPECT_EQ(e.jsonPath.rfind("/children/0", 0), 0u) << e.jsonPath;
  }
  EXPECT_EQ(w.entityCount(), 0u);
  fs::remove_all(dir);
}

TEST_F(EngineTest, SceneLoadsAtTheEndOfTheFrameAndReplacesTheOldOne) {
  world.LoadSceneNow("Alpha");
  EXPECT_EQ(world.activeSceneName(), "Alpha");
  EXPECT_EQ(world.activeSceneIndex(), 0);
  // The component belongs to Alpha, so m must not be used after the Tick below, which removes
  // Manager.
  auto* m = world.Find("Manager")->GetComponent<Everything>();
  ASSERT_NE(m->target.Get(), nullptr);
  EXPECT_EQ(m->target->transform().position(), Vector3(1, 0, 0));
  Entity* keeper = world.CreateEntity("Keeper");
  world.DontDestroyOnLoad(keeper);
  // Loads by index, Beta being 1. The request waits for the Tick, so Alpha can still be searched
  // on the next line.
  world.LoadScene(1);
  EXPECT_NE(world.Find("Manager"), nullptr) << "applied at the end of the frame";
  world.Tick(0.02f);
  EXPECT_EQ(world.activeSceneName(), "Beta");
  EXPECT_EQ(world.Find("Manager"), nullptr);
  EXPECT_NE(world.Find("BetaThing"), nullptr);
  // Compares the pointer, not just the name: the entity itself survives the change of scene, not a
  // copy of it.
  EXPECT_EQ(world.Find("Keeper"), keeper);
}

TEST_F(EngineTest, BrokenSceneLeavesTheCurrentSceneInPlace) {
  world.LoadSceneNow("Beta");
  world.LoadScene("Broken");
  // Unlike Instantiate, a queued load that fails does not throw out of Tick; the frame finishes
  // and the old scene stays.
  world.Tick(0.02f);
  EXPECT_EQ(world.activeSceneName(), "Beta");
  EXPECT_NE(world.Find("BetaThing"), nullptr);
  // The search covers inactive entities as well, so a leftover of the broken scene cannot hide by
  // being switched off.
  EXPECT_EQ(world.FindIncludingInactive("Fine"), nullptr);
  // Neither an unknown name nor an index out of range may unload Beta when the requests are
  // applied.
  world.LoadScene("NoSuchScene");
  world.LoadScene(99);
  world.Tick(0.02f);
  EXPECT_EQ(world.activeSceneName(), "Beta");
}

}  // namespace
}  // namespace gb::test
