/*
 * Passes its link on to OpenWebLink without using the result.
 */
#include "game/util/Url2.h"

#include "game/util/WebLink.h"

namespace gb::game {

void Url2::url2() {
  OpenWebLink(world(), link);
}

}  // namespace gb::game
