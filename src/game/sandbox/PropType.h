// What a prop does when it is hit: nothing (Default) or blow up (Explode).
#pragma once

namespace gb::game {

enum class PropType { Default = 0, Explode = 1 };

}  // namespace gb::game
