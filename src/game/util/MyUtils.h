// Shared helpers of the game: look-angle clamping, random spread values drawn from the world's
// seeded generator (so a seed replays a match), random strings, a blank-text test, a one-pixel
// texture, a coloured multi-line log writer and an outlined immediate-mode label. Nothing here
// holds data; whatever a helper needs is passed in.
//
//   V_LookAngle = MyUtils::ClampAngle(V_LookAngle - dy, -80, 80);              // degrees
//   float a = MyUtils::RandomValue(world().random(), spread);                  // -spread..spread
//   MyUtils::CLog(world().log(), "Net: ", "joined$room 3", "yellow");          // two lines
//   Gui gui(world().ui());
//   MyUtils::DrawOutlineText(gui, Rect(10, 10, 300, 40), "Ready", style, Color::black,
//                            Color::white, 2);
//   Entity* stick = FindObject::Find(hud, "JoyStick");                          // FindObject.h
#pragma once

#include <string>
#include <string_view>

#include "game/util/FindObject.h"
#include "game/util/Gui.h"
#include "platform/core/Log.h"
#include "platform/core/Math.h"
#include "platform/core/Random.h"
#include "platform/render/Material.h"
#include "platform/ui/Rect.h"

namespace gb::game {

class MyUtils {
 public:
  // The characters of CreateRandomString: no "l" and no "I", which read like "1".
  static constexpr std::string_view kRandomStringAlphabet =
      "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNOPQRSTUVWXYZ0123456789";

  // Degrees. One wrap only, no loop: below -360 gains 360, then above 360 loses 360, and the
  // result is clamped to [min, max]; -720 becomes -360, not 0.
  static float ClampAngle(float angle, float min, float max);

  // Uniform in [-threshold, threshold], both ends possible.
  static float RandomValue(Random& random, float threshold);
  // Three RandomValue draws, taken x, then y, then z.
  static Vector3 RandomVector(Random& random, float threshold);
  // length characters of kRandomStringAlphabet, each an independent draw; empty for length <= 0.
  static std::string CreateRandomString(Random& random, int length);

  // True for null, for no characters and for spaces only; a tab or any other character is text.
  static bool IsStringEmpty(const char* text);
  static bool IsStringEmpty(std::string_view text);

  // A 1x1 RGBA8 image holding the colour (each channel clamped to 0..1); the front end uploads
  // it like any texture image. The caller owns it.
  static TextureImage CreateTexture1x1(Color color);

  // tag + message split at every "$", each piece (empty ones too) logged at Info as its own line
  // "<color=COLOUR>piece</color>".
  static void CLog(Logger& log, std::string_view tag, std::string_view message,
                   std::string_view colour);

  // Text with an outline: the label four times in outColour, shifted by half of outlineSize
  // (pixels) left, right, down and up, then once in inColour at rect. The GUI colour is
  // outColour while the outline is drawn and is back to what it was for the text itself;
  // style's normal text colour is left at inColour.
  static void DrawOutlineText(Gui& gui, Rect rect, const std::string& text, GUIStyle& style,
                              Color outColour, Color inColour, float outlineSize);
};

}  // namespace gb::game
