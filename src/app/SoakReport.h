// The soak test's two halves: what one `gravbox bots` process writes at the end of its run (every
// client's own view of the room, and the process's memory over the run), and the check that
// reads every process's report and tells whether the views agree (`gravbox soak-check`).
//
//   SoakRecorder rec;                        // one per process
//   rec.SampleRss(now);                      // once a second
//   rec.Remember(client, now);               // about a second before the views are taken
//   Json view = rec.View(client, now);       // a client's view, props at rest marked
//   WriteSoakReport(path, {view, ...}, rec); // the report file (docs/bots.md, "Soak")
//
//   std::vector<SoakInput> in = ...;         // the reports, plus the service's RSS samples
//   SoakTable table = CheckSoak(in, SoakTolerances{});
//   PrintSoakTable(table, std::cout);        // table.passed() for the exit status
#pragma once

#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/engine/Json.h"

namespace gb::app {

class GameClient;

// The process's resident memory now, in KiB (from /proc/self/status; 0 when unreadable).
long SoakRssKib();

class SoakRecorder {
 public:
  static constexpr double kRssInterval = 1;  // s between two memory samples
  // A copy is at rest when its pose moved less than this over the last remembered interval.
  static constexpr float kStillDrift = 0.001f;  // m
  static constexpr float kStillTurn = 0.1f;     // degrees

  // A memory sample when kRssInterval has passed since the last one.
  void SampleRss(double now);
  // Every prop's pose in this client's view now, to tell later which ones kept still.
  void Remember(GameClient& client, const std::string& nickname);
  Json View(GameClient& client, const std::string& nickname) const;
  Json RssSamples() const;

 private:
  struct Pose {
    Vector3 position;
    Quaternion rotation;
  };
  struct Sample {
    double t;
    long kib;
  };
  std::vector<Sample> rss_;
  double lastRss_ = -1e9;
  std::map<std::string, std::map<int, Pose>> remembered_;  // nickname -> view id -> pose
};

bool WriteSoakReport(const std::filesystem::path& path, const std::vector<Json>& views,
                     const SoakRecorder& recorder, double seconds, std::string* error);

// ---- the check ----

struct SoakTolerances {
  float position = 0.05f;        // m between two views of a prop at rest
  float rotation = 3.0f;         // degrees
  double warmup = 0.4;           // share of a process's run before its memory must stay flat
  double warmupMin = 8;          // s, at least
  double rssGrowth = 0.10;       // share its memory may still grow after the warm-up ...
  long rssSlackKib = 16 * 1024;  // ... plus this much
};

struct SoakInput {
  std::string name;  // the file, for the table
  Json report;       // a report of WriteSoakReport, or {"rss": [...]} for the service
};

struct SoakRow {
  std::string check;
  bool passed = true;
  std::string detail;  // what agreed, or the first disagreement
};

struct SoakTable {
  std::vector<SoakRow> rows;
  bool passed() const;
};

SoakTable CheckSoak(const std::vector<SoakInput>& inputs, const SoakTolerances& tolerances);
void PrintSoakTable(const SoakTable& table, std::ostream& out);

// Reads "SECONDS KIB" lines (the soak script's samples of the service's /proc/PID/status) into
// the report form {"rss": [{"t": s, "kib": n}, ...]}.
Json ReadRssSamples(std::istream& in);

// `gravbox soak-check REPORT... [--service-rss FILE]`: 0 when every check passes, 1 otherwise,
// 2 when a file cannot be read.
int RunSoakCheck(const std::vector<std::string>& reports, const std::string& serviceRss,
                 const SoakTolerances& tolerances, std::ostream& out);

}  // namespace gb::app
