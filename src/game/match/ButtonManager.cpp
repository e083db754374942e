/*
 * Passes button clicks on to the engine: an index to the scene loader, an on or off to a panel,
 * where an unresolved handle does nothing.
 */
#include "game/match/ButtonManager.h"

#include "platform/engine/World.h"

namespace gb::game {

void ButtonManager::LoadLevel(int index) {
  world().LoadScene(index);
}

void ButtonManager::ShowPanel(Handle<Entity> panel) {
  if (Entity* e = panel.Get()) e->SetActive(true);
}

void ButtonManager::HidePanel(Handle<Entity> panel) {
  if (Entity* e = panel.Get()) e->SetActive(false);
}

}  // namespace gb::game
