/*
 * Passes a component's enabled state and routines on to its world, and takes its transform from
 * its entity.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Entity.h"
#include "platform/engine/World.h"

namespace gb {

Component::~Component() = default;

const TypeInfo& Component::StaticType() {
  static const TypeInfo info = MakeTypeInfo<Component>("Component");
  return info;
}

Transform& Component::transform() const {
  // entity_ is null until Entity::AttachComponent sets it, so a component's constructor must not
  // call this.
  return entity_->transform();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  // Changed before the world is told.
  enabled_ = enabled;
  world().SetComponentEnabled(this, enabled);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && entity_->activeInHierarchy();
}

RoutineId Component::StartRoutine(Routine routine) {
  return world().StartRoutine(this, std::move(routine));
}
void Component::StopRoutine(RoutineId id) {
  world().StopRoutine(id);
}
void Component::StopAllRoutines() {
  world().StopRoutines(this);
}

}  // namespace gb
