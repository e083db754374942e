// Materials: how a surface looks. Loaded by name from data/materials.json into a MaterialLibrary,
// the game's set of materials that can be loaded by name.
//
//   MaterialLibrary materials(assets);                 // reads data/materials.json
//   const Material* camo = materials.Get("woodland");  // null when there is none
//   renderer->SetMaterial("woodland");                 // what game code does (MeshRenderer)
//
// A material is a base colour times a texture: either a PNG from data/textures/ or a pattern
// generated when first drawn (stripes, noise, camouflage blotches, checker, bricks, sand, grass,
// concrete, metal panels, wood, tiles, asphalt, rock), plus emission, smoothness and a blend mode.
// Patterns are mapped in object space scaled by the entity (box mapping), so a floor stretched to
// 40 m shows 40 m of bricks rather than one stretched brick.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/engine/Reflection.h"

namespace gb {

class Assets;

enum class MaterialPattern {
  None,
  Stripes,
  Noise,
  Camo,
  DigitalCamo,
  TigerCamo,
  Checker,
  Bricks,
  Sand,
  Grass,
  Concrete,
  MetalPanel,
  Wood,
  Tiles,
  Asphalt,
  Rock,
};
const char* PatternName(MaterialPattern p);

enum class MaterialBlend { Opaque, Transparent, Additive };
enum class MaterialMapping { Box, Uv };

// RGBA8 pixels, row 0 at the top (as PNG files have them).
struct TextureImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

struct Material {
  std::string name;
  int id = 0;                  // index in its library, for batching
  Color color = Color::white;  // sRGB, multiplies the texture
  MaterialPattern pattern = MaterialPattern::None;
  std::vector<Color> palette;     // pattern colours, sRGB; each pattern says how it uses them
  float tiling = 1;               // pattern repeats per metre (box mapping) or per uv unit
  uint32_t seed = 1;              // varies the pattern
  std::string texture;            // PNG under data/textures/, used instead of a pattern
  Color emission = Color::black;  // sRGB light the surface gives off (not lit, not fogged less)
  float smoothness = 0.2f;        // 0 matte .. 1 mirror-like highlight
  float metallic = 0;             // 0 dielectric .. 1 metal (tints the highlight)
  MaterialMapping mapping = MaterialMapping::Box;
  MaterialBlend blend = MaterialBlend::Opaque;
  bool unlit = false;  // colour as is, no light or shadow
  bool doubleSided = false;
};

class MaterialLibrary {
 public:
  static constexpr const char* kFile = "materials.json";
  static constexpr const char* kFolder = "materials";

  // Just the built-in "default" material.
  MaterialLibrary();
  // Reads data/materials.json and then data/materials/*.json in name order (those present;
  // DataError on a bad file or a name defined in two files) and tells
  // assets that material references are checked against this library. The library must outlive
  // loading data with assets; the destructor stops the check.
  explicit MaterialLibrary(Assets& assets);
  ~MaterialLibrary();
  MaterialLibrary(const MaterialLibrary&) = delete;
  MaterialLibrary& operator=(const MaterialLibrary&) = delete;

  // {"materials": [{"name": ..., "color": ..., "pattern": ..., ...}, ...]}; file names errors.
  // Adds to what is there; loading the same file again replaces its materials by name.
  void Load(const Json& json, const std::string& file);

  // By exact name, or else by the lower-cased name (every material is listed under both, which is
  // how the camouflage store finds "Woodland" as "woodland"). Null when unknown.
  const Material* Get(std::string_view name) const;
  bool Has(std::string_view name) const { return Get(name) != nullptr; }
  std::vector<std::string> Names() const;
  // What a renderer without a (known) material is drawn with: a light grey.
  const Material& defaultMaterial() const { return *materials_[0]; }
  const Material* byId(int id) const;
  int count() const { return static_cast<int>(materials_.size()); }

  // The material's texture (pattern or PNG), made on first use and kept; a 1x1 white image for
  // plain materials. PNG paths are looked up inside data/textures/ only.
  const TextureImage& Texture(const Material& material) const;

 private:
  Assets* assets_ = nullptr;
  std::vector<std::unique_ptr<Material>> materials_;
  std::vector<std::string> sourceFile_;  // per material id, for duplicate errors
  std::map<std::string, int, std::less<>> byName_;
  std::map<std::string, int, std::less<>> byLowerName_;
  mutable std::map<int, TextureImage> textures_;
};

// The pattern's pixels (size x size, tiling seamlessly). Deterministic for a given material.
TextureImage GeneratePattern(const Material& material, int size);

}  // namespace gb
