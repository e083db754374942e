// The names of the properties every client of a room shares: the room's map and mode, and each
// player's kills and deaths.
//
//   net.SetLocalPlayerProperties({{PropiertiesKeys::Kills, NetValue(int32_t{0})}});
#pragma once

namespace gb::game {

class PropiertiesKeys {
 public:
  static constexpr const char* MapKey = "Map";         // room: the map scene's name
  static constexpr const char* GameMode = "GameMode";  // room: the mode, an int
  static constexpr const char* Kills = "Kills";        // player: 32-bit int
  static constexpr const char* Deaths = "Deaths";      // player: 32-bit int
};

}  // namespace gb::game
