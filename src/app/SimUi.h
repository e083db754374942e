// What the scenario harness does with UI elements: clicks, typing, and reading their state.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Math.h"

#include "platform/engine/World.h"

namespace gb::app {
// Clicks the element at a path the way a pointer would (press and release at its centre).
bool SimClick(World& world, const std::string& path, std::string& error);
// Types text into an input field, then submits it (end edit) when asked.
bool SimType(World& world, const std::string& path, const std::string& text, bool submit,
             std::string& error);
// The centre of an element as a finger would press it (pixels from the bottom-left); false with
// a reason when a finger could not (missing, hidden, covered, off its canvas).
bool SimElementPoint(World& world, const std::string& path, Vector2& out, std::string& error);
// A finger's drag: down at `from` now, then moved from point to point (pixels from the
// bottom-left), reaching the last one `seconds` later with a move on every frame between, held
// there `hold` s more and lifted. The same pointer events a finger sends; refused when that
// finger is already down in a drag.
bool SimDrag(World& world, int finger, Vector2 from, std::vector<Vector2> points, float seconds,
             float hold, std::string& error);
// {"exists", "active", "text", "interactable", ...} of an element; {"exists": false} for null.
Json SimUiState(World& world, Entity* element);
}  // namespace gb::app
