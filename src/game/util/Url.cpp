/*
 * Hands its link to OpenWebLink and ignores whether it was opened.
 */
#include "game/util/Url.h"

#include "game/util/WebLink.h"

namespace gb::game {

void Url::url() {
  OpenWebLink(world(), link);
}

}  // namespace gb::game
