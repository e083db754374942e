// Our own key codes: the render module maps SDL keys onto these, scripts name them by text.
//
//   input.SetKey(KeyFromName("Space"), true);
//   KeyName(KeyCode::LeftShift);   // "LeftShift"
#pragma once

#include <cstdint>
#include <string_view>

namespace gb {

// clang-format off
enum class KeyCode : uint8_t {
  None = 0,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Space, Return, Escape, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  UpArrow, DownArrow, LeftArrow, RightArrow,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Plus, Equals, Minus, Comma, Period, Slash, Backslash, Semicolon, Quote, BackQuote,
  LeftBracket, RightBracket,
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  KeypadPlus, KeypadMinus, KeypadEnter,
  Mouse0,  // left button
  Mouse1,  // right button
  Mouse2,  // middle button
  Mouse3,
  Mouse4,
  Count  // not a key: the number of codes
};
// clang-format on

inline constexpr int kKeyCount = static_cast<int>(KeyCode::Count);

// The enumerator's name ("A", "Alpha1", "LeftShift", "Mouse0"); "None" for None or out of range.
const char* KeyName(KeyCode key);
// Inverse of KeyName, ignoring case; also takes a single letter or digit ("a", "7") and a few
// common spellings ("Enter", "Esc", "LeftCtrl"). None when unknown.
KeyCode KeyFromName(std::string_view name);

}  // namespace gb
