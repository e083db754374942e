/*
 * Keeps the entity tree consistent: parent links, sibling slots, the cached active flag and the
 * attached components. Changes to the active state run down from an entity through its
 * descendants, and the world hears of each one that flips. The world links and unlinks siblings,
 * while reordering under a parent happens here.
 */
#include "platform/engine/Entity.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/engine/World.h"

namespace gb {

Entity::~Entity() = default;

void Entity::SetLayer(int layer) {
  const int old = layer_;
  layer_ = std::clamp(layer, 0, 31);
  // Compared after clamping, so SetLayer(40) on an entity in layer 31 notifies nobody.
  if (layer_ != old) transform_.NotifyWatcher();  // physics files bodies by layer
}

Entity* Entity::root() {
  Entity* e = this;
  while (e->parent_) e = e->parent_;
  return e;
}

void Entity::SetActive(bool active) {
  if (activeSelf_ == active || destroyed_) return;
  activeSelf_ = active;
  if (constructing_) return;
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void Entity::RefreshActive(bool parentActive) {
  const bool now = parentActive && activeSelf_ && !destroyed_;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    world().OnActiveChanged(this);
  }
  // Indexing with a fresh size() stays valid if children_ grows during the walk, where an iterator
  // could dangle.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->RefreshActive(activeInHierarchy_);
}

void Entity::SetParent(Entity* parent, bool worldPositionStays) {
  if (parent == parent_ || destroyed_) return;
  // IsChildOf is also true for the entity itself, so this refuses self-parenting as well as
  // parents from another world.
  if (parent && (parent->IsChildOf(this) || &parent->world() != &world())) return;  // no cycles
  if (parent && parent->destroyed_) return;  // it would go with a parent that is already gone
  // Read before relinking, since the world pose depends on the parent chain.
  const Vector3 pos = transform_.position();
  const Quaternion rot = transform_.rotation();
  const Vector3 scale = transform_.lossyScale();
  world().UnlinkSibling(this);
  parent_ = parent;
  world().LinkLast(this);
  if (worldPositionStays) {
    transform_.SetPositionAndRotation(pos, rot);
    if (parent) {
      const Vector3 ps = parent->transform_.lossyScale();
      // World scale 6 under a parent scaled 2 needs local scale 3. A parent axis of 0 cannot be
      // divided out, so the world value is used as it is.
      auto d = [](float a, float b) { return b == 0.0f ? a : a / b; };
      transform_.SetLocalScale({d(scale.x, ps.x), d(scale.y, ps.y), d(scale.z, ps.z)});
    } else {
      transform_.SetLocalScale(scale);
    }
  } else {
    transform_.Invalidate();
  }
  if (!constructing_) RefreshActive(parent ? parent->activeInHierarchy_ : true);
}

Entity* Entity::GetChild(int index) const {
  if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
  return children_[index];
}

void Entity::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  GB_ASSERT(
      siblingSlot_ >= 0 && siblingSlot_ < static_cast<int>(sib.size()) && sib[siblingSlot_] == this,
      "an entity's sibling slot points at itself");
  const int from = siblingSlot_;
  const int to = std::clamp(index, 0, static_cast<int>(sib.size()) - 1);
  // Moving slot 0 to 2 in a, b, c, d gives b, c, a, d. Only slots between the two positions shift,
  // so only those are renumbered below.
  if (from < to)
    std::rotate(sib.begin() + from, sib.begin() + from + 1, sib.begin() + to + 1);
  else if (to < from)
    std::rotate(sib.begin() + to, sib.begin() + from, sib.begin() + from + 1);
  for (int i = std::min(from, to); i <= std::max(from, to); ++i) sib[i]->siblingSlot_ = i;
}

bool Entity::IsChildOf(const Entity* ancestor) const {
  for (const Entity* e = this; e; e = e->parent_)
    if (e == ancestor) return true;
  return false;
}

Entity* Entity::FindChild(std::string_view path) const {
  if (path.empty() || path == ".") return const_cast<Entity*>(this);
  const Entity* at = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty parts are skipped, so "/A//B" finds the same entity as "A/B".
    if (part.empty() || part == ".") continue;
    const Entity* next = nullptr;
    // The first living child with the name is taken and there is no backtracking: if two children
    // are called A, "A/B" looks only under the first.
    for (const Entity* c : at->children_)
      if (c->name_ == part && !c->destroyed_) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    at = next;
  }
  return const_cast<Entity*>(at);
}

void Entity::AttachComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  // The back pointer is set and components_ takes ownership before the world is told, so by then
  // the component can reach its entity and GetComponent finds it.
  raw->entity_ = this;
  world().objects().Add(raw);
  components_.push_back(std::move(c));
  world().OnComponentAttached(raw);
}

Component* Entity::AddComponent(const TypeInfo& type) {
  if (!type.create) return nullptr;
  auto c = type.create();
  Component* raw = c.get();
  AttachComponent(std::move(c));
  return raw;
}

Component* Entity::GetComponent(std::string_view typeName) const {
  for (auto& c : components_) {
    if (c->destroyed_) continue;
    // Walking up the base types lets a base's name find a component of a derived type.
    for (const TypeInfo* t = &c->GetType(); t; t = t->base)
      if (t->name == typeName) return c.get();
  }
  return nullptr;
}

}  // namespace gb
