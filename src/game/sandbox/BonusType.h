// What a bonus gives. The value of a weapon type is also the slot of that weapon in the
// character's weapon list: slots 1 to 4 hold the M4A1, the AK47, the shotgun and the rocket
// launcher.
#pragma once

namespace gb::game {

enum class BonusType : int { Hp = 0, M4A1 = 1, AK47 = 2, Shotgun = 3, RPG = 4 };

inline constexpr int kBonusTypeCount = 5;

}  // namespace gb::game
