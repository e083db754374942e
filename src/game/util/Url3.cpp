/*
 * Forwards its link to OpenWebLink; a failed opening is not reported back.
 */
#include "game/util/Url3.h"

#include "game/util/WebLink.h"

namespace gb::game {

void Url3::url3() {
  OpenWebLink(world(), link);
}

}  // namespace gb::game
