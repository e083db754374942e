/*
 * Opens a page, and makes a new one only once the last is gone or inactive.
 */
#include "game/match/PageOpener.h"

#include "platform/engine/World.h"

namespace gb::game {

void PageOpener::Open() {
  if (Entity* open = opened_.Get(); open && open->activeInHierarchy()) return;
  opened_ = world().Instantiate(page);
}

}  // namespace gb::game
