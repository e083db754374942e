// A trigger-volume probe: whether the volume overlaps a prop, a car or level geometry (layer 9).
// The vehicle seats put one on each exit point, the helicopter one under its skids.
//
//   {"type": "BoxCollider", "isTrigger": true, "size": [1, 2, 1]}, {"type": "IsInsideObject"}
//   if (!probe->InsideObject) ...   // the exit point is clear
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Json.h"
#include "platform/engine/Reflection.h"

namespace gb::game {

class IsInsideObject : public Component {
  GB_COMPONENT(IsInsideObject, Component)
 public:
  static constexpr int kSolidLayer = 9;  // level geometry the probes count as solid

  bool InsideObject = false;

  void Start() override { InsideObject = false; }
  // Each stay report overwrites the flag with the verdict for that one collider.
  void OnTriggerStay(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

  static void Reflect(TypeBuilder<IsInsideObject>& t);
};

}  // namespace gb::game
