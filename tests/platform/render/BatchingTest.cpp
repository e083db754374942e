// Instanced batches across frames: when culling changes which (mesh, material) pairs are in view,
// every renderer must still be drawn with its own mesh and material.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RenderFixture.h"

namespace gb::test {
namespace {

class BatchingTest : public RenderFixture {
 protected:
  // A camera on a black background with no light: the unlit materials show their own colour.
  Camera* AddDarkCamera(Vector3 position, Quaternion rotation = Quaternion::identity) {
    Camera* cam = AddCamera(position, rotation);
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color::black;
    return cam;
  }
  // The pixel where a world point lands, or false when it is behind the camera or off screen.
  bool PixelAt(const Camera& cam, Vector3 world, Color* out, int margin = 4) {
    const Vector3 s = cam.WorldToScreenPoint(world);
    const int x = static_cast<int>(std::lround(s.x)), y = static_cast<int>(std::lround(s.y));
    if (s.z <= 0 || x < margin || y < margin || x >= window->width() - margin ||
        y >= window->height() - margin)
      return false;
    *out = renderer->ReadPixel(x, y);
    return true;
  }
};

std::string Describe(Color c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The colour an unlit material of the test data shows (sRGB), or black for the background.
bool Looks(Color c, Color want) {
  return std::fabs(c.r - want.r) < 0.15f && std::fabs(c.g - want.g) < 0.15f &&
         std::fabs(c.b - want.b) < 0.15f;
}

const Color kRed(1, 0, 0), kGreen(0, 1, 0), kBlue(0, 0, 1), kWhite(1, 1, 1), kBlack(0, 0, 0);

TEST_F(BatchingTest, ABoxLeavingTheViewLeavesTheOtherPairsTheirOwnMaterials) {
  // Red, green, red in a row. Moving the first red box behind the camera changes which pair
  // is batched first; the green box must stay green and the second red box red.
  const Camera* cam = AddDarkCamera({0, 0, 0});
  MeshRenderer* red1 = AddMesh("box", "flatRed", {-1.5f, 0, 5});
  AddMesh("box", "flatGreen", {0, 0, 5});
  AddMesh("box", "flatRed", {1.5f, 0, 5});
  struct Look {
    Vector3 at;
    Color want;
  };
  auto check = [&](const char* when, const std::vector<Look>& looks) {
    for (const Look& l : looks) {
      Color c;
      ASSERT_TRUE(PixelAt(*cam, l.at, &c)) << when;
      EXPECT_TRUE(Looks(c, l.want))
          << when << ": at x " << l.at.x << " got " << Describe(c) << " want " << Describe(l.want);
    }
  };
  Frame();
  check("all in view", {{{-1.5f, 0, 4.5f}, kRed}, {{0, 0, 4.5f}, kGreen}, {{1.5f, 0, 4.5f}, kRed}});
  EXPECT_EQ(renderer->stats().meshDrawCalls, 2);

  red1->transform().SetPosition({-1.5f, 0, -5});
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    check("first red behind the camera",
          {{{-1.5f, 0, 4.5f}, kBlack}, {{0, 0, 4.5f}, kGreen}, {{1.5f, 0, 4.5f}, kRed}});
    EXPECT_EQ(renderer->stats().meshDrawCalls, 2);
    EXPECT_EQ(renderer->stats().renderersCulled, 1);
  }

  // And back again: three renderers in two batches.
  red1->transform().SetPosition({-1.5f, 0, 5});
  Frame();
  check("all in view again",
        {{{-1.5f, 0, 4.5f}, kRed}, {{0, 0, 4.5f}, kGreen}, {{1.5f, 0, 4.5f}, kRed}});
  EXPECT_EQ(renderer->stats().renderersDrawn, 3);
}

TEST_F(BatchingTest, TurningOnTheSpotDrawsEveryRendererWithItsOwnMeshAndMaterial) {
  // Eight renderers in a ring round the camera, four (mesh, material) pairs with each pair
  // twice; a full turn in 10 degree steps brings pairs into and out of view every few frames.
  // Each frame, every renderer in view must show its material at its centre, and its mesh at a
  // point that a box covers and a sphere does not.
  Camera* cam = AddDarkCamera({0, 0, 0});
  struct Item {
    const char* mesh;
    const char* material;
    Color want;
    Vector3 centre;
  };
  const char* meshes[] = {"box", "sphere", "box", "sphere"};
  const char* materials[] = {"flatRed", "flatGreen", "flatBlue", "glow"};
  const Color colours[] = {kRed, kGreen, kBlue, kWhite};
  const float radius = 3;
  std::vector<Item> items;
  for (int k = 0; k < 8; ++k) {
    // Pairs in the order 0 1 2 3 1 0 3 2, so neighbours round the ring differ.
    static const int kPair[] = {0, 1, 2, 3, 1, 0, 3, 2};
    const int p = kPair[k];
    const float angle = static_cast<float>(k) * 45 * Mathf::Deg2Rad;
    const Vector3 c(radius * std::sin(angle), 0, radius * std::cos(angle));
    MeshRenderer* r = AddMesh(meshes[p], materials[p], c);
    r->transform().LookAt({0, 0, 0});  // a box shows the camera a face square on
    items.push_back({meshes[p], materials[p], colours[p], c});
  }

  int checked = 0;
  for (int step = 0; step <= 40; ++step) {
    const float yaw = static_cast<float>(step) * 10;
    cam->transform().SetEulerAngles({0, yaw, 0});
    Frame();
    for (const Item& it : items) {
      const Vector3 toCamera = (Vector3::zero - it.centre).normalized();
      Color centre;
      if (!PixelAt(*cam, it.centre + toCamera * 0.5f, &centre, 60)) continue;
      ++checked;
      EXPECT_TRUE(Looks(centre, it.want)) << "yaw " << yaw << ": " << it.mesh << "/" << it.material
                                          << " at its centre shows " << Describe(centre);
      // Diagonally off the line of sight, 2.5 degrees (some 10 pixels) inside a box's face (0.5 m
      // half-size, 2.5 m away) and outside a sphere's outline (radius 0.5 m, 3 m away) either way.
      const bool box = std::string(it.mesh) == "box";
      const Vector3 across = Vector3::Cross(Vector3::up, toCamera).normalized();
      const Vector3 off = (across + Vector3::up) * (box ? 0.38f : 0.45f);
      Color corner;
      ASSERT_TRUE(PixelAt(*cam, it.centre + toCamera * (box ? 0.5f : 0.0f) + off, &corner, 0));
      EXPECT_TRUE(Looks(corner, box ? it.want : kBlack))
          << "yaw " << yaw << ": " << it.mesh << "/" << it.material << " off its centre shows "
          << Describe(corner) << (box ? ", not its box face" : ", not the background");
    }
  }
  EXPECT_GT(checked, 30);  // every renderer was seen in several frames
}

TEST_F(BatchingTest, AShadowCasterLeavingKeepsTheOtherCastersTheirOwnMeshes) {
  // Casters registered sphere, box, sphere. The first sphere moves far out of the light's view;
  // the box must still cast a box's shadow (a corner of which a sphere's shadow would not
  // cover).
  AddCamera({0, 8, 0}, Quaternion::Euler(90, 0, 0));
  AddSun({45, 0, 0});
  AddMesh("plane", nullptr, {0, 0, 0});
  MeshRenderer* sphereA = AddMesh("sphere", nullptr, {3, 1.5f, -3});
  AddMesh("box", nullptr, {0, 1.5f, 0});
  AddMesh("sphere", nullptr, {-3, 1.5f, -3});
  Camera* cam = Camera::main(*world);
  ASSERT_NE(cam, nullptr);
  auto at = [&](Vector3 p) {
    Color c;
    EXPECT_TRUE(PixelAt(*cam, p, &c));
    return c.r;
  };
  // The sun falls 45 degrees towards +z: the box (y 1..2) shades z 0.5..2.5, |x| < 0.5; a
  // sphere in its place would shade only an ellipse round (0, 1.5), 0.5 by 0.71 m.
  const Vector3 boxCorner(0.35f, 0, 0.75f), lit(0.35f, 0, -3.5f);
  for (int frame = 0; frame < 4; ++frame) {
    if (frame == 2) sphereA->transform().SetPosition({500, 1.5f, 500});
    Frame();
    const float shadowed = at(boxCorner), open = at(lit);
    EXPECT_LT(shadowed, open * 0.7f)
        << "frame " << frame << ": box shadow corner " << shadowed << ", lit ground " << open;
  }
}

}  // namespace
}  // namespace gb::test
