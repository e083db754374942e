// The material library: loading materials.json, finding by name, data errors, validation of
// material references in templates, and the generated patterns.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "HeadlessFixture.h"
#include "platform/render/MeshRenderer.h"

namespace gb::test {
namespace {

// The query is compared as given and never lower-cased. An entry called "Woodland" can therefore
// be reached as "Woodland" or "woodland", but "WOODLAND" matches neither key. A caller that has
// some other spelling must lower-case it first.
TEST(MaterialLibrary, FindsByExactNameOrByTheLowerCasedNameOnly) {
  MaterialLibrary lib;
  lib.Load(Json::parse(R"({"materials": [{"name": "Woodland", "pattern": "camo"},
                                          {"name": "red", "color": "#ff0000"}]})"),
           "m.json");
  ASSERT_NE(lib.Get("Woodland"), nullptr);
  EXPECT_EQ(lib.Get("woodland"), lib.Get("Woodland"));  // the camouflage store's key
  EXPECT_EQ(lib.Get("WOODLAND"), nullptr);              // other spellings are not names
  EXPECT_EQ(lib.Get("Woodland (Instance)"), nullptr);
  EXPECT_EQ(lib.Get("red")->color, Color(1, 0, 0));
  EXPECT_EQ(lib.Get("nothing"), nullptr);
  // The default material exists although the JSON does not list it, so it also adds one to
  // count().
  EXPECT_EQ(lib.defaultMaterial().name, "default");
}

// Each row breaks one rule, and the DataError must name the field at fault as well as the file
// passed to Load. "Sand" and "sand" count as duplicates because both would claim the lower-cased
// key "sand".
TEST(MaterialLibrary, BadEntriesAreErrorsNamingTheFieldAndLoadNothing) {
  struct Case {
    const char* json;
    const char* field;
  } cases[] = {
      {R"({"materials": [{"name": "a", "pattern": "plaid"}]})", "pattern"},
      {R"({"materials": [{"name": "a", "color": "purplish"}]})", "color"},
      {R"({"materials": [{"name": "a", "texture": "../../etc/passwd"}]})", "texture"},
      {R"({"materials": [{"name": "a", "tiling": 0}]})", "tiling"},
      {R"({"materials": [{"name": "a", "shinyness": 1}]})", "shinyness"},
      {R"({"materials": [{"color": "#ffffff"}]})", "name"},
      {R"({"materials": [{"name": "Sand"}, {"name": "sand"}]})", "name"},
      {R"({"materials": {"name": "a"}})", "materials"},
  };
  for (const Case& c : cases) {
    MaterialLibrary lib;
    // A good load first gives the library something to lose: the failed load after it must neither
    // drop "kept" nor add to it.
    lib.Load(Json::parse(R"({"materials": [{"name": "kept"}]})"), "ok.json");
    try {
      lib.Load(Json::parse(c.json), "bad.json");
      ADD_FAILURE() << "no error for " << c.json;
    } catch (const DataError& e) {
      EXPECT_EQ(e.file, "bad.json");
      EXPECT_EQ(e.field, c.field) << c.json;
    }
    // The "Sand"/"sand" row is the telling one: its first entry is valid alone, so adding entries
    // while still reading the list would leave a count of 3 instead of 2.
    EXPECT_EQ(lib.count(), 2) << "half-loaded: " << c.json;  // default + kept
  }
}

TEST(MaterialLibrary, TheGamesMaterialsFileLoadsWithEveryCamouflageUnderItsLowerCasedName) {
  Assets assets(GRAVBOX_DATA_DIR);
  MaterialLibrary lib(assets);
  EXPECT_GT(lib.count(), 40);
  for (const char* camo : {"woodland", "desert", "urban", "arctic", "tiger", "digital", "gold"})
    EXPECT_NE(lib.Get(camo), nullptr) << camo;
  for (const std::string& name : lib.Names()) {
    std::string lower = name;
    // The cast to unsigned char matters because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(lib.Get(lower), nullptr) << name;
  }
}

// The same folder is loaded twice, first with distinct names and then with a clash added. Each
// load builds new Assets and a new library, so the second one reads the folder afresh.
TEST(MaterialLibrary, ReadsTheMaterialsFolderTooAndRefusesANameDefinedInTwoFiles) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folders.
  const fs::path dir = fs::temp_directory_path() / ("gb_materials_" + std::to_string(::getpid()));
  fs::create_directories(dir / "materials");
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // library reads it.
  auto write = [&](const fs::path& p, const char* text) { std::ofstream(dir / p) << text; };
  write("materials.json", R"({"materials": [{"name": "sand"}]})");
  write("materials/desert.json", R"({"materials": [{"name": "dune", "pattern": "sand"}]})");
  {
    Assets assets(dir);
    MaterialLibrary lib(assets);
    EXPECT_NE(lib.Get("dune"), nullptr);
    EXPECT_NE(lib.Get("sand"), nullptr);
  }
  // "Sand" differs from the "sand" in materials.json only by case, so this also checks that the
  // duplicate rule holds across files.
  write("materials/field.json", R"({"materials": [{"name": "Sand"}]})");
  Assets assets(dir);
  try {
    MaterialLibrary lib(assets);
    ADD_FAILURE() << "a name in two files loaded";
  } catch (const DataError& e) {
    // The error is filed under the later file, field.json, while its message names the file that
    // had the name first.
    EXPECT_NE(e.file.find("field.json"), std::string::npos);
    EXPECT_NE(e.message.find("materials.json"), std::string::npos);
  }
  fs::remove_all(dir);
}

