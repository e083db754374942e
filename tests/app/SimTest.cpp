// `gravbox sim` as a user runs it: exit codes, messages, and byte-identical reruns.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include "app/CommandRun.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/store/SettingsStore.h"

namespace {

namespace fs = std::filesystem;

using SimRun = gb::test::CommandRun;

// Runs the sim in a child process through the shell. The shell splits args, which is how one
// string can carry both a scenario path and an --out option. The --data option is appended here,
// so a test that needs another data directory has to build its own command line.
SimRun RunSim(const std::string& args) {
  // Joining stderr to stdout lets the tests look for a message in r.output whichever stream it was
  // printed on.
  const std::string cmd =
      std::string(GRAVBOX_BINARY) + " sim " + args + " --data " + GRAVBOX_DATA_DIR + " 2>&1";
  return gb::test::RunCommand(cmd);
}

// A file that cannot be opened reads as an empty string rather than as an error, so callers have
// to check for emptiness themselves.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SimCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's files.
    // Tests within one process share the path one after another, each removing it in TearDown.
    dir = fs::temp_directory_path() / ("gb-simtest-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Puts a file into the test's directory and returns its path, ready to go on a command line. A
  // second call with the same name replaces the content, which the table-driven tests rely on.
  fs::path Write(const std::string& name, const std::string& json) {
    const fs::path p = dir / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a sim process can open the file.
    std::ofstream(p) << json;
    return p;
  }
  fs::path dir;
};

TEST_F(SimCli, SameScenarioAndSeedGiveByteIdenticalOutput) {
  const std::string scenario = std::string(GRAVBOX_TEST_DIR) + "/scenarios/room_membership.json";
  const SimRun a = RunSim(scenario + " --out " + (dir / "a.jsonl").string());
  const SimRun b = RunSim(scenario + " --out " + (dir / "b.jsonl").string());
  // ASSERT rather than EXPECT: comparing output files means nothing unless both runs finished.
  ASSERT_EQ(a.exitCode, 0) << a.output;
  ASSERT_EQ(b.exitCode, 0) << b.output;
  const std::string first = Slurp(dir / "a.jsonl");
  // Without this check, two runs that wrote nothing would compare equal and the test would pass.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, Slurp(dir / "b.jsonl"));
}

TEST_F(SimCli, MalformedScenariosExitTwoNamingTheJsonPath) {
  struct Case {
    const char* json;
    // JSON pointer to the offending value, with array indexes counted from 0: a fault in the
    // second client's name is /clients/1/name.
    const char* path;
  };
  const Case cases[] = {
      {R"({"clients": [], "timeline": []})", "/clients"},
      {R"({"clients": [{"name": "a"}], "timeline": [{"client": "b", "do": "connect"}]})",
       "/timeline/0/client"},
      {R"({"clients": [{"name": "a"}], "timeline": [{"client": "a", "do": "jmup"}]})",
       "/timeline/0/do"},
      {R"({"clients": [{"name": "a"}], "timeline": [{"client": "a", "expect": "scene"}]})",
       "/timeline/0/value"},
      {R"({"clients": [{"name": "a"}, {"name": "a"}], "timeline": []})", "/clients/1/name"},
      {R"({"clients": [{"name": "a", "scene": "Nowhere"}], "timeline": []})", "/clients/0/scene"},
      {R"({"clients": [{"name": "a"}], "timeline": [], "speed": 2})", "/speed"},
      // Every object of the format names its keys; a stray or misspelt one is an error.
      {R"({"clients": [{"name": "a", "profileDir": "/tmp/x"}], "timeline": []})",
       "/clients/0/profileDir"},
      {R"({"clients": [{"name": "a", "settings": {"Coins": [1]}}], "timeline": []})",
       "/clients/0/settings/Coins"},
      {R"({"clients": [{"name": "a"}], "timeline": [], "server": {"idleTimeuot": 2}})",
       "/server/idleTimeuot"},
      {R"({"clients": [{"name": "a"}], "timeline": [{"wait": 1, "client": "a"}]})",
       "/timeline/0/client"},
      {R"({"clients": [{"name": "a"}],
           "timeline": [{"client": "a", "do": "axis", "axis": "Vertical", "value": 1, "fro": 1}]})",
       "/timeline/0/fro"},
      {R"({"clients": [{"name": "a"}], "timeline": [{"client": "a", "do": "look", "x": "left"}]})",
       "/timeline/0/x"},
      {R"({"clients": [{"name": "a"}], "timeline": [{"client": "a", "do": "connect", "room": "R"}]})",
       "/timeline/0/room"},
      {R"({"clients": [{"name": "a"}],
           "timeline": [{"client": "a", "observe": "scene", "entity": "Canvas"}]})",
       "/timeline/0/entity"},
      {R"({"clients": [{"name": "a"}], "timeline": [{"client": "a", "observe": "scene", "value": ""}]})",
       "/timeline/0/value"},
      {R"({"clients": [{"name": "a"}],
           "timeline": [{"client": "a", "expect": "log", "contains": 3, "value": []}]})",
       "/timeline/0/contains"},
      // A drag starts at an element or at a point, never both, and moves through [x, y] points.
      {R"({"clients": [{"name": "a"}], "timeline": [{"client": "a", "do": "drag", "points": []}]})",
       "/timeline/0/entity"},
      {R"({"clients": [{"name": "a"}], "timeline": [{"client": "a", "do": "drag",
           "entity": "Canvas/Pad", "from": [1, 2], "points": []}]})",
       "/timeline/0/entity"},
      {R"({"clients": [{"name": "a"}],
           "timeline": [{"client": "a", "do": "drag", "from": [1], "points": []}]})",
       "/timeline/0/from"},
      {R"({"clients": [{"name": "a"}],
           "timeline": [{"client": "a", "do": "drag", "from": [1, 2], "points": [[3, 4], [5]]}]})",
       "/timeline/0/points/1"},
      {R"({"clients": [{"name": "a"}],
           "timeline": [{"client": "a", "do": "drag", "from": [1, 2], "points": [], "finger": -1}]})",
       "/timeline/0/finger"},
  };
  for (const Case& c : cases) {
    const SimRun r = RunSim(Write("bad.json", c.json).string());
    // The exit code separates a scenario that could not be used (2) from one that ran and had an
    // expectation fail (1).
    EXPECT_EQ(r.exitCode, 2) << c.json << "\n" << r.output;
    EXPECT_NE(r.output.find(c.path), std::string::npos) << c.json << "\n" << r.output;
  }
  // Faults the parser finds name the file and where it stopped.
  const Case parseFaults[] = {
      {"{\"clients\": ", "/: clients"},
      {R"({"clients": [{"name": "a"}], "timeline": [{"wait": 1e400}]})", "/timeline/0: wait"},
      {R"({"clients": [{"name": "a"}], "timeline": [], "speed": -1e999})", "/: speed"},
  };
  // These texts fail while still being read as JSON: the first ends right after a key, and 1e400
  // and -1e999 are beyond the range of a double, which ends near 1.8e308. The message therefore
  // gives the enclosing object and then the key, as in "/timeline/0: wait", instead of one joined
  // path.
  for (const Case& c : parseFaults) {
    const fs::path file = Write("nojson.json", c.json);
    const SimRun r = RunSim(file.string());
    EXPECT_EQ(r.exitCode, 2) << c.json << "\n" << r.output;
    // Matching the file name, separator and location as one string also pins their order in the
    // message.
    EXPECT_NE(r.output.find(file.string() + ": " + c.path), std::string::npos) << c.json << "\n"
                                                                               << r.output;
  }
}

