// One pickup ("Bonus" template, scene-owned, created by the master client with the creation
// data (type, bonus point)). It shows the visual of its type; the first character that walks
// into it, on the client that owns that character, gets it (BonusManager::UseBonus) and tells
// every client with "PickUp", which hides it everywhere; the master then removes it for
// everybody, which frees its point on every client.
#pragma once

#include <vector>

#include "platform/engine/Json.h"

#include "platform/net/NetworkBehaviour.h"

namespace gb {
class Collider;
}  // namespace gb

namespace gb::game {

class Bonus : public NetworkBehaviour {
  GB_COMPONENT(Bonus, NetworkBehaviour)
 public:
  static constexpr const char* kHealthClip = "pickup_health";
  static constexpr const char* kWeaponClip = "pickup_weapon";

  int type = 0;                                // BonusType value
  std::vector<Handle<Entity>> visual_objects;  // one per type, by value; hidden until shown
  bool got = false;                            // taken, here or by anybody
  int spawn_point = 0;                         // the bonus point it holds

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void OnTriggerEnter(Collider& other) override;

  // Remote call "PickUp" to all clients, from the client whose character took it.
  void PickUp();
  // Shows only the visual of type (all hidden for an unknown type).
  void ShowVisual(int bonusType);

  void OnMasterClientSwitched(const NetPlayer& newMaster) override;

  static void Reflect(TypeBuilder<Bonus>& t);

 private:
  void RemoveIfMaster();
  bool counted_ = false;          // AddBonus ran for this bonus, so DeleteBonus is owed once
  bool removeRequested_ = false;  // the master asked the service to remove it
  bool pickedUp_ = false;         // "PickUp" ran here (its sound is heard once)
};

}  // namespace gb::game
