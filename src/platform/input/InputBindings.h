// Which keys and mouse motions feed which named axis and button. The game's set is data
// (data/input/bindings.json, read by Assets and handed to each world's VirtualInput):
//
//   {"axes": [{"name": "Horizontal", "positive": ["D", "RightArrow"], "negative": ["A"]},
//             {"name": "Mouse X", "mouse": "x"}],
//    "buttons": [{"name": "Jump", "keys": ["Space"]},
//                {"name": "NextWeapon", "keys": ["Q"], "wheel": true, "use": "next weapon"}]}
//
// "use" is the player-facing line of what the entry does (the controls page shows it).
// Key names are KeyCode names (KeyFromName). docs/controls.md lists the game's bindings; a test
// keeps that page equal to the file.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/input/KeyCode.h"

namespace gb {

struct InputAxisBinding {
  std::string name;
  std::vector<KeyCode> positive, negative;
  int mouseAxis = -1;  // -1 keyboard axis, 0 mouse x, 1 mouse y
  std::string use;     // what it does, for the controls page ("walk sideways")
};

struct InputButtonBinding {
  std::string name;
  std::vector<KeyCode> keys;
  bool wheel = false;  // the mouse wheel taps it each frame it turns
  std::string use;     // what it does, for the controls page ("crouch")
};

struct InputBindings {
  std::vector<InputAxisBinding> axes;
  std::vector<InputButtonBinding> buttons;
};

// A fault in a bindings file: the JSON pointer of the entry, the field and what is wrong.
class InputBindingsError : public std::runtime_error {
 public:
  InputBindingsError(std::string jsonPath, std::string field, const std::string& message)
      : std::runtime_error(message), jsonPath(std::move(jsonPath)), field(std::move(field)) {}
  std::string jsonPath, field;
};

// Throws InputBindingsError for unknown keys or fields and repeated names.
InputBindings InputBindingsFromJson(const nlohmann::json& json);
// Reads a bindings file; InputBindingsError also when it cannot be read or is not JSON.
InputBindings LoadInputBindings(const std::filesystem::path& file);

}  // namespace gb
