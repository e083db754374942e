// The explosion settings of one prop, set on its template:
//
//   "explode_setup": {"chain_reaction": true, "damage": 100, "radius": 5,
//                     "explosion_particle": "Explosion1"}
//
// Damage falls with the distance d from the prop: full within 1 unit, damage / d beyond.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/engine/Json.h"
#include "platform/engine/Reflection.h"

namespace gb::game {

struct ExplodeSetup {
  bool chain_reaction = false;     // explosive props within the radius go off too
  bool explode = false;            // the explosion has begun (set once, never cleared)
  float damage = 0;                // hit points taken from a player within 1 unit
  float radius = 0;                // units: the sphere that is hurt and pushed
  TemplateRef explosion_particle;  // effect created locally where the prop explodes

  // Hit points a player at distance d (units, entity origin to entity origin) loses.
  float DamageAt(float distance) const { return distance <= 1 ? damage : damage / distance; }
};

}  // namespace gb::game

namespace gb {

template <>
struct FieldCodec<game::ExplodeSetup> {
  static const char* TypeName() { return "ExplodeSetup"; }
  static Json Save(const game::ExplodeSetup& s) {
    return Json{{"chain_reaction", s.chain_reaction},
                {"explode", s.explode},
                {"damage", s.damage},
                {"radius", s.radius},
                {"explosion_particle", s.explosion_particle.name}};
  }
  static void Load(game::ExplodeSetup& s, const Json& j, const LoadContext& ctx) {
    if (!j.is_object()) throw std::invalid_argument("expected an object");
    game::ExplodeSetup out;
    for (const auto& [key, value] : j.items()) {
      if (key == "chain_reaction") {
        FieldCodec<bool>::Load(out.chain_reaction, value, ctx);
      } else if (key == "explode") {
        FieldCodec<bool>::Load(out.explode, value, ctx);
      } else if (key == "damage") {
        FieldCodec<float>::Load(out.damage, value, ctx);
      } else if (key == "radius") {
        FieldCodec<float>::Load(out.radius, value, ctx);
        if (out.radius < 0) throw std::invalid_argument("radius must not be negative");
      } else if (key == "explosion_particle") {
        FieldCodec<TemplateRef>::Load(out.explosion_particle, value, ctx);
      } else {
        throw std::invalid_argument("unknown key '" + key + "'");
      }
    }
    s = out;
  }
};

}  // namespace gb
