// Dropdown: a choice of one text option. A click opens its list (expanded) over everything else;
// a click on an option selects it and closes the list, a press anywhere else just closes it.
//
//   dropdown->ClearOptions();
//   dropdown->AddOptions({"Low", "Medium", "High"});
//   dropdown->SetValue(2);                 // fires onValueChanged(2) once; captionText shows
//   "High" "onValueChanged": [{"target": "Menu", "component": "ServerList", "op": "SetMap"}]
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiEvent.h"

namespace gb {

class Dropdown : public Selectable {
  GB_COMPONENT(Dropdown, Selectable)
 public:
  const std::vector<std::string>& options() const { return options_; }
  void SetOptions(const std::vector<std::string>& options);
  void AddOptions(const std::vector<std::string>& options);
  void AddOption(const std::string& option);
  // Removes every option; the value goes back to 0 without notifying.
  void ClearOptions();

  int value() const { return value_; }
  // Clamped to the options; fires onValueChanged when the value changes.
  void SetValue(int index);
  // Data and field writes use this one: no listener runs.
  void SetValueWithoutNotify(int index);
  // Shows the selected option's text in captionText (empty when there are no options).
  void RefreshShownValue();

  Handle<Text> captionText;
  float itemHeight = 0;  // canvas units of one option row; 0: the dropdown's own height
  UiEvent<int> onValueChanged{this, "onValueChanged"};

  // The option list, for the renderer and the pointer.
  bool expanded() const { return expanded_; }
  void Show();
  void Hide();
  // Option i's row while expanded, pixels: below the dropdown, or above it when the list would
  // leave the screen at the bottom.
  Rect OptionRect(int index) const;
  // The option under a pointer while expanded; -1 for none.
  int highlightedOption() const { return highlighted_; }
  void SetHighlightedOption(int index) { highlighted_ = index; }
  // What a click on option i does: SetValue(i) and close the list.
  void SelectOption(int index);

  uint32_t HandledPointerEvents() const override {
    return kPointerDown | kPointerUp | kPointerClick;
  }
  void OnPointerClick(const PointerEvent& e) override;
  void OnEnable() override { RefreshShownValue(); }
  void OnDisable() override;

  static void Reflect(TypeBuilder<Dropdown>& t) {
    t.Field("captionText", &Dropdown::captionText)
        .Field("itemHeight", &Dropdown::itemHeight)
        .Property("options", &Dropdown::options, &Dropdown::SetOptions)
        .Property("value", &Dropdown::value, &Dropdown::SetValueWithoutNotify)
        .Field("onValueChanged", &Dropdown::onValueChanged)
        .Op("SetValue", &Dropdown::SetValue)
        .Op("SetValueWithoutNotify", &Dropdown::SetValueWithoutNotify)
        .Op("AddOption", &Dropdown::AddOption)
        .Op("AddOptions", &Dropdown::AddOptions)
        .Op("ClearOptions", &Dropdown::ClearOptions)
        .Op("RefreshShownValue", &Dropdown::RefreshShownValue)
        .Op("Show", &Dropdown::Show)
        .Op("Hide", &Dropdown::Hide);
  }

 private:
  int Clamp(int index) const;
  std::vector<std::string> options_;
  int value_ = 0;
  bool expanded_ = false;
  int highlighted_ = -1;
};

}  // namespace gb
