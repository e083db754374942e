// The size the room service holds every name to; clients cut or check names before sending, so
// a name the service would refuse never leaves the client.
#pragma once

#include <cstddef>

namespace gb {

// Bytes of UTF-8 in a room name, nickname, game version, template or method name.
inline constexpr std::size_t kMaxNameBytes = 64;

}  // namespace gb
