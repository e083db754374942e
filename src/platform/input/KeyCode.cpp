// Key names, in enum order, and the reverse lookup used by scripts and binding files.
#include "platform/input/KeyCode.h"

#include <cctype>
#include <iterator>

namespace gb {

namespace {

// clang-format off
constexpr const char* kNames[] = {
    "None",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
    "T", "U", "V", "W", "X", "Y", "Z",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8",
    "Alpha9",
    "Space", "Return", "Escape", "Tab", "Backspace", "Delete", "Insert", "Home", "End", "PageUp",
    "PageDown",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
    "UpArrow", "DownArrow", "LeftArrow", "RightArrow",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Plus", "Equals", "Minus", "Comma", "Period", "Slash", "Backslash", "Semicolon", "Quote",
    "BackQuote", "LeftBracket", "RightBracket",
    "Keypad0", "Keypad1", "Keypad2", "Keypad3", "Keypad4", "Keypad5", "Keypad6", "Keypad7",
    "Keypad8", "Keypad9", "KeypadPlus", "KeypadMinus", "KeypadEnter",
    "Mouse0", "Mouse1", "Mouse2", "Mouse3", "Mouse4",
};
// clang-format on
static_assert(std::size(kNames) == static_cast<std::size_t>(kKeyCount), "one name per key code");

// A second spelling for a key. KeyFromName tries these after kNames, and KeyName never returns
// one: "Esc" gives Escape, which reads back as "Escape".
struct Alias {
  const char* name;
  KeyCode key;
};
constexpr Alias kAliases[] = {
    {"Enter", KeyCode::Return},         {"Esc", KeyCode::Escape},
    {"LeftCtrl", KeyCode::LeftControl}, {"RightCtrl", KeyCode::RightControl},
    {"Up", KeyCode::UpArrow},           {"Down", KeyCode::DownArrow},
    {"Left", KeyCode::LeftArrow},       {"Right", KeyCode::RightArrow},
};

// Follows a's length and stops early at b's terminator, so a needs no terminator but b does. "Esc"
// against "Escape" runs out of a at i = 3 and fails the final test, since b[3] is 'a'.
bool SameIgnoringCase(std::string_view a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0') return false;
    // std::tolower is undefined for negative values other than EOF, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return b[i] == '\0';
}

}  // namespace

const char* KeyName(KeyCode key) {
  const int index = static_cast<int>(key);
  // A KeyCode can hold any uint8_t value, Count included, so the index is checked before the table
  // is read.
  return index >= 0 && index < kKeyCount ? kNames[index] : "None";
}

KeyCode KeyFromName(std::string_view name) {
  // Digits need this path because kNames spells them "Alpha0" to "Alpha9": "7" gives Alpha0 + 7,
  // which is Alpha7. It relies on letters and digits each being consecutive in the enum.
  if (name.size() == 1) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (c >= 'A' && c <= 'Z') return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (c - 'A'));
    if (c >= '0' && c <= '9') {
      return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (c - '0'));
    }
  }
  // An empty name matches nothing here or in the aliases and ends as None.
  for (int i = 1; i < kKeyCount; ++i) {
    if (SameIgnoringCase(name, kNames[i])) return static_cast<KeyCode>(i);
  }
  for (const Alias& alias : kAliases) {
    if (SameIgnoringCase(name, alias.name)) return alias.key;
  }
  return KeyCode::None;
}

}  // namespace gb
