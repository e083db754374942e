// PNG reading and writing for textures and screenshots (stb underneath).
#pragma once

#include <filesystem>
#include <string>

#include "platform/render/Material.h"

namespace gb {

// False (with a reason) when the file cannot be read or decoded. Rows come top first.
bool ReadImageFile(const std::filesystem::path& path, TextureImage& out, std::string* error);
// Writes RGBA8 rows given top first.
bool WritePng(const std::filesystem::path& path, const TextureImage& image, std::string* error);

}  // namespace gb
