// Gives each player's character a colour of its own: the renderers listed (the shirt and the
// sleeves) take the palette entry of the owning player's actor number, so every client shows
// the same player in the same colour. An offline character takes the first entry.
#pragma once

#include <vector>

#include "platform/net/NetworkBehaviour.h"
#include "platform/render/MeshRenderer.h"

namespace gb::game {

class PlayerTint : public NetworkBehaviour {
  GB_COMPONENT(PlayerTint, NetworkBehaviour)
 public:
  std::vector<Handle<MeshRenderer>> renderers;
  std::vector<Color> palette;  // cycled through by actor number

  // The palette entry for an actor number (1 is the first entry; 0, offline, too).
  Color ColorFor(int actorNr) const;
  void Apply();

  void Start() override;

  static void Reflect(TypeBuilder<PlayerTint>& t);
};

}  // namespace gb::game
