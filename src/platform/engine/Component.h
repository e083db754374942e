// Component: behaviour attached to an entity, driven by the world's frame loop.
//
// Lifecycle: Awake when created; OnEnable when it becomes active and enabled; Start once before
// its first fixed step or frame update; FixedUpdate (each physics step), Update (each frame),
// LateUpdate (after routines); OnDisable; OnDestroy. Only active, enabled components get updates
// and callbacks. Physics calls the trigger and collision callbacks of every component on the
// entities involved.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/BlockPool.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Reflection.h"
#include "platform/engine/Routine.h"

namespace gb {

class Entity;
class Transform;
class Collider;
struct Collision;

// Declares the type's reflection: put it first in the class body, naming the direct base
// (Component or another component type). A static Reflect(TypeBuilder<Type>&) is optional.
#define GB_COMPONENT(Type, Base)                                        \
 public:                                                                \
  using ReflectBase = Base;                                             \
  static const ::gb::TypeInfo& StaticType() {                           \
    static const ::gb::TypeInfo info = ::gb::MakeTypeInfo<Type>(#Type); \
    return info;                                                        \
  }                                                                     \
  const ::gb::TypeInfo& GetType() const override {                      \
    return StaticType();                                                \
  }                                                                     \
                                                                        \
 private:

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;
  // Components come from and go back to a pool of recycled blocks (churn costs no allocator).
  static void* operator new(size_t bytes) { return detail::PoolAllocate(bytes); }
  static void operator delete(void* p, size_t bytes) noexcept { detail::PoolFree(p, bytes); }
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  static const TypeInfo& StaticType();
  virtual const TypeInfo& GetType() const { return StaticType(); }

  Entity& entity() const { return *entity_; }
  Transform& transform() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;

  // Routines owned by this component; see Routine.h.
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();

  // ---- lifecycle, all optional ----
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // ---- physics callbacks (sent by the physics module) ----
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerStay(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
  // Every physics step while the colliders touch, the first one included.
  virtual void OnCollisionStay(const Collision& /*collision*/) {}
  virtual void OnCollisionExit(const Collision& /*collision*/) {}

 private:
  friend class Entity;
  friend class World;
  Entity* entity_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledState_ = false;  // OnEnable delivered and OnDisable not yet
  bool destroyed_ = false;
  bool startQueued_ = false;
  bool destroyedCalled_ = false;
  bool systemsTold_ = false;         // its subscribed systems heard it was enabled
  int listIndex_[3] = {-1, -1, -1};  // positions in the world's fixed/update/late lists
  int firstRoutine_ = -1;            // head of this component's routines in the world's pool
};

template <class T>
TypeInfo MakeTypeInfo(const char* name) {
  TypeInfo info;
  info.name = name;
  if constexpr (!std::is_same_v<T, Component>) {
    using Base = typename T::ReflectBase;
    static_assert(std::is_base_of_v<Base, T>);
    info.base = &Base::StaticType();
    if constexpr (!std::is_abstract_v<T>) info.create = [] { return std::make_unique<T>(); };
    info.hasFixedUpdate = !std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>;
    info.hasUpdate = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
    info.hasLateUpdate = !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
    using OnCollision = void (Component::*)(const Collision&);
    info.hasCollisionCallbacks = !std::is_same_v<decltype(&T::OnCollisionEnter), OnCollision> ||
                                 !std::is_same_v<decltype(&T::OnCollisionStay), OnCollision> ||
                                 !std::is_same_v<decltype(&T::OnCollisionExit), OnCollision>;
    using OnTrigger = void (Component::*)(Collider&);
    info.hasTriggerCallbacks = !std::is_same_v<decltype(&T::OnTriggerEnter), OnTrigger> ||
                               !std::is_same_v<decltype(&T::OnTriggerStay), OnTrigger> ||
                               !std::is_same_v<decltype(&T::OnTriggerExit), OnTrigger>;
    if constexpr (requires { static_cast<void (*)(TypeBuilder<T>&)>(&T::Reflect); }) {
      TypeBuilder<T> builder(info);
      T::Reflect(builder);
    }
  }
  return info;
}

}  // namespace gb

// Component::GetComponent and the other entity helpers need the whole Entity: every file that
// sees Component sees Entity too.
#include "platform/engine/Entity.h"  // IWYU pragma: export
