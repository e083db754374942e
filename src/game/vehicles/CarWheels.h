// The four wheels of a car, in the order front-left, front-right, rear-left, rear-right: the
// wheel colliders (WC) and the visuals that show them (WT), set on the car's template:
//
//   "wheels": {"wheelFL": "WheelFL:WheelCollider", "wheelFR": ..., "wheelRL": ..., "wheelRR": ...}
//   "tires":  {"wheelFL": "Body/TyreFL", ...}
#pragma once

#include <stdexcept>
#include <string>

#include "platform/engine/Json.h"
#include "platform/engine/Reflection.h"
#include "platform/physics/WheelCollider.h"

namespace gb::game {

template <class H>
struct CarWheelSet {
  H wheelFL, wheelFR, wheelRL, wheelRR;
};
using WC = CarWheelSet<Handle<WheelCollider>>;
using WT = CarWheelSet<Handle<Entity>>;

}  // namespace gb::game

namespace gb {

template <class H>
struct FieldCodec<game::CarWheelSet<H>> {
  static const char* TypeName() { return "CarWheelSet"; }
  static Json Save(const game::CarWheelSet<H>& s) {
    return Json{{"wheelFL", FieldCodec<H>::Save(s.wheelFL)},
                {"wheelFR", FieldCodec<H>::Save(s.wheelFR)},
                {"wheelRL", FieldCodec<H>::Save(s.wheelRL)},
                {"wheelRR", FieldCodec<H>::Save(s.wheelRR)}};
  }
  static void Load(game::CarWheelSet<H>& s, const Json& j, const LoadContext& ctx) {
    if (!j.is_object()) throw std::invalid_argument("expected an object");
    game::CarWheelSet<H> out;
    for (const auto& [key, value] : j.items()) {
      if (key == "wheelFL") {
        FieldCodec<H>::Load(out.wheelFL, value, ctx);
      } else if (key == "wheelFR") {
        FieldCodec<H>::Load(out.wheelFR, value, ctx);
      } else if (key == "wheelRL") {
        FieldCodec<H>::Load(out.wheelRL, value, ctx);
      } else if (key == "wheelRR") {
        FieldCodec<H>::Load(out.wheelRR, value, ctx);
      } else {
        throw std::invalid_argument("unknown key '" + key + "'");
      }
    }
    s = out;
  }
};

}  // namespace gb
