#include "platform/engine/Handle.h"

#include <cassert>

#include "platform/engine/World.h"

namespace gb {

void ObjectTable::Add(Object* object) {
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.push_back({});
  }
  slots_[slot].object = object;
  object->world_ = world_;
  object->slot_ = slot;
  object->generation_ = slots_[slot].generation;
  ++live_;
}

void ObjectTable::Remove(Object* object) {
  Slot& s = slots_[object->slot_];
  if (s.object != object) return;  // already removed
  s.object = nullptr;
  ++s.generation;
  free_.push_back(object->slot_);
  --live_;
}

const ObjectTable& ObjectTableOf(const World& world) {
  return world.objects();
}

}  // namespace gb
