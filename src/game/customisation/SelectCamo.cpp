/*
 * Keeps the weapon models, the two lists and the settings store in step. Start seeds the stored
 * choices and hands over to OnGunSelect, which shows one model and dresses it from the store.
 * OnCamoSelect goes the other way: it dresses the model from the list and leaves the material in
 * curCamo, which ApplyCamo stores and BuyForCamoCoins unlocks. Weapons are matched by name, so a
 * model's entity name must equal its option text in the weapon list. Stored choices and unlock
 * flags use lower-cased material names, while the camouflage list uses the names as written.
 */
#include "game/customisation/SelectCamo.h"

#include "game/customisation/CamoMaterials.h"
#include "game/customisation/GetDefaultCamo.h"
#include "game/customisation/Reklama.h"
#include "platform/engine/World.h"
#include "platform/render/MeshRenderer.h"
#include "platform/store/SettingsStore.h"

namespace gb::game {

namespace {

// Sets the option whose text is name, without notifying: the camouflage list shows the stored
// choice and that is not a new choice.
void SelectCamoShowOption(Dropdown* list, const std::string& name) {
  if (!list) return;
  const std::vector<std::string>& options = list->options();
  // The first option with exactly this text wins; when none matches, the list keeps its present
  // value.
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i] == name) {
      list->SetValueWithoutNotify(static_cast<int>(i));
      list->RefreshShownValue();
      return;
    }
}

// Dresses e and then everything below it, at any depth, so parts nested inside other parts change
// too. An empty option leaves the list alone.
void SelectCamoDressWithList(World& world, Entity& e, const MaterialRef& m, Dropdown* list,
                             const std::string& option) {
  CamoMaterials::DressEntity(world, e, m);
  if (!option.empty()) SelectCamoShowOption(list, option);
  for (Entity* c : e.children()) SelectCamoDressWithList(world, *c, m, list, option);
}

}  // namespace

void SelectCamo::Reflect(TypeBuilder<SelectCamo>& t) {
  t.Field("allCamos", &SelectCamo::allCamos)
      .Field("buyButton", &SelectCamo::buyButton)
      .Field("curCamo", &SelectCamo::curCamo)
      .Field("allGuns", &SelectCamo::allGuns)
      .Field("gunDropdown", &SelectCamo::gunDropdown)
      .Field("camosDropdown", &SelectCamo::camosDropdown)
      .Field("message", &SelectCamo::message)
      .Op("OnGunSelect", &SelectCamo::OnGunSelect)
      .Op("OnCamoSelect", &SelectCamo::OnCamoSelect)
      .Op("ApplyCamo", &SelectCamo::ApplyCamo)
      .Op("BuyForCamoCoins", &SelectCamo::BuyForCamoCoins);
}

// An unset list, an empty one or a value outside the options gives an empty name. As long as no
// model has an empty name, OnGunSelect then hides them all and the other handlers find no weapon
// to change.
std::string SelectCamo::SelectedGun() const {
  const Dropdown* list = gunDropdown.Get();
  if (!list || list->options().empty()) return {};
  const int v = list->value();
  if (v < 0 || v >= static_cast<int>(list->options().size())) return {};
  return list->options()[v];
}

MaterialRef SelectCamo::DefaultOf(Entity& gun) const {
  const GetDefaultCamo* d = gun.GetComponent<GetDefaultCamo>();
  return d ? d->DefaultMat : MaterialRef();
}

void SelectCamo::SetMessage(const std::string& text) {
  if (Text* t = message.Get()) t->SetText(text);
}

void SelectCamo::Start() {
  SettingsStore* store = world().tryStore();
  Entity* guns = allGuns.Get();
  if (store && guns && store->GetInt(kFirstTimeKey, 0) != 1) {
    for (Entity* gun : guns->children()) {
      store->SetString(CamoMaterials::kChoiceKeyPrefix + gun->name(), CamoMaterials::kDefault);
      store->Save();
    }
    // Set only after each weapon has its default, so a first run cut short before this point seeds
    // again next time.
    store->SetInt(kFirstTimeKey, 1);
    store->Save();
  }
  OnGunSelect();
}

void SelectCamo::Update() {
  const SettingsStore* store = world().tryStore();
  if (!store || curCamo.empty()) return;
  // Polled, so the button goes as soon as the flag reads 1, whoever set it.
  if (store->GetInt(CamoMaterials::Lower(curCamo.name), 0) == 1)
    if (Entity* b = buyButton.Get(); b && b->activeSelf()) b->SetActive(false);
}

