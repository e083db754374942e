// Opens and closes the camouflage shop page of the menu: the page and the weapon models come up,
// the menu pages that would cover the models go away, and come back on Close.
//
//   "onClick": [{"target": "Menu", "component": "ShopScreen", "op": "Open"}]
#pragma once

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Json.h"

namespace gb::game {

class ShopScreen : public Component {
  GB_COMPONENT(ShopScreen, Component)
 public:
  Handle<Entity> page;                 // the shop page (its SelectCamo starts when first opened)
  Handle<Entity> models;               // the weapon models' stage in front of the menu camera
  std::vector<Handle<Entity>> covers;  // menu pieces hidden while the shop is open

  void Open();
  void Close();
  bool IsOpen() const;

  static void Reflect(TypeBuilder<ShopScreen>& t) {
    t.Field("page", &ShopScreen::page)
        .Field("models", &ShopScreen::models)
        .Field("covers", &ShopScreen::covers)
        .Op("Open", &ShopScreen::Open)
        .Op("Close", &ShopScreen::Close);
  }

 private:
  std::vector<Handle<Entity>> hidden_;  // the covers that were showing when the shop opened
};

}  // namespace gb::game
