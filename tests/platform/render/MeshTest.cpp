// Procedural meshes: size, closedness and winding, and loading meshes from data/meshes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/Mesh.h"

namespace gb {
namespace {

// Signed volume by the divergence theorem. Our triangles are counter-clockwise seen from outside,
// and in this left-handed frame the formula cross product of such a triangle points inwards, so a
// closed mesh of ours gives minus its volume here.
float SignedVolume(const Mesh& m) {
  double v = 0;
  for (size_t i = 0; i < m.indices.size(); i += 3) {
    const Vector3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
                  c = m.positions[m.indices[i + 2]];
    v += Vector3::Dot(a, Vector3::Cross(b, c)) / 6.0;
  }
  return static_cast<float>(v);
}

struct ShapeCase {
  const char* name;
  Vector3 min, max;
  float volume;  // 0: open surface
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << c.name;
}

class ProceduralMesh : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ProceduralMesh, HasDocumentedSizeAndIsClosedAndFacesOutwards) {
  const ShapeCase& c = GetParam();
  MeshLibrary meshes;
  const Mesh* m = meshes.Get(c.name);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->positions.size(), m->normals.size());
  ASSERT_EQ(m->positions.size(), m->uvs.size());
  ASSERT_EQ(m->indices.size() % 3, 0u);
  for (uint32_t i : m->indices) ASSERT_LT(i, m->positions.size());
  for (const Vector3& n : m->normals) ASSERT_NEAR(n.magnitude(), 1.0f, 1e-3f);

  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(m->boundsMin[axis], c.min[axis], 1e-3f) << c.name << " axis " << axis;
    EXPECT_NEAR(m->boundsMax[axis], c.max[axis], 1e-3f) << c.name << " axis " << axis;
  }
  if (c.volume > 0) {
    // A wrong winding flips the sign; a hole or a wrong size changes the magnitude.
    // Facets make round shapes a few percent smaller than the true solid.
    EXPECT_NEAR(-SignedVolume(*m), c.volume, c.volume * 0.04f) << c.name;
  }
  // Every triangle faces the side its vertex normals point to.
  for (size_t i = 0; i < m->indices.size(); i += 3) {
    const uint32_t a = m->indices[i], b = m->indices[i + 1], cc = m->indices[i + 2];
    const Vector3 formula =
        Vector3::Cross(m->positions[b] - m->positions[a], m->positions[cc] - m->positions[a]);
    const Vector3 n = m->normals[a] + m->normals[b] + m->normals[cc];
    ASSERT_LT(Vector3::Dot(formula, n), 0.0f) << c.name << " triangle " << i / 3;
  }
}

constexpr float kPi = 3.14159265f;
INSTANTIATE_TEST_SUITE_P(
    Shapes, ProceduralMesh,
    ::testing::Values(
        ShapeCase{"box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 1.0f},
        ShapeCase{"sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 4.0f / 3 * kPi / 8},
        ShapeCase{"capsule", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, kPi / 4 + 4.0f / 3 * kPi / 8},
        ShapeCase{"cylinder", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, kPi / 4 * 2},
        ShapeCase{"cone", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, kPi / 4 / 3},
        ShapeCase{"wedge", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 0.5f},
        ShapeCase{"torus",
                  {-0.5f, -0.15f, -0.5f},
                  {0.5f, 0.15f, 0.5f},
                  2 * kPi* kPi * 0.35f * 0.15f * 0.15f},
        ShapeCase{"plane", {-5, 0, -5}, {5, 0, 5}, 0},
        ShapeCase{"quad", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeshLibrary, PlaneFacesUpAndWedgeRisesTowardsForward) {
  MeshLibrary meshes;
  const Mesh* plane = meshes.Get("plane");
  ASSERT_NE(plane, nullptr);
  for (const Vector3& n : plane->normals) EXPECT_EQ(n, Vector3::up);
  // The ramp's top edge is at the back (+z): the highest vertices all have z = +0.5.
  const Mesh* wedge = meshes.Get("ramp");
  ASSERT_NE(wedge, nullptr);
  for (const Vector3& p : wedge->positions) {
    if (p.y > 0.49f) {
      EXPECT_NEAR(p.z, 0.5f, 1e-5f);
    }
  }
}

class MeshFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("gb_mesh_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir / "meshes");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / "meshes" / name) << text;
  }
  std::filesystem::path dir;
};

TEST_F(MeshFiles, ObjIsMirroredIntoOurFrameAndKeepsFacingOutwards) {
  // A right-handed unit tetrahedron, counter-clockwise from outside in its own convention.
  Write("tetra.obj",
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
        "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
  MeshLibrary meshes(dir);
  const Mesh* m = meshes.Get("tetra");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->indices.size(), 12u);
  EXPECT_NEAR(m->boundsMin.z, -1.0f, 1e-6f);  // z mirrored
  EXPECT_NEAR(m->boundsMax.z, 0.0f, 1e-6f);
  EXPECT_NEAR(-SignedVolume(*m), 1.0f / 6, 1e-5f);
  // Normals computed for a file without any point away from the centre.
  const Vector3 centre(0.25f, 0.25f, -0.25f);
  for (size_t i = 0; i < m->positions.size(); ++i)
    EXPECT_GT(Vector3::Dot(m->normals[i], m->positions[i] - centre), 0.0f);
}

TEST_F(MeshFiles, JsonMeshLoadsAndBadNamesOrFilesReadAsUnknown) {
  Write("tri.json",
        R"({"positions": [0,0,0, 1,0,0, 0,0,1], "normals": [0,1,0, 0,1,0, 0,1,0],
            "indices": [0,2,1]})");
  Write("broken.json", R"({"positions": [0,0,0], "indices": [0,1,2]})");
  Write("notjson.obj", "f 1 2 3\n");
  std::ofstream(dir / "secret.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  MeshLibrary meshes(dir);
  const Mesh* tri = meshes.Get("tri");
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(tri->indices.size(), 3u);
  EXPECT_EQ(meshes.Get("broken"), nullptr);
  EXPECT_EQ(meshes.Get("notjson"), nullptr);
  EXPECT_EQ(meshes.Get("../secret"), nullptr);  // never outside data/meshes
  EXPECT_EQ(meshes.Get("nothing"), nullptr);
  const auto names = meshes.Names();
  EXPECT_NE(std::find(names.begin(), names.end(), "tri"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "torus"), names.end());
}

}  // namespace
}  // namespace gb
