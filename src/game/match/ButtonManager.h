// Menu buttons that load a scene by its place in the build's scene list or show and hide a
// panel, bound in data:
//
//   "onClick": [{"target": ".", "component": "ButtonManager", "op": "HidePanel",
//                "args": ["RewardPanel"]}]
#pragma once

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"

namespace gb::game {

class ButtonManager : public Component {
  GB_COMPONENT(ButtonManager, Component)
 public:
  // The scene at that index of the build list; an index outside it is logged and ignored.
  void LoadLevel(int index);
  void ShowPanel(Handle<Entity> panel);
  void HidePanel(Handle<Entity> panel);

  static void Reflect(TypeBuilder<ButtonManager>& t) {
    t.Op("LoadLevel", &ButtonManager::LoadLevel)
        .Op("ShowPanel", &ButtonManager::ShowPanel)
        .Op("HidePanel", &ButtonManager::HidePanel);
  }
};

}  // namespace gb::game
