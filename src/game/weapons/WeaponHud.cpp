#include "game/weapons/WeaponHud.h"

#include "platform/engine/World.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace gb::game {

void WeaponHud::Reflect(TypeBuilder<WeaponHud>& t) {
  t.Field("weapon_name", &WeaponHud::weapon_name)
      .Field("hit_marker", &WeaponHud::hit_marker)
      .Field("show_seconds", &WeaponHud::show_seconds)
      .Field("hits", &WeaponHud::hits)
      .Op("SetWeaponName", &WeaponHud::SetWeaponName)
      .Op("ShowHit", &WeaponHud::ShowHit);
}

void WeaponHud::SetWeaponName(std::string name) {
  if (Text* label = weapon_name.Get()) label->SetText(name);
}

void WeaponHud::ShowHit() {
  ++hits;
  if (Entity* marker = hit_marker.Get()) marker->SetActive(true);
  StopRoutine(hideRoutine_);
  hideRoutine_ = StartRoutine(HideMarker(show_seconds));
}

Routine WeaponHud::HideMarker(float seconds) {
  co_await Wait(seconds);
  if (Entity* marker = hit_marker.Get()) marker->SetActive(false);
}

void WeaponHud::PlaceBeside(Text* bullets) {
  Text* label = weapon_name.Get();
  if (!label || !bullets) return;
  Entity& ammo = bullets->entity();
  auto* from = ammo.GetComponent<RectTransform>();
  auto* to = label->entity().GetComponent<RectTransform>();
  if (!from || !to) return;
  label->entity().SetParent(ammo.parent(), false);
  to->anchorMin = from->anchorMin;
  to->anchorMax = from->anchorMax;
  to->pivot = from->pivot;
  to->sizeDelta = Vector2(Mathf::Max(from->sizeDelta.x, 220.0f), 30);
  // Above the read-out, growing upwards from its top edge.
  to->anchoredPosition =
      from->anchoredPosition + Vector2(0, from->sizeDelta.y * (1 - from->pivot.y) + 15);
  label->alignment = bullets->alignment;
}

}  // namespace gb::game
