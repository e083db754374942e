/*
 * Plays a sound when the UI reports a hover or a click, and counts it only if PlaySound returns
 * true. The component listens to the UI system from OnEnable to OnDisable, and elements whose
 * Selectable is not interactable stay silent.
 */
#include "game/audio/UiSounds.h"

#include "platform/engine/Json.h"

#include "game/audio/SoundEvents.h"
#include "platform/ui/Selectable.h"

namespace gb::game {

namespace {
// Elements without a Selectable (a list row taking clicks) count as interactable.
bool Interactable(Entity& element) {
  const auto* s = element.GetComponent<Selectable>();
  return !s || s->IsInteractable();
}
}  // namespace

void UiSounds::Reflect(TypeBuilder<UiSounds>& t) {
  t.Field("source", &UiSounds::source)
      .Field("clickClip", &UiSounds::clickClip)
      .Field("hoverClip", &UiSounds::hoverClip)
      .Field("clickVolume", &UiSounds::clickVolume)
      .Field("hoverVolume", &UiSounds::hoverVolume)
      .Field("clicks", &UiSounds::clicks)
      .Field("hovers", &UiSounds::hovers);
}

void UiSounds::OnEnable() {
  ui_ = world().tryUi();
  if (ui_) ui_->AddFeedbackListener(this);
}

void UiSounds::OnDisable() {
  // The stored pointer is used only while the world still has that same UI system, which may be
  // gone by now.
  if (ui_ && world().tryUi() == ui_) ui_->RemoveFeedbackListener(this);
  ui_ = nullptr;
}

void UiSounds::OnUiHover(Entity& element) {
  if (Interactable(element) && PlaySound(source.Get(), hoverClip, hoverVolume)) ++hovers;
}

void UiSounds::OnUiClick(Entity& element) {
  if (Interactable(element) && PlaySound(source.Get(), clickClip, clickVolume)) ++clicks;
}

}  // namespace gb::game
