// Data files outside templates and scenes: each fault, the parser's included (a number out of
// range, malformed text), names the file and the path inside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/Assets.h"
#include "platform/engine/Mesh.h"

namespace gb::test {
namespace {

namespace fs = std::filesystem;

class DataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() /
          ("gb_datafiles_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  // Runs after a failed assertion too, so the folder does not stay behind.
  void TearDown() override { fs::remove_all(dir); }
  fs::path Write(const fs::path& rel, const std::string& text) {
    fs::create_directories((dir / rel).parent_path());
    // The stream is a temporary and closes here, so the text is on disk before the path is
    // returned.
    std::ofstream(dir / rel) << text;
    return dir / rel;
  }
  fs::path dir;
};

// An empty path means the top level of the file, and an empty field means that no key is named.
// The message is only a fragment to search for.
struct Fault {
  const char* text;
  const char* path;
  const char* field;
  const char* message;
};

TEST_F(DataFiles, BadBindingsMakeAssetsThrowNamingFileAndPath) {
  // Faults in a binding are reported at its entry, not deeper: the bad key "Nope" gives "/axes/0"
  // with field "positive". Of two buttons with the same name, the second is blamed.
  const Fault cases[] = {
      {R"({"axes": [{"name": "H", "positive": ["Nope"]}]})", "/axes/0", "positive", "unknown key"},
      {R"({"buttons": [{"name": "Fire", "keys": ["Mouse0"], "wheel": 1}]})", "/buttons/0", "wheel",
       "true or false"},
      {R"({"buttons": [{"name": "Fire"}, {"name": "Fire"}]})", "/buttons/1", "name", "twice"},
      {R"({"axes": [{"name": "M", "mouse": "z"}]})", "/axes/0", "mouse", "\"x\" or \"y\""},
      {R"({"buttons": {"Fire": ["Mouse0"]}})", "", "buttons", "expected an array"},
      // Faults the parser finds: the path is where it stopped.
      {R"({"buttons": [{"name": "Fire", "keys": 1e400}]})", "/buttons/0", "keys", "bad JSON value"},
      {R"({"axes": [{"name": "H", "positive": ["D"])", "/axes/0", "positive", "malformed JSON"},
  };
  for (const Fault& c : cases) {
    const fs::path file = Write("input/bindings.json", c.text);
    try {
      // The bindings are read during construction, so the error has to come from here without a
      // further call.
      Assets assets(dir);
      ADD_FAILURE() << "loaded: " << c.text;
    } catch (const DataError& e) {
      EXPECT_EQ(e.file, file.string()) << c.text;
      EXPECT_EQ(e.jsonPath, c.path) << c.text;
      EXPECT_EQ(e.field, c.field) << c.text;
      EXPECT_NE(e.message.find(c.message), std::string::npos) << c.text << " -> " << e.message;
      // The text of what() must name the file as well, for callers that print nothing else.
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
  }
}

TEST_F(DataFiles, BadMeshFilesReadAsUnknownAndTellWhy) {
  // Has no outer braces; they are added where good.json is written.
  const char* kTriangle = R"("positions": [0,0,0, 1,0,0, 0,0,1], "indices": [0,2,1])";
  // A parser fault inside an array points at the element and has no field: the third number being
  // 1e400 gives "/positions/2". Three vertices allow indices 0 to 2, so 3 is out of range, and one
  // normal cannot serve three positions.
  const Fault cases[] = {
      {R"({"positions": [0,0,1e400, 1,0,0, 0,0,1], "indices": [0,2,1]})", "/positions/2", "",
       "bad JSON value"},
      {R"({"positions": [0,0,0, 1,0,0, 0,0,1], "indices": [0,2,)", "/indices/2", "",
       "malformed JSON"},
      {R"({"positions": [0,0,0, 1], "indices": [0,2,1]})", "/positions", "positions", "triples"},
      {R"({"positions": ["a",0,0], "indices": [0,0,0]})", "/positions", "positions",
       "array of numbers"},
      {R"({"positions": [0,0,0, 1,0,0, 0,0,1], "indices": [0,2,"c"]})", "/indices", "indices",
       "vertex indices"},
      {R"({"positions": [0,0,0, 1,0,0, 0,0,1], "indices": [0,2,3]})", "/indices/2", "",
       "out of range"},
      {R"({"positions": [0,0,0, 1,0,0, 0,0,1], "normals": [0,1,0], "indices": [0,2,1]})",
       "/normals", "normals", "do not match"},
      {R"({"positions": [0,0,0, 1,0,0, 0,0,1], "indices": [0,2,1], "colours": []})", "/colours",
       "colours", "unknown key"},
      {R"([1, 2, 3])", "", "", "expected an object"},
  };
  Write("meshes/good.json", std::string("{") + kTriangle + "}");
  for (const Fault& c : cases) {
    const fs::path file = Write("meshes/bad.json", c.text);
    // A new library for each case, because bad.json is rewritten under the same name and a result
    // kept from the earlier text must not answer for it.
    MeshLibrary meshes(dir);
    // A broken mesh gives null instead of an exception; the reason has to be fetched with
    // LoadError.
    EXPECT_EQ(meshes.Get("bad"), nullptr) << c.text;
    const std::string& error = meshes.LoadError("bad");
    // Builds the expected start of the error: the file, the path or "/" for the top level, then
    // the field if there is one. A normals fault gives "bad.json: /normals: normals" after the
    // folder, and the top-level array just "bad.json: /".
    const std::string where = file.string() + ": " + (*c.path ? c.path : "/") +
                              (*c.field ? std::string(": ") + c.field : std::string());
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind(where, 0), 0u) << c.text << " -> " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    // One broken file must not keep the same library from loading others.
    ASSERT_NE(meshes.Get("good"), nullptr);
    EXPECT_EQ(meshes.LoadError("good"), "");
  }
}

}  // namespace
}  // namespace gb::test
