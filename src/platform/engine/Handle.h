// Generation-checked references to entities and components.
//
// A Handle<T> stays valid to copy and compare forever; Get() returns nullptr once the object has
// been destroyed (the slot's generation moved on), so game code never holds a dangling pointer:
//
//   Handle<Entity> target = enemy;          // from an Entity*
//   if (Entity* e = target.Get()) { ... }   // null after world.Destroy(enemy)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gb {

class World;

// Everything a handle can point at: entities and components.
class Object {
 public:
  virtual ~Object() = default;
  World& world() const { return *world_; }
  uint32_t slot() const { return slot_; }
  uint32_t generation() const { return generation_; }

 private:
  friend class ObjectTable;
  World* world_ = nullptr;
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
};

// Slots with generations; a World owns one. Destroyed objects' slots are reused with a new
// generation, which is what makes stale handles read as null.
class ObjectTable {
 public:
  explicit ObjectTable(World* world) : world_(world) {}
  void Add(Object* object);
  void Remove(Object* object);  // the object's handles read null from now on
  Object* Resolve(uint32_t slot, uint32_t generation) const {
    if (slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[slot];
    return s.generation == generation ? s.object : nullptr;
  }
  size_t liveCount() const { return live_; }

 private:
  struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
  };
  World* world_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  size_t live_ = 0;
};

const ObjectTable& ObjectTableOf(const World& world);

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* object) {  // NOLINT: implicit on purpose, handles are made from pointers everywhere
    if (object) {
      world_ = &object->world();
      slot_ = object->slot();
      generation_ = object->generation();
    }
  }
  template <class U>
  Handle(const Handle<U>& other) : Handle(static_cast<T*>(other.Get())) {}

  T* Get() const {
    if (!world_) return nullptr;
    return static_cast<T*>(ObjectTableOf(*world_).Resolve(slot_, generation_));
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Handle& o) const { return Get() == o.Get(); }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }
  bool operator==(const T* p) const { return Get() == p; }
  void Reset() { world_ = nullptr; }

 private:
  World* world_ = nullptr;
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
};

}  // namespace gb
