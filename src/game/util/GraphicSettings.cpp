/*
 * Ties a dropdown to the renderer's quality levels by index: Start fills the list and selects the
 * current level, SetQuality writes the chosen index back. Without a dropdown or a renderer both do
 * nothing.
 */
#include "game/util/GraphicSettings.h"

#include "platform/engine/World.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Dropdown.h"

namespace gb::game {

void GraphicSettings::Reflect(TypeBuilder<GraphicSettings>& t) {
  t.Field("dropDown", &GraphicSettings::dropDown).Op("SetQuality", &GraphicSettings::SetQuality);
}

void GraphicSettings::Start() {
  Dropdown* list = dropDown.Get();
  Renderer* renderer = world().tryRenderer();
  if (!list || !renderer) return;
  list->AddOptions(renderer->quality().names());
  // Without notification, so showing the current level does not set it again through SetQuality.
  list->SetValueWithoutNotify(renderer->quality().GetQualityLevel());
  list->RefreshShownValue();
}

void GraphicSettings::SetQuality() {
  Dropdown* list = dropDown.Get();
  Renderer* renderer = world().tryRenderer();
  if (!list || !renderer) return;
  renderer->quality().SetQualityLevel(list->value());
}

}  // namespace gb::game
