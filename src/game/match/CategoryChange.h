// One-of-many pages: the spawn menu's tabs call ChangeCategory with their page's index.
//
//   {"type": "CategoryChange", "category": ["Pages/PropsMenu", "Pages/CarsMenu"]}
//   "onClick": [{"target": "SpawnMenu", "component": "CategoryChange", "op": "ChangeCategory",
//                "args": [1]}]
#pragma once

#include <vector>

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"

namespace gb::game {

class CategoryChange : public Component {
  GB_COMPONENT(CategoryChange, Component)
 public:
  std::vector<Handle<Entity>> category;  // the pages, by index

  // Every page hidden, in order, then page num shown; a num that is no page leaves all hidden.
  void ChangeCategory(int num);

  static void Reflect(TypeBuilder<CategoryChange>& t) {
    t.Field("category", &CategoryChange::category)
        .Op("ChangeCategory", &CategoryChange::ChangeCategory);
  }
};

}  // namespace gb::game
