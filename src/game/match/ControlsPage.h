// The controls page (template "ControlsPage", opened from the pause menu): every axis and button
// of the bindings the input layer uses (data/input/bindings.json through VirtualInput), with
// its keys and what it does, so the page cannot drift from the game's controls.
#pragma once

#include "platform/engine/Json.h"

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/input/InputBindings.h"

namespace gb {
class Text;
}

namespace gb::game {

class ControlsPage : public Component {
  GB_COMPONENT(ControlsPage, Component)
 public:
  Handle<Text> names_text;  // column of action names
  Handle<Text> keys_text;   // column of their keys
  Handle<Text> uses_text;   // column of what they do

  struct Line {
    std::string name, keys, use;
  };
  // One line per axis, then per button, in the bindings' order.
  static std::vector<Line> Lines(const InputBindings& bindings);
  // A key as a player reads it ("Left mouse button", "Left Shift", "Escape").
  static std::string KeyLabel(KeyCode key);

  void Back();
  void Start() override;
  void Update() override;

  static void Reflect(TypeBuilder<ControlsPage>& t) {
    t.Field("names_text", &ControlsPage::names_text)
        .Field("keys_text", &ControlsPage::keys_text)
        .Field("uses_text", &ControlsPage::uses_text)
        .Op("Back", &ControlsPage::Back);
  }
};

}  // namespace gb::game
