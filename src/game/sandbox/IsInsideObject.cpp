/*
 * Turns trigger stay and exit callbacks into one flag that other code can poll.
 */
#include "game/sandbox/IsInsideObject.h"

#include "platform/engine/Entity.h"
#include "platform/physics/Collider.h"

namespace gb::game {

void IsInsideObject::Reflect(TypeBuilder<IsInsideObject>& t) {
  t.Field("InsideObject", &IsInsideObject::InsideObject);
}

void IsInsideObject::OnTriggerStay(Collider& other) {
  const Entity& e = other.entity();
  // Layer 9 counts whatever its tag; on other layers the tag decides.
  if (e.layer() == kSolidLayer || e.CompareTag("Prop"))
    InsideObject = true;
  else
    InsideObject = e.CompareTag("Car");
}

void IsInsideObject::OnTriggerExit(Collider& other) {
  const Entity& e = other.entity();
  // Clears even while another counted collider remains inside; that one's next stay report sets
  // the flag again.
  if (e.layer() == kSolidLayer || e.CompareTag("Prop") || e.CompareTag("Car")) InsideObject = false;
}

}  // namespace gb::game
