// Events of UI controls (a button's onClick, a toggle's onValueChanged, ...): listeners added by
// code, plus bindings written in data that call a reflected operation of a component by name.
//
//   int id = button->onClick.AddListener([this] { GetInCar(); });
//   button->onClick.RemoveAllListeners();       // code listeners only; data bindings stay
//
// In a template or scene (the field is an array of bindings):
//   "onClick": [{"target": "GameManager", "component": "MainMenu", "op": "Connect"}]
//   "onValueChanged": [{"target": "Menu", "component": "ServerList", "op": "SetMap"}]
//   "onClick": [{"target": ".", "component": "ButtonManager", "op": "ShowPanel",
//                "args": ["Settings"]}]
// "target" is an entity path resolved like other references of that file ("." its root; absent:
// the control's own entity); when nothing there matches at load time it is looked up by path in
// the world when the event fires, so a HUD template can reach the scene's managers. Without "args"
// an operation with one parameter gets the control's value (a toggle's bool, a dropdown's index, an
// input field's text) and one without parameters gets nothing. Operations of the same name are
// tried in registration order; the first whose arguments convert is called.
//
// Bindings run first, then code listeners, each in the order added. A throwing listener or
// operation is logged and the others still run.
#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Reflection.h"

namespace gb {

struct UiBinding {
  std::string target;          // entity path as written; empty: the control's own entity
  std::string component;       // component type name
  std::string op;              // operation name
  Json args;                   // null: take the control's value
  Handle<Entity> resolved;     // the target as found when loaded
  Handle<Entity> contextRoot;  // the template root it was loaded under, for path arguments
};

class UiEventBase {
 public:
  // owner: the control, for finding the world and naming it in log lines; name: the field name.
  UiEventBase(Component* owner, const char* name) : owner_(owner), name_(name) {}
  UiEventBase(const UiEventBase&) = delete;
  UiEventBase& operator=(const UiEventBase&) = delete;

  const std::vector<UiBinding>& bindings() const { return bindings_; }
  void AddBinding(UiBinding binding) { bindings_.push_back(std::move(binding)); }
  void ClearBindings() { bindings_.clear(); }
  Component* owner() const { return owner_; }
  const char* name() const { return name_; }

  // Data form, used by the field codec.
  Json SaveBindings() const;
  void LoadBindings(const Json& j, const LoadContext& ctx);

 protected:
  // value: the control's value, or null for an event without one.
  void InvokeBindings(const Json& value) const;
  void LogListenerFailure(const char* what) const;

  int nextId_ = 1;

 private:
  Component* owner_;
  const char* name_;
  std::vector<UiBinding> bindings_;
};

template <class... Args>
class UiEvent : public UiEventBase {
  static_assert(sizeof...(Args) <= 1, "UI events carry at most the control's value");

 public:
  using Listener = std::function<void(Args...)>;
  using UiEventBase::UiEventBase;

  // Returns an id for RemoveListener.
  int AddListener(Listener listener) {
    const int id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
  }
  void RemoveListener(int id) {
    for (size_t i = 0; i < listeners_.size(); ++i)
      if (listeners_[i].first == id) {
        listeners_.erase(listeners_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  // Removes the code listeners; the data bindings stay (ClearBindings removes those).
  void RemoveAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }

  void Invoke(Args... args) {
    if constexpr (sizeof...(Args) == 0) {
      InvokeBindings(nullptr);
    } else {
      InvokeBindings(Json(args...));
    }
    // A listener may add or remove listeners: the ones present now are the ones that run.
    const auto snapshot = listeners_;
    for (const auto& [id, listener] : snapshot) {
      try {
        listener(args...);
      } catch (const std::exception& e) {
        LogListenerFailure(e.what());
      }
    }
  }

 private:
  std::vector<std::pair<int, Listener>> listeners_;
};

template <class... Args>
struct FieldCodec<UiEvent<Args...>, void> {
  static const char* TypeName() { return "event"; }
  static Json Save(const UiEvent<Args...>& e) { return e.SaveBindings(); }
  static void Load(UiEvent<Args...>& e, const Json& j, const LoadContext& ctx) {
    e.LoadBindings(j, ctx);
  }
};

}  // namespace gb
