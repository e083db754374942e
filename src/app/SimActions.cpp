/*
 * Checks scenario entries, runs their actions on a client and reads client state back as JSON.
 * ValidateEntry has to accept an entry first, because DoAction and Observe read required keys
 * without testing for them. DoAction works on the client's network, input, UI or components, while
 * Observe returns a JSON value that JsonMatches can compare with an expected one. Timed input is
 * set at once, and its end time is recorded in the SimContext. The name and key tables drive
 * validation and have to be kept in step with the branches of DoAction and Observe.
 */
#include "app/SimActions.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <set>

#include "app/GameClient.h"
#include "app/SimUi.h"
#include "platform/net/protocol/FaultyTransport.h"
#include "platform/ui/UiSystem.h"

namespace gb::app {

namespace {

// A name added here also needs a row in ActionKeys, since ValidateEntry looks that row up with
// at(), which throws std::out_of_range instead of a ScenarioError when it is absent.
const std::set<std::string> kActions = {"connect",
                                        "disconnect",
                                        "createRoom",
                                        "joinRoom",
                                        "leaveRoom",
                                        "setNickname",
                                        "click",
                                        "drag",
                                        "press",
                                        "release",
                                        "hold",
                                        "axis",
                                        "look",
                                        "key",
                                        "type",
                                        "call",
                                        "set",
                                        "faults",
                                        "kill",
                                        "unreachable",
                                        "stopService",
                                        "loadScene",
                                        "setPlayerProperties",
                                        "setRoomProperties"};
// Valid for both "observe" and "expect". Each name needs its row in ObservationKeys for the same
// at() lookup.
const std::set<std::string> kObservations = {
    "field",          "entity", "ui",     "players",  "master", "room",
    "rooms",          "scene",  "log",    "entities", "state",  "playerProperties",
    "roomProperties", "axis",   "button", "copyError"};

// Every key an entry may have, with the shape of its value (null: any value).
using Shape = bool (Json::*)() const;
// A key has one shape wherever it appears: "down" is a boolean for both "key" and "unreachable". A
// key whose type differs between kinds would need the null shape and a check of its own in
// ValidateEntry.
const std::map<std::string, Shape>& KeyShapes() {
  // As a function-local static the table is built on the first call, so it does not depend on the
  // initialization order of other globals.
  static const std::map<std::string, Shape> shapes = {{"at", &Json::is_number},
                                                      {"client", &Json::is_string},
                                                      {"do", &Json::is_string},
                                                      {"observe", &Json::is_string},
                                                      {"expect", &Json::is_string},
                                                      {"value", nullptr},
                                                      {"tolerance", &Json::is_number},
                                                      {"entity", &Json::is_string},
                                                      {"owner", &Json::is_string},
                                                      {"tag", &Json::is_string},
                                                      {"component", &Json::is_string},
                                                      {"field", &Json::is_string},
                                                      {"op", &Json::is_string},
                                                      {"args", &Json::is_array},
                                                      {"for", &Json::is_number},
                                                      {"x", &Json::is_number},
                                                      {"y", &Json::is_number},
                                                      {"key", &Json::is_string},
                                                      {"down", &Json::is_boolean},
                                                      {"button", &Json::is_string},
                                                      {"axis", &Json::is_string},
                                                      {"text", &Json::is_string},
                                                      {"submit", &Json::is_boolean},
                                                      {"room", &Json::is_string},
                                                      {"maxPlayers", &Json::is_number_integer},
                                                      {"props", &Json::is_object},
                                                      {"lobbyKeys", &Json::is_array},
                                                      {"nickname", &Json::is_string},
                                                      {"gameVersion", &Json::is_string},
                                                      {"loss", &Json::is_number},
                                                      {"delay", &Json::is_number},
                                                      {"jitter", &Json::is_number},
                                                      {"scene", &Json::is_string},
                                                      {"actor", &Json::is_number_integer},
                                                      {"contains", &Json::is_string},
                                                      {"name", &Json::is_string},
                                                      {"address", &Json::is_string},
                                                      {"finger", &Json::is_number_integer},
                                                      {"from", &Json::is_array},
                                                      {"points", &Json::is_array},
                                                      {"hold", &Json::is_number}};
  return shapes;
}

// The keys of each action and observation beyond "at", "client" and the kind itself.
const std::map<std::string, std::set<std::string>>& ActionKeys() {
  // A row lists what is allowed, not what is required; ValidateEntry demands the required keys
  // separately. An empty set means the action takes no keys of its own.
  static const std::map<std::string, std::set<std::string>> keys = {
      {"connect", {"gameVersion"}},
      {"disconnect", {}},
      {"createRoom", {"room", "maxPlayers", "props", "lobbyKeys"}},
      {"joinRoom", {"room"}},
      {"leaveRoom", {}},
      {"setNickname", {"nickname"}},
      {"click", {"entity"}},
      {"drag", {"finger", "entity", "from", "points", "for", "hold"}},
      {"press", {"button"}},
      {"release", {"button"}},
      {"hold", {"button", "for"}},
      {"axis", {"axis", "value", "for"}},
      {"look", {"x", "y", "for"}},
      {"key", {"key", "down", "for"}},
      {"type", {"entity", "text", "submit"}},
      {"call", {"entity", "tag", "component", "op", "args"}},
      {"set", {"entity", "tag", "component", "field", "value"}},
      {"faults", {"loss", "delay", "jitter"}},
      {"kill", {}},
      {"unreachable", {"down", "address"}},
      {"stopService", {}},
      {"loadScene", {"scene"}},
      {"setPlayerProperties", {"props"}},
      {"setRoomProperties", {"props"}}};
  return keys;
}
const std::map<std::string, std::set<std::string>>& ObservationKeys() {
  // "value" and "tolerance" are left out because CheckKeys admits them itself, and only for an
  // expect.
  static const std::map<std::string, std::set<std::string>> keys = {
      {"field", {"entity", "tag", "component", "field"}},
      {"entity", {"entity", "tag"}},
      {"ui", {"entity", "tag"}},
      {"players", {}},
      {"master", {}},
      {"room", {}},
      {"rooms", {}},
      {"scene", {}},
      {"log", {"contains"}},
      {"entities", {"tag", "name", "component"}},
      {"state", {}},
      {"playerProperties", {"actor"}},
      {"roomProperties", {}},
      {"axis", {"axis"}},
      {"button", {"button"}},
      {"copyError", {"entity", "owner"}}};
  return keys;
}

// Unknown keys and keys of the wrong shape are faults of the scenario, never ignored.
void CheckKeys(const Json& e, const std::string& path, const std::set<std::string>& own,
               bool isExpect) {
  // Throws at the first fault found. For example, a createRoom entry with "rom" instead of "room"
  // is reported as an unknown key at path/rom, before the missing room name is noticed.
  for (auto& [k, v] : e.items()) {
    // "value" counts as common only for an expect, so a plain "observe" that carries one is
    // rejected. The actions "axis" and "set" get theirs through their own key sets.
    const bool common = k == "at" || k == "client" || k == "do" || k == "observe" ||
                        k == "expect" || (isExpect && (k == "value" || k == "tolerance"));
    if (!common && !own.count(k)) throw ScenarioError(path + "/" + k, "unknown key");
    auto shape = KeyShapes().find(k);
    // A key that is allowed but has no row in KeyShapes passes here with any value, just like one
    // with a null shape.
    if (shape == KeyShapes().end() || !shape->second) continue;
    if (!(v.*(shape->second))()) throw ScenarioError(path + "/" + k, "malformed value");
  }
  // The loop above has already proved that this is an array. Its elements are checked here because
  // DoAction converts the whole array to strings, and a number among them would raise a JSON type
  // error without a scenario path.
  if (e.contains("lobbyKeys"))
    for (size_t i = 0; i < e["lobbyKeys"].size(); ++i)
      if (!e["lobbyKeys"][i].is_string())
        throw ScenarioError(path + "/lobbyKeys/" + std::to_string(i), "expected a property name");
}

// Demands that a key is present and has the right shape, where CheckKeys looks only at keys that
// are there. The fault carries the path of the key itself, even when the key is missing.
void Need(const Json& e, const std::string& path, const char* key, bool (Json::*is)() const,
          const char* what) {
  // The presence test has to come first: operator[] on a const JSON object must not be used with a
  // key that is absent.
  if (!e.contains(key) || !(e[key].*is)())
    throw ScenarioError(path + "/" + key, std::string("expected ") + what);
}

// Entity by "entity" (name or path, active or not) or by "tag".
Entity* Target(World& world, const Json& e) {
  // "entity" takes precedence, and a name that is not found gives null without falling back to
  // "tag".
  if (e.contains("entity")) return world.FindIncludingInactive(e["entity"].get<std::string>());
  if (e.contains("tag")) {
    auto all = world.FindAllWithTag(e["tag"].get<std::string>());
    // Several entities may share a tag; the first one returned is used.
    return all.empty() ? nullptr : all.front();
  }
  return nullptr;
}

// Returns null with the reason in error, or the component with error untouched. The entry must
// have "component", which ValidateEntry ensures for "call", "set" and "field".
Component* TargetComponent(World& world, const Json& e, std::string& error) {
  Entity* ent = Target(world, e);
  if (!ent) {
    // dump() keeps the JSON quotes, so a missing Ball reads: no entity "Ball". A tag is shown
    // without quotes.
    error = "no entity " + (e.contains("entity") ? e["entity"].dump() : e.value("tag", ""));
    return nullptr;
  }
  const std::string type = e["component"].get<std::string>();
  Component* c = ent->GetComponent(type);
  if (!c) error = "no " + type + " on " + EntityPath(ent);
  return c;
}

// An empty set of properties becomes {} and not null, which lets observations tell "no properties"
// from "no such player or room".
Json PropsToJson(const NetProperties& props) {
  Json o = Json::object();
  for (auto& [k, v] : props) o[k] = NetValueToJson(v);
  return o;
}

// Expects a JSON object, which the shape check on "props" guarantees for entries.
NetProperties JsonToProps(const Json& j) {
  NetProperties p;
  for (auto& [k, v] : j.items()) p[k] = NetValueFromJson(v);
  return p;
}

// The common form of a player in the "players" and "master" observations, so both can be matched
// with the same keys.
Json PlayerToJson(const NetPlayer& p) {
  return Json{{"actor", p.actorNumber},
              {"nickname", p.nickname},
              {"local", p.isLocal},
              {"master", p.isMasterClient},
              {"props", PropsToJson(p.customProperties)}};
}

// Must not be given null. JsonMatches compares the angles as plain numbers without wrapping, so
// 359.9 against an expected 0 is 359.9 apart, not 0.1.
Json PoseOf(const Entity* e) {
  const Vector3 p = e->transform().position();
  const Vector3 r = e->transform().eulerAngles();
  return Json{{"position", {p.x, p.y, p.z}}, {"rotation", {r.x, r.y, r.z}}};
}

// Scenarios compare against these exact strings through the "state" observation, so changing one
// breaks existing expectations.
const char* StateName(ConnectionState s) {
  // With no default case, a compiler that warns about unhandled enumerators can point out a new
  // state; until it is added here it would show as "?".
  switch (s) {
    case ConnectionState::Disconnected:
      return "Disconnected";
    case ConnectionState::Connecting:
      return "Connecting";
    case ConnectionState::ConnectedToLobby:
      return "ConnectedToLobby";
    case ConnectionState::Joining:
      return "Joining";
    case ConnectionState::InRoom:
      return "InRoom";
    case ConnectionState::Leaving:
      return "Leaving";
  }
  return "?";
}

// The order of the tests matters: the elements may be indexed only once the value is known to be
// an array of two.
bool SimIsPoint(const Json& j) {
  return j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number();
}

// Needs a value that SimIsPoint accepts; it does no checking of its own.
Vector2 SimToPoint(const Json& j) {
  return {j[0].get<float>(), j[1].get<float>()};
}

}  // namespace

// Returns silently when the entry is well formed and throws a ScenarioError at the first fault.
// Only the form is judged: whether an entity, key name or field exists is found out when the entry
// runs.
void ValidateEntry(const Json& e, const std::string& path) {
  if (e.contains("do")) {
    // Needed before the conversion below, because CheckKeys has not run yet and a non-string here
    // would raise a JSON error instead of a ScenarioError.
    Need(e, path, "do", &Json::is_string, "an action name");
    const std::string a = e["do"].get<std::string>();
    if (!kActions.count(a)) throw ScenarioError(path + "/do", "unknown action '" + a + "'");
    CheckKeys(e, path, ActionKeys().at(a), false);
    if (a == "createRoom" || a == "joinRoom")
      Need(e, path, "room", &Json::is_string, "a room name");
    if (a == "setNickname") Need(e, path, "nickname", &Json::is_string, "a nickname");
    if (a == "click" || a == "type") Need(e, path, "entity", &Json::is_string, "a UI element path");
    if (a == "type") Need(e, path, "text", &Json::is_string, "the text to type");
    if (a == "press" || a == "release" || a == "hold")
      Need(e, path, "button", &Json::is_string, "a virtual button name");
    if (a == "hold" || a == "axis" || a == "look")
      if (e.contains("for")) Need(e, path, "for", &Json::is_number, "seconds");
    if (a == "axis") {
      Need(e, path, "axis", &Json::is_string, "a virtual axis name");
      Need(e, path, "value", &Json::is_number, "a number");
    }
    if (a == "key") Need(e, path, "key", &Json::is_string, "a key name");
    if (a == "drag") {
      // The two tests are equal when both keys are present or both are absent, so exactly one
      // start point is accepted.
      if (e.contains("entity") == e.contains("from"))
        throw ScenarioError(path + "/entity", "expected either an element path or \"from\"");
      if (e.contains("from") && !SimIsPoint(e["from"]))
        throw ScenarioError(path + "/from", "expected [x, y] in pixels");
      Need(e, path, "points", &Json::is_array, "an array of [x, y] offsets");
      // Reports the index of the bad offset: [[5,0],[1]] fails at path/points/1. An empty array
      // passes this loop.
      for (size_t i = 0; i < e["points"].size(); ++i)
        if (!SimIsPoint(e["points"][i]))
          throw ScenarioError(path + "/points/" + std::to_string(i), "expected [x, y] in pixels");
      // Both ends of the range are allowed, and a missing finger counts as 0, the same default
      // DoAction uses.
      if (e.value("finger", 0) < 0 || e.value("finger", 0) > 99)
        throw ScenarioError(path + "/finger", "expected a finger id 0..99");
    }
    if (a == "call" || a == "set") {
      // With neither key Target could only return null, so the entry could never succeed. With
      // both, the entity name is the one used.
      if (!e.contains("entity") && !e.contains("tag"))
        throw ScenarioError(path + "/entity", "expected an entity name/path or a tag");
      Need(e, path, "component", &Json::is_string, "a component type");
    }
    if (a == "call") {
      Need(e, path, "op", &Json::is_string, "an operation name");
      if (e.contains("args")) Need(e, path, "args", &Json::is_array, "an array of arguments");
    }
    if (a == "set") {
      Need(e, path, "field", &Json::is_string, "a field name");
      // Only presence is tested, so an explicit null is a legal value to set.
      if (!e.contains("value")) throw ScenarioError(path + "/value", "expected a value");
    }
    if (a == "loadScene") Need(e, path, "scene", &Json::is_string, "a scene name");
    if (a == "setPlayerProperties" || a == "setRoomProperties")
      Need(e, path, "props", &Json::is_object, "an object of properties");
    if (a == "createRoom" && e.contains("props"))
      Need(e, path, "props", &Json::is_object, "an object");
    return;
  }
  // An entry with neither "do" nor "expect" is taken as an observation, so an entry lacking all
  // three is reported at path/observe. When both "expect" and "observe" are present, "expect"
  // decides.
  const bool isExpect = e.contains("expect");
  const char* key = isExpect ? "expect" : "observe";
  Need(e, path, key, &Json::is_string, "an observation name");
  const std::string w = e[key].get<std::string>();
  if (!kObservations.count(w))
    throw ScenarioError(path + "/" + key, "unknown observation '" + w + "'");
  CheckKeys(e, path, ObservationKeys().at(w), isExpect);
  // A null value is allowed and useful: expecting "room" to be null holds while the client has no
  // current room.
  if (isExpect && !e.contains("value"))
    throw ScenarioError(path + "/value", "an expect needs a value");
  if (e.contains("tolerance")) Need(e, path, "tolerance", &Json::is_number, "a number");
  if (w == "field") {
    if (!e.contains("entity") && !e.contains("tag"))
      throw ScenarioError(path + "/entity", "expected an entity name/path or a tag");
    Need(e, path, "component", &Json::is_string, "a component type");
    Need(e, path, "field", &Json::is_string, "a field name");
  }
  if (w == "entity" || w == "ui")
    if (!e.contains("entity") && !e.contains("tag"))
      throw ScenarioError(path + "/entity", "expected an entity name/path or a tag");
  if (w == "copyError") {
    Need(e, path, "entity", &Json::is_string, "the path of a remote copy");
    Need(e, path, "owner", &Json::is_string, "the name of the client that owns it");
  }
  if (w == "axis") Need(e, path, "axis", &Json::is_string, "an axis name");
  if (w == "button") Need(e, path, "button", &Json::is_string, "a button name");
}

// Runs one action at once on the context's client. False comes with a reason in error. True means
// the request was made: connect, disconnect and leaveRoom, for instance, do not wait for or
// inspect an outcome.
bool DoAction(SimContext& ctx, const Json& e, std::string& error) {
  World& world = ctx.client.world();
  NetworkService& net = ctx.client.net();
  VirtualInput& input = world.input();
  const std::string a = e["do"].get<std::string>();
  // Zero stands for a missing "for". In hold, axis, look and key, a zero or negative duration is
  // treated like a missing one.
  const double duration = e.value("for", 0.0);

  if (a == "connect") {
    // A scenario can give another version to connect with; otherwise the version built into the
    // program is used.
    net.ConnectUsingSettings(e.value("gameVersion", std::string(GRAVBOX_VERSION)));
    return true;
  }
  if (a == "disconnect") {
    net.Disconnect();
    return true;
  }
  if (a == "setNickname") {
    net.SetNickName(e["nickname"].get<std::string>());
    return true;
  }
  if (a == "createRoom") {
    RoomOptions o;
    o.maxPlayers = e.value("maxPlayers", 10);
    if (e.contains("props")) o.props = JsonToProps(e["props"]);
    if (e.contains("lobbyKeys")) o.lobbyKeys = e["lobbyKeys"].get<std::vector<std::string>>();
    if (!net.CreateRoom(e["room"].get<std::string>(), o)) {
      error = "the client refused (not in the lobby?)";
      return false;
    }
    return true;
  }
  if (a == "joinRoom") {
    if (!net.JoinRoom(e["room"].get<std::string>())) {
      error = "the client refused (not in the lobby?)";
      return false;
    }
    return true;
  }
  if (a == "leaveRoom") {
    net.LeaveRoom();
    return true;
  }
  if (a == "setPlayerProperties") {
    net.SetLocalPlayerProperties(JsonToProps(e["props"]));
    return true;
  }
  if (a == "setRoomProperties") {
    net.SetRoomProperties(JsonToProps(e["props"]));
    return true;
  }
  if (a == "press" || a == "hold") {
    const std::string b = e["button"].get<std::string>();
    // A press records no end time, so the button stays down until something releases it. A hold
    // for 0.5 at time 2.0 records 2.5 as its end.
    input.SetButton(b, true);
    // Without "for" a hold lasts one frame: the frame after this entry still sees it.
    if (a == "hold") ctx.buttonsUntil[b] = ctx.now + (duration > 0 ? duration : ctx.frameTime);
    return true;
  }
  if (a == "release") {
    const std::string b = e["button"].get<std::string>();
    input.SetButton(b, false);
    // Drops the recorded end of an earlier hold. Otherwise, after a hold meant to end at 3.0, a
    // release at 2.5 and a press at 2.8, the old 3.0 would still be on record for the new press.
    ctx.buttonsUntil.erase(b);
    return true;
  }
  if (a == "axis") {
    const std::string name = e["axis"].get<std::string>();
    input.SetAxis(name, e["value"].get<float>());
    // Unlike "look", an axis without "for" gets no end time and keeps its value.
    if (duration > 0) ctx.axesUntil[name] = ctx.now + duration;
    return true;
  }
  if (a == "look") {
    // Both axes are written each time, so a look with just "x" sets "Mouse Y" to 0 instead of
    // leaving its former value.
    input.SetAxis("Mouse X", e.value("x", 0.0f));
    input.SetAxis("Mouse Y", e.value("y", 0.0f));
    // Without "for" the look lasts one frame: released after the next frame has read it.
    const double d = duration > 0 ? duration : ctx.frameTime;
    ctx.axesUntil["Mouse X"] = ctx.now + d;
    ctx.axesUntil["Mouse Y"] = ctx.now + d;
    return true;
  }
  if (a == "key") {
    const std::string k = e["key"].get<std::string>();
    const KeyCode code = KeyFromName(k);
    // An unknown key name surfaces here, when the entry runs, because validation only checks that
    // the name is a string.
    if (code == KeyCode::None) {
      error = "unknown key '" + k + "'";
      return false;
    }
    const bool down = e.value("down", true);
    input.SetKey(code, down);
    // As from the window: a focused field takes its editing keys (Enter, Backspace, Escape).
    if (down)
      if (UiSystem* ui = world.tryUi()) ui->EditKey(code);
    // A key without "for" stays down until an entry with "down" set to false, where a hold or look
    // would last one frame.
    if (down && duration > 0) ctx.keysUntil[k] = ctx.now + duration;
    return true;
  }
  if (a == "click") return SimClick(world, e["entity"].get<std::string>(), error);
  if (a == "drag") {
    // The start is either given in pixels or taken from the named element, which fails with an
    // error if no point can be found for it.
    Vector2 from;
    if (e.contains("from"))
      from = SimToPoint(e["from"]);
    else if (!SimElementPoint(world, e["entity"].get<std::string>(), from, error))
      return false;
    std::vector<Vector2> points;
    // Offsets are measured from the start, not from the previous point: from [100,200], the points
    // [10,0] and [20,5] become (110,200) and (120,205).
    for (const Json& p : e["points"]) points.push_back(from + SimToPoint(p));
    // A drag has its own default duration of 0.5, so a missing "for" differs from an explicit 0
    // here.
    return SimDrag(world, e.value("finger", 0), from, std::move(points),
                   static_cast<float>(e.value("for", 0.5)), e.value("hold", 0.0f), error);
  }
  if (a == "type")
    return SimType(world, e["entity"].get<std::string>(), e["text"].get<std::string>(),
                   e.value("submit", true), error);
  if (a == "call") {
    Component* c = TargetComponent(world, e, error);
    if (!c) return false;
    // The operation is looked up by name in the component's type information, so what can be
    // called depends on the type and needs no branch here.
    const OpInfo* op = c->GetType().FindOp(e["op"].get<std::string>());
    if (!op) {
      error = "no operation " + e["op"].get<std::string>() + " on " + c->GetType().name;
      return false;
    }
    // An exception from bad arguments or from the operation itself becomes the error of this entry
    // instead of leaving DoAction. The context hands the operation the world and its assets.
    try {
      LoadContext lc;
      lc.world = &world;
      lc.assets = &world.assets();
      op->invoke(*c, e.value("args", Json::array()), lc);
    } catch (const std::exception& ex) {
      error = ex.what();
      return false;
    }
    return true;
  }
  if (a == "set") {
    Component* c = TargetComponent(world, e, error);
    if (!c) return false;
    const FieldInfo* f = c->GetType().FindField(e["field"].get<std::string>());
    if (!f) {
      error = "no field " + e["field"].get<std::string>() + " on " + c->GetType().name;
      return false;
    }
    // A value that the field's setter rejects with an exception is reported like a failed call.
    try {
      LoadContext lc;
      lc.world = &world;
      lc.assets = &world.assets();
      f->set(*c, e["value"], lc);
    } catch (const std::exception& ex) {
      error = ex.what();
      return false;
    }
    return true;
  }
  if (a == "faults") {
    if (!ctx.faults) {
      error = "the client is not connected yet";
      return false;
    }
    // Settings are replaced as a whole: an entry with only "loss" also puts delay and jitter back
    // to 0.
    FaultSettings s;
    s.lossPercent = e.value("loss", 0.0f);
    s.delayMs = e.value("delay", 0.0f);
    s.jitterMs = e.value("jitter", 0.0f);
    ctx.faults->SetSettings(s);
    return true;
  }
  if (a == "loadScene") {
    world.LoadScene(e["scene"].get<std::string>());
    return true;
  }
  // Reached by actions that validation accepts but that have no branch above, such as "kill",
  // "unreachable" and "stopService".
  error = "unhandled action";
  return false;
}

// The name is passed separately because it may come from either "observe" or "expect". Things not
// found are reported inside the returned JSON, so an expectation on them simply fails to match or
// can ask for that very result.
Json Observe(SimContext& ctx, const Json& e, const std::string& w) {
  World& world = ctx.client.world();
  NetworkService& net = ctx.client.net();
  if (w == "field") {
    std::string error;
    Component* c = TargetComponent(world, e, error);
    // An object with "error" cannot equal a plain number or string, so such an expectation fails,
    // and the observed value shows why.
    if (!c) return Json{{"error", error}};
    const FieldInfo* f = c->GetType().FindField(e["field"].get<std::string>());
    if (!f) return Json{{"error", "no field " + e["field"].get<std::string>()}};
    return f->get(*c);
  }
  if (w == "entity") {
    Entity* ent = Target(world, e);
    // Absence is an ordinary result, which lets a scenario expect {"exists": false} once an entity
    // is gone.
    if (!ent) return Json{{"exists", false}};
    Json j = PoseOf(ent);
    j["exists"] = true;
    j["active"] = ent->activeInHierarchy();
    j["activeSelf"] = ent->activeSelf();
    j["path"] = EntityPath(ent);
    return j;
  }
  // The target may be null here; SimUiState receives it as it is.
  if (w == "ui") return SimUiState(world, Target(world, e));
  if (w == "players") {
    Json a = Json::array();
    for (const NetPlayer& p : net.playerList()) a.push_back(PlayerToJson(p));
    return a;
  }
  if (w == "master") {
    auto m = net.masterClient();
    return m ? PlayerToJson(*m) : Json(nullptr);
  }
  if (w == "room") {
    auto r = net.currentRoom();
    if (!r) return nullptr;
    return Json{{"name", r->name},
                {"playerCount", r->playerCount},
                {"maxPlayers", r->maxPlayers},
                {"open", r->isOpen},
                {"props", PropsToJson(r->customProperties)}};
  }
  if (w == "rooms") {
    Json a = Json::array();
    for (const NetRoom& r : net.rooms())
      a.push_back(Json{{"name", r.name},
                       {"playerCount", r.playerCount},
                       {"maxPlayers", r.maxPlayers},
                       {"open", r.isOpen},
                       {"props", PropsToJson(r.customProperties)}});
    return a;
  }
  if (w == "playerProperties") {
    // Without "actor" the local player is meant. An actor number that matches no player gives
    // null, while a player with no properties gives {}.
    const int actor = e.value("actor", net.localPlayer().actorNumber);
    auto p = net.Player(actor);
    return p ? PropsToJson(p->customProperties) : Json(nullptr);
  }
  if (w == "roomProperties") {
    auto r = net.currentRoom();
    return r ? PropsToJson(r->customProperties) : Json(nullptr);
  }
  if (w == "scene") return world.activeSceneName();
  if (w == "state") return StateName(net.state());
  if (w == "log") {
    // Reading starts at the cursor left by the previous "log" observation: with the cursor at 7
    // and 10 lines captured, the result holds the lines at 7, 8 and 9.
    const auto& lines = world.log().Capture();
    Json a = Json::array();
    // The capture keeps a bounded window; the cursor counts lines taken so far.
    for (size_t i = std::min(ctx.logCursor, lines.size()); i < lines.size(); ++i)
      a.push_back(lines[i].text);
    // The cursor moves before the filter runs, so lines that "contains" drops also count as read
    // and will not turn up in a later observation.
    ctx.logCursor = lines.size();
    if (e.contains("contains")) {
      const std::string needle = e["contains"].get<std::string>();
      Json hits = Json::array();
      for (auto& l : a)
        if (l.get<std::string>().find(needle) != std::string::npos) hits.push_back(l);
      return hits;
    }
    return a;
  }
  if (w == "entities") {
    Json a = Json::array();
    std::vector<Entity*> found;
    // With a tag, "name" and "component" play no part. Without one, both must hold where given,
    // and with neither every active entity is listed.
    if (e.contains("tag")) {
      found = world.FindAllWithTag(e["tag"].get<std::string>());
    } else {
      const std::string name = e.value("name", std::string());
      const std::string comp = e.value("component", std::string());
      // Walks the hierarchy depth first with an explicit stack. Roots and children are pushed in
      // reverse so they come off in their own order: roots A (children B, C) and D give A, B, C,
      // D. That order matters because JsonMatches compares arrays position by position.
      std::vector<Entity*> stack(world.roots().rbegin(), world.roots().rend());
      while (!stack.empty()) {
        Entity* x = stack.back();
        stack.pop_back();
        if (x->activeInHierarchy() && (name.empty() || x->name() == name) &&
            (comp.empty() || x->GetComponent(comp)))
          found.push_back(x);
        for (auto it = x->children().rbegin(); it != x->children().rend(); ++it)
          stack.push_back(*it);
      }
    }
    for (Entity* x : found) a.push_back(EntityPath(x));
    return a;
  }
  if (w == "axis") return world.input().GetAxis(e["axis"].get<std::string>());
  if (w == "button") return world.input().GetButton(e["button"].get<std::string>());
  // Names without a branch above, such as "copyError", give null.
  return nullptr;
}

// The comparison is not symmetric: expected may describe just a part of an object. The tolerance
// is handed down to numbers at any depth.
bool JsonMatches(const Json& actual, const Json& expected, double tolerance) {
  // The limit is inclusive, and integers and floats compare by value, so 3 matches 3.0 even with
  // tolerance 0. A NaN never matches.
  if (expected.is_number() && actual.is_number())
    return std::fabs(actual.get<double>() - expected.get<double>()) <= tolerance;
  if (expected.is_object()) {
    if (!actual.is_object()) return false;
    // Extra keys in actual are ignored, so {"active": true} matches a full entity observation and
    // {} matches any object.
    for (auto& [k, v] : expected.items())
      if (!actual.contains(k) || !JsonMatches(actual[k], v, tolerance)) return false;
    return true;
  }
  if (expected.is_array()) {
    // Arrays must agree in length and order. An expected [] therefore matches only an empty array,
    // unlike {} for objects.
    if (!actual.is_array() || actual.size() != expected.size()) return false;
    for (size_t i = 0; i < expected.size(); ++i)
      if (!JsonMatches(actual[i], expected[i], tolerance)) return false;
    return true;
  }
  // Strings, booleans, null and values of differing types end here and need exact equality; the
  // tolerance has no effect.
  return actual == expected;
}

}  // namespace gb::app
