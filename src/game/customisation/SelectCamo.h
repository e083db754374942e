// The camouflage shop page: a weapon list, a camouflage list, the weapon models and a buy button.
// Choosing a weapon shows its model in its stored camouflage; choosing a camouflage previews it
// and, when it is unlocked, stores it for the weapon at once; a locked one shows the buy button
// (3000 coins, unlocked for every weapon). What lasts lives in the settings store:
// "CurCamo" + weapon name (the lower-cased material name, or "default"), the lower-cased
// camouflage name as an unlock flag (1), "FirstTime" and "Coins".
//
//   "onValueChanged": [{"target": "Shop", "component": "SelectCamo", "op": "OnGunSelect"}]
#pragma once

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Json.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Text.h"

namespace gb::game {

class SelectCamo : public Component {
  GB_COMPONENT(SelectCamo, Component)
 public:
  static constexpr const char* kFirstTimeKey = "FirstTime";
  static constexpr const char* kDefaultOption = "Default";

  std::vector<MaterialRef> allCamos;  // on offer, in list order
  Handle<Entity> buyButton;
  MaterialRef curCamo;     // last chosen or previewed; none at first
  Handle<Entity> allGuns;  // its direct children are the weapon models
  Handle<Dropdown> gunDropdown;
  Handle<Dropdown> camosDropdown;
  Handle<Text> message;  // optional: what the page says after a refused purchase

  void Start() override;
  void Update() override;

  void OnGunSelect();
  void OnCamoSelect();
  void ApplyCamo();
  void BuyForCamoCoins();

  static void Reflect(TypeBuilder<SelectCamo>& t);

 private:
  std::string SelectedGun() const;
  MaterialRef DefaultOf(Entity& gun) const;
  void SetMessage(const std::string& text);
};

}  // namespace gb::game
