/*
 * Saves, loads and runs the bindings of a UI event, which name an operation on a component of some
 * entity. LoadBindings checks the data and resolves targets ahead of time; InvokeBindings later
 * finds the component, picks an operation that accepts the arguments and calls it. CollectOps and
 * the arity rules serve both ends. Bad data throws while loading, whereas a binding that cannot
 * run is logged and the remaining ones still get their turn.
 */
#include "platform/ui/UiEvent.h"

#include <nlohmann/json.hpp>

#include "platform/engine/Entity.h"
#include "platform/engine/World.h"

namespace gb {

namespace {

// Operations named name on type or its bases, most derived first, in registration order.
void CollectOps(const TypeInfo& type, const std::string& name, std::vector<const OpInfo*>& out) {
  // A derived type's operation does not hide a base's of the same name: both are collected, so a
  // base version with another arity can still be chosen.
  for (const TypeInfo* t = &type; t; t = t->base)
    for (const OpInfo& op : t->ops)
      if (op.name == name) out.push_back(&op);
}

// The argument list an operation of this arity gets, or null when it cannot take this binding.
Json ArgumentsFor(const UiBinding& b, int arity, const Json& value) {
  // Arguments fixed in the data win over the event's value and must match the arity exactly.
  // Without them, an event value of true gives [] for arity 0 and [true] for arity 1. Null means
  // no fit, which differs from the empty array.
  if (!b.args.is_null()) return static_cast<int>(b.args.size()) == arity ? b.args : Json();
  if (arity == 0) return Json::array();
  if (arity == 1 && !value.is_null()) return Json::array({value});
  return Json();
}

}  // namespace

Json UiEventBase::SaveBindings() const {
  Json out = Json::array();
  for (const UiBinding& b : bindings_) {
    Json j = {{"component", b.component}, {"op", b.op}};
    // Optional keys are written only when set, so an omitted target still means the owner's entity
    // after a reload.
    if (!b.target.empty()) j["target"] = b.target;
    if (!b.args.is_null()) j["args"] = b.args;
    out.push_back(std::move(j));
  }
  return out;
}

void UiEventBase::LoadBindings(const Json& j, const LoadContext& ctx) {
  if (j.is_null()) {
    bindings_.clear();
    return;
  }
  if (!j.is_array()) throw std::invalid_argument("expected an array of bindings");
  // Built aside and moved in at the end, so an error in a later item throws with the old bindings
  // still in place.
  std::vector<UiBinding> loaded;
  for (size_t i = 0; i < j.size(); ++i) {
    const std::string at = "[" + std::to_string(i) + "]: ";
    const Json& item = j[i];
    if (!item.is_object())
      throw std::invalid_argument(at + "expected {\"target\", \"component\", \"op\", \"args\"}");
    for (auto& [key, v] : item.items())
      if (key != "target" && key != "component" && key != "op" && key != "args")
        throw std::invalid_argument(at + "unknown key '" + key + "'");
    UiBinding b;
    if (item.contains("target")) {
      if (!item["target"].is_string()) throw std::invalid_argument(at + "target: expected a path");
      b.target = item["target"].get<std::string>();
    }
    if (!item.contains("component") || !item["component"].is_string())
      throw std::invalid_argument(at + "component: expected a component type name");
    if (!item.contains("op") || !item["op"].is_string())
      throw std::invalid_argument(at + "op: expected an operation name");
    b.component = item["component"].get<std::string>();
    b.op = item["op"].get<std::string>();
    if (item.contains("args") && !item["args"].is_null()) {
      if (!item["args"].is_array()) throw std::invalid_argument(at + "args: expected an array");
      b.args = item["args"];
    }
    // Names are checked now so a typo is a data error, not a silent dead button.
    if (ctx.assets) {
      const TypeInfo* type = ctx.assets->types().Find(b.component);
      if (!type) throw std::invalid_argument(at + "unknown component type '" + b.component + "'");
      std::vector<const OpInfo*> ops;
      CollectOps(*type, b.op, ops);
      if (ops.empty())
        throw std::invalid_argument(at + b.component + " has no operation '" + b.op + "'");
      // One operation that fits is enough. Without fixed args, arity 0 or 1 passes here; whether
      // the event supplies a value for arity 1 is not known until it fires.
      bool fits = false;
      for (const OpInfo* op : ops) {
        if (!b.args.is_null())
          fits = fits || static_cast<int>(b.args.size()) == op->arity;
        else
          fits = fits || op->arity <= 1;
      }
      if (!fits)
        throw std::invalid_argument(at + b.component + "." + b.op +
                                    " takes another number of arguments");
    }
    if (!b.target.empty())
      b.resolved = ctx.ResolveEntity(b.target);
    else if (owner_)
      b.resolved = &owner_->entity();
    // Kept so that entity references in the arguments can be resolved against the same root when
    // the event fires.
    b.contextRoot = ctx.root;
    loaded.push_back(std::move(b));
  }
  bindings_ = std::move(loaded);
}

void UiEventBase::LogListenerFailure(const char* what) const {
  if (!owner_) return;
  owner_->world().log().Error("UI '{}' {}: listener failed: {}", EntityPath(&owner_->entity()),
                              name_, what);
}

void UiEventBase::InvokeBindings(const Json& value) const {
  if (bindings_.empty() || !owner_) return;
  World& world = owner_->world();
  // The path is built before any operation runs, since one may destroy the control and the log
  // messages below still need it.
  const std::string self = EntityPath(&owner_->entity());
  // An operation may change this list (or destroy the control): walk a copy.
  const std::vector<UiBinding> bindings = bindings_;
  for (const UiBinding& b : bindings) {
    Entity* target = b.resolved.Get();
    if (!target && b.target.empty()) target = &owner_->entity();
    // Falls back to a search by path through the whole world, inactive entities included, when the
    // handle from loading gives no entity.
    if (!target) target = world.FindIncludingInactive(b.target);
    if (!target) {
      world.log().Warn("UI '{}' {}: no entity '{}' for {}.{}", self, name_, b.target, b.component,
                       b.op);
      continue;
    }
    Component* c = target->GetComponent(b.component);
    if (!c) {
      world.log().Warn("UI '{}' {}: no {} on '{}'", self, name_, b.component, EntityPath(target));
      continue;
    }
    std::vector<const OpInfo*> ops;
    CollectOps(c->GetType(), b.op, ops);
    // Contexts to try in order: first with the root the binding was loaded under, if it still
    // exists, then with the world alone. Arguments that fail to convert in the first get a second
    // chance in the other.
    LoadContext contexts[2];
    int contextCount = 0;
    if (Entity* root = b.contextRoot.Get()) {
      contexts[contextCount].world = &world;
      contexts[contextCount].assets = &world.assets();
      contexts[contextCount++].root = root;
    }
    contexts[contextCount].world = &world;
    contexts[contextCount++].assets = &world.assets();
    bool called = false;
    std::string why = "no operation '" + b.op + "' takes these arguments";
    // Candidates run from the most derived type down to its bases, and the first call that goes
    // through ends both loops, so a binding runs at most one operation to completion.
    for (size_t k = 0; k < ops.size() && !called; ++k) {
      const Json args = ArgumentsFor(b, ops[k]->arity, value);
      if (args.is_null()) continue;
      for (int n = 0; n < contextCount && !called; ++n) {
        try {
          ops[k]->invoke(*c, args, contexts[n]);
          called = true;
        } catch (const std::invalid_argument& e) {
          // An invalid_argument counts as arguments that did not fit, so the next context or
          // candidate is tried. The last such message is what the warning below reports.
          why = e.what();
        } catch (const std::exception& e) {
          world.log().Error("UI '{}' {}: {}.{} failed: {}", self, name_, b.component, b.op,
                            e.what());
          called = true;  // it ran; running it again with other arguments would be worse
        }
      }
    }
    if (!called)
      world.log().Warn("UI '{}' {}: cannot call {}.{}: {}", self, name_, b.component, b.op, why);
  }
}

}  // namespace gb
