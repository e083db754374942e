/*
 * Holds the option texts, the selected index and whether the list is open. Changes to the options
 * or the index end in RefreshShownValue, which indexes options_ unchecked, so value_ must stay a
 * valid index, or 0 with no options. Clicks toggle the list through Show and Hide, which also tell
 * the UiSystem when there is one; a picked row goes through SelectOption to SetValue.
 */
#include "platform/ui/Dropdown.h"

#include <algorithm>

#include "platform/engine/World.h"
#include "platform/ui/UiLayout.h"
#include "platform/ui/UiSystem.h"

namespace gb {

int Dropdown::Clamp(int index) const {
  if (options_.empty()) return 0;
  return Mathf::Clamp(index, 0, static_cast<int>(options_.size()) - 1);
}

void Dropdown::SetOptions(const std::vector<std::string>& options) {
  options_ = options;
  // A shorter list can lower the value without notifying: 4 becomes 2 with three options.
  value_ = Clamp(value_);
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& options) {
  // Appending leaves earlier indices valid, so value_ needs no clamp.
  options_.insert(options_.end(), options.begin(), options.end());
  RefreshShownValue();
}

void Dropdown::AddOption(const std::string& option) {
  options_.push_back(option);
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options_.clear();
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::SetValue(int index) {
  const int before = value_;
  SetValueWithoutNotify(index);
  // Compared after clamping: with three options and value 2, SetValue(9) fires nothing.
  if (value_ != before) onValueChanged.Invoke(value_);
}

void Dropdown::SetValueWithoutNotify(int index) {
  value_ = Clamp(index);
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  Text* caption = captionText.Get();
  if (!caption) return;
  caption->SetText(options_.empty() ? std::string() : options_[static_cast<size_t>(value_)]);
}

void Dropdown::Show() {
  if (expanded_ || !IsInteractable() || options_.empty()) return;
  expanded_ = true;
  highlighted_ = -1;
  if (UiSystem* ui = world().tryUi()) ui->SetExpanded(this);
}

void Dropdown::Hide() {
  if (!expanded_) return;
  expanded_ = false;
  highlighted_ = -1;
  if (UiSystem* ui = world().tryUi()) ui->ReleaseExpanded(this);
}

Rect Dropdown::OptionRect(int index) const {
  const UiSystem* ui = world().tryUi();
  const UiPlacement p =
      UiLayout::ComputePlacement(entity(), ui ? ui->screenSize() : UiSystem::kDefaultScreenSize);
  const float screenHeight = (ui ? ui->screenSize() : UiSystem::kDefaultScreenSize).y;
  const float n = std::max(1.0f, static_cast<float>(options_.size()));
  float h = itemHeight > 0 ? itemHeight * p.scale : p.rect.height;
  // The list opens below the control, else above it; when neither has room it is pushed (and if
  // need be squeezed) onto the screen, so every option can be picked.
  float top;
  // y grows upward. With y 100, height 30 and four rows of 30 on a 720 screen, 100 - 120 is
  // negative, so the list goes above with its top at 250.
  if (p.rect.y - n * h >= 0) {
    top = p.rect.y;
  } else if (p.rect.yMax() + n * h <= screenHeight) {
    top = p.rect.yMax() + n * h;
  } else {
    // Forty rows of 30 on a 720 screen shrink to 18 each.
    h = std::min(h, screenHeight / n);
    top = std::clamp(p.rect.y, n * h, screenHeight);
  }
  return {p.rect.x, top - (static_cast<float>(index) + 1) * h, p.rect.width, h};
}

void Dropdown::SelectOption(int index) {
  if (index < 0 || index >= static_cast<int>(options_.size())) return;
  // Closed first, so onValueChanged listeners already see expanded() false.
  Hide();
  SetValue(index);
}

void Dropdown::OnPointerClick(const PointerEvent& e) {
  if (e.button != 0 || !IsInteractable()) return;
  if (expanded_)
    Hide();
  else
    Show();
}

void Dropdown::OnDisable() {
  Selectable::OnDisable();
  Hide();
}

}  // namespace gb
