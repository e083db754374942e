#include "game/match/loading.h"

#include "game/match/MatchScenes.h"
#include "platform/engine/World.h"
#include "platform/store/SettingsStore.h"

namespace gb::game {

void loading::Start() {
  const SettingsStore* store = world().tryStore();
  // Without a store nothing was ever answered: ask.
  const int answered = store ? store->GetInt(kConsentAnsweredKey, 0) : 0;
  world().LoadScene(answered != 0 ? kPostConsentScene : kConsentScene);
}

}  // namespace gb::game
