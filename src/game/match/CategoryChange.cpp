/*
 * Keeps at most one listed page active by hiding the whole list first, so no record of the
 * previous page is needed.
 */
#include "game/match/CategoryChange.h"

#include "platform/engine/World.h"

namespace gb::game {

void CategoryChange::ChangeCategory(int num) {
  for (const Handle<Entity>& page : category)
    if (Entity* e = page.Get()) e->SetActive(false);
  if (num < 0 || num >= static_cast<int>(category.size())) return;
  if (Entity* e = category[num].Get()) e->SetActive(true);
}

}  // namespace gb::game
