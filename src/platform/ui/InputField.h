// InputField: one line of editable text. A pointer down on it focuses it; the renderer (with its
// own editing) or the sim then changes the text through SetTextFromUser / UiSystem::TextInput,
// and Enter, Escape or a press elsewhere ends the edit (onEndEdit); only Enter submits it
// (onSubmit, after onEndEdit). While a field has the focus the game's input sees no keyboard
// keys (VirtualInput::SetTextCapture).
//
//   field->onEndEdit.AddListener([](const std::string& text) { ... });
//   field->onSubmit.AddListener([](const std::string& text) { Send(text); });
//   field->SetTextFromUser("Alice");   // limit and content type applied, onValueChanged fired
//   field->Submit();                   // onEndEdit("Alice"), focus released
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "platform/engine/Handle.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiEvent.h"

namespace gb {

enum class ContentType { Standard, IntegerNumber, DecimalNumber };

class InputField : public Selectable {
  GB_COMPONENT(InputField, Selectable)
 public:
  const std::string& text() const { return text_; }
  // Applies the content type and limit; fires onValueChanged when the text changes.
  void SetText(const std::string& text);
  void SetTextWithoutNotify(const std::string& text);
  // What the user typed: as SetText, refused (false) when the field is not interactable.
  bool SetTextFromUser(const std::string& text);
  // Ends the edit: fires onEndEdit with the text and releases the focus, then onSubmit.
  void Submit();
  // Ends the edit without submitting (Escape): onEndEdit only.
  void Cancel();

  int characterLimit = 0;  // characters (code points); 0: no limit
  int byteLimit = 0;       // bytes of UTF-8 (whole characters only); 0: no limit
  ContentType contentType = ContentType::Standard;
  Handle<Text> textComponent;   // shows the text
  Handle<Text> placeholder;     // enabled while the text is empty
  std::string placeholderText;  // the hint to show while empty when there is no placeholder

  UiEvent<std::string> onValueChanged{this, "onValueChanged"};
  UiEvent<std::string> onEndEdit{this, "onEndEdit"};
  UiEvent<std::string> onSubmit{this, "onSubmit"};

  bool isFocused() const { return focused_; }
  // Takes (true) or gives up (false) the focus, as ActivateInputField / DeactivateInputField.
  void SetFocused(bool on) { on ? ActivateInputField() : DeactivateInputField(); }
  // Takes the keyboard focus (the one focused field of the world loses it first).
  void ActivateInputField();
  // Gives the focus up, firing onEndEdit if it had it.
  void DeactivateInputField();

  // The text as this field would hold it: bytes that are not UTF-8 and control characters
  // dropped, content type, character limit and byte limit applied.
  std::string Validate(std::string_view text) const;

  void OnPointerDown(const PointerEvent& e) override;
  void OnEnable() override { UpdateVisuals(); }
  void OnDisable() override;

  static void Reflect(TypeBuilder<InputField>& t) {
    t.Field("characterLimit", &InputField::characterLimit)
        .Field("byteLimit", &InputField::byteLimit)
        .Enum("contentType", &InputField::contentType,
              {"Standard", "IntegerNumber", "DecimalNumber"})
        .Field("textComponent", &InputField::textComponent)
        .Field("placeholder", &InputField::placeholder)
        .Field("placeholderText", &InputField::placeholderText)
        .Property("text", &InputField::text, &InputField::SetTextWithoutNotify)
        .Property("isFocused", &InputField::isFocused, &InputField::SetFocused)
        .Field("onValueChanged", &InputField::onValueChanged)
        .Field("onEndEdit", &InputField::onEndEdit)
        .Field("onSubmit", &InputField::onSubmit)
        .Op("SetText", &InputField::SetText)
        .Op("SetTextFromUser", &InputField::SetTextFromUser)
        .Op("Submit", &InputField::Submit)
        .Op("Cancel", &InputField::Cancel);
  }

 private:
  friend class UiSystem;
  void UpdateVisuals();
  std::string text_;
  bool focused_ = false;
};

// Number of UTF-8 code points in text.
size_t Utf8Length(std::string_view text);

}  // namespace gb
