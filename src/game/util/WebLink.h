// Opens one of the maker's pages in the device's browser, for the menu's link buttons. Only
// http(s) links are opened, through the front end; without a window (headless) nothing opens.
//
//   OpenWebLink(world(), link);   // true when the browser was asked
#pragma once

#include <string>

namespace gb {
class World;
}

namespace gb::game {

bool OpenWebLink(World& world, const std::string& link);

}  // namespace gb::game
