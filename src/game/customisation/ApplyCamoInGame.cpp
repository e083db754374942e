/*
 * Puts a camouflage on a weapon along two paths, chosen by IsOwners. On the owner's side Start
 * reads the stored choice, dresses the renderers and sets curCamo. On a copy Update watches
 * curCamo and has SendCamoOverNetwork dress the weapon when the name changes.
 */
#include "game/customisation/ApplyCamoInGame.h"

#include <string_view>
#include <vector>

#include "game/customisation/CamoMaterials.h"
#include "game/weapons/Weapon.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/render/MeshRenderer.h"
#include "platform/store/SettingsStore.h"

namespace gb::game {

namespace {

// Writes the name into cur only when a surface was dressed, so a weapon without one leaves curCamo
// as it was.
void ApplyCamoDressSubtree(World& world, Entity& e, const MaterialRef& material, Json& cur,
                           const std::string& name) {
  std::vector<MeshRendererBase*> renderers;
  e.GetComponents<MeshRendererBase>(renderers);
  for (MeshRendererBase* r : renderers) {
    if (!CamoMaterials::IsSurface(world, *r)) continue;  // the gravity gun's beam stays a beam
    r->SetMaterial(material);
    cur = name;
  }
  for (Entity* child : e.children()) ApplyCamoDressSubtree(world, *child, material, cur, name);
}

}  // namespace

void ApplyCamoInGame::Reflect(TypeBuilder<ApplyCamoInGame>& t) {
  t.Field("curCamo", &ApplyCamoInGame::curCamo)
      .Field("doOnce", &ApplyCamoInGame::doOnce)
      .Op("SendCamoOverNetwork", &ApplyCamoInGame::SendCamoOverNetwork);
}

bool ApplyCamoInGame::IsOwners() const {
  const Weapon* weapon = GetComponent<Weapon>();
  const NetworkIdentity* view = weapon ? weapon->relayView.Get() : nullptr;
  // With no Weapon or no relay view the answer is no, and the entity is treated as a copy.
  return view && view->isMine();
}

void ApplyCamoInGame::Start() {
  // A copy never reads this device's choices: its look comes from the owner's stream.
  if (!IsOwners()) return;
  const SettingsStore* store = world().tryStore();
  if (!store) return;
  // A weapon entity named "Rifle" reads its choice from "CurCamoRifle".
  const std::string key = CamoMaterials::kChoiceKeyPrefix + entity().name();
  const std::string choice = store->GetString(key, CamoMaterials::kDefault);
  if (choice == CamoMaterials::kDefault) return;
  if (doOnce) return;
  doOnce = true;
  world().log().Info("{}", choice);
  ApplyCamoDressSubtree(world(), entity(), CamoMaterials::Find(world(), choice), curCamo, choice);
}

void ApplyCamoInGame::Update() {
  if (!curCamo.is_string() || curCamo == dressedIn_ || IsOwners()) return;
  SendCamoOverNetwork();
}

void ApplyCamoInGame::SendCamoOverNetwork() {
  if (!curCamo.is_string()) return;
  // Keeps the name as received, suffix included, because Update compares it with curCamo; keeping
  // the shortened name would dress the weapon again every frame.
  dressedIn_ = curCamo;
  std::string name = curCamo.get<std::string>();
  constexpr std::string_view kInstanceSuffix = " (Instance)";
  // Removes each occurrence, so "Red (Instance) (Instance)" is looked up as "Red".
  for (std::size_t at; (at = name.find(kInstanceSuffix)) != std::string::npos;)
    name.erase(at, kInstanceSuffix.size());
  CamoMaterials::DressSubtree(world(), entity(), CamoMaterials::Find(world(), name));
}

}  // namespace gb::game
