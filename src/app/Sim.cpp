/*
 * Plays a JSON scenario against a room service and its headless clients, all in this process, and
 * writes observations as one JSON object per line. Scenario time is not read from the machine: a
 * step counter times the frame length is the clock that the service, the fault-injecting links and
 * the timeline share. Parse checks the scenario and builds a sorted timeline, StartClients brings
 * up the service and then the clients, and the main loop alternates one step with the entries that
 * have come due. Failed expectations and failed actions are gathered and reported at the end, so
 * one failure does not stop the run.
 */
#include "app/Sim.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "app/GameClient.h"
#include "app/SimActions.h"
#include "game/bots/BotMind.h"
#include "platform/core/Utf8.h"
#include "platform/engine/Assets.h"
#include "platform/net/NetworkService.h"
#include "platform/net/TransformSync.h"
#include "platform/net/protocol/EnetTransport.h"
#include "platform/net/protocol/FaultyTransport.h"
#include "platform/net/protocol/LocalTransport.h"
#include "platform/net/server/RoomService.h"

namespace gb::app {

namespace fs = std::filesystem;

namespace {

// Slack for comparing times built by different sums. With frameTime 0.15, waits of 0.1 and 0.2 add
// up to 0.30000000000000004 while step 2 stands at 0.3; without the slack that entry would run one
// step late.
constexpr double kEps = 1e-9;

// One timeline entry with its time resolved. json points into the Runner's scenario_, which must
// not be changed or moved while entries exist.
struct Entry {
  double at = 0;
  std::string client;
  const Json* json = nullptr;
  std::string path;  // JSON path inside the scenario, for messages
};

// A remote copy whose owner's pose is recorded each step, for "copyError": the owner's network
// time and the position it would stream at that time.
struct PoseTrack {
  std::string watcher, entity, owner;
  std::deque<std::pair<double, Vector3>> history;  // (s on the owner's clock, position)
};

// What the Runner keeps about one client between entries. The transport factory holds the address
// of this object, so it lives behind a unique_ptr and does not move when the list grows.
struct SimClient {
  std::string name;
  Json spec;
  std::string specPath;
  fs::path profileDir;
  bool tempProfile = false;
  std::unique_ptr<GameClient> game;
  FaultyTransport* faults = nullptr;  // the client's link, owned by its room client
  LocalTransport* link = nullptr;
  bool killed = false;
  bool unreachable = false;                    // its connects go where nothing listens
  std::map<std::string, double> buttonsUntil;  // held virtual buttons and when they let go
  std::map<std::string, double> axesUntil;     // set axes and when they return to 0
  std::map<std::string, double> keysUntil;
  size_t logCursor = 0;
};

// A connect to an address where nothing listens: nothing ever answers, and after the connect
// timeout of the UDP transport (on the scenario clock) the attempt ends as ConnectFailed.
class UnreachableTransport : public Transport {
 public:
  UnreachableTransport(std::function<double()> clock, double timeout)
      : clock_(std::move(clock)), deadline_(clock_() + timeout) {}
  // Reports the failure once, at the first poll at or past the deadline. A Close before that keeps
  // it silent for good.
  bool Poll(TransportEvent& event) override {
    if (reported_ || closed_ || clock_() < deadline_) return false;
    reported_ = true;
    event = TransportEvent{};
    event.kind = TransportEvent::Kind::Disconnected;
    event.peer = kServerPeer;
    event.reason = DisconnectReason::ConnectFailed;
    return true;
  }
  void Send(PeerId, Channel, std::span<const uint8_t>) override {}
  void Close(PeerId) override { closed_ = true; }
  void Flush() override {}
  std::string PeerName(PeerId) const override { return "unreachable"; }

