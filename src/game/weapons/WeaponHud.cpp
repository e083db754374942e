/*
 * Shows the held weapon's name and flashes a hit marker, skipping whichever of the two has an
 * empty handle. ShowHit switches the marker on and leaves HideMarker to switch it off later.
 * PlaceBeside moves the label next to the ammunition text.
 */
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
  // Without this, an earlier hit's timer would hide the marker too soon: at 0.25 s, a second hit
  // at 0.2 s would vanish at 0.25 s instead of 0.45 s.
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
  Entity* box = ammo.parent();
  auto* from = ammo.GetComponent<RectTransform>();
  auto* to = label->entity().GetComponent<RectTransform>();
  // Tested before SetParent, so a failed lookup leaves the label where it was.
  if (!from || !to || !box) return;
  label->entity().SetParent(box, false);
  if (Entity* caption = box->FindChild("Caption")) {
    // In the read-out's box, in place of its caption: the name says what the count is for.
    caption->SetActive(false);
    to->anchorMin = Vector2(0, 1);
    to->anchorMax = Vector2(1, 1);
    to->pivot = Vector2(0, 1);
    to->anchoredPosition = Vector2(12, -4);
    to->sizeDelta = Vector2(-24, 22);
    label->fontSize = 17;
    label->alignment = TextAnchor::UpperLeft;
    label->color = Color(0.56f, 0.72f, 1.0f, 1.0f);
    return;
  }
  // A bare read-out: just above it, growing upwards from its top edge.
  to->anchorMin = from->anchorMin;
  to->anchorMax = from->anchorMax;
  to->pivot = from->pivot;
  to->sizeDelta = Vector2(Mathf::Max(from->sizeDelta.x, 220.0f), 30);
  // A 40-high read-out with pivot 0.5 gives 40 * 0.5 + 15 = 35, which puts the 30-high label's
  // lower edge on its top edge.
  to->anchoredPosition =
      from->anchoredPosition + Vector2(0, from->sizeDelta.y * (1 - from->pivot.y) + 15);
  label->alignment = bullets->alignment;
}

}  // namespace gb::game
