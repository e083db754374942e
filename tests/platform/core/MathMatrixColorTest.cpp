// Matrices (poses, projections, inverse) and colours.
#include <gtest/gtest.h>

#include "MathTestUtil.h"
#include "platform/core/Math.h"
#include "platform/core/Random.h"

namespace gb {
namespace {

using test::Near;

// Checks matrices against the vector and quaternion arithmetic they stand for, and colours against
// a table of texts. Poses are compared with scale, rotation and translation done by hand, and
// projections and views by where known points land. MaxDifference reduces two matrices to their
// largest element gap, so a single bound covers all 16 entries. Products with an inverse go
// through it and are held against the identity. The colour tests look at the returned flag and the
// output argument together, because a rejected text must leave the output alone.
float MaxDifference(const Matrix4x4& a, const Matrix4x4& b) {
  float worst = 0;
  for (int i = 0; i < 16; ++i) worst = Mathf::Max(worst, std::fabs(a.m[i] - b.m[i]));
  return worst;
}

TEST(Matrix4x4, TrsAppliesScaleThenRotationThenTranslation) {
  const Vector3 t(1, 2, 3), s(2, 3, 4);
  const Quaternion r = Quaternion::Euler(10, 70, -30);
  // The uneven scale and the turn about three axes make the order visible: p is first scaled to
  // (1, -3, 8), then rotated, then moved by t. Swapping any two steps would give another point.
  const Matrix4x4 m = Matrix4x4::TRS(t, r, s);
  const Vector3 p(0.5f, -1, 2);
  EXPECT_TRUE(Near(m.MultiplyPoint3x4(p), r * Vector3::Scale(p, s) + t, 1e-4f));
  EXPECT_TRUE(Near(m.MultiplyPoint(p), r * Vector3::Scale(p, s) + t, 1e-4f));
  // MultiplyVector treats p as a direction, so t is missing from the expected value.
  EXPECT_TRUE(Near(m.MultiplyVector(p), r * Vector3::Scale(p, s), 1e-4f));
  EXPECT_EQ(m.at(0, 3), 1.0f);  // column-major: translation in the last column
  // Row 0 of column 3 sits at index 3 * 4 + 0 = 12 in the flat array.
  EXPECT_EQ(m.m[12], 1.0f);
}

TEST(Matrix4x4, ProductComposesAndInverseRoundTrips) {
  // The fixed seed keeps the sequence repeatable, so the index printed by a failure leads back to
  // the same matrices.
  Random random(3);
  for (int i = 0; i < 200; ++i) {
    // Scales start at 0.1 because a factor of zero would leave the matrix without an inverse.
    const Matrix4x4 a = Matrix4x4::TRS(
        random.InsideUnitSphere() * 50, random.Rotation(),
        Vector3(random.Range(0.1f, 5.0f), random.Range(0.1f, 5.0f), random.Range(0.1f, 5.0f)));
    const Matrix4x4 b =
        Matrix4x4::TRS(random.InsideUnitSphere() * 5, random.Rotation(), Vector3::one);
    const Vector3 p = random.InsideUnitSphere() * 10;
    // In a * b the right factor acts first. The tolerance is looser here because coordinates can
    // pass 100: b gives lengths up to 15, a scales them by up to 5 and adds up to 50.
    ASSERT_TRUE(Near((a * b).MultiplyPoint(p), a.MultiplyPoint(b.MultiplyPoint(p)), 1e-3f));
    ASSERT_LT(MaxDifference(a * a.inverse(), Matrix4x4::identity), 1e-4f) << i;
    ASSERT_LT(MaxDifference(a.inverse() * a, Matrix4x4::identity), 1e-4f) << i;
  }
  // A projection does not end in the row (0, 0, 0, 1), so an inverse that handled only poses would
  // fail here.
  const Matrix4x4 projection = Matrix4x4::Perspective(60, 16.0f / 9, 0.3f, 1000);
  EXPECT_LT(MaxDifference(projection * projection.inverse(), Matrix4x4::identity), 1e-4f);

  // The zero y scale flattens space and makes the determinant 0. The inverse is then the zero
  // matrix, not infinities or NaN.
  Matrix4x4 singular = Matrix4x4::TRS(Vector3::one, Quaternion::identity, Vector3(1, 0, 1));
  for (float v : singular.inverse().m) EXPECT_EQ(v, 0.0f);
}

TEST(Matrix4x4, PerspectiveMapsNearAndFarToMinusOneAndOne) {
  const float fov = 60, aspect = 2, zNear = 0.5f, zFar = 200;
  const Matrix4x4 p = Matrix4x4::Perspective(fov, aspect, zNear, zFar);
  // The field of view is vertical: half of 60 degrees gives tan(30) = 0.577 per unit of depth, and
  // the aspect of 2 doubles that sideways. At depth 10 the corner is about (11.55, 5.77).
  const float halfHeight = std::tan(fov * 0.5f * Mathf::Deg2Rad);
  EXPECT_NEAR(p.MultiplyPoint(Vector3(0, 0, zNear)).z, -1, 1e-5f);
  EXPECT_NEAR(p.MultiplyPoint(Vector3(0, 0, zFar)).z, 1, 1e-4f);
  // The frustum's top right corner at any depth lands on (1, 1).
  for (float z : {zNear, 10.0f, zFar}) {
    // Reaching 1 at every depth needs the division by w in MultiplyPoint.
    const Vector3 corner = p.MultiplyPoint(Vector3(z * halfHeight * aspect, z * halfHeight, z));
    EXPECT_NEAR(corner.x, 1, 1e-4f);
    EXPECT_NEAR(corner.y, 1, 1e-4f);
  }
  // Clip w is the view depth: points in front have w > 0.
  EXPECT_NEAR((p * Vector4(0, 0, 7, 1)).w, 7, 1e-5f);
  // Depth is not linear but must keep its order: with these planes, z = 1 maps to about 0.00 and z
  // = 2 to about 0.50.
  EXPECT_LT(p.MultiplyPoint(Vector3(0, 0, 1)).z, p.MultiplyPoint(Vector3(0, 0, 2)).z);

  const Matrix4x4 o = Matrix4x4::Orthographic(-4, 4, -2, 2, 1, 9);
  // The box runs from -4 to 4, -2 to 2 and 1 to 9. Its two opposite corners pin both scale and
  // offset on each axis.
  EXPECT_TRUE(Near(o.MultiplyPoint(Vector3(-4, -2, 1)), Vector3(-1, -1, -1)));
  EXPECT_TRUE(Near(o.MultiplyPoint(Vector3(4, 2, 9)), Vector3(1, 1, 1)));
}

TEST(Matrix4x4, LookAtViewPutsTheCameraAtTheOriginLookingAlongZ) {
  const Vector3 eye(5, 2, -3);
  const Quaternion rotation = Quaternion::Euler(20, 135, 0);
  const Matrix4x4 view = Matrix4x4::LookAtView(eye, rotation);
  EXPECT_TRUE(Near(view.MultiplyPoint(eye), Vector3::zero, 1e-4f));
  EXPECT_TRUE(
      Near(view.MultiplyPoint(eye + rotation * Vector3::forward * 4), Vector3(0, 0, 4), 1e-4f));
  // One step along the camera's own right or up must land on the plain axis, which rules out a
  // rolled or mirrored view.
  EXPECT_TRUE(Near(view.MultiplyPoint(eye + rotation * Vector3::right), Vector3::right, 1e-4f));
  EXPECT_TRUE(Near(view.MultiplyPoint(eye + rotation * Vector3::up), Vector3::up, 1e-4f));
  EXPECT_LT(MaxDifference(view, Matrix4x4::TRS(eye, rotation, Vector3::one).inverse()), 1e-4f);
}

TEST(Color, ParseAcceptsHexAndNames) {
  // Six digits leave alpha at 1 and eight set it, as 80 hex gives 128 / 255. Names ignore case.
  // The failing rows cover wrong digit counts, a non-hex digit, a trailing space, a missing #, an
  // unknown name, a mere prefix of a name and empty text; their expected colour is not read.
  const struct {
    const char* text;
    bool ok;
    Color expected;
  } cases[] = {
      {"#FF0000", true, Color::red},
      {"#00ff0080", true, Color(0, 1, 0, 128 / 255.0f)},
      {"#000000", true, Color::black},
      {"#FFFFFF00", true, Color(1, 1, 1, 0)},
      {"#336699", true, Color(0.2f, 0.4f, 0.6f)},
      {"red", true, Color::red},
      {"Grey", true, Color::grey},
      {"gray", true, Color(0.5f, 0.5f, 0.5f)},
      {"YELLOW", true, Color(1, 0.92156863f, 0.015686275f)},
      {"clear", true, Color(0, 0, 0, 0)},
      {"orange", true, Color(1, 165 / 255.0f, 0)},
      {"white", true, Color::white},
      {"cyan", true, Color(0, 1, 1)},
      {"magenta", true, Color(1, 0, 1)},
      {"#12345", false, {}},
      {"#1234567", false, {}},
      {"#GG0000", false, {}},
      {"#FF0000 ", false, {}},
      {"FF0000", false, {}},
      {"purple", false, {}},
      {"re", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    // No row expects this colour, so a failed parse that wrote to the output would show.
    Color out(0.25f, 0.25f, 0.25f, 0.25f);
    EXPECT_EQ(Color::Parse(c.text, out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NEAR(out.r, c.expected.r, 1e-6f) << c.text;
      EXPECT_NEAR(out.g, c.expected.g, 1e-6f) << c.text;
      EXPECT_NEAR(out.b, c.expected.b, 1e-6f) << c.text;
      EXPECT_NEAR(out.a, c.expected.a, 1e-6f) << c.text;
    } else {
      EXPECT_EQ(out, Color(0.25f, 0.25f, 0.25f, 0.25f)) << "changed by " << c.text;
    }
  }
  Color out;
  // A null pointer counts as text that does not parse.
  EXPECT_FALSE(Color::Parse(static_cast<const char*>(nullptr), out));
  EXPECT_TRUE(Color::Parse(std::string("blue"), out));
  EXPECT_EQ(out, Color::blue);
}

TEST(Color, LerpClampsT) {
  EXPECT_EQ(Color::Lerp(Color::black, Color::white, 0.5f), Color(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(Color::Lerp(Color::black, Color::white, 4), Color::white);
  // Alpha is interpolated and clamped with the other channels: t = -1 acts as 0 and keeps the
  // start's alpha of 0.
  EXPECT_EQ(Color::Lerp(Color::clear, Color::red, -1), Color::clear);
}

}  // namespace
}  // namespace gb
