// The game version the room service matches players by: clients of other versions never meet.
#pragma once

namespace gb::game {

inline const char* GameVersion() {
  return GRAVBOX_VERSION;
}

}  // namespace gb::game
