// Typed remote-call handlers: a member function whose parameters are read from the call's
// NetValue arguments, one by one, with the types checked before anything runs.
//
//   void PlayerManager::TakeDamage(float damage, std::string fromPlayerId);
//   void Prop::Remove(const RpcInfo& info);               // an RpcInfo last gives the sender
//   RpcFunction f = MakeRpcFunction(&PlayerManager::TakeDamage);
//
// Parameter types: int, float (an Int argument is read as a float too), bool, std::string,
// Vector3, Quaternion, NetValue (anything), NetValue::Array (one argument that is an array), by
// value or const reference. A call with another count or other types is refused with the reason
// in `error`; the handler does not run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/engine/Component.h"
#include "platform/net/protocol/NetValue.h"

namespace gb {

// Who sent a remote call, and when.
struct RpcInfo {
  int senderActorNr = 0;  // the local actor for a call that ran locally
  // s on the receiver's network clock: when it was sent (local calls) or arrived. The protocol
  // carries no send stamp, so arrival is the closest this side knows.
  double sentTime = 0;
};

using RpcFunction = std::function<bool(Component& self, const NetValue::Array& args,
                                       const RpcInfo& info, std::string& error)>;

namespace rpc_detail {

template <class T>
inline constexpr bool kAlwaysFalse = false;

template <class T>
struct Arg {
  static_assert(kAlwaysFalse<T>,
                "remote-call parameters are int, float, bool, std::string, Vector3, Quaternion, "
                "NetValue or NetValue::Array");
};
template <>
struct Arg<int32_t> {
  static constexpr const char* kName = "int";
  static bool Read(const NetValue& v, int32_t& out) {
    if (!v.Is(NetValue::Type::Int)) return false;
    out = v.AsInt();
    return true;
  }
};
template <>
struct Arg<float> {
  static constexpr const char* kName = "float";
  static bool Read(const NetValue& v, float& out) {
    if (!v.Is(NetValue::Type::Float) && !v.Is(NetValue::Type::Int)) return false;
    out = v.AsFloat();
    return true;
  }
};
template <>
struct Arg<bool> {
  static constexpr const char* kName = "bool";
  static bool Read(const NetValue& v, bool& out) {
    if (!v.Is(NetValue::Type::Bool)) return false;
    out = v.AsBool();
    return true;
  }
};
template <>
struct Arg<std::string> {
  static constexpr const char* kName = "string";
  static bool Read(const NetValue& v, std::string& out) {
    if (!v.Is(NetValue::Type::String)) return false;
    out = v.AsString();
    return true;
  }
};
template <>
struct Arg<Vector3> {
  static constexpr const char* kName = "Vector3";
  static bool Read(const NetValue& v, Vector3& out) {
    if (!v.Is(NetValue::Type::Vector3)) return false;
    out = v.AsVector3();
    return true;
  }
};
template <>
struct Arg<Quaternion> {
  static constexpr const char* kName = "Quaternion";
  static bool Read(const NetValue& v, Quaternion& out) {
    if (!v.Is(NetValue::Type::Quaternion)) return false;
    out = v.AsQuaternion();
    return true;
  }
};
template <>
struct Arg<NetValue> {
  static constexpr const char* kName = "value";
  static bool Read(const NetValue& v, NetValue& out) {
    out = v;
    return true;
  }
};
template <>
struct Arg<NetValue::Array> {
  static constexpr const char* kName = "array";
  static bool Read(const NetValue& v, NetValue::Array& out) {
    if (!v.Is(NetValue::Type::Array)) return false;
    out = v.AsArray();
    return true;
  }
};

template <class... A>
struct LastIsInfo : std::false_type {};
template <class A>
struct LastIsInfo<A> : std::is_same<std::decay_t<A>, RpcInfo> {};
template <class A, class B, class... Rest>
struct LastIsInfo<A, B, Rest...> : LastIsInfo<B, Rest...> {};

std::string ArgCountError(std::size_t expected, std::size_t got);
std::string ArgTypeError(std::size_t index, const NetValue& got, const char* expected);

template <class T, class R, class... Args>
struct Thunk {
  using Method = R (T::*)(Args...);
  using Types = std::tuple<std::decay_t<Args>...>;
  static constexpr bool kWantsInfo = LastIsInfo<Args...>::value;
  static constexpr std::size_t kArity = sizeof...(Args) - (kWantsInfo ? 1 : 0);

  static bool Call(T& self, Method method, const NetValue::Array& args, const RpcInfo& info,
                   std::string& error) {
    if (args.size() != kArity) {
      error = ArgCountError(kArity, args.size());
      return false;
    }
    return Unpack(self, method, args, info, error, std::make_index_sequence<kArity>{});
  }

  template <std::size_t... I>
  static bool Unpack(T& self, Method method, const NetValue::Array& args, const RpcInfo& info,
                     std::string& error, std::index_sequence<I...>) {
    std::tuple<std::tuple_element_t<I, Types>...> values;
    bool ok = true;
    ((ok = ok && ReadOne<I>(args[I], std::get<I>(values), error)), ...);
    if (!ok) return false;
    if constexpr (kWantsInfo) {
      (self.*method)(std::move(std::get<I>(values))..., info);
    } else {
      (void)info;
      (self.*method)(std::move(std::get<I>(values))...);
    }
    return true;
  }

  template <std::size_t I, class V>
  static bool ReadOne(const NetValue& v, V& out, std::string& error) {
    if (Arg<V>::Read(v, out)) return true;
    error = ArgTypeError(I, v, Arg<V>::kName);
    return false;
  }
};

}  // namespace rpc_detail

template <class T, class R, class... Args>
RpcFunction MakeRpcFunction(R (T::*method)(Args...)) {
  static_assert(std::is_base_of_v<Component, T>, "remote-call handlers are component methods");
  return [method](Component& self, const NetValue::Array& args, const RpcInfo& info,
                  std::string& error) {
    return rpc_detail::Thunk<T, R, Args...>::Call(static_cast<T&>(self), method, args, info, error);
  };
}

}  // namespace gb
