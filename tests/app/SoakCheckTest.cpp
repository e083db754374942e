// The soak's agreement check on hand-made reports: views that agree pass every row; each kind of
// disagreement fails its own row (and only that one) with the first difference named; poses are
// held to the controller's view within the tolerances, and only for props every view has at rest;
// memory may grow in the warm-up but not after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/SoakReport.h"

namespace gb::app {
namespace {

Json SoakTestView(const std::string& nickname, int actor) {
  Json view;
  view["nickname"] = nickname;
  view["inRoom"] = true;
  view["room"] = "Soak";
  view["actor"] = actor;
  view["master"] = 1;
  view["players"] = Json::array({
      {{"actor", 1}, {"nickname", "[bot] Bot 1"}, {"kills", 2}, {"deaths", 0}},
      {{"actor", 2}, {"nickname", "[bot] Bot 2"}, {"kills", 0}, {"deaths", 1}},
      {{"actor", 3}, {"nickname", "Observer 1"}, {"kills", 0}, {"deaths", 1}},
  });
  view["vehicles"] =
      Json::array({{{"viewId", 1010},
                    {"template", "Hatchback"},
                    {"seats", Json::array({{{"seat", "driver"}, {"occupant", 2}}})}}});
  view["props"] = Json::array({
      {{"viewId", 1001},
       {"template", "Box"},
       {"controller", 1},
       {"position", {1.0, 0.5, 2.0}},
       {"rotation", {0.0, 0.0, 0.0, 1.0}},
       {"atRest", true}},
      {{"viewId", 1002},
       {"template", "Football"},
       {"controller", 2},
       {"position", {-3.0, 0.2, 4.0}},
       {"rotation", {0.0, 0.0, 0.0, 1.0}},
       {"atRest", true}},
  });
  return view;
}

Json SoakTestRss(std::initializer_list<std::pair<double, long>> samples) {
  Json out = Json::array();
  for (const auto& [t, kib] : samples) out.push_back({{"t", t}, {"kib", kib}});
  return out;
}

// Three clients in two processes, all agreeing.
std::vector<SoakInput> SoakTestInputs() {
  Json a, b;
  a["version"] = b["version"] = 1;
  a["clients"] = Json::array({SoakTestView("[bot] Bot 1", 1), SoakTestView("[bot] Bot 2", 2)});
  b["clients"] = Json::array({SoakTestView("Observer 1", 3)});
  a["rss"] = b["rss"] = SoakTestRss({{0, 40000}, {10, 60000}, {20, 60000}, {30, 60100}});
  return {{"a.json", a}, {"b.json", b}};
}

const SoakRow* SoakTestRow(const SoakTable& t, const std::string& check) {
  for (const SoakRow& r : t.rows)
    if (r.check == check) return &r;
  return nullptr;
}

TEST(SoakCheck, AgreeingViewsPassEveryRow) {
  const SoakTable table = CheckSoak(SoakTestInputs(), SoakTolerances{});
  const char* checks[] = {"views in the room",  "player list",      "master",
                          "vehicle occupancy",  "kills/deaths",     "prop set",
                          "prop poses at rest", "rss flat: a.json", "rss flat: b.json"};
  ASSERT_EQ(table.rows.size(), std::size(checks));
  for (size_t i = 0; i < std::size(checks); ++i) {
    EXPECT_EQ(table.rows[i].check, checks[i]);
    EXPECT_TRUE(table.rows[i].passed) << checks[i] << ": " << table.rows[i].detail;
  }
  EXPECT_TRUE(table.passed());
  EXPECT_EQ(SoakTestRow(table, "player list")->detail, "3 players agree");
  EXPECT_EQ(SoakTestRow(table, "vehicle occupancy")->detail, "1 seats agree, 1 occupied");
  EXPECT_EQ(SoakTestRow(table, "kills/deaths")->detail, "3 players agree, 2 kills in all");
  std::ostringstream out;
  PrintSoakTable(table, out);
  EXPECT_NE(out.str().find("master              PASS    actor 1"), std::string::npos) << out.str();
}

// Each case changes the observer's view (the last one) and names the row that must fail (alone,
// but for a missing player, whose score is missing too).
TEST(SoakCheck, EachDisagreementFailsItsRowWithTheFirstDifference) {
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    const char* row;
    const char* says;
    const char* alsoFails = "";  // a second row the change fails as well
  };
  const Case cases[] = {
      {"a player missing", [](Json& v) { v["players"].erase(1); }, "player list",
       "player actor 2: '[bot] Bot 1' sees '[bot] Bot 2', 'Observer 1' sees none", "kills/deaths"},
      {"a renamed player", [](Json& v) { v["players"][0]["nickname"] = "Bot"; }, "player list",
       "'Observer 1' sees 'Bot'"},
      {"another master", [](Json& v) { v["master"] = 2; }, "master",
       "'[bot] Bot 1' sees actor 1, 'Observer 1' sees actor 2"},
      {"a free seat", [](Json& v) { v["vehicles"][0]["seats"][0]["occupant"] = nullptr; },
       "vehicle occupancy",
       "vehicle view 1010 driver: '[bot] Bot 1' sees actor 2, "
       "'Observer 1' sees nobody"},
      {"a missing car", [](Json& v) { v["vehicles"] = Json::array(); }, "vehicle occupancy",
       "'Observer 1' sees none"},
      {"one kill more", [](Json& v) { v["players"][1]["kills"] = 1; }, "kills/deaths",
       "score of actor 2: '[bot] Bot 1' sees 0 kills/1 deaths, 'Observer 1' sees 1 kills/1 "
       "deaths"},
      {"one death fewer", [](Json& v) { v["players"][2]["deaths"] = 0; }, "kills/deaths",
       "actor 3"},
      {"a prop missing", [](Json& v) { v["props"].erase(0); }, "prop set",
       "prop view 1001: '[bot] Bot 1' sees Box, 'Observer 1' sees none"},
      {"a prop of another template", [](Json& v) { v["props"][1]["template"] = "Box"; }, "prop set",
       "prop view 1002"},
      // 0.06 m off the controller's pose, beyond 0.05 m.
      {"a prop moved", [](Json& v) { v["props"][0]["position"][0] = 1.06; }, "prop poses at rest",
       "prop view 1001: 'Observer 1' has it 0.060 m"},
      // A quarter turn of 4 degrees about y: beyond 3 degrees.
      {"a prop turned",
       [](Json& v) {
         v["props"][1]["rotation"] = {0.0, 0.0348995, 0.0, 0.9993908};
       },
       "prop poses at rest", "'Observer 1' has it 0.000 m and 4.00 degrees from '[bot] Bot 2'"},
      {"a client outside the room", [](Json& v) { v["inRoom"] = false; }, "views in the room",
       "'Observer 1' is not in a room"},
      {"a client in another room", [](Json& v) { v["room"] = "Other"; }, "views in the room",
       "'Observer 1' is in room 'Other', not 'Soak'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SoakInput> in = SoakTestInputs();
    c.change(in[1].report["clients"][0]);
    const SoakTable table = CheckSoak(in, SoakTolerances{});
    EXPECT_FALSE(table.passed());
    const SoakRow* row = SoakTestRow(table, c.row);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->passed);
    EXPECT_NE(row->detail.find(c.says), std::string::npos) << row->detail;
    for (const SoakRow& other : table.rows) {
      if (other.check != c.row && other.check != c.alsoFails) {
        EXPECT_TRUE(other.passed) << other.check << ": " << other.detail;
      }
    }
  }
}

TEST(SoakCheck, PosesAreComparedOnlyAtRestAndWithinTheTolerances) {
  struct Case {
    const char* what;
    double x;  // the observer's x of the Box (the controller has 1.0)
    bool observerAtRest;
    bool passes;
    const char* says;
  };
  const Case cases[] = {
      {"the same pose", 1.0, true, true, "2 at rest within 0.05 m/3.0 deg"},
      {"within the tolerance", 1.04, true, true, "worst 0.040 m"},
      {"beyond it", 1.06, true, false, "0.060 m"},
      // Still moving in one view: not compared, counted.
      {"moving in one view", 9.0, false, true, "1 at rest within 0.05 m/3.0 deg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SoakInput> in = SoakTestInputs();
    Json& box = in[1].report["clients"][0]["props"][0];
    box["position"][0] = c.x;
    box["atRest"] = c.observerAtRest;
    const SoakTable table = CheckSoak(in, SoakTolerances{});
    const SoakRow* row = SoakTestRow(table, "prop poses at rest");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->passed, c.passes) << row->detail;
    EXPECT_NE(row->detail.find(c.says), std::string::npos) << row->detail;
  }
  // The reference is the controller's view: Bot 2 simulates the Football, so the Bot 1 view
  // that differs from it is named, not the others.
  std::vector<SoakInput> in = SoakTestInputs();
  in[0].report["clients"][0]["props"][1]["position"][2] = 4.5;
  const SoakTable table = CheckSoak(in, SoakTolerances{});
  const SoakRow* row = SoakTestRow(table, "prop poses at rest");
  EXPECT_NE(row->detail.find("'[bot] Bot 1' has it 0.500 m and 0.00 degrees from '[bot] Bot 2' "
                             "(its controller)"),
            std::string::npos)
      << row->detail;
}

TEST(SoakCheck, EveryPlayerMustBeOneOfTheReportingClients) {
  std::vector<SoakInput> in = SoakTestInputs();
  in.pop_back();  // the observer's process wrote no report
  const SoakTable table = CheckSoak(in, SoakTolerances{});
  const SoakRow* row = SoakTestRow(table, "player list");
  EXPECT_FALSE(row->passed);
  EXPECT_EQ(row->detail, "the room has 3 players but 2 clients reported");
  EXPECT_TRUE(CheckSoak({}, SoakTolerances{}).rows.size() == 1);
  EXPECT_FALSE(CheckSoak({}, SoakTolerances{}).passed());
}

TEST(SoakCheck, MemoryMayGrowInTheWarmUpButNotAfterIt) {
  // Default: a warm-up of 40 % of the run (at least 8 s), then at most 10 % + 16 MiB above the
  // first sample after it. Runs of 100 s: the warm-up ends at 40 s, where 100000 KiB allow
  // 126384 KiB.
  struct Case {
    const char* what;
    long at70;  // KiB at 70 s
    bool passes;
  };
  const Case cases[] = {
      {"flat", 100000, true},
      {"just within", 126384, true},
      {"just beyond", 126385, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SoakInput> in = SoakTestInputs();
    // Tripled in the warm-up: allowed.
    in[0].report["rss"] =
        SoakTestRss({{0, 30000}, {20, 90000}, {40, 100000}, {70, c.at70}, {100, 100000}});
    const SoakTable table = CheckSoak(in, SoakTolerances{});
    const SoakRow* row = SoakTestRow(table, "rss flat: a.json");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->passed, c.passes) << row->detail;
  }
  std::vector<SoakInput> in = SoakTestInputs();
  in[0].report["rss"] = SoakTestRss({{0, 30000}});
  EXPECT_FALSE(SoakTestRow(CheckSoak(in, SoakTolerances{}), "rss flat: a.json")->passed);
}

TEST(SoakCheck, ServiceSamplesAreReadFromLines) {
  std::istringstream lines("0.0 14000\n1.0 14100\n2.5 14200\n");
  const Json samples = ReadRssSamples(lines);
  ASSERT_EQ(samples["rss"].size(), 3u);
  EXPECT_EQ(samples["rss"][2]["t"].get<double>(), 2.5);
  EXPECT_EQ(samples["rss"][2]["kib"].get<long>(), 14200);
}

// The command: 0 when the reports agree, 1 when they do not, 2 when a file is no report.
TEST(SoakCheck, RunSoakCheckExitsByTheResult) {
  const std::string dir = ::testing::TempDir();
  auto write = [&](const std::string& name, const Json& j) {
    std::ofstream(dir + name) << j.dump();
    return dir + name;
  };
  std::vector<SoakInput> in = SoakTestInputs();
  const std::string a = write("soak-a.json", in[0].report);
  const std::string b = write("soak-b.json", in[1].report);
  std::ostringstream out;
  EXPECT_EQ(RunSoakCheck({a, b}, "", SoakTolerances{}, out), 0) << out.str();
  in[1].report["clients"][0]["master"] = 3;
  const std::string bad = write("soak-bad.json", in[1].report);
  EXPECT_EQ(RunSoakCheck({a, bad}, "", SoakTolerances{}, out), 1);
  const std::string junk = write("soak-junk.json", Json{{"hello", 1}});
  EXPECT_EQ(RunSoakCheck({a, junk}, "", SoakTolerances{}, out), 2);
  EXPECT_EQ(RunSoakCheck({a, dir + "soak-none.json"}, "", SoakTolerances{}, out), 2);
  for (const char* f : {"soak-a.json", "soak-b.json", "soak-bad.json", "soak-junk.json"})
    std::remove((dir + f).c_str());
}

}  // namespace
}  // namespace gb::app
