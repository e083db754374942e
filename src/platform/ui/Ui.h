// The UI widget model: components for screen-space UI, with no drawing of its own. The render
// module draws it from UiSystem::BuildDrawList() and feeds it the mouse and touch fingers; game
// code builds it in templates and scenes, listens to its controls and writes its texts; the sim
// harness clicks it by name. Everything runs headless and deterministically.
//
// A HUD in data (every position in canvas units, designed for the canvas's reference resolution
// and scaled to the screen; the screen's origin is its bottom-left corner, y up):
//
//   {"name": "Canvas", "components": [{"type": "Canvas", "sortOrder": 1}], "children": [
//     {"name": "Connect", "components": [
//        {"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0],
//         "pivot": [0.5, 0], "anchoredPosition": [0, 40], "sizeDelta": [240, 60]},
//        {"type": "Image", "color": "#303030"},
//        {"type": "Button", "onClick": [{"target": "Menu", "component": "MainMenu", "op":
//        "Connect"}]}],
//      "children": [{"name": "Label", "components": [{"type": "Text", "text": "Connect",
//                    "alignment": "MiddleCenter", "color": "white"}]}]}]}
//
// In code:
//   RegisterUiTypes(assets.types());
//   UiSystem* ui = InstallUi(world);
//   world.Find("Canvas/Connect")->GetComponent<Button>()->onClick.AddListener([] { ... });
//   ui->Click("Canvas/Connect");           // a finger's down and up at the button's centre
//   text->SetText("<color=red>Bob:</color> hi");
//   panel->SetActive(false);               // hidden panels are neither drawn nor hit
//
// Pieces: Canvas (scaling, sort order), RectTransform (anchors), Image and Text (the Graphics:
// what is drawn and what a pointer hits), Button, Toggle, InputField, Dropdown (Selectables with
// normal/hovered/pressed/disabled looks), VerticalLayoutGroup and HorizontalLayoutGroup,
// ScrollRect, EventTrigger (pointer events bound in data), InputButton (holds a virtual input
// button), PointerHandler for components of their own that take pointer events (joysticks,
// touch pads), UiEvent for listeners and data bindings, TextMarkup for the colour mark-up, and
// UiSystem for the events, the draw list, immediate-mode labels and the sim helpers.
//
// Drawing it (the renderer): each frame walk BuildDrawList() back to front and, per item, draw
// what its entity carries, clipped to item.clip, sizes times item.scale:
//   Image     a rect in color (times the Selectable's stateColor() when the entity has one), with
//             its material or sprite, fillAmount of its width from the left;
//   Text      runs() in order (each run's colour, bold, italic), fontSize, alignment, and an
//             outline of outlineSize in outlineColor when outline is set;
//   InputField  the editing box while isFocused(): feed edits back with SetTextFromUser() and
//             Enter with UiSystem::Enter(); while empty and without a placeholder Text, show
//             placeholderText;
//   Toggle    nothing extra: its check mark is a Graphic it enables and disables.
// Then the open dropdown's list over everything (expandedDropdown(): options(), OptionRect(i),
// highlightedOption(), value()), then labels(). Screen positions have their origin at the
// bottom-left, y up: from SDL's top-left window pixels, y = windowHeight - sdlY.
#pragma once

#include "platform/engine/Reflection.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/EventTrigger.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/HorizontalLayoutGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputButton.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/Rect.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextMarkup.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiEvent.h"
#include "platform/ui/UiLayout.h"
#include "platform/ui/UiSystem.h"
#include "platform/ui/VerticalLayoutGroup.h"

namespace gb {

// Adds every UI component type (the ones data can name) to the registry.
void RegisterUiTypes(TypeRegistry& types);

}  // namespace gb
