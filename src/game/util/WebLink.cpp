/*
 * Checks a link, then hands it to the front end, whose answer becomes the result.
 */
#include "game/util/WebLink.h"

#include "platform/engine/World.h"
#include "platform/render/FrontEnd.h"

namespace gb::game {

bool OpenWebLink(World& world, const std::string& link) {
  // Checked before the window, so a refused link gives the same warning when headless.
  if (!FrontEnd::IsWebLink(link)) {
    world.log().Warn("Link: not a web address, not opened");
    return false;
  }
  FrontEnd* front = world.tryFrontEnd();
  if (!front) {
    world.log().Info("Link: no window to open {} from", link);
    return false;
  }
  return front->OpenUrl(link);
}

}  // namespace gb::game
