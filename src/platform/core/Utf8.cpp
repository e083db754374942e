/*
 * Measures one well-formed UTF-8 character at a time and builds validation, truncation and
 * sanitising on that step. The three string functions advance by the length Utf8CharLength reports
 * and take its 0 as a bad byte at that position, which each handles differently.
 */
#include "platform/core/Utf8.h"

namespace gb {

std::size_t Utf8CharLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t len = 0;
  // The lead byte narrows this range: E0 80 80 fails because 80 is below A0.
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // Must precede the reads below, which would otherwise run past the view.
  if (text.size() < len) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < len; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  return len;
}

bool Utf8Valid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8CharLength(text.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string Utf8Truncate(std::string_view text, std::size_t maxBytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t n = Utf8CharLength(text.substr(end));
    if (n == 0) n = 1;  // a stray byte counts as one character of its own
    // With two 3-byte characters and maxBytes 5, end reaches 3 and stops, since 3 + 3 exceeds 5.
    if (end + n > maxBytes) break;
    end += n;
  }
  return std::string(text.substr(0, end));
}

std::string Utf8Sanitize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8CharLength(text.substr(i));
    if (n == 0) {
      // Each bad byte grows to three, so out can outgrow its reservation.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace gb
