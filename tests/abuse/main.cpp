// gravbox_abuse: the abuse suite. Starts a fresh `gravbox serve` per attack on loopback, runs the
// attack while an honest client times its round trip, and prints one table row per attack:
// service RSS before, after and at its peak, the honest client's p99 and worst round trip, and
// the verdict. Exits non-zero when a verdict fails (attacks named in --expect-fail excepted).
//
//   gravbox_abuse [--long] [--only a,b] [--expect-fail a,b] [--serve-binary PATH]
//                 [--serve-arg ARG]... [--rss-bound-mib 64] [--rtt-bound-ms 50]
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "platform/core/Log.h"
#include "tests/abuse/Attacks.h"
#include "tests/abuse/Harness.h"

using namespace gb;
using namespace gb::abuse;

namespace {

extern "C" void OnSignal(int sig) {
  KillAllChildren();
  _exit(128 + sig);
}

std::set<std::string> SplitList(const std::string& text) {
  std::set<std::string> out;
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ',')) {
    if (!item.empty()) out.insert(item);
  }
  return out;
}

struct Row {
  std::string name;
  long before = 0, after = 0, peak = 0;  // KiB
  RttStats rtt;
  bool checkOk = false;
  bool error = false;
  bool serveAlive = false;
  bool killedForMemory = false;
  std::string verdict;
  std::string detail;
  std::string why;  // what failed
};

