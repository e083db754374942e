// Quality levels: their order, what they change, and the saved choice.
#include <gtest/gtest.h>

#include "platform/render/QualitySettings.h"
#include "platform/store/SettingsStore.h"

namespace gb {
namespace {

// Checks the level table and its limits on an object with no store, then hands one in-memory store
// to successive objects to show that the choice outlives the object that made it.
TEST(QualitySettings, LevelsAreLowToUltraAndEachStepRaisesShadowsParticlesAndScale) {
  QualitySettings q;
  EXPECT_EQ(q.names(), (std::vector<std::string>{"Low", "Medium", "High", "Ultra"}));
  for (int i = 1; i < q.levelCount(); ++i) {
    EXPECT_GE(q.level(i).shadowResolution, q.level(i - 1).shadowResolution);
    EXPECT_GT(q.level(i).particleBudget, q.level(i - 1).particleBudget);
    EXPECT_GE(q.level(i).renderScale, q.level(i - 1).renderScale);
  }
  EXPECT_EQ(q.level(0).shadowResolution, 0);  // Low has no shadows
  EXPECT_LT(q.level(0).renderScale, 1.0f);
  // Out-of-range levels go to the nearest end: with four levels, 9 becomes 3 and -2 becomes 0.
  q.SetQualityLevel(9);
  EXPECT_EQ(q.GetQualityLevel(), 3);
  q.SetQualityLevel(-2);
  EXPECT_EQ(q.GetQualityLevel(), 0);
}

TEST(QualitySettings, TheChoiceIsSavedUnderQualityAndReadBack) {
  auto store = SettingsStore::OpenInMemory();
  {
    QualitySettings q(store.get());
    EXPECT_EQ(q.GetQualityLevel(), QualitySettings::kDefaultLevel);
    q.SetQualityLevel(1);
  }
  EXPECT_EQ(store->GetInt("quality"), 1);
  // Nothing here calls a save, so SetQualityLevel itself must have written the change out, not
  // just left it pending.
  EXPECT_FALSE(store->HasUnsavedChanges());
  QualitySettings again(store.get());
  EXPECT_EQ(again.GetQualityLevel(), 1);
  store->SetInt("quality", 42);  // a bad stored value is clamped, not trusted
  EXPECT_EQ(QualitySettings(store.get()).GetQualityLevel(), 3);
}

}  // namespace
}  // namespace gb
