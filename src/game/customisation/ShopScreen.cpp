/*
 * Swaps the menu for the shop by switching entities on and off, with the page's own active flag as
 * the open state and hidden_ as the record of what Close brings back.
 */
#include "game/customisation/ShopScreen.h"

#include "platform/engine/World.h"

namespace gb::game {

bool ShopScreen::IsOpen() const {
  const Entity* p = page.Get();
  return p && p->activeSelf();
}

void ShopScreen::Open() {
  // A second Open would find the covers already hidden and empty hidden_, leaving Close nothing to
  // restore.
  if (IsOpen()) return;
  hidden_.clear();
  for (const Handle<Entity>& h : covers)
    if (Entity* e = h.Get(); e && e->activeSelf()) {
      e->SetActive(false);
      hidden_.push_back(h);
    }
  if (Entity* m = models.Get()) m->SetActive(true);
  if (Entity* p = page.Get()) p->SetActive(true);
}

void ShopScreen::Close() {
  if (!IsOpen()) return;
  if (Entity* p = page.Get()) p->SetActive(false);
  if (Entity* m = models.Get()) m->SetActive(false);
  for (const Handle<Entity>& h : hidden_)
    if (Entity* e = h.Get()) e->SetActive(true);
  hidden_.clear();
}

}  // namespace gb::game
