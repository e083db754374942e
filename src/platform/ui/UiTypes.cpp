#include "platform/ui/Ui.h"

namespace gb {

void RegisterUiTypes(TypeRegistry& types) {
  types.Add<Canvas>();
  types.Add<RectTransform>();
  types.Add<Image>();
  types.Add<Text>();
  types.Add<Button>();
  types.Add<Toggle>();
  types.Add<InputField>();
  types.Add<Dropdown>();
  types.Add<VerticalLayoutGroup>();
  types.Add<HorizontalLayoutGroup>();
  types.Add<GridLayoutGroup>();
  types.Add<ScrollRect>();
  types.Add<EventTrigger>();
  types.Add<InputButton>();
}

}  // namespace gb
