/*
 * Turns the process arguments into one set of options and hands it to the matching run function,
 * whose return value becomes that of RunCli. Each subcommand binds its options to local variables
 * by reference, so these hold the user's values only once the parse has run. CLI11 checks types
 * and ranges during the parse; the service limits are checked afterwards, one string at a time.
 * When no subcommand is named, control falls through to the game itself.
 */
#include "app/Cli.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/Bots.h"
#include "app/Play.h"
#include "app/Sim.h"
#include "app/SoakReport.h"
#include "platform/net/server/ServeLoop.h"

namespace gb::app {

namespace {
// The data folder: --data, else the one beside the executable's source tree, else ./data.
std::filesystem::path FindData(const std::string& given) {
  // An explicit folder is returned as given and never replaced by a fallback, even if it does not
  // exist. GRAVBOX_SOURCE_DATA_DIR is fixed when the program is built, hence the test that it
  // exists on this machine.
  if (!given.empty()) return given;
  if (std::filesystem::is_directory(GRAVBOX_SOURCE_DATA_DIR)) return GRAVBOX_SOURCE_DATA_DIR;
  return "data";
}
}  // namespace

int RunCli(int argc, char** argv) {
  CLI::App cli{"Gravbox: a multiplayer physics sandbox shooter"};
  cli.set_version_flag("--version", std::string("gravbox ") + GRAVBOX_VERSION);
  // At most one subcommand, which is why the branches after the parse need no order among
  // themselves and why several subcommands can share dataDir.
  cli.require_subcommand(0, 1);

  std::string server, profile, screenshot, dataDir;
  int frames = 0;
  bool headless = false;
  auto* play = cli.add_subcommand("play", "Open the game window (the default)");
  play->add_option("--server", server, "Room service HOST[:PORT]; none runs one in this process");
  play->add_option("--profile", profile,
                   "Folder of the settings store (several players per machine)");
  play->add_flag("--headless", headless, "Run without a window");
  play->add_option("--screenshot", screenshot, "Write a PNG after --frames frames and exit");
  play->add_option("--frames", frames, "Frames to run before the screenshot");
  play->add_option("--data", dataDir, "Game data folder");
  std::string scene;
  play->add_option("--scene", scene,
                   "Start in this scene (a map, to look at it) instead of the menus");

  int port = 27950;
  auto* serve = cli.add_subcommand("serve", "Run the dedicated room service");
  serve->add_option("--port", port, "UDP port")->check(CLI::Range(1, 65535));
  // 0 cannot be typed, since the check starts at 1; it therefore means that the option was absent.
  int shards = 0;
  serve
      ->add_option("--shards", shards,
                   "Room shards, one thread and UDP port each (PORT, PORT+1, ...); "
                   "default: one per available core")
      ->check(CLI::Range(1, 256));
  std::vector<std::string> serveLimits;
  serve->add_option("--limit", serveLimits,
                    "NAME=VALUE: a service limit (docs/network.md, Limits), repeatable");

  std::string scenario, outFile;
  auto* sim =
      cli.add_subcommand("sim", "Run a scenario of scripted clients, headless and deterministic");
  sim->add_option("scenario", scenario, "Scenario JSON file")->required();
  sim->add_option("--out", outFile, "Write observations here instead of standard output");
  sim->add_option("--data", dataDir, "Game data folder");

  BotsOptions botsOptions;
  auto* bots = cli.add_subcommand("bots", "Run bots that join a room and play in it");
  bots->add_option("--server", botsOptions.server, "Room service HOST[:PORT]")->required();
  bots->add_option("--room", botsOptions.room, "The room to join")->required();
  bots->add_option("--count", botsOptions.count, "How many bots (0 with --observers)")
      ->check(CLI::Range(0, 32));
  bots->add_option("--skill", botsOptions.skill, "easy, normal or hard")
      ->check(CLI::IsMember({"easy", "normal", "hard"}));
  bots->add_option("--seconds", botsOptions.seconds, "Play this long, then leave (0: until Ctrl+C)")
      ->check(CLI::NonNegativeNumber);
  bots->add_option("--map", botsOptions.map, "Create the room on this map if it is not there");
  bots->add_option("--hz", botsOptions.hz, "Frames a second each bot runs at")
      ->check(CLI::Range(10, 240));
  bots->add_option("--loss", botsOptions.loss,
                   "Share 0..1 of unreliable packets lost each way on every bot's link")
      ->check(CLI::Range(0.0, 1.0));
  bots->add_option("--delay", botsOptions.delayMs, "Milliseconds added each way to every packet")
      ->check(CLI::NonNegativeNumber);
  bots->add_option("--jitter", botsOptions.jitterMs, "Milliseconds of random extra delay")
      ->check(CLI::NonNegativeNumber);
  bots->add_option("--observers", botsOptions.observers,
                   "Clients without a brain that join the room and only watch")
      ->check(CLI::Range(0, 32));
  // CLI11 passes the number of times the flag was given, so `--observer --observer` arrives as 2
  // and adds two to the count.
  bots->add_flag(
      "--observer", [&botsOptions](int64_t n) { botsOptions.observers += static_cast<int>(n); },
      "One more observer");
  bots->add_option("--report", botsOptions.report,
                   "Write every client's own view of the room here (JSON) at the end");
  bots->add_option("--quiet", botsOptions.quiet,
                   "For the run's last S seconds the bots give no input, so the room settles")
      ->check(CLI::NonNegativeNumber);
  bots->add_option("--spawn", botsOptions.spawn,
                   "Things each bot spawns from the spawn menu once it plays (props, cars)")
      ->check(CLI::Range(0, 1000));
  bots->add_option("--data", dataDir, "Game data folder");

  std::vector<std::string> soakReports;
  std::string serviceRss;
  auto* soakCheck = cli.add_subcommand(
      "soak-check", "Check that the views in soak reports agree; print the agreement table");
  soakCheck->add_option("reports", soakReports, "Report files of `gravbox bots --report`")
      ->required();
  soakCheck->add_option("--service-rss", serviceRss,
                        "The service's memory samples, one 'SECONDS KIB' line each");
  SoakTolerances soakTolerances;
  // The tolerance is kept in KiB but offered in MiB. Starting from the struct's own value keeps
  // the default in one place: without the option, the conversion after the parse gives back the
  // same whole number of MiB.
  int rssSlackMib = static_cast<int>(soakTolerances.rssSlackKib / 1024);
  soakCheck
      ->add_option("--rss-slack-mib", rssSlackMib,
                   "MiB a process may grow after its warm-up beyond its share (default 16)")
      ->check(CLI::Range(0, 1 << 20));

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version requests also arrive here as exceptions; exit prints what is due and
    // returns 0 for them, nonzero for real errors.
    return cli.exit(e);
  }
  // A subcommand converts to true once the parse has met it.
  if (*serve) {
    ServeOptions options;
    // The range check kept port within 1..65535, so the narrowing loses nothing.
    options.port = static_cast<uint16_t>(port);
    options.shards = shards;  // 0: one per core this process may run on
    for (const std::string& a : serveLimits) {
      std::string error;
      // Limits are applied in the order given; the first one refused ends the program with 2
      // before the service starts.
      if (!SetServeLimit(options, a, &error)) {
        std::cerr << "gravbox serve: --limit " << error << "\n";
        return 2;
      }
    }
    return RunServeLoop(options, Log::Default());
  }
  if (*bots) {
    botsOptions.dataDir = FindData(dataDir);
    return RunBots(botsOptions);
  }
  if (*soakCheck) {
    // Widened before multiplying. The largest accepted value, 1048576 MiB, becomes 1073741824 KiB.
    soakTolerances.rssSlackKib = static_cast<long>(rssSlackMib) * 1024;
    return RunSoakCheck(soakReports, serviceRss, soakTolerances, std::cout);
  }
  if (*sim) {
    SimOptions options;
    options.scenario = scenario;
    options.dataDir = FindData(dataDir);
    options.outFile = outFile;
    return RunSim(options);
  }
  // Reached with `play` or with no subcommand at all. In the second case the options still have
  // their initial values, because they are accepted only after the word `play`.
  PlayOptions options;
  options.server = server;
  options.profileDir = profile;
  options.headless = headless;
  options.screenshot = screenshot;
  options.frames = frames;
  options.dataDir = FindData(dataDir);
  options.scene = scene;
  return RunPlay(options);
}

}  // namespace gb::app
