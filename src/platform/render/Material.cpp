/*
 * Keeps a list of materials: reads them from JSON files, finds them by name or id, and makes each
 * one's texture on first use. The constructors put a built-in default at id 0, and Load parses and
 * checks a whole file before it stores anything. An id is an index into both materials_ and
 * sourceFile_, and the two name maps hold ids, so these have to change together. Texture caches
 * images by id, and Load drops the cached one when it redefines a material.
 */
#include "platform/render/Material.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "platform/engine/Assets.h"
#include "platform/render/ImageIo.h"

namespace gb {

namespace fs = std::filesystem;

namespace {

constexpr int kPatternSize = 256;  // texels per side of a generated pattern

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Load looks pattern names up in this table alone, so a new MaterialPattern has to be added here
// or its name is rejected as unknown.
const MaterialPattern kPatterns[] = {
    MaterialPattern::None,    MaterialPattern::Stripes,     MaterialPattern::Noise,
    MaterialPattern::Camo,    MaterialPattern::DigitalCamo, MaterialPattern::TigerCamo,
    MaterialPattern::Checker, MaterialPattern::Bricks,      MaterialPattern::Sand,
    MaterialPattern::Grass,   MaterialPattern::Concrete,    MaterialPattern::MetalPanel,
    MaterialPattern::Wood,    MaterialPattern::Tiles,       MaterialPattern::Asphalt,
    MaterialPattern::Rock};

// A texture name must stay inside data/textures: a plain relative path without "..".
bool SafeRelative(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  const fs::path p(name);
  if (p.is_absolute() || p.has_root_name()) return false;
  // A dot part is refused even where the path would end up inside again, as in "a/../b.png".
  for (const auto& part : p)
    if (part == ".." || part == ".") return false;
  return true;
}

}  // namespace

MaterialLibrary::MaterialLibrary() {
  auto def = std::make_unique<Material>();
  def->name = "default";
  def->color = Color(0.78f, 0.78f, 0.78f);
  materials_.push_back(std::move(def));
  sourceFile_.push_back("");
  byName_["default"] = 0;
  byLowerName_["default"] = 0;
}

// Delegating first means id 0 exists before any file is read, and that the destructor still runs
// if a Load here throws.
MaterialLibrary::MaterialLibrary(Assets& assets) : MaterialLibrary() {
  assets_ = &assets;
  std::error_code ec;
  if (!assets.dataDir().empty()) {
    const fs::path path = assets.dataDir() / kFile;
    if (fs::exists(path, ec)) Load(assets.ReadJson(kFile), path.string());
    // More sets (e.g. each map's surfaces) in data/materials/*.json, in name order.
    std::vector<fs::path> extra;
    const fs::path dir = assets.dataDir() / kFolder;
    if (fs::is_directory(dir, ec))
      for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
          extra.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the ids the same from run to run, since they
    // are handed out in load order.
    std::sort(extra.begin(), extra.end());
    for (const fs::path& p : extra)
      Load(assets.ReadJson(fs::path(kFolder) / p.filename()), p.string());
  }
  assets.SetAssetKind(MaterialKind::kName, [this](std::string_view n) { return Has(n); });
}

// Swaps the check that captured this for one that accepts any name, because the Assets object may
// outlive the library.
MaterialLibrary::~MaterialLibrary() {
  if (assets_) assets_->SetAssetKind(MaterialKind::kName, [](std::string_view) { return true; });
}

void MaterialLibrary::Load(const Json& json, const std::string& file) {
  if (!json.is_object() || !json.contains("materials") || !json["materials"].is_array())
    throw DataError(file, "", "materials", "expected {\"materials\": [...]}");
  const Json& list = json["materials"];
  // Parse everything first so a bad entry leaves the library as it was.
  std::vector<Material> parsed;
  for (size_t i = 0; i < list.size(); ++i) {
    const Json& e = list[i];
    const std::string path = "/materials/" + std::to_string(i);
    if (!e.is_object()) throw DataError(file, path, "", "expected an object");
    if (e.size() == 1 && e.contains("comment")) continue;  // a heading for whoever edits the file
    Material m;
    // Declared outside the try so the handler can name the key that failed, e.g. "tiling" under
    // "/materials/2" for the third entry.
    std::string field;
    try {
      for (auto it = e.begin(); it != e.end(); ++it) {
        field = it.key();
        const Json& v = it.value();
        const LoadContext ctx;
        if (field == "name") {
          FieldCodec<std::string>::Load(m.name, v, ctx);
        } else if (field == "color") {
          FieldCodec<Color>::Load(m.color, v, ctx);
        } else if (field == "emission") {
          FieldCodec<Color>::Load(m.emission, v, ctx);
        } else if (field == "palette") {
          FieldCodec<std::vector<Color>>::Load(m.palette, v, ctx);
        } else if (field == "pattern") {
          if (!v.is_string()) throw std::invalid_argument("expected a pattern name");
          bool found = false;
          for (MaterialPattern p : kPatterns)
            if (v.get<std::string>() == PatternName(p)) m.pattern = p, found = true;
          if (!found) throw std::invalid_argument("unknown pattern '" + v.get<std::string>() + "'");
        } else if (field == "tiling") {
          FieldCodec<float>::Load(m.tiling, v, ctx);
          // Written as a negation so that NaN is refused along with zero and negatives.
          if (!(m.tiling > 0)) throw std::invalid_argument("must be above 0");
        } else if (field == "seed") {
          int seed = 0;
          FieldCodec<int>::Load(seed, v, ctx);
          // Negative seeds wrap round: -1 becomes 4294967295.
          m.seed = static_cast<uint32_t>(seed);
        } else if (field == "texture") {
          FieldCodec<std::string>::Load(m.texture, v, ctx);
          // An empty string fails here too, so a material without an image has to leave the field
          // out.
          if (!SafeRelative(m.texture))
            throw std::invalid_argument("must be a file name inside data/textures");
        } else if (field == "smoothness") {
          FieldCodec<float>::Load(m.smoothness, v, ctx);
          m.smoothness = Mathf::Clamp01(m.smoothness);
        } else if (field == "metallic") {
          FieldCodec<float>::Load(m.metallic, v, ctx);
          m.metallic = Mathf::Clamp01(m.metallic);
        } else if (field == "mapping") {
          if (v == "box")
            m.mapping = MaterialMapping::Box;
          else if (v == "uv")
            m.mapping = MaterialMapping::Uv;
          else
            throw std::invalid_argument("expected \"box\" or \"uv\"");
        } else if (field == "blend") {
          if (v == "opaque")
            m.blend = MaterialBlend::Opaque;
          else if (v == "transparent")
            m.blend = MaterialBlend::Transparent;
          else if (v == "additive")
            m.blend = MaterialBlend::Additive;
          else
            throw std::invalid_argument("expected \"opaque\", \"transparent\" or \"additive\"");
        } else if (field == "unlit") {
          FieldCodec<bool>::Load(m.unlit, v, ctx);
        } else if (field == "doubleSided") {
          FieldCodec<bool>::Load(m.doubleSided, v, ctx);
        } else if (field == "comment") {
          // free text for whoever edits the file
        } else {
          throw std::invalid_argument("unknown field");
        }
      }
    } catch (const std::invalid_argument& err) {
      throw DataError(file, path, field, err.what());
    }
    if (m.name.empty()) throw DataError(file, path, "name", "every material needs a name");
    for (const Material& other : parsed)
      if (Lower(other.name) == Lower(m.name))
        throw DataError(file, path, "name", "'" + m.name + "' is listed twice (names ignore case)");
    // A name may come back only from the file that first defined it, which lets a file be loaded
    // again. Id 0 is exempt, so any file may redefine "default".
    if (auto it = byLowerName_.find(Lower(m.name));
        it != byLowerName_.end() && it->second != 0 && sourceFile_[it->second] != file)
      throw DataError(file, path, "name",
                      "'" + m.name + "' is already defined in " + sourceFile_[it->second]);
    parsed.push_back(std::move(m));
  }
  for (Material& m : parsed) {
    auto it = byName_.find(m.name);
    int id;
    // A known name keeps its id and its Material object, which is overwritten in place, so
    // pointers given out by Get or byId stay valid and show the new values.
    if (it != byName_.end()) {
      id = it->second;
      m.id = id;
      *materials_[id] = std::move(m);
      // The cached image was made from the old values; erasing it makes the next Texture call
      // build a new one, and invalidates references Texture returned for this id.
      textures_.erase(id);
    } else {
      id = static_cast<int>(materials_.size());
      m.id = id;
      materials_.push_back(std::make_unique<Material>(std::move(m)));
      sourceFile_.push_back(file);
    }
    // By now m has been moved from, so the name is read from the stored material.
    byName_[materials_[id]->name] = id;
    byLowerName_[Lower(materials_[id]->name)] = id;
  }
}

const Material* MaterialLibrary::Get(std::string_view name) const {
  if (auto it = byName_.find(name); it != byName_.end()) return materials_[it->second].get();
  // An all-lower-case query matches whatever the case of the stored name; any other spelling must
  // be exact. For "RedBrick", both "RedBrick" and "redbrick" are found but "REDBRICK" gives
  // nullptr.
  if (auto it = byLowerName_.find(Lower(name)); it != byLowerName_.end() && Lower(name) == name)
    return materials_[it->second].get();
  return nullptr;
}

std::vector<std::string> MaterialLibrary::Names() const {
  std::vector<std::string> out;
  for (const auto& m : materials_) out.push_back(m->name);
  return out;
}

const Material* MaterialLibrary::byId(int id) const {
  return id >= 0 && id < count() ? materials_[id].get() : nullptr;
}

const TextureImage& MaterialLibrary::Texture(const Material& material) const {
  // The cache goes by material.id alone, so a Material made elsewhere with the same id would get
  // this library's image.
  auto it = textures_.find(material.id);
  if (it != textures_.end()) return it->second;
  TextureImage img;
  if (!material.texture.empty() && assets_) {
    std::string error;
    // A failed read is not reported: the image is cleared and the pattern, or else a single white
    // texel, takes its place.
    if (!ReadImageFile(assets_->dataDir() / "textures" / material.texture, img, &error)) img = {};
  }
  if (img.rgba.empty() && material.pattern != MaterialPattern::None)
    img = GeneratePattern(material, kPatternSize);
  if (img.rgba.empty()) img = {1, 1, {255, 255, 255, 255}};
  return textures_.emplace(material.id, std::move(img)).first->second;
}

}  // namespace gb
