// How a weapon attacks: one ray, three pellets, a rocket, a grenade or three short flame rays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gb::game {

enum class WeaponType : int32_t {
  Rifle = 0,
  Shootgun = 1,
  RPG = 2,
  GrenadeLauncher = 3,
  FlameThrower = 4
};

// The names data files use for each value, in value order.
inline std::vector<std::string> WeaponTypeNames() {
  return {"Rifle", "Shootgun", "RPG", "GrenadeLauncher", "FlameThrower"};
}

}  // namespace gb::game
