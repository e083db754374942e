#include "game/util/FpsDisplay.h"

#include <cmath>
#include <cstdio>

#include "game/match/GameSettings.h"
#include "platform/engine/World.h"
#include "platform/ui/Text.h"

namespace gb::game {

void FpsDisplay::Awake() {
  if (!text.Get()) text = GetComponent<Text>();
}

void FpsDisplay::Update() {
  Text* t = text.Get();
  if (!t) return;
  if (GetSetting(world(), kShowFpsKey) == 0) {
    // Off: nothing shown, and the average starts afresh when it is turned on again.
    if (!t->text().empty()) t->SetText("");
    deltaTime = 0;
    timer = 0;
    return;
  }
  const float frame = world().time().deltaTime;
  deltaTime += (frame - deltaTime) * kSmoothing;
  timer += frame;
  if (timer < interval || deltaTime <= 0) return;
  char line[64];
  std::snprintf(line, sizeof line, "%.1f ms (%.0f fps)", deltaTime * 1000.0, 1.0 / deltaTime);
  t->SetText(line);
  timer = 0;
}

}  // namespace gb::game