 private:
  // Must stay declared before deadline_, whose initialiser calls it: members are initialised in
  // declaration order.
  std::function<double()> clock_;
  double deadline_;
  bool reported_ = false;
  bool closed_ = false;
};

// Output never fails on text that is not UTF-8 (a peer's nickname, a log line quoting a bad
// file): such bytes come out as U+FFFD.
std::string Dump(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Fmt(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// Holds one run of one scenario. Members are destroyed in reverse order, so if an exception ends
// the run early the clients go before the service, the service before its listener, and the game
// data after all of them.
class Runner {
 public:
  Runner(const SimOptions& options, Json scenario)
      : options_(options), scenario_(std::move(scenario)), serverLog_("server") {}

  int Run();

 private:
  void Parse();
  void StartClients();
  void Step();
  void RunEntry(const Entry& e);
  SimClient* Named(const std::string& name);
  void RecordPoses();
  Json CopyError(const Entry& e);
  void Emit(const Entry& e, const std::string& client, const std::string& what, Json value,
            const Json* expected, bool ok);
  SimClient& ClientOf(const Entry& e);
  void ReleaseExpired();

  const SimOptions& options_;
  Json scenario_;
  Logger serverLog_;
  std::unique_ptr<GameData> data_;
  // Borrowed from data_; set before Parse, which looks scenes up through it.
  Assets* assets_ = nullptr;
  std::unique_ptr<LocalTransport> listener_;
  std::unique_ptr<RoomService> service_;
  std::vector<std::unique_ptr<SimClient>> clients_;
  std::vector<Entry> entries_;
  std::vector<PoseTrack> tracks_;
  double frameTime_ = 1.0 / 60.0;
  uint64_t seed_ = 1;
  double endTime_ = 0;
  // Scenario time in seconds. Only Step moves it, so everything inside one step, including the
  // callbacks given to the transports, sees the same instant.
  double now_ = 0;
  int64_t step_ = 0;
  // Also takes actions that could not be carried out; if it is not empty at the end, the exit code
  // is 1.
  std::vector<std::string> failures_;
  std::ostream* out_ = &std::cout;
  std::ofstream file_;
};

// Checks the scenario before any client starts and throws at the first fault with its JSON path.
// Needs assets_ for the scene names. Fills clients_, entries_ and tracks_ along with the seed,
// frame length and end time; the clients get no game yet.
void Runner::Parse() {
  const Json& s = scenario_;
  if (!s.is_object()) throw ScenarioError("", "a scenario is a JSON object");
  static const std::set<std::string> keys = {"name",    "description", "seed",     "frameTime",
                                             "clients", "timeline",    "duration", "server"};
  // Unknown keys are errors, so a misspelt one cannot be ignored silently.
  for (auto& [k, v] : s.items())
    if (!keys.count(k)) throw ScenarioError("/" + k, "unknown key");
  if (s.contains("seed")) {
    if (!s["seed"].is_number_unsigned())
      throw ScenarioError("/seed", "expected a whole number >= 0");
    seed_ = s["seed"].get<uint64_t>();
  }
  if (s.contains("frameTime")) {
    if (!s["frameTime"].is_number() || s["frameTime"].get<double>() <= 0 ||
        s["frameTime"].get<double>() > 0.25)
      throw ScenarioError("/frameTime", "expected seconds in (0, 0.25]");
    frameTime_ = s["frameTime"].get<double>();
  }
  if (s.contains("server")) {
    const Json& sv = s["server"];
    if (!sv.is_object()) throw ScenarioError("/server", "expected an object");
    for (auto& [k, v] : sv.items()) {
      if (k != "idleTimeout") throw ScenarioError("/server/" + k, "unknown key");
      if (!v.is_number() || v.get<double>() <= 0)
        throw ScenarioError("/server/" + k, "expected seconds > 0");
    }
  }
  if (s.contains("name") && !s["name"].is_string())
    throw ScenarioError("/name", "expected a string");
  if (s.contains("description") && !s["description"].is_string())
    throw ScenarioError("/description", "expected a string");
  if (!s.contains("clients") || !s["clients"].is_array() || s["clients"].empty())
    throw ScenarioError("/clients", "expected a non-empty array of clients");
  std::set<std::string> names;
  for (size_t i = 0; i < s["clients"].size(); ++i) {
    const Json& c = s["clients"][i];
    const std::string path = "/clients/" + std::to_string(i);
    if (!c.is_object() || !c.contains("name") || !c["name"].is_string())
      throw ScenarioError(path + "/name", "each client needs a \"name\"");
    static const std::set<std::string> ckeys = {"bot", "name", "profile", "scene", "settings"};
    for (auto& [k, v] : c.items())
      if (!ckeys.count(k)) throw ScenarioError(path + "/" + k, "unknown key");
    const std::string name = c["name"].get<std::string>();
    if (!names.insert(name).second) throw ScenarioError(path + "/name", "duplicate client name");
    if (c.contains("settings")) {
      if (!c["settings"].is_object())
        throw ScenarioError(path + "/settings", "expected an object of settings-store values");
      for (auto& [k, v] : c["settings"].items())
        if (!v.is_number() && !v.is_string())
          throw ScenarioError(path + "/settings/" + k, "expected an int, float or string");
    }
    if (c.contains("bot") &&
        (!c["bot"].is_string() || !game::ParseBotSkill(c["bot"].get<std::string>())))
      throw ScenarioError(path + "/bot", "expected a bot skill: \"easy\", \"normal\" or \"hard\"");
    if (c.contains("profile") && !c["profile"].is_string())
      throw ScenarioError(path + "/profile", "expected a profile folder");
    // An empty string is valid and means no scene; a missing key means the first scene of the
    // index, chosen in StartClients.
    if (c.contains("scene") &&
        (!c["scene"].is_string() || (!c["scene"].get<std::string>().empty() &&
                                     !assets_->HasScene(c["scene"].get<std::string>()))))
      throw ScenarioError(path + "/scene",
                          "expected the name of a scene in the data folder (\"\": none)");
    auto sc = std::make_unique<SimClient>();
    sc->name = name;
    sc->spec = c;
    sc->specPath = path;
    clients_.push_back(std::move(sc));
  }
  if (!s.contains("timeline") || !s["timeline"].is_array())
    throw ScenarioError("/timeline", "expected an array of timeline entries");
  // Running time of the timeline. `at` sets it, `wait` adds to it, and an entry without `at` takes
  // it as it stands: `at` 2, then `wait` 0.5, then a plain entry puts that last entry at 2.5.
  double cursor = 0;
  const Json& tl = s["timeline"];
  for (size_t i = 0; i < tl.size(); ++i) {
    const std::string path = "/timeline/" + std::to_string(i);
    const Json& j = tl[i];
    if (!j.is_object()) throw ScenarioError(path, "expected an object");
    if (j.contains("wait")) {
      if (!j["wait"].is_number() || j["wait"].get<double>() < 0)
        throw ScenarioError(path + "/wait", "expected seconds >= 0");
      cursor += j["wait"].get<double>();
      for (auto& [k, v] : j.items())
        if (k != "wait") throw ScenarioError(path + "/" + k, "a wait entry has only \"wait\"");
      continue;
    }
    if (j.contains("at")) {
      if (!j["at"].is_number() || j["at"].get<double>() < 0)
        throw ScenarioError(path + "/at", "expected seconds >= 0");
      cursor = j["at"].get<double>();
    }
    if (!j.contains("client") || !j["client"].is_string() ||
        !names.count(j["client"].get<std::string>()))
      throw ScenarioError(path + "/client", "expected the name of a client of the scenario");
    const int kinds = j.contains("do") + j.contains("observe") + j.contains("expect");
    if (kinds != 1)
      throw ScenarioError(path, "an entry has exactly one of \"do\", \"observe\", \"expect\"");
    // Comes first because the reads below take their strings without checking types themselves.
    ValidateEntry(j, path);
    const std::string what = j.contains("observe")  ? j["observe"].get<std::string>()
                             : j.contains("expect") ? j["expect"].get<std::string>()
                                                    : std::string();
    if (what == "copyError") {
      if (!names.count(j["owner"].get<std::string>()))
        throw ScenarioError(path + "/owner", "expected the name of a client of the scenario");
      PoseTrack t{j["client"].get<std::string>(),
                  j["entity"].get<std::string>(),
                  j["owner"].get<std::string>(),
                  {}};
      // Several entries may ask about the same copy and owner; they share one track.
      bool known = false;
      for (const PoseTrack& o : tracks_)
        known |= o.watcher == t.watcher && o.entity == t.entity && o.owner == t.owner;
      if (!known) tracks_.push_back(std::move(t));
    }
    Entry e;
    e.at = cursor;
    e.client = j["client"].get<std::string>();
    e.json = &j;
    e.path = path;
    entries_.push_back(e);
  }
  // The cursor as the timeline leaves it, so a closing `wait` lengthens the run. `at` may step
  // backwards, which can put this before the latest entry; Run therefore also continues until
  // every entry has been played.
  endTime_ = cursor;
  if (s.contains("duration")) {
    if (!s["duration"].is_number() || s["duration"].get<double>() < 0)
      throw ScenarioError("/duration", "expected seconds >= 0");
    endTime_ = std::max(endTime_, s["duration"].get<double>());
  }
  // Stable, so entries with equal times keep the order they have in the file.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.at < b.at; });
}

// Starts the service first, since clients connect to its listener, then builds each client with
// its profile, settings, seed, transport factory and first scene. The order of clients_ fixes
// their seeds and the order in which they tick.
void Runner::StartClients() {
  listener_ = LocalTransport::Listen();
  ServiceLimits limits;
  if (scenario_.contains("server") && scenario_["server"].contains("idleTimeout"))
    limits.idleTimeoutSeconds = scenario_["server"]["idleTimeout"].get<double>();
  service_ = std::make_unique<RoomService>(serverLog_, limits);
  service_->AddTransport(*listener_);

  uint64_t n = 0;
  for (auto& c : clients_) {
    ++n;
    if (c->spec.contains("profile")) {
      c->profileDir = fs::path(c->spec["profile"].get<std::string>());
    } else {
      // A fresh profile per client and run, removed afterwards; never printed (output must not
      // depend on where it lives).
      char tmpl[] = "/tmp/gravbox-sim-XXXXXX";
      // mkdtemp writes the final name into the array it is given, so tmpl cannot be a string
      // literal.
      const char* dir = mkdtemp(tmpl);
      if (!dir) throw std::runtime_error("cannot make a temporary profile folder");
      c->profileDir = dir;
      c->tempProfile = true;
    }
    ClientConfig cfg;
    const Json settings = c->spec.contains("settings") ? c->spec["settings"] : Json::object();
    // The stand-in adverts put a full-screen page over the game, as real ones do. A client whose
    // settings do not steer the adverts (no "ads." key) on a fresh profile gets none, so a
    // scenario about something else can click its buttons right after joining a room.
    bool steersAds = false;
    for (auto& [k, v] : settings.items()) steersAds = steersAds || k.rfind("ads.", 0) == 0;
    const bool noAds = !steersAds && c->tempProfile;
    if (!settings.empty() || noAds) {
      // Into the client's own store as it opens (a profile that cannot be opened gets them in
      // its memory-only store), saved as if an earlier run had left them.
      cfg.prepareStore = [settings, noAds](SettingsStore& store) {
        // Works because GameClient runs prepareStore before it reads its advert settings from the
        // store.
        if (noAds) store.SetString("ads.fill", "never");
        for (auto& [k, v] : settings.items()) {
          // Integers are tested first because is_number is true for them as well: 30 is stored as
          // an int, 30.5 as a float.
          if (v.is_number_integer())
            store.SetInt(k, v.get<int>());
          else if (v.is_number())
            store.SetFloat(k, v.get<float>());
          else
            store.SetString(k, v.get<std::string>());
        }
        store.Save();
      };
    }
    cfg.name = c->name;
    cfg.profileDir = c->profileDir;
    // A distinct seed per client: with seed_ 1 the first client gets 1000004 and the second
    // 1000005. A bot on the first gets 1000004 % 1000003 + 1 = 2.
    cfg.seed = seed_ * 1000003ull + n;
    cfg.headless = true;
    cfg.server.inProcess = true;
    cfg.inProcessListener = listener_.get();
    c->game = std::make_unique<GameClient>(*data_, cfg);
    if (c->spec.contains("bot"))
      c->game->AddBot(c->spec["bot"].get<std::string>(), static_cast<int>(cfg.seed % 1000003) + 1);
    SimClient* raw = c.get();
    // The factory runs when the client connects, not here, so a later `unreachable` action takes
    // effect on the next attempt.
    c->game->net().SetTransportFactory([this, raw]() -> std::unique_ptr<Transport> {
      if (raw->unreachable) {
        raw->link = nullptr;
        raw->faults = nullptr;
        return std::make_unique<UnreachableTransport>([this] { return now_; },
                                                      EnetOptions{}.connectTimeoutMs / 1000.0);
      }
      auto local = LocalTransport::Connect(*listener_);
      raw->link = local.get();
      // The name's hash modulo 9973 shifts the seed by 0 to 9972, so that links of different
      // clients normally draw different faults. The link starts with default settings; entries
      // reach it later through raw->faults.
      auto faulty = std::make_unique<FaultyTransport>(
          std::move(local), FaultSettings{}, seed_ + std::hash<std::string>{}(raw->name) % 9973,
          [this] { return now_; });
      raw->faults = faulty.get();
      return faulty;
    });
    const std::string scene = c->spec.contains("scene")       ? c->spec["scene"].get<std::string>()
                              : assets_->sceneIndex().empty() ? std::string()
                                                              : assets_->sceneIndex().front();
    if (!scene.empty()) c->game->world().LoadSceneNow(scene);
  }
}

SimClient& Runner::ClientOf(const Entry& e) {
  for (auto& c : clients_)
    if (c->name == e.client) return *c;
  throw ScenarioError(e.path + "/client", "unknown client");
}

// Lets go of buttons, axes and keys whose hold has run out. Run calls it before Step, while now_
// is still the last step's time: with frameTime 0.1, a button held until 0.3 is still down in step
// 3 and up for step 4.
void Runner::ReleaseExpired() {
  for (auto& c : clients_) {
    if (c->killed) continue;
    VirtualInput& input = c->game->world().input();
    for (auto it = c->buttonsUntil.begin(); it != c->buttonsUntil.end();) {
      if (it->second <= now_ + kEps) {
        input.SetButton(it->first, false);
        it = c->buttonsUntil.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = c->axesUntil.begin(); it != c->axesUntil.end();) {
      if (it->second <= now_ + kEps) {
        input.SetAxis(it->first, 0);
        it = c->axesUntil.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = c->keysUntil.begin(); it != c->keysUntil.end();) {
      if (it->second <= now_ + kEps) {
        input.SetKey(KeyFromName(it->first), false);
        it = c->keysUntil.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// Advances everything by one frame. The service is polled before the clients so that it sees the
// new time and what the entries sent, and again after them so that what they sent during their
// tick can be handled within the same step.
void Runner::Step() {
  ++step_;
  // Multiplied, not summed, so rounding does not build up over a long run: step 3600 at 1/60 s is
  // 60 s.
  now_ = step_ * frameTime_;
  service_->Poll(now_);
  for (auto& c : clients_)
    if (!c->killed) c->game->Tick(static_cast<float>(frameTime_));
  service_->Poll(now_);
  RecordPoses();
}

SimClient* Runner::Named(const std::string& name) {
  for (auto& c : clients_)
    if (c->name == name) return c.get();
  return nullptr;
}

// The owner's entity of the same view as the watcher's copy, and where it is now.
void Runner::RecordPoses() {
  for (PoseTrack& t : tracks_) {
    SimClient* watcher = Named(t.watcher);
    SimClient* owner = Named(t.owner);
    if (!watcher || !owner || watcher->killed || owner->killed) continue;
    Entity* copy = watcher->game->world().FindIncludingInactive(t.entity);
    const NetworkIdentity* id = copy ? copy->GetComponent<NetworkIdentity>() : nullptr;
    // The two worlds are matched by the network view id, not by name, since the owner's entity may
    // be called something else.
    NetworkIdentity* original = id ? owner->game->net().Find(id->viewId()) : nullptr;
    if (!original) continue;
    // A pose moved in physics steps is as old as the part of the frame the steps have not
    // covered yet, as the owner's TransformSync stamps it.
    double time = owner->game->net().time();
    const TransformSync* sync = original->entity().GetComponent<TransformSync>();
    if (sync && sync->physicsTime) {
      const Time& clock = owner->game->world().time();
      // With time 1.035, fixedTime 1.00 and fixedDeltaTime 0.02 the sample is dated 0.015 s back.
      // The max keeps a pose from being dated into the future.
      time -=
          std::max(0.0, static_cast<double>(clock.time) - clock.fixedTime - clock.fixedDeltaTime);
    }
    // Keeps the times strictly rising, which CopyError needs when it divides by the gap between
    // two samples.
    if (!t.history.empty() && t.history.back().first >= time) continue;
    // The loop after this drops samples older than 3 s but leaves at least two. A copy that lags
    // further than the history reaches gets a null error.
    t.history.emplace_back(time, original->entity().transform().position());
    while (t.history.size() > 2 && t.history.front().first < time - 3.0) t.history.pop_front();
  }
}

// How far the copy stands from where its owner was at the moment the copy shows (the sender's
// time of its pose) and how far behind the watcher's clock that moment is.
Json Runner::CopyError(const Entry& e) {
  const Json& j = *e.json;
  // Both fields start as null and stay so while the copy is missing or has shown no pose, which
  // keeps "nothing to measure" apart from a true 0.
  Json value = {{"error", nullptr}, {"lag", nullptr}};
  SimClient* watcher = Named(e.client);
  const std::string owner = j["owner"].get<std::string>();
  const std::string path = j["entity"].get<std::string>();
  Entity* copy = watcher->game->world().FindIncludingInactive(path);
  const TransformSync* sync = copy ? copy->GetComponent<TransformSync>() : nullptr;
  if (!sync || sync->shownTime() < 0) return value;
  value["lag"] = std::round((watcher->game->net().time() - sync->shownTime()) * 1e4) / 1e4;
  for (const PoseTrack& t : tracks_) {
    if (t.watcher != e.client || t.entity != path || t.owner != owner) continue;
    const double at = sync->shownTime();
    // The moment is older than the history, so the owner's position is unknown: the lag is still
    // returned, with a null error.
    if (t.history.empty() || at < t.history.front().first) return value;
    // Stands if the copy shows a moment later than the last sample.
    Vector3 then = t.history.back().second;
    for (size_t i = 1; i < t.history.size(); ++i) {
      // Finds the first sample at or after the moment and interpolates from the one before it:
      // between x = 2 at 1.00 s and x = 4 at 1.02 s, the moment 1.005 s gives the factor 0.25 and
      // x = 2.5.
      if (t.history[i].first < at) continue;
      const auto& [t0, p0] = t.history[i - 1];
      const auto& [t1, p1] = t.history[i];
      then = Vector3::LerpUnclamped(p0, p1, static_cast<float>((at - t0) / (t1 - t0)));
      break;
    }
    const float error = Vector3::Distance(copy->transform().position(), then);
    value["error"] = std::round(error * 1e4) / 1e4;
  }
  return value;
}

// Writes one output line. With expected null it is a plain observation and ok is ignored;
// otherwise the line also carries the expectation and its outcome, and a mismatch is added to
// failures_.
void Runner::Emit(const Entry& e, const std::string& client, const std::string& what, Json value,
                  const Json* expected, bool ok) {
  Json line = Json::object();
  line["step"] = step_;
  line["time"] = std::round(now_ * 1e6) / 1e6;
  line["client"] = client;
  line["what"] = what;
  line["value"] = std::move(value);
  if (expected) {
    line["expect"] = *expected;
    line["ok"] = ok;
  }
  *out_ << Dump(line) << "\n";
  if (expected && !ok) {
    // Reads the value back from line, because the parameter has been moved from.
    failures_.push_back("step " + std::to_string(step_) + " (t=" + Fmt(now_) + ") " + e.path + " " +
                        client + ": " + what + ": expected " + Dump(*expected) + ", got " +
                        Dump(line["value"]));
  }
}

void Runner::RunEntry(const Entry& e) {
  SimClient& c = ClientOf(e);
  const Json& j = *e.json;
  // A killed client cannot act or answer. That is noted in the output, but only an expectation
  // turns it into a failure.
  if (c.killed) {
    Emit(e, c.name, j.contains("do") ? "do" : "observe", Json("client was killed"), nullptr, true);
    if (j.contains("expect")) {
      failures_.push_back(e.path + " " + c.name + ": expectation on a killed client");
    }
    return;
  }
  SimContext ctx{*c.game,     now_,        frameTime_, c.buttonsUntil,
                 c.axesUntil, c.keysUntil, c.faults,   c.logCursor};
  if (j.contains("do")) {
    const std::string action = j["do"].get<std::string>();
    if (action == "kill") {
      // No goodbye: the link goes dead and the world stops; the service notices by its timeout.
      if (c.link) c.link->Sever();
      // From here Step no longer ticks this client, and Run does not save its store at the end.
      c.killed = true;
      c.game->world().log().Info("killed by the scenario");
      return;
    }
    if (action == "unreachable") {
      // From now on its connects go to an address where nothing listens (shown to the player
      // as `address`); "down": false brings the service back.
      c.unreachable = j.value("down", true);
      ServerAddress at{.inProcess = true};
      if (c.unreachable) {
        // The text is split at its last colon, and a port outside 1..65535 becomes 27950, so
        // `host:0` gives `host` and 27950. No packet goes there, since the factory returns an
        // UnreachableTransport.
        const std::string text = j.value("address", std::string("127.0.0.1:27951"));
        const size_t colon = text.rfind(':');
        at.inProcess = false;
        at.host = text.substr(0, colon);
        if (colon != std::string::npos) {
          const int port = std::atoi(text.c_str() + colon + 1);
          at.port = static_cast<uint16_t>(port > 0 && port < 65536 ? port : 27950);
        }
      }
      c.game->net().SetServer(at, c.unreachable ? nullptr : listener_.get());
      return;
    }
    if (action == "stopService") {
      // The host quits: its service tells everyone it is going away and closes.
      service_->Shutdown();
      return;
    }
    std::string error;
    if (!DoAction(ctx, j, error)) {
      // A refused action counts as a failure of the run even though the entry states no
      // expectation.
      failures_.push_back("step " + std::to_string(step_) + " " + e.path + " " + c.name + ": " +
                          action + ": " + error);
      Emit(e, c.name, action, Json("failed: " + error), nullptr, true);
    }
    return;
  }
  const bool isExpect = j.contains("expect");
  const std::string what = j[isExpect ? "expect" : "observe"].get<std::string>();
  // copyError compares the worlds of two clients, so it is answered here and not through the
  // context of one.
  Json value = what == "copyError" ? CopyError(e) : Observe(ctx, j, what);
  if (!isExpect) {
    Emit(e, c.name, what, std::move(value), nullptr, true);
    return;
  }
  const Json& expected = j["value"];
  const double tolerance = j.contains("tolerance") ? j["tolerance"].get<double>() : 1e-4;
  // value is copied, not moved: JsonMatches reads it in the same call, and the order in which
  // arguments are evaluated is not fixed.
  Emit(e, c.name, what, value, &expected, JsonMatches(value, expected, tolerance));
}

// Returns 0 when all went as expected, 1 when failures_ has entries and 2 when the data or the
// output file cannot be used; a ScenarioError passes through to RunSim. The data is loaded before
// Parse, which checks scene names against it.
int Runner::Run() {
  try {
    data_ = std::make_unique<GameData>(options_.dataDir);
    assets_ = &data_->assets;
    // Every template and scene is read before the run: a bad file is a fault of the data (exit
    // 2, naming it), not a log line some client hits halfway.
    for (const std::string& name : assets_->TemplateNames()) assets_->Template(name);
    std::error_code ec;
    for (auto& f : fs::recursive_directory_iterator(options_.dataDir / "scenes", ec))
      if (f.path().extension() == ".json" && assets_->HasScene(f.path().stem().string()))
        assets_->Scene(f.path().stem().string());
  } catch (const DataError& e) {
    std::cerr << "gravbox sim: bad game data: " << Utf8Sanitize(e.what()) << "\n";
    return 2;
  }
  // Comes before the output file is opened, so a bad scenario does not empty the results of an
  // earlier run.
  Parse();
  if (!options_.outFile.empty()) {
    file_.open(options_.outFile);
    if (!file_) {
      std::cerr << "gravbox sim: cannot write " << options_.outFile << "\n";
      return 2;
    }
    out_ = &file_;
  }
  StartClients();
  size_t next = 0;
  auto runDue = [&] {
    while (next < entries_.size() && entries_[next].at <= now_ + kEps) RunEntry(entries_[next++]);
  };
  // Entries at time 0 run before the first step, when the scenes are loaded but Step has not yet
  // ticked a client.
  runDue();
  // Rounds up to whole steps: 0.25 s at 0.1 s is 3 steps. The 1e-6 stops rounding noise from
  // adding one, as 0.30000000000000004 / 0.1 comes to slightly more than 3.
  const int64_t lastStep = static_cast<int64_t>(std::ceil(endTime_ / frameTime_ - 1e-6));
  while (step_ < lastStep || next < entries_.size()) {
    ReleaseExpired();
    Step();
    runDue();
  }
  out_->flush();
  for (auto& c : clients_) {
    if (c->game && !c->killed) c->game->store().Save();
    // Destroyed here so that the client closes its store before its profile folder is removed. A
    // folder that cannot be removed is ignored.
    c->game.reset();
    if (c->tempProfile) {
      std::error_code ec;
      fs::remove_all(c->profileDir, ec);
    }
  }
  if (!failures_.empty()) {
    std::cerr << failures_.size() << " expectation(s) failed:\n";
    for (auto& f : failures_) std::cerr << "  " << f << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

// Reads and parses the scenario file, then runs it. Faults of the file or its content return 2,
// which sets them apart from the 1 of failed expectations.
int RunSim(const SimOptions& options) {
  // Observations go to the output; the clients' chatter would only bury them. Their lines stay
  // readable through "log" observations, and GRAVBOX_LOG_LEVEL brings them back.
  if (!std::getenv("GRAVBOX_LOG_LEVEL")) Log::SetStderrLevel(LogLevel::Warn);
  std::ifstream in(options.scenario);
  if (!in) {
    std::cerr << "gravbox sim: cannot open " << options.scenario << "\n";
    return 2;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  Json scenario;
  try {
    // Any fault of the text (malformed, a number out of range, too deep) names the file and the
    // path where the parser stopped.
    scenario = ParseDataJson(ss.str(), options.scenario.string());
  } catch (const DataError& e) {
    std::cerr << "gravbox sim: " << e.what() << "\n";
    return 2;
  }
  try {
    Runner runner(options, std::move(scenario));
    return runner.Run();
  } catch (const ScenarioError& e) {
    std::cerr << "gravbox sim: " << options.scenario.string() << ": " << e.path << ": " << e.what()
              << "\n";
    return 2;
  }
}

}  // namespace gb::app
