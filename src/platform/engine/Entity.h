// Entity: a named object of the scene with a tag, a layer, an active flag, a parent, ordered
// children, a transform and components. Create entities through World; never delete them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Transform.h"

namespace gb {

namespace detail {
// Whether a component is a T. Walks over many components (GetComponentsInChildren, every
// FindObjectsOfType) ask this of each one, mostly with the answer no, and a failing dynamic_cast
// searches the class tree comparing type names. The answer depends only on the component's
// dynamic type, so it is remembered per type, in a small open-addressed table per T and thread.
template <class T>
bool ComponentIs(const Component& c) {
  struct Slot {
    const std::type_info* type = nullptr;
    bool is = false;
  };
  thread_local std::vector<Slot> slots(64);
  thread_local size_t used = 0;
  const std::type_info* type = &typeid(c);
  const auto home = [](const std::type_info* t, size_t size) {
    return ((reinterpret_cast<uintptr_t>(t) >> 4) * 0x9E3779B97F4A7C15ull >> 32) & (size - 1);
  };
  size_t i = home(type, slots.size());
  for (; slots[i].type; i = (i + 1) & (slots.size() - 1))
    if (slots[i].type == type) return slots[i].is;
  bool is = true;  // every component is a Component (or one of its bases)
  if constexpr (!std::is_base_of_v<T, Component>) is = dynamic_cast<const T*>(&c) != nullptr;
  if (2 * (used + 1) > slots.size()) {  // at most half full: short probes
    std::vector<Slot> grown(slots.size() * 2);
    for (const Slot& s : slots) {
      if (!s.type) continue;
      size_t j = home(s.type, grown.size());
      while (grown[j].type) j = (j + 1) & (grown.size() - 1);
      grown[j] = s;
    }
    slots.swap(grown);
    i = home(type, slots.size());
    while (slots[i].type) i = (i + 1) & (slots.size() - 1);
  }
  slots[i] = {type, is};
  ++used;
  return is;
}
}  // namespace detail

class Entity final : public Object {
 public:
  ~Entity() override;
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;
  // Entities come from and go back to a pool of recycled blocks (churn costs no allocator).
  static void* operator new(size_t bytes) { return detail::PoolAllocate(bytes); }
  static void operator delete(void* p, size_t bytes) noexcept { detail::PoolFree(p, bytes); }

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer);  // 0..31

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  // True from the moment Destroy was called on it or an ancestor.
  bool destroyed() const { return destroyed_; }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  Entity* parent() const { return parent_; }
  Entity* root();
  const std::vector<Entity*>& children() const { return children_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  Entity* GetChild(int index) const;  // in children() order; null when out of range
  // Re-parents (nullptr: top level). worldPositionStays keeps the world pose; else the local pose
  // is kept and the world pose changes.
  void SetParent(Entity* parent, bool worldPositionStays = true);
  // Position among the parent's children (or the world's top-level entities).
  int siblingIndex() const { return siblingSlot_; }
  void SetSiblingIndex(int index);
  bool IsChildOf(const Entity* ancestor) const;  // true for itself too
  // A descendant by "Child/Grandchild" path, active or not; "." is this entity.
  Entity* FindChild(std::string_view path) const;

  // Components. Get* return active and inactive components alike.
  template <class T>
  T* AddComponent() {
    auto c = std::make_unique<T>();
    T* raw = c.get();
    AttachComponent(std::move(c));
    return raw;
  }
  Component* AddComponent(const TypeInfo& type);  // null for abstract types
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
    return nullptr;
  }
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (auto& c : components_)
      if (!c->destroyed_ && detail::ComponentIs<T>(*c)) out.push_back(dynamic_cast<T*>(c.get()));
  }
  Component* GetComponent(std::string_view typeName) const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const {
    for (const Entity* e = this; e; e = e->parent_)
      if (T* t = e->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class World;
  friend class EntityLoader;
  Entity() : transform_(*this) {}
  void AttachComponent(std::unique_ptr<Component> c);
  void RefreshActive(bool parentActive);

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyed_ = false;
  bool persistent_ = false;    // survives scene loads (top-level only)
  bool constructing_ = false;  // being built by the loader: no lifecycle yet
  size_t ownedIndex_ = 0;      // position in the world's ownership list
  // Position in the parent's children_ (or the world's roots_), so unlinking needs no search.
  // While the world frees destroyed entities their places hold nullptr until it compacts the
  // list at the end of the same flush; no other code ever sees the gaps.
  int siblingSlot_ = -1;
  int dirtySlot_ = -1;  // position in the world's list of children lists to compact, or -1
  Entity* parent_ = nullptr;
  std::vector<Entity*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Transform transform_;
};

template <class T>
T* Component::GetComponent() const {
  return entity_->GetComponent<T>();
}

template <class T>
T* Entity::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (Entity* c : children_)
    if (T* t = c->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
void Entity::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return;
  GetComponents<T>(out);
  for (Entity* c : children_) c->GetComponentsInChildren<T>(out, includeInactive);
}

}  // namespace gb
