/*
 * Turns the input bindings into three parallel text columns, once, when the page starts. Lines
 * makes a record for each binding, with Join and KeyLabel spelling out its keys, and Start splits
 * the records into names, keys and uses. Only line breaks keep the columns level, so a record must
 * add exactly one line to each.
 */
#include "game/match/ControlsPage.h"

#include <cctype>

#include "platform/engine/World.h"
#include "platform/input/VirtualInput.h"
#include "platform/ui/Text.h"

namespace gb::game {
namespace {

// An empty list gives an empty string; Mouse0 and Mouse1 give "Left mouse button, Right mouse
// button".
std::string Join(const std::vector<KeyCode>& keys) {
  std::string out;
  for (KeyCode k : keys) out += (out.empty() ? "" : ", ") + ControlsPage::KeyLabel(k);
  return out;
}

}  // namespace

std::string ControlsPage::KeyLabel(KeyCode key) {
  switch (key) {
    case KeyCode::Mouse0:
      return "Left mouse button";
    case KeyCode::Mouse1:
      return "Right mouse button";
    case KeyCode::Mouse2:
      return "Middle mouse button";
    default:
      break;
  }
  // "LeftShift" -> "Left Shift", "RightArrow" -> "Right Arrow", "KeypadPlus" -> "Keypad Plus".
  const std::string name = KeyName(key);
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const bool upper = std::isupper(static_cast<unsigned char>(name[i]));
    // A space goes in only where a capital follows a small letter, so a run of capitals stays
    // together. The casts matter because the character tests are undefined for negative char
    // values.
    if (i > 0 && upper && std::islower(static_cast<unsigned char>(name[i - 1]))) out += ' ';
    out += name[i];
  }
  return out;
}

std::vector<ControlsPage::Line> ControlsPage::Lines(const InputBindings& bindings) {
  std::vector<Line> out;
  for (const InputAxisBinding& a : bindings.axes) {
    std::string keys;
    // A negative mouseAxis means the axis is driven by keys; 0 is sideways movement and a higher
    // value is vertical.
    if (a.mouseAxis >= 0)
      keys = a.mouseAxis == 0 ? "Mouse left / right" : "Mouse up / down";
    else
      keys = Join(a.positive) + " / " + Join(a.negative);
    out.push_back({a.name, keys, a.use});
  }
  for (const InputButtonBinding& b : bindings.buttons) {
    std::string keys = Join(b.keys);
    // The wheel alone reads "Mouse wheel"; after keys it continues their list in lower case.
    if (b.wheel) keys += keys.empty() ? "Mouse wheel" : ", mouse wheel";
    out.push_back({b.name, keys, b.use});
  }
  return out;
}

void ControlsPage::Start() {
  std::string names, keys, uses;
  for (const Line& line : Lines(world().input().bindings())) {
    names += line.name + "\n";
    keys += line.keys + "\n";
    uses += line.use + "\n";
  }
  if (Text* t = names_text.Get()) t->SetText(names);
  if (Text* t = keys_text.Get()) t->SetText(keys);
  if (Text* t = uses_text.Get()) t->SetText(uses);
}

void ControlsPage::Update() {
  if (world().input().GetButtonDown("Cancel")) Back();
}

void ControlsPage::Back() {
  world().Destroy(&entity());
}

}  // namespace gb::game
