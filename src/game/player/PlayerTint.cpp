#include "game/player/PlayerTint.h"

#include "platform/engine/Json.h"

namespace gb::game {

void PlayerTint::Reflect(TypeBuilder<PlayerTint>& t) {
  t.Field("renderers", &PlayerTint::renderers)
      .Field("palette", &PlayerTint::palette)
      .Op("Apply", &PlayerTint::Apply);
}

Color PlayerTint::ColorFor(int actorNr) const {
  if (palette.empty()) return Color::white;
  const int n = static_cast<int>(palette.size());
  const int index = actorNr <= 0 ? 0 : (actorNr - 1) % n;
  return palette[static_cast<size_t>(index)];
}

void PlayerTint::Apply() {
  const NetworkIdentity* id = identity();
  // The creator stays the same when an owner leaves and the room takes the entity over.
  const int actor = id ? (id->creatorActorNr() > 0 ? id->creatorActorNr() : id->ownerActorNr()) : 0;
  const Color tint = ColorFor(actor);
  for (const Handle<MeshRenderer>& r : renderers)
    if (MeshRenderer* renderer = r.Get()) renderer->color = tint;
}

void PlayerTint::Start() {
  Apply();
}

}  // namespace gb::game
