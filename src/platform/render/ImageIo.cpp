/*
 * Converts between image files and unpadded RGBA8 TextureImage data through stb, decoding PNG and
 * JPEG and encoding PNG. Both functions return false on failure and write a reason only if the
 * caller passed an error string.
 */
#include "platform/render/ImageIo.h"

// The one place stb's implementations are compiled: image reading and writing for us, and the
// font rasteriser and rectangle packer that Debian's libimgui.a leaves to the system's stb.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_TRUETYPE_IMPLEMENTATION
#define STB_RECT_PACK_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace gb {

// On failure out is left untouched.
bool ReadImageFile(const std::filesystem::path& path, TextureImage& out, std::string* error) {
  int w = 0, h = 0, n = 0;
  // The final 4 makes stb expand grey or RGB files to RGBA, so the buffer has 4 bytes per pixel
  // whatever channel count n reports.
  stbi_uc* pixels = stbi_load(path.string().c_str(), &w, &h, &n, 4);
  if (!pixels) {
    if (error) *error = path.string() + ": " + stbi_failure_reason();
    return false;
  }
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return true;
}

bool WritePng(const std::filesystem::path& path, const TextureImage& image, std::string* error) {
  // stb reads width * height * 4 bytes unchecked, so a 2 x 2 image needs at least 16. A longer
  // buffer is accepted and its tail ignored.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
    if (error) *error = "empty image";
    return false;
  }
  // With an error_code the call does not throw; a folder that could not be made shows up as a
  // failed write below.
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (!stbi_write_png(path.string().c_str(), image.width, image.height, 4, image.rgba.data(),
                      image.width * 4)) {
    if (error) *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace gb
