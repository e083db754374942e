#include "game/player/PlayerManager.h"

namespace gb::game {

void PlayerManager::Reflect(TypeBuilder<PlayerManager>& t) {
  t.Field("current_hp", &PlayerManager::current_hp)
      .Field("camera", &PlayerManager::camera)
      .Field("look_camera", &PlayerManager::look_camera)
      .Field("death_audio", &PlayerManager::death_audio)
      .Field("nick_name", &PlayerManager::nick_name)
      .Field("death", &PlayerManager::death)
      .Op("TakeDamage", &PlayerManager::TakeDamage)
      .Op("Death", &PlayerManager::Death)
      .Op("AddHp", &PlayerManager::AddHp)
      .Op("RemoveObject", &PlayerManager::RemoveObject);
}

// Health and death are still to come.
void PlayerManager::TakeDamage(float, std::string) {}
void PlayerManager::Death() {}
void PlayerManager::AddHp(float) {}
void PlayerManager::RemoveObject() {}

}  // namespace gb::game