std::string Mib(long kib) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", kib / 1024.0);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Gravbox abuse suite: attacks on a real `gravbox serve` over loopback UDP"};
  bool longRun = false, list = false, verbose = false;
  std::string only, expectFail, serveBinary = GRAVBOX_BINARY, logDir;
  std::vector<std::string> serveArgs;
  double rssBoundMib = 64, rttBoundMs = 50, rssCapMib = 0;
  int peersPerAddress = 8, slotConnections = 0;
  int64_t churnJoins = 0;
  cli.add_flag("--long", longRun, "The long run (scripts/abuse); default: the short one (ctest)");
  cli.add_option("--only", only, "Comma-separated attacks to run (default: all)");
  cli.add_option("--expect-fail", expectFail,
                 "Comma-separated attacks known to fail for now: reported, not counted");
  cli.add_option("--serve-binary", serveBinary, "The gravbox executable to start as the service");
  cli.add_option("--serve-arg", serveArgs, "Extra argument for `gravbox serve` (repeatable)")
      ->allow_extra_args(false);
  cli.add_option("--rss-bound-mib", rssBoundMib,
                 "Largest allowed growth of the service's RSS during an attack (MiB)");
  cli.add_option("--rss-cap-mib", rssCapMib,
                 "The service is killed above this RSS (MiB; default 512 short, 1024 long)");
  cli.add_option("--rtt-bound-ms", rttBoundMs, "Largest allowed honest round trip (ms)");
  cli.add_option("--peers-per-address", peersPerAddress,
                 "Raw connections per loopback source address (127.0.0.2, ...)");
  cli.add_option("--churn-joins", churnJoins, "Joins for actor-churn (default 5000 / 215000)");
  cli.add_option("--slot-connections", slotConnections,
                 "Connections for slot-exhaustion (default 300 / 4000)");
  cli.add_option("--log-dir", logDir, "Keep the service logs here (default: a temporary folder)");
  cli.add_flag("--list", list, "List the attacks and exit");
  cli.add_flag("--verbose", verbose, "Show the suite's own client logs");
  CLI11_PARSE(cli, argc, argv);

  const auto& attacks = AllAttacks();
  if (list) {
    for (const Attack& a : attacks) std::printf("%-22s %s\n", a.name.c_str(), a.what.c_str());
    return 0;
  }
  const std::set<std::string> selected = SplitList(only);
  const std::set<std::string> expected = SplitList(expectFail);
  for (const std::string& n : selected) {
    if (std::none_of(attacks.begin(), attacks.end(),
                     [&](const Attack& a) { return a.name == n; })) {
      std::fprintf(stderr, "unknown attack %s (see --list)\n", n.c_str());
      return 2;
    }
  }
  if (rssCapMib <= 0) rssCapMib = longRun ? 1024 : 512;
  if (!verbose) Log::SetStderrLevel(LogLevel::Error);

  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  std::atexit(KillAllChildren);

  bool tempLogs = false;
  if (logDir.empty()) {
    char tmpl[] = "/tmp/gravbox-abuse-XXXXXX";
    if (!mkdtemp(tmpl)) {
      std::perror("mkdtemp");
      return 2;
    }
    logDir = tmpl;
    tempLogs = true;
  }
  std::filesystem::create_directories(logDir);

  // The whole suite stops by itself: past its total budget everything is killed.
  double budget = 30;
  for (const Attack& a : attacks) {
    if (selected.empty() || selected.count(a.name))
      budget += (longRun ? a.longSeconds : a.shortSeconds) + 15;
  }
  std::thread([budget] {
    std::this_thread::sleep_for(std::chrono::duration<double>(budget));
    std::fprintf(stderr, "gravbox_abuse: over its %.0f s budget, stopping\n", budget);
    KillAllChildren();
    _exit(3);
  }).detach();

  std::printf("abuse suite (%s run) against %s, loopback only\n", longRun ? "long" : "short",
              serveBinary.c_str());
  std::fflush(stdout);
  std::vector<Row> rows;
  for (const Attack& attack : attacks) {
    if (!selected.empty() && !selected.count(attack.name)) continue;
    Row row;
    row.name = attack.name;
    std::printf("-- %s: %s\n", attack.name.c_str(), attack.what.c_str());
    std::fflush(stdout);
    ServeProcess serve;
    std::string error;
    const std::string logPath = logDir + "/" + attack.name + ".log";
    if (!serve.Start(serveBinary, serveArgs, logPath, static_cast<long>(rssCapMib * 1024),
                     &error)) {
      row.error = true;
      row.why = "serve did not start: " + error;
    } else {
      auto honest = std::make_unique<HonestProbe>(serve.Port());
      if (!honest->WaitReady(5)) {
        row.error = true;
        row.why = "the honest client could not get into its room";
      } else {
        SleepMs(200);
        row.before = serve.RssKiB();
        honest->Begin();
        AttackContext ctx;
        ctx.port = serve.Port();
        ctx.serve = &serve;
        ctx.longRun = longRun;
        ctx.peersPerAddress = peersPerAddress;
        ctx.churnJoins = churnJoins;
        ctx.slotConnections = slotConnections;
        ctx.deadline = Now() + (longRun ? attack.longSeconds : attack.shortSeconds);
        AttackOutcome outcome;
        try {
          outcome = attack.run(ctx);
        } catch (const std::exception& e) {
          outcome = {false, std::string("the attack threw: ") + e.what()};
        }
        row.rtt = honest->End();
        row.after = serve.RssKiB();
        row.peak = std::max(serve.PeakKiB(), row.after);
        row.serveAlive = serve.Alive();
        row.killedForMemory = serve.KilledForMemory();
        row.checkOk = outcome.checkOk;
        row.detail = outcome.detail;
      }
      honest.reset();
      serve.Stop();
    }
    // The verdict: the service lived, its RSS growth stayed under the bound, the honest client's
    // worst round trip stayed under the bound with no probe lost, and the attack's check held.
    std::vector<std::string> why;
    if (row.error) why.push_back(row.why);
    if (!row.error) {
      if (row.killedForMemory)
        why.push_back("service killed at the " + Mib(static_cast<long>(rssCapMib * 1024)) +
                      " MiB cap");
      else if (!row.serveAlive)
        why.push_back("service died");
      if (row.peak - row.before > rssBoundMib * 1024) why.push_back("RSS growth over the bound");
      if (!row.rtt.connected) why.push_back("honest client lost");
      if (row.rtt.timeouts > 0)
        why.push_back(std::to_string(row.rtt.timeouts) + " probes unanswered");
      if (row.rtt.worstMs >= rttBoundMs) why.push_back("honest round trip over the bound");
      if (row.rtt.samples == 0) why.push_back("no honest samples");
      if (!row.checkOk) why.push_back("check failed");
    }
    const bool pass = why.empty();
    const bool known = expected.count(row.name) > 0;
    row.verdict = pass ? (known ? "PASS (expected fail)" : "PASS")
                       : (row.error ? "ERROR"
                          : known   ? "FAIL (expected)"
                                    : "FAIL");
    for (std::size_t i = 0; i < why.size(); ++i) row.why = (i ? row.why + "; " : "") + why[i];
    std::printf("   %s%s%s\n   %s\n", row.verdict.c_str(), why.empty() ? "" : ": ", row.why.c_str(),
                row.detail.c_str());
    std::fflush(stdout);
    rows.push_back(row);
  }

  std::printf("\n%-22s %10s %10s %10s %9s %10s %7s  %s\n", "attack", "RSS before", "RSS after",
              "RSS peak", "p99 ms", "worst ms", "check", "verdict");
  std::printf("%-22s %10s %10s %10s %9s %10s %7s  %s\n", "", "(MiB)", "(MiB)", "(MiB)", "", "", "",
              "");
  int failed = 0;
  for (const Row& r : rows) {
    char worst[32];
    if (r.rtt.timeouts > 0)
      std::snprintf(worst, sizeof worst, ">1000 (%d)", r.rtt.timeouts);
    else
      std::snprintf(worst, sizeof worst, "%.1f", r.rtt.worstMs);
    std::printf("%-22s %10s %10s %10s %9.1f %10s %7s  %s\n", r.name.c_str(), Mib(r.before).c_str(),
                r.serveAlive || r.error ? Mib(r.after).c_str() : "dead", Mib(r.peak).c_str(),
                r.rtt.p99Ms, worst,
                r.error     ? "-"
                : r.checkOk ? "ok"
                            : "FAIL",
                r.verdict.c_str());
    const bool counted = r.verdict == "FAIL" || r.verdict == "ERROR";
    failed += counted;
  }
  std::printf(
      "\nbounds: RSS growth (peak - before) <= %.0f MiB, honest worst round trip < %.0f ms, "
      "no probe unanswered for 1 s; service logs in %s\n",
      rssBoundMib, rttBoundMs, logDir.c_str());
  for (const Row& r : rows) {
    if (r.verdict == "PASS (expected fail)")
      std::printf("note: %s passes; it can come off --expect-fail\n", r.name.c_str());
  }
  std::printf("%d of %zu attacks failed%s\n", failed, rows.size(),
              expected.empty() ? "" : " (expected failures not counted)");
  if (tempLogs && failed == 0) std::filesystem::remove_all(logDir);
  std::fflush(stdout);
  KillAllChildren();
  _exit(failed ? 1 : 0);
}
