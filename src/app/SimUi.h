// What the scenario harness does with UI elements: clicks, typing, and reading their state.
#pragma once

#include <string>

#include "platform/engine/World.h"

namespace gb::app {
// Clicks the element at a path the way a pointer would (press and release at its centre).
bool SimClick(World& world, const std::string& path, std::string& error);
// Types text into an input field, then submits it (end edit) when asked.
bool SimType(World& world, const std::string& path, const std::string& text, bool submit,
             std::string& error);
// {"exists", "active", "text", "interactable", ...} of an element; {"exists": false} for null.
Json SimUiState(World& world, Entity* element);
}  // namespace gb::app