void SelectCamo::OnGunSelect() {
  Entity* guns = allGuns.Get();
  if (!guns) return;
  const SettingsStore* store = world().tryStore();
  const std::string selected = SelectedGun();
  SetMessage("");
  for (Entity* gun : guns->children()) {
    if (gun->name() != selected) {
      gun->SetActive(false);
      continue;
    }
    gun->SetActive(true);
    const std::string stored = store
                                   ? store->GetString(CamoMaterials::kChoiceKeyPrefix + gun->name(),
                                                      CamoMaterials::kDefault)
                                   : std::string(CamoMaterials::kDefault);
    for (const MaterialRef& m : allCamos) {
      // The store holds "desert" for a material named "Desert", hence the lower-cased comparison;
      // the list's options carry the name as written, so m.name and not stored picks the row.
      if (CamoMaterials::Lower(m.name) == stored) {
        world().log().Info("CUR CAMMO {}", stored);
        SelectCamoDressWithList(world(), *gun, m, camosDropdown.Get(), m.name);
      }
      if (stored == CamoMaterials::kDefault) {
        CamoMaterials::DressSubtree(world(), *gun, DefaultOf(*gun));
        if (Dropdown* list = camosDropdown.Get()) {
          // Row 0 stands for the default look here, so "Default" has to stay the list's first
          // option.
          list->SetValueWithoutNotify(0);
          list->RefreshShownValue();
        }
      }
    }
    // The stored choice is what the model now wears: nothing to buy.
    if (Entity* b = buyButton.Get()) b->SetActive(false);
  }
}

void SelectCamo::OnCamoSelect() {
  Entity* guns = allGuns.Get();
  const Dropdown* list = camosDropdown.Get();
  if (!guns || !list) return;
  const int v = list->value();
  if (v < 0 || v >= static_cast<int>(list->options().size())) return;
  const std::string chosen = list->options()[v];
  const SettingsStore* store = world().tryStore();
  const std::string selected = SelectedGun();
  SetMessage("");
  const MaterialRef* offered = nullptr;
  for (const MaterialRef& m : allCamos)
    if (m.name == chosen) {
      offered = &m;
      break;
    }
  const bool isDefault = chosen == kDefaultOption;
  // A text that is neither "Default" nor an exact material name changes neither the model, curCamo
  // nor the button.
  if (!isDefault && !offered) return;
  for (Entity* gun : guns->children()) {
    if (gun->name() != selected) continue;
    // A preview reaches the model's direct children only.
    const MaterialRef look = isDefault ? DefaultOf(*gun) : *offered;
    for (Entity* part : gun->children()) CamoMaterials::DressEntity(world(), *part, look);
    // ApplyCamo reads curCamo, so it has to be set before the call below.
    curCamo = look;
    // The default look and unlocked camouflages are stored at once (once, however many parts
    // the model has); a locked one stays a preview with the buy button up.
    const bool unlocked =
        isDefault || (store && store->GetInt(CamoMaterials::Lower(look.name), 0) == 1);
    if (unlocked) ApplyCamo();
    if (Entity* b = buyButton.Get()) b->SetActive(!unlocked);
  }
}

void SelectCamo::ApplyCamo() {
  Entity* guns = allGuns.Get();
  SettingsStore* store = world().tryStore();
  if (!guns || !store) return;
  const std::string selected = SelectedGun();
  for (Entity* gun : guns->children()) {
    if (gun->name() != selected) continue;
    const std::string name = CamoMaterials::Lower(curCamo.name);
    world().log().Info("applying {}", name);
    store->SetString(CamoMaterials::kChoiceKeyPrefix + gun->name(), name);
    store->Save();
  }
}

void SelectCamo::BuyForCamoCoins() {
  SettingsStore* store = world().tryStore();
  if (!store || curCamo.empty()) return;
  const int coins = store->GetInt(Reklama::kCoinsKey, 0);
  // A balance equal to the price is enough: at a price of 3000, 3000 coins pass and leave 0, while
  // 2900 are refused with "Not enough coins: 2900 of 3000".
  if (coins < CamoMaterials::kPrice) {
    SetMessage("Not enough coins: " + std::to_string(coins) + " of " +
               std::to_string(CamoMaterials::kPrice) + ". Watch a video for 100 more.");
    return;
  }
  store->SetInt(CamoMaterials::Lower(curCamo.name), 1);
  if (Entity* b = buyButton.Get()) b->SetActive(false);
  ApplyCamo();
  // Works from the balance read at the top, so nothing called in between may change the coins.
  store->SetInt(Reklama::kCoinsKey, coins - CamoMaterials::kPrice);
  store->Save();
  SetMessage("");
  Reklama::ShowBalance(world());
}

}  // namespace gb::game
