/*
 * Records what each client sees of a shared room, writes it as a JSON report, and checks reports
 * against each other. On the recording side, Remember stores prop poses under a nickname and a
 * later View with the same nickname compares against them to decide which props are at rest, while
 * SampleRss gathers memory readings over time. WriteSoakReport joins the views and the readings
 * into one file. On the checking side, RunSoakCheck loads such files, CheckSoak pools the views of
 * all of them and turns each comparison into a pass or fail row, and PrintSoakTable shows the
 * rows.
 */
#include "app/SoakReport.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>

#include "app/GameClient.h"
#include "game/sandbox/Prop.h"
#include "game/social/PropiertiesKeys.h"
#include "game/vehicles/VehicleSeat.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace gb::app {

namespace {

// Written into each report and required by RunSoakCheck, which refuses a file with another number.
// Raise it when the layout changes in a way the check cannot read.
constexpr int kSoakReportVersion = 1;

// The angle between two unit quaternions is 2 * acos(|dot|): a dot of 0.7071 gives 2 * 45 = 90
// degrees. The absolute value is needed because q and -q are the same rotation, and the cap at 1
// because rounding just above it would make acos return NaN.
float SoakTurnDegrees(const Quaternion& a, const Quaternion& b) {
  const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
  return 2.0f * std::acos(std::min(1.0f, dot)) * 57.29578f;
}

float SoakDistance(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A player without the key counts as 0, so a score never set and a score of zero look the same in
// the report.
int SoakIntProperty(const NetProperties& props, const char* key) {
  auto it = props.find(key);
  return it == props.end() ? 0 : it->second.AsInt(0);
}

// The template a networked entity was made from, as the room records it (scene-placed ones:
// their entity's name).
std::string SoakTemplateOf(NetworkService& net, const NetworkIdentity& id) {
  if (const EntityInfo* info = net.roomClient().FindEntity(id.viewId())) return info->templateName;
  return id.entity().name();
}

}  // namespace

// Resident memory of this process in KiB, or 0 where /proc/self/status cannot be read or has no
// such line.
long SoakRssKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind with position 0 is a prefix test. The 6 skips "VmRSS:"; atol then passes over the
    // blanks and stops at the unit after the number.
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// May be called as often as the caller likes: a call less than kRssInterval after the last kept
// sample does nothing.
void SoakRecorder::SampleRss(double now) {
  if (now - lastRss_ < kRssInterval) return;
  lastRss_ = now;
  rss_.push_back({now, SoakRssKib()});
}

Json SoakRecorder::RssSamples() const {
  Json out = Json::array();
  // Times are rounded to a tenth of a second, so 12.34 is written as 12.3.
  for (const Sample& s : rss_) out.push_back({{"t", std::round(s.t * 10) / 10}, {"kib", s.kib}});
  return out;
}

// Replaces the whole set of poses for this nickname, so a prop that has since gone leaves no old
// pose behind. The time between this call and View is the time a prop must have kept still to
// count as at rest.
void SoakRecorder::Remember(GameClient& client, const std::string& nickname) {
  std::map<int, Pose>& poses = remembered_[nickname];
  poses.clear();
  for (game::Prop* prop : client.world().FindObjectsOfType<game::Prop>()) {
    const NetworkIdentity* id = prop->GetComponent<NetworkIdentity>();
    if (!id || !id->isNetworked()) continue;
    const Transform& t = prop->entity().transform();
    poses[id->viewId()] = {t.position(), t.rotation()};
  }
}

// Builds one client's entry for the report. It reads the poses stored by Remember but does not
// update them, so repeated views are all measured against the same moment.
Json SoakRecorder::View(GameClient& client, const std::string& nickname) const {
  NetworkService& net = client.net();
  Json view;
  view["nickname"] = nickname;
  const bool inRoom = net.state() == ConnectionState::InRoom;
  view["inRoom"] = inRoom;
  const std::optional<NetRoom> room = net.currentRoom();
  view["room"] = room ? room->name : "";
  // Actor 0 stands for "not in a room", just as 0 below stands for "no master".
  view["actor"] = inRoom ? net.localPlayer().actorNumber : 0;
  const std::optional<NetPlayer> master = net.masterClient();
  view["master"] = master ? master->actorNumber : 0;

  Json players = Json::array();
  for (const NetPlayer& p : net.playerList()) {
    players.push_back(
        {{"actor", p.actorNumber},
         {"nickname", p.nickname},
         {"kills", SoakIntProperty(p.customProperties, game::PropiertiesKeys::Kills)},
         {"deaths", SoakIntProperty(p.customProperties, game::PropiertiesKeys::Deaths)}});
  }
  view["players"] = std::move(players);

  // The driver's seat is the one seat of every vehicle kind: its occupant is the driver (the
  // vehicle's owner while occupied; the local player itself on the driving client).
  Json vehicles = Json::array();
  for (game::VehicleSeat* seat :
       client.world().FindObjectsOfType<game::VehicleSeat>(/*includeInactive*/ true)) {
    const NetworkIdentity* id = seat->GetComponent<NetworkIdentity>();
    if (!id || !id->isNetworked()) continue;
    Json occupant = nullptr;
    // An empty seat stays null, which the check reads as "nobody". When occupied, driverActor 7
    // gives 7, while driverActor 0 falls back to the owner's number.
    if (seat->occupied) occupant = seat->driverActor != 0 ? seat->driverActor : id->ownerActorNr();
    vehicles.push_back({{"viewId", id->viewId()},
                        {"template", SoakTemplateOf(net, *id)},
                        {"seats", Json::array({{{"seat", "driver"}, {"occupant", occupant}}})}});
  }
  view["vehicles"] = std::move(vehicles);

  // Looked up once for the whole loop; it is end() when Remember was not called for this nickname.
  auto known = remembered_.find(nickname);
  Json props = Json::array();
  for (game::Prop* prop : client.world().FindObjectsOfType<game::Prop>(/*includeInactive*/ true)) {
    const NetworkIdentity* id = prop->GetComponent<NetworkIdentity>();
    if (!id || !id->isNetworked() || prop->entity().destroyed()) continue;
    const Transform& t = prop->entity().transform();
    const Vector3 p = t.position();
    const Quaternion q = t.rotation();
    // At rest in this view: not held, and its pose kept still since it was remembered (a body
    // that a touching car or character keeps awake is at rest all the same when it does not
    // move; whether the simulating client's body sleeps is told apart as "asleep").
    bool atRest = !prop->take && !prop->local_take;
    // A prop with no remembered pose, for instance one spawned since, cannot be shown to have kept
    // still, so it is reported as moving. That also keeps it out of the pose comparison, which
    // needs every view to say at rest.
    if (known == remembered_.end() || !known->second.count(id->viewId())) {
      atRest = false;
    } else {
      const Pose& before = known->second.at(id->viewId());
      // Both limits are strict: a drift of exactly kStillDrift already counts as movement.
      atRest = atRest && SoakDistance(before.position, p) < kStillDrift &&
               SoakTurnDegrees(before.rotation, q) < kStillTurn;
    }
    props.push_back({{"viewId", id->viewId()},
                     {"template", SoakTemplateOf(net, *id)},
                     {"controller", id->controllerActorNr()},
                     {"position", {p.x, p.y, p.z}},
                     {"rotation", {q.x, q.y, q.z, q.w}},
                     {"atRest", atRest}});
    // The simulating client's body: how fast it still moves (m/s, degrees/s), for the reader.
    if (id->isMine()) {
      // back() is the entry pushed just above, so these lines must stay after that push. Views of
      // other clients lack these keys.
      props.back()["asleep"] = prop->IsAtRest();
      if (const Rigidbody* body = prop->rigidbody.Get()) {
        // Rounded to a thousandth of a m/s. The spin is turned from radians into degrees and
        // rounded to a tenth: 0.5 rad/s becomes 28.6.
        props.back()["speed"] = std::round(body->velocity().magnitude() * 1000) / 1000;
        props.back()["spin"] =
            std::round(body->angularVelocity().magnitude() * 57.29578f * 10) / 10;
      }
    }
  }
  // Sorting by view id gives reports a steady order whatever order the world returns its props in,
  // so two of them can be compared by eye.
  std::sort(props.begin(), props.end(),
            [](const Json& a, const Json& b) { return a["viewId"] < b["viewId"]; });
  view["props"] = std::move(props);
  return view;
}

// Overwrites the file at `path`. False means it could not be opened or fully written; `error` may
// be null when the caller does not want the reason.
bool WriteSoakReport(const std::filesystem::path& path, const std::vector<Json>& views,
                     const SoakRecorder& recorder, double seconds, std::string* error) {
  Json report;
  report["version"] = kSoakReportVersion;
  report["seconds"] = seconds;
  report["clients"] = views;
  report["rss"] = recorder.RssSamples();
  std::ofstream out(path);
  if (!out) {
    if (error) *error = "cannot write " + path.string();
    return false;
  }
  out << report.dump(1) << "\n";
  // Closed before the second test because buffered text may reach the disk only now; a full disk
  // would otherwise go unnoticed.
  out.close();
  if (!out) {
    if (error) *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

// ---- the check ----

namespace {

// `view` points into a report held by the caller's inputs, so those must outlive it and stay
// unchanged.
struct SoakViewRef {
  std::string label;  // the client's nickname
  const Json* view;
};

// A list of a view, empty when the view has none.
const Json& SoakList(const Json& object, const char* key) {
  // Static because the function returns a reference, which must stay valid after the call. A value
  // that is not an array is treated like a missing one.
  static const Json empty = Json::array();
  auto it = object.find(key);
  return it == object.end() || !it->is_array() ? empty : *it;
}

// One value per key in each view; the first view is the reference the others are held to.
using SoakFacts = std::map<std::string, std::string>;

// The first key where a view differs from the first one, in words; "" when all agree.
std::string SoakFirstDifference(const std::vector<SoakViewRef>& views,
                                const std::vector<SoakFacts>& facts, const std::string& what) {
  // Starts at 1, since view 0 is the reference. With a single view nothing is compared and the
  // result is agreement.
  for (size_t i = 1; i < facts.size(); ++i) {
    // Keys of both sides are joined so that an entry missing from either one is found too; it
    // shows up as "none".
    std::set<std::string> keys;
    for (const auto& [k, v] : facts[0]) keys.insert(k);
    for (const auto& [k, v] : facts[i]) keys.insert(k);
    for (const std::string& k : keys) {
      auto a = facts[0].find(k), b = facts[i].find(k);
      const std::string va = a == facts[0].end() ? "none" : a->second;
      const std::string vb = b == facts[i].end() ? "none" : b->second;
      if (va == vb) continue;
      // Reads, for example: score of actor 2: 'A' sees 3 kills/1 deaths, 'B' sees 2 kills/1
      // deaths.
      return what + " " + k + ": '" + views[0].label + "' sees " + va + ", '" + views[i].label +
             "' sees " + vb;
    }
  }
  return "";
}

// `agreed` is the detail of a passing row; on the first difference it is replaced by the words for
// that difference. `facts` must run parallel to `views`.
SoakRow SoakAgreement(const std::string& check, const std::vector<SoakViewRef>& views,
                      const std::vector<SoakFacts>& facts, const std::string& what,
                      const std::string& agreed) {
  SoakRow row{check, true, agreed};
  const std::string diff = SoakFirstDifference(views, facts, what);
  if (!diff.empty()) {
    row.passed = false;
    row.detail = diff;
  }
  return row;
}

std::string SoakFixed(double v, int decimals) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(decimals) << v;
  return s.str();
}

// Memory after the warm-up stays within the allowed growth of where the warm-up left it.
SoakRow SoakRssRow(const std::string& name, const Json& samples, const SoakTolerances& tol) {
  SoakRow row{"rss flat: " + name, true, ""};
  // With fewer than three samples there is no trend to judge, so the row fails instead of passing
  // for lack of data.
  if (!samples.is_array() || samples.size() < 3) {
    row.passed = false;
    row.detail = "too few memory samples (" + std::to_string(samples.size()) + ")";
    return row;
  }
  const double first = samples.front().value("t", 0.0);
  const double last = samples.back().value("t", 0.0);
  // The warm-up is a share of the run but at least warmupMin. If warmup were 0.2 and warmupMin 60,
  // samples from 0 to 600 s would give max(60, 120), so the warm-up would end at 120 s.
  const double warmEnd = first + std::max(tol.warmupMin, (last - first) * tol.warmup);
  // A base of -1 means no sample after the warm-up has been seen yet; the first one sets it, and
  // the peak is then searched from that same sample on.
  long base = -1, peak = 0;
  double peakAt = 0;
  for (const Json& s : samples) {
    const double t = s.value("t", 0.0);
    const long kib = s.value("kib", 0L);
    if (t < warmEnd) continue;
    if (base < 0) base = kib;
    if (kib > peak) {
      peak = kib;
      peakAt = t;
    }
  }
  // Catches both a run too short to reach the end of the warm-up (-1) and a first reading of 0,
  // which SoakRssKib returns when it cannot read the memory.
  if (base <= 0) {
    row.passed = false;
    row.detail = "no memory sample after the warm-up (" + SoakFixed(warmEnd - first, 0) + " s)";
    return row;
  }
  // A base of 100000 KiB with a growth of 0.25 and a slack of 2048 allows 127048 KiB. The highest
  // sample is what counts, even if memory falls again later.
  const long allowed = base + static_cast<long>(base * tol.rssGrowth) + tol.rssSlackKib;
  row.passed = peak <= allowed;
  row.detail = SoakFixed(base / 1024.0, 1) + " MiB after " + SoakFixed(warmEnd - first, 0) +
               " s warm-up, peak " + SoakFixed(peak / 1024.0, 1) + " MiB at " +
               SoakFixed(peakAt - first, 0) + " s (allowed " + SoakFixed(allowed / 1024.0, 1) +
               " MiB)";
  return row;
}

}  // namespace

// An empty table fails explicitly, because all_of over no rows would be true.
bool SoakTable::passed() const {
  if (rows.empty()) return false;
  return std::all_of(rows.begin(), rows.end(), [](const SoakRow& r) { return r.passed; });
}

// Compares the views of all inputs together and adds one row per check. A wrongly typed value
// makes the JSON library throw, which is left to the caller.
SoakTable CheckSoak(const std::vector<SoakInput>& inputs, const SoakTolerances& tol) {
  SoakTable table;
  std::vector<SoakViewRef> views;
  for (const SoakInput& in : inputs) {
    // An input without clients, such as the service's memory samples, adds no views and takes part
    // only in the memory rows at the end.
    if (!in.report.contains("clients")) continue;
    for (const Json& v : in.report["clients"]) views.push_back({v.value("nickname", "?"), &v});
  }

  // Everyone is in the same room, or nothing else is worth comparing.
  {
    SoakRow row{"views in the room", true, ""};
    std::string room;
    for (const SoakViewRef& v : views) {
      if (!v.view->value("inRoom", false)) {
        row.passed = false;
        row.detail = "'" + v.label + "' is not in a room";
        break;
      }
      const std::string r = v.view->value("room", "");
      // The first name found becomes the one that later views are held to.
      if (room.empty()) room = r;
      if (r != room) {
        row.passed = false;
        row.detail = "'" + v.label + "' is in room '" + r + "', not '" + room + "'";
        break;
      }
    }
    if (views.empty()) {
      row.passed = false;
      row.detail = "no client views in the reports";
    }
    if (row.passed) row.detail = std::to_string(views.size()) + " views, room '" + room + "'";
    table.rows.push_back(row);
    // Returning here also protects the code below, which reads views[0] and players[0] and so
    // needs at least one view.
    if (!row.passed) return table;
  }

  // One entry per view in each of these, in the order of `views`, so an index means the same
  // client everywhere.
  std::vector<SoakFacts> players, master, vehicles, scores, propSet;
  for (const SoakViewRef& v : views) {
    SoakFacts p, m, veh, sc, ps;
    for (const Json& pl : SoakList(*v.view, "players")) {
      const std::string actor = "actor " + std::to_string(pl.value("actor", 0));
      // Facts are kept as the words that will be printed. The quotes are part of the value, which
      // the check of each client's own name below relies on.
      p[actor] = "'" + pl.value("nickname", "") + "'";
      sc[actor] = std::to_string(pl.value("kills", 0)) + " kills/" +
                  std::to_string(pl.value("deaths", 0)) + " deaths";
    }
    m["master"] = "actor " + std::to_string(v.view->value("master", 0));
    for (const Json& car : SoakList(*v.view, "vehicles")) {
      for (const Json& seat : SoakList(car, "seats")) {
        const Json who = seat.value("occupant", Json());
        // The key joins view id and seat name, as in "view 12 driver", so seats of one vehicle
        // stay apart. A null or absent occupant becomes "nobody".
        veh["view " + std::to_string(car.value("viewId", 0)) + " " + seat.value("seat", "")] =
            who.is_number() ? "actor " + std::to_string(who.get<int>()) : "nobody";
      }
    }
    for (const Json& prop : SoakList(*v.view, "props"))
      ps["view " + std::to_string(prop.value("viewId", 0))] = prop.value("template", "");
    players.push_back(p);
    master.push_back(m);
    vehicles.push_back(veh);
    scores.push_back(sc);
    propSet.push_back(ps);
  }

  SoakRow playerRow = SoakAgreement("player list", views, players, "player",
                                    std::to_string(players[0].size()) + " players agree");
  // Every player of the room is one of the reporting clients, each seen under its own actor.
  if (playerRow.passed && players[0].size() != views.size()) {
    playerRow.passed = false;
    playerRow.detail = "the room has " + std::to_string(players[0].size()) + " players but " +
                       std::to_string(views.size()) + " clients reported";
  }
  // Looking only in players[0] is enough, since this runs just when all lists agree. The first
  // client that does not match ends the loop and keeps its detail.
  for (const SoakViewRef& v : views) {
    if (!playerRow.passed) break;
    const std::string self = "actor " + std::to_string(v.view->value("actor", 0));
    auto it = players[0].find(self);
    if (it == players[0].end() || it->second != "'" + v.label + "'") {
      playerRow.passed = false;
      playerRow.detail = "'" + v.label + "' is " + self + ", which the room lists as " +
                         (it == players[0].end() ? std::string("nobody") : it->second);
    }
  }
  table.rows.push_back(playerRow);

  // "the" and the key "master" together form the start of the message, "the master: ...".
  SoakRow masterRow = SoakAgreement("master", views, master, "the", master[0]["master"]);
  // A view without a master holds 0, so agreement on "actor 0" fails here unless a player has that
  // number.
  if (masterRow.passed && !players[0].count(master[0]["master"])) {
    masterRow.passed = false;
    masterRow.detail = "the master, " + master[0]["master"] + ", is not in the room";
  }
  table.rows.push_back(masterRow);

  int occupied = 0;
  // Counting in the first view is enough: the text is shown only when every view agrees with it.
  for (const auto& [k, who] : vehicles[0]) occupied += who != "nobody" ? 1 : 0;
  table.rows.push_back(SoakAgreement("vehicle occupancy", views, vehicles, "vehicle",
                                     std::to_string(vehicles[0].size()) + " seats agree, " +
                                         std::to_string(occupied) + " occupied"));

  int kills = 0;
  // Summed from the JSON, because the score facts hold kills and deaths together as text.
  for (const Json& pl : SoakList(*views[0].view, "players")) kills += pl.value("kills", 0);
  table.rows.push_back(SoakAgreement("kills/deaths", views, scores, "score of",
                                     std::to_string(scores[0].size()) + " players agree, " +
                                         std::to_string(kills) + " kills in all"));

  table.rows.push_back(SoakAgreement("prop set", views, propSet, "prop",
                                     std::to_string(propSet[0].size()) + " props agree"));

  // Poses: only props every view sees at rest, each held to the view of the client that
  // simulates it (the others follow its stream).
  {
    SoakRow row{"prop poses at rest", true, ""};
    // For each view id, the index of every view that lists the prop, with that view's copy of it.
    std::map<int, std::vector<std::pair<size_t, const Json*>>> byId;
    for (size_t i = 0; i < views.size(); ++i)
      for (const Json& prop : SoakList(*views[i].view, "props"))
        byId[prop.value("viewId", 0)].push_back({i, &prop});
    int compared = 0, moving = 0;
    float worstMove = 0, worstTurn = 0;
    for (const auto& [viewId, copies] : byId) {
      if (copies.size() != views.size()) continue;  // the prop set row tells
      // One view that calls the prop moving, or does not say, is enough to leave it out: its
      // copies may then differ simply because of when each was taken.
      const bool still = std::all_of(copies.begin(), copies.end(), [](const auto& c) {
        return c.second->value("atRest", false);
      });
      if (!still) {
        ++moving;
        continue;
      }
      ++compared;
      const int controller = copies[0].second->value("controller", 0);
      // The copy of the client whose actor number is the controller's becomes the reference. If no
      // reporting client has that number, the first copy is used.
      size_t ref = 0;
      for (size_t c = 0; c < copies.size(); ++c)
        if (views[copies[c].first].view->value("actor", 0) == controller) ref = c;
      // Reads the element order that View writes: x, y, z and x, y, z, w. at() throws when an
      // element is missing, which RunSoakCheck reports as an unusable file.
      auto pose = [](const Json& prop, Vector3& p, Quaternion& q) {
        const Json& a = prop.at("position");
        const Json& r = prop.at("rotation");
        p = {a.at(0).get<float>(), a.at(1).get<float>(), a.at(2).get<float>()};
        q = {r.at(0).get<float>(), r.at(1).get<float>(), r.at(2).get<float>(),
             r.at(3).get<float>()};
      };
      Vector3 p0;
      Quaternion q0;
      pose(*copies[ref].second, p0, q0);
      // The reference is compared with itself too, which adds nothing to the worst values.
      for (const auto& [i, prop] : copies) {
        Vector3 p;
        Quaternion q;
        pose(*prop, p, q);
        const float move = SoakDistance(p0, p), turn = SoakTurnDegrees(q0, q);
        worstMove = std::max(worstMove, move);
        worstTurn = std::max(worstTurn, turn);
        // A difference equal to the tolerance passes. Only the first failure is described, while
        // the worst values go on being collected.
        if (row.passed && (move > tol.position || turn > tol.rotation)) {
          row.passed = false;
          row.detail = "prop view " + std::to_string(viewId) + ": '" + views[i].label +
                       "' has it " + SoakFixed(move, 3) + " m and " + SoakFixed(turn, 2) +
                       " degrees from '" + views[copies[ref].first].label + "' (its controller)";
        }
      }
    }
    if (row.passed)
      row.detail = std::to_string(compared) + " at rest within " + SoakFixed(tol.position, 2) +
                   " m/" + SoakFixed(tol.rotation, 1) + " deg (worst " + SoakFixed(worstMove, 3) +
                   " m, " + SoakFixed(worstTurn, 2) + " deg), " + std::to_string(moving) +
                   " still moving";
    table.rows.push_back(row);
  }

  // One memory row for each input that has samples, named after the input.
  for (const SoakInput& in : inputs)
    if (in.report.contains("rss")) table.rows.push_back(SoakRssRow(in.name, in.report["rss"], tol));
  return table;
}

void PrintSoakTable(const SoakTable& table, std::ostream& out) {
  // 5 is the length of "check", so the heading fits even when every name is shorter.
  size_t width = 5;
  for (const SoakRow& r : table.rows) width = std::max(width, r.check.size());
  out << std::left << std::setw(static_cast<int>(width)) << "check"
      << "  result  detail\n";
  for (const SoakRow& r : table.rows)
    out << std::left << std::setw(static_cast<int>(width)) << r.check << "  "
        << (r.passed ? "PASS  " : "FAIL  ") << "  " << r.detail << "\n";
}

// Reads pairs of time and KiB separated by any white space: "0 51200 10 51300" gives two samples.
// Reading ends at the first text that is not a number, and a last time without its KiB is dropped.
// The result has the same "rss" key as a client report.
Json ReadRssSamples(std::istream& in) {
  Json samples = Json::array();
  double t = 0;
  long kib = 0;
  while (in >> t >> kib) samples.push_back({{"t", t}, {"kib", kib}});
  return Json{{"rss", samples}};
}

// Returns 0 when every row passes, 1 when one fails, and 2 when an input cannot be used, so a
// script can tell a failed check from a bad file. With no reports at all the table has a failing
// row for the missing views, giving 1.
int RunSoakCheck(const std::vector<std::string>& reports, const std::string& serviceRss,
                 const SoakTolerances& tolerances, std::ostream& out) {
  std::vector<SoakInput> inputs;
  for (const std::string& file : reports) {
    std::ifstream in(file);
    // With exceptions off, bad JSON comes back as a discarded value, which is tested below along
    // with the rest.
    Json report = Json::parse(in, nullptr, /*allow_exceptions*/ false);
    // The order matters: value() throws on anything but an object, so is_object() has to be tested
    // before it.
    if (!in.is_open() || report.is_discarded() || !report.is_object() ||
        report.value("version", 0) != kSoakReportVersion || !report.contains("clients")) {
      std::cerr << "gravbox soak-check: " << file << " is not a soak report\n";
      return 2;
    }
    // Only the file name is kept, as the label of the memory row.
    inputs.push_back({std::filesystem::path(file).filename().string(), std::move(report)});
  }
  if (!serviceRss.empty()) {
    std::ifstream in(serviceRss);
    if (!in) {
      std::cerr << "gravbox soak-check: cannot read " << serviceRss << "\n";
      return 2;
    }
    inputs.push_back({std::filesystem::path(serviceRss).filename().string(), ReadRssSamples(in)});
  }
  SoakTable table;
  // value() and at() throw when a field has another type than expected. Caught here, this gives 2
  // and prints no table.
  try {
    table = CheckSoak(inputs, tolerances);
  } catch (const Json::exception& e) {
    std::cerr << "gravbox soak-check: a report has a value of the wrong kind: " << e.what() << "\n";
    return 2;
  }
  PrintSoakTable(table, out);
  return table.passed() ? 0 : 1;
}

}  // namespace gb::app