TEST_F(SimCli, FailedExpectationExitsOneNamingStepAndBothValues) {
  // The client never connects, so its state is still Disconnected and the first expectation fails.
  // The second one holds, which is why the count below is 1 although both are due at the same
  // time.
  const SimRun r = RunSim(Write("fail.json", R"({
    "clients": [{"name": "solo", "scene": ""}],
    "timeline": [
      {"at": 0.1, "client": "solo", "expect": "state", "value": "InRoom"},
      {"at": 0.1, "client": "solo", "expect": "scene", "value": ""}
    ]})")
                              .string());
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("1 expectation(s) failed"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\"InRoom\""), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\"Disconnected\""), std::string::npos) << r.output;
  // The message counts in simulation steps, not seconds: 0.1 s is step 6, which fits 60 steps a
  // second.
  EXPECT_NE(r.output.find("step 6"), std::string::npos) << r.output;
}

TEST_F(SimCli, ADataFileThatIsNotUtf8ExitsTwoNamingTheFile) {
  const fs::path data = dir / "data";
  // A full copy leaves the real data untouched and makes Box.json the one file that differs from
  // it.
  fs::copy(GRAVBOX_DATA_DIR, data, fs::copy_options::recursive);
  {
    // The bytes FF and FE never occur in UTF-8. The rest of the text is well-formed JSON, so the
    // encoding is what the run has to object to. Binary mode writes the bytes as they are.
    std::ofstream(data / "templates" / "Box.json", std::ios::trunc | std::ios::binary)
        << "{\"name\": \"Box\xFF\xFE\", \"components\": []}";
  }
  const std::string scenario = Write("log.json", R"({
    "clients": [{"name": "solo", "scene": ""}],
    "timeline": [{"at": 0.1, "client": "solo", "observe": "log"}]})")
                                   .string();
  // Built by hand because RunSim would add the regular data directory.
  const std::string cmd =
      std::string(GRAVBOX_BINARY) + " sim " + scenario + " --data " + data.string() + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  const int status = pclose(p);
  // WEXITSTATUS has a meaning only after a normal exit, so a run ended by a signal stops the test
  // here.
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 2) << output;
  EXPECT_NE(output.find("Box.json"), std::string::npos) << output;
}

TEST_F(SimCli, TextThatIsNotUtf8NeverBreaksTheOutput) {
  // A profile left with a nickname that is not UTF-8 (by an older build, or by hand).
  const fs::path profile = dir / "profile";
  {
    auto store = gb::SettingsStore::Open(profile);
    // Neither FF nor C0 can appear in UTF-8. A hex escape runs on for as long as hex digits
    // follow, and the N of Name ends this one; a letter from A to F there would become part of the
    // escape.
    store->SetString("Nickname", "Bad\xFF\xC0Name");
    // The nickname has to be on disk before the sim starts, since that is a separate process
    // reading the same profile.
    store->Save();
  }
  // The raw string is interrupted to splice in the profile path. The steps then take the nickname
  // through the menu's field, a click on Connect, the log and the player list, so it can reach the
  // output by several routes.
  const SimRun r = RunSim(Write("nick.json", R"({
    "clients": [{"name": "solo", "scene": "MainMenu", "profile": ")" +
                                                 profile.string() + R"("}],
    "timeline": [
      {"at": 0.1, "client": "solo", "observe": "ui", "entity": "Canvas/MainPage/Nickname"},
      {"client": "solo", "do": "click", "entity": "Canvas/MainPage/Connect"},
      {"at": 1.0, "client": "solo", "observe": "log"},
      {"client": "solo", "observe": "players"}
    ]})")
                              .string());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // No --out is given, so the observations are looked for in the captured output. The pattern has
  // no space after the colon and thus depends on compact JSON.
  EXPECT_NE(r.output.find("\"what\":\"ui\""), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\"what\":\"log\""), std::string::npos) << r.output;
}

}  // namespace