TEST(ProceduralTexture, PatternsTileSeamlesslyDifferBySeedAndRepeatForTheSameSeed) {
  for (MaterialPattern p : {MaterialPattern::Noise, MaterialPattern::Camo, MaterialPattern::Bricks,
                            MaterialPattern::Grass, MaterialPattern::Concrete,
                            MaterialPattern::Wood, MaterialPattern::Rock}) {
    Material m;
    m.pattern = p;
    m.seed = 3;
    // This image stays the seed 3 one for the rest of the loop body; changing m.seed below affects
    // only images generated after it.
    const TextureImage a = GeneratePattern(m, 128);
    EXPECT_EQ(a.rgba, GeneratePattern(m, 128).rgba) << PatternName(p);
    m.seed = 4;
    EXPECT_NE(a.rgba, GeneratePattern(m, 128).rgba) << PatternName(p);
    // The step across the wrap (last column to first) is no bigger than steps inside.
    auto luma = [&](int x, int y) {
      // Pixels are four bytes each, row after row, so (x, y) starts at byte (y * width + x) * 4.
      const uint8_t* px = &a.rgba[(static_cast<size_t>(y) * a.width + x) * 4];
      return 0.3 * px[0] + 0.6 * px[1] + 0.1 * px[2];
    };
    double inside = 0, across = 0;
    for (int y = 0; y < a.height; ++y) {
      // The yardstick is the step between the two middle columns, 63 and 64 at width 128, summed
      // over all rows. Only the left-right wrap is measured, not top to bottom.
      inside += std::abs(luma(a.width / 2, y) - luma(a.width / 2 - 1, y));
      across += std::abs(luma(0, y) - luma(a.width - 1, y));
    }
    // The added 200 is about 1.6 brightness levels per row over 128 rows. It keeps the bound
    // usable when a pattern happens to be flat in the middle and inside is near 0.
    EXPECT_LT(across, inside * 2.5 + 200) << PatternName(p);
  }
}

TEST(ProceduralTexture, CamouflageShowsEveryPaletteColourInBlotches) {
  Material m;
  m.pattern = MaterialPattern::Camo;
  m.palette = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(1, 1, 1)};
  const TextureImage img = GeneratePattern(m, 128);
  std::set<uint32_t> colours;
  // Red, green and blue are packed into one number, so pure red becomes 0xff0000; alpha is left
  // out. A palette colour that never appears lowers the count of distinct values, and a blended
  // edge pixel raises it.
  for (size_t i = 0; i < img.rgba.size(); i += 4)
    colours.insert(img.rgba[i] << 16 | img.rgba[i + 1] << 8 | img.rgba[i + 2]);
  EXPECT_EQ(colours.size(), 4u);  // hard-edged blotches of exactly the palette
}

// Adds nothing to the headless world and only gives these tests their own suite name. Materials
// come from the test data folder that HeadlessFixture opens, not from the game's data.
class MaterialRefTest : public HeadlessFixture {};

TEST_F(MaterialRefTest, TemplatesNamingAnUnknownMaterialFailToLoadAndKnownOnesResolve) {
  const Json good = Json::parse(R"({"name": "Crate", "components": [
      {"type": "MeshRenderer", "mesh": "box", "material": "woodland", "color": "#ff8080"}]})");
  Entity* e = world->InstantiateJson(good, "crate.json");
  auto* r = e->GetComponent<MeshRenderer>();
  ASSERT_NE(r, nullptr);
  // The renderer's material keeps the spelling used in the template, while the library entry found
  // through it has the name from its own file. Code comparing the two names must allow for the
  // difference in case.
  EXPECT_EQ(r->material().name, "woodland");
  EXPECT_EQ(materials->Get(r->material().name)->name, "Woodland");
  EXPECT_EQ(e->GetComponent<SkinnedMeshRenderer>(), nullptr);

  const Json bad = Json::parse(R"({"name": "Crate", "components": [
      {"type": "MeshRenderer", "material": "velvet"}]})");
  try {
    // The unknown name has to fail here, while the template is being instantiated, rather than
    // when something is first drawn.
    world->InstantiateJson(bad, "bad.json");
    ADD_FAILURE() << "an unknown material loaded";
  } catch (const DataError& err) {
    EXPECT_EQ(err.field, "material");
  }
}

}  // namespace
}  // namespace gb::test
