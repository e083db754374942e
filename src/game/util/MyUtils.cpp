/*
 * Helpers for angles, random draws, strings, one-pixel textures, logging and outlined text, with
 * no state kept between calls. The random ones advance the generator the caller passes in, so the
 * number and order of draws affect whatever uses it next. Outlined text goes through the caller's
 * Gui and style and changes both while drawing.
 */
#include "game/util/MyUtils.h"

#include <cmath>

namespace gb::game {

// Takes off at most one full turn before clamping: with limits of -50 and 50, 400 becomes 40, but
// 800 becomes 440 and ends at 50.
float MyUtils::ClampAngle(float angle, float min, float max) {
  if (angle < -360.0f) angle += 360.0f;
  if (angle > 360.0f) angle -= 360.0f;
  return Mathf::Clamp(angle, min, max);
}

float MyUtils::RandomValue(Random& random, float threshold) {
  return random.Range(-threshold, threshold);
}

Vector3 MyUtils::RandomVector(Random& random, float threshold) {
  // Separate statements: the draw order is part of the contract (a seed must replay it).
  const float x = RandomValue(random, threshold);
  const float y = RandomValue(random, threshold);
  const float z = RandomValue(random, threshold);
  return {x, y, z};
}

std::string MyUtils::CreateRandomString(Random& random, int length) {
  std::string out;
  if (length <= 0) return out;
  out.reserve(static_cast<size_t>(length));
  const int count = static_cast<int>(kRandomStringAlphabet.size());
  for (int i = 0; i < length; ++i) out.push_back(kRandomStringAlphabet[random.Range(0, count)]);
  return out;
}

bool MyUtils::IsStringEmpty(const char* text) {
  return text == nullptr || IsStringEmpty(std::string_view(text));
}

// Only spaces count as blank, so a tab or newline makes the text non-empty.
bool MyUtils::IsStringEmpty(std::string_view text) {
  for (char c : text)
    if (c != ' ') return false;
  return true;
}

TextureImage MyUtils::CreateTexture1x1(Color color) {
  const auto byte = [](float v) {
    // Clamping first keeps the result within a byte: 0.5 gives 127.5, rounded to 128, and 1.7
    // gives 255.
    return static_cast<uint8_t>(std::lround(Mathf::Clamp01(v) * 255.0f));
  };
  TextureImage image;
  image.width = 1;
  image.height = 1;
  image.rgba = {byte(color.r), byte(color.g), byte(color.b), byte(color.a)};
  return image;
}

void MyUtils::CLog(Logger& log, std::string_view tag, std::string_view message,
                   std::string_view colour) {
  std::string all;
  all.reserve(tag.size() + message.size());
  all.append(tag).append(message);
  const std::string open = "<color=" + std::string(colour) + ">";
  size_t begin = 0;
  // Each '$' in the tag or message starts a new log entry: "a$b" writes two, and a trailing '$'
  // adds one without text.
  while (true) {
    const size_t end = all.find('$', begin);
    const std::string_view piece = std::string_view(all).substr(
        begin, end == std::string::npos ? std::string::npos : end - begin);
    // Write, not a format call: the message may hold braces.
    log.Write(LogLevel::Info, open + std::string(piece) + "</color>");
    if (end == std::string::npos) break;
    begin = end + 1;
  }
}

void MyUtils::DrawOutlineText(Gui& gui, Rect rect, const std::string& text, GUIStyle& style,
                              Color outColour, Color inColour, float outlineSize) {
  const float h = outlineSize * 0.5f;
  const Color previous = gui.color;
  style.normal.textColor = outColour;
  gui.color = outColour;
  // The rect walks round the start point and ends back on it.
  rect.x -= h;
  gui.Label(rect, text, style);
  rect.x += outlineSize;
  gui.Label(rect, text, style);
  rect.x -= h;
  rect.y -= h;
  gui.Label(rect, text, style);
  rect.y += outlineSize;
  gui.Label(rect, text, style);
  rect.y -= h;
  style.normal.textColor = inColour;
  // The caller's tint is back before the fill is drawn, so it applies to the fill; the style keeps
  // inColour after the call.
  gui.color = previous;
  gui.Label(rect, text, style);
}

}  // namespace gb::game
