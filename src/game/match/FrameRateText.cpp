/*
 * Sums frame times and counts frames while the setting is on, then writes the rounded average.
 */
#include "game/match/FrameRateText.h"

#include <cmath>
#include <string>

#include "game/match/GameSettings.h"
#include "platform/engine/World.h"
#include "platform/ui/Text.h"

namespace gb::game {

void FrameRateText::Update() {
  Text* t = text.Get();
  if (!t) return;
  if (GetSetting(world(), kShowFpsKey) == 0) {
    if (!t->text().empty()) t->SetText("");
    elapsed_ = 0;
    frames_ = 0;
    return;
  }
  elapsed_ += world().time().deltaTime;
  ++frames_;
  // An empty text skips the wait, so switching on shows a reading from the first frame's time.
  if (elapsed_ < kWindow && !t->text().empty()) return;
  if (elapsed_ > 0)
    t->SetText(std::to_string(static_cast<int>(std::lround(frames_ / elapsed_))) + " fps");
  elapsed_ = 0;
  frames_ = 0;
}

}  // namespace gb::game
