// UTF-8 helpers for text that crosses a limit or a boundary of trust (names for the room
// service, log lines, JSON output).
//
//   Utf8Truncate("€€€", 7);   // "€€": cut at a character boundary, never inside one
//   Utf8Sanitize("a\xFFb");   // "a\uFFFDb": each invalid byte becomes U+FFFD
//   Utf8Valid(text);          // false for stray continuation bytes, overlongs, surrogates
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gb {

// Length in bytes of the well-formed UTF-8 character at the start of text; 0 when the bytes
// there are not one (truncated, overlong, a surrogate, above U+10FFFF, a stray continuation).
std::size_t Utf8CharLength(std::string_view text);
bool Utf8Valid(std::string_view text);
// The longest prefix of at most maxBytes bytes that ends on a character boundary.
std::string Utf8Truncate(std::string_view text, std::size_t maxBytes);
// text with every byte that is not part of a well-formed character replaced by U+FFFD.
std::string Utf8Sanitize(std::string_view text);

}  // namespace gb
