#include "platform/engine/Handle.h"

#include "platform/core/Assert.h"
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
  GB_ASSERT(object->world_ == world_ && object->slot_ < slots_.size(),
            "an object is removed from the table it was added to");
  Slot& s = slots_[object->slot_];
  if (s.object != object) return;  // already removed
  s.object = nullptr;
  // A slot whose generation would wrap is retired: an old handle must never match a new object.
  if (++s.generation != 0) free_.push_back(object->slot_);
  --live_;
}

const ObjectTable& ObjectTableOf(const World& world) {
  return world.objects();
}

}  // namespace gb
