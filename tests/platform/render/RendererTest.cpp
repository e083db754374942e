// The 3D renderer on real GL: pixels of what it draws, batching and culling counts.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "RenderFixture.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/FrontEnd.h"
#include "platform/render/GlResources.h"
#include "platform/render/ImageIo.h"
#include "platform/render/Shaders.h"

namespace gb::test {
namespace {

class RendererTest : public RenderFixture {};

TEST_F(RendererTest, RedBoxInFrontOfTheCameraGivesARedCentrePixel) {
  AddCamera({0, 0, 0});
  AddSun();
  AddMesh("box", "red", {0, 0, 3});
  Frame();
  const Color c = Centre();
  EXPECT_GT(c.r, 0.5f);
  EXPECT_LT(c.g, 0.15f);
  EXPECT_LT(c.b, 0.15f);
}

}  // namespace
}  // namespace gb::test

namespace gb::test {
namespace {

TEST_F(RendererTest, BoxAboveTheGroundCastsAShadowAlongTheLight) {
  // Seen from straight above; the sun shines down at 45 degrees towards +z, so the shadow of a
  // box floating 1 m up lands about 1.5 m towards +z from it.
  AddCamera({0, 8, 0}, Quaternion::Euler(90, 0, 0));
  AddSun({45, 0, 0});
  AddMesh("plane", nullptr, {0, 0, 0});
  AddMesh("box", nullptr, {0, 1.5f, 0});
  Frame();
  Camera* cam = Camera::main(*world);
  ASSERT_NE(cam, nullptr);
  auto at = [&](Vector3 p) {
    const Vector3 s = cam->WorldToScreenPoint(p);
    return renderer->ReadPixel(static_cast<int>(s.x), static_cast<int>(s.y));
  };
  const Color shadowed = at({0, 0, 1.8f}), lit = at({0, 0, -1.8f});
  EXPECT_LT(shadowed.r, lit.r * 0.7f) << "shadowed " << shadowed.r << " lit " << lit.r;
  EXPECT_GT(renderer->stats().shadowDrawCalls, 0);

  // With shadows off (quality Low) the same spot is as bright as the lit one.
  renderer->quality().SetQualityLevel(0);
  Frame();
  EXPECT_NEAR(at({0, 0, 1.8f}).r, at({0, 0, -1.8f}).r, 0.03f);
  EXPECT_EQ(renderer->stats().shadowDrawCalls, 0);
}

}  // namespace
}  // namespace gb::test

namespace gb::test {
namespace {

TEST_F(RendererTest, InstancingDrawsEachMeshMaterialPairOnceAndCullsWhatIsOutOfView) {
  AddCamera({0, 0, -10});
  AddSun();
  // 3 pairs in view: red boxes, green boxes, red spheres; one red box behind the camera.
  for (int i = 0; i < 6; ++i) AddMesh("box", i % 2 ? "green" : "red", {i - 2.5f, 1, 0});
  for (int i = 0; i < 4; ++i) AddMesh("sphere", "red", {i - 1.5f, -1, 0});
  AddMesh("box", "red", {0, 0, -30});
  Frame();
  const RenderStats& on = renderer->stats();
  EXPECT_EQ(on.meshDrawCalls, 3);
  EXPECT_EQ(on.renderersDrawn, 10);
  EXPECT_EQ(on.renderersCulled, 1);
  EXPECT_GT(on.shadowDrawCalls, 0);
  EXPECT_LE(on.shadowDrawCalls, 2);  // by mesh: boxes and spheres

  renderer->instancing = false;
  Frame();
  EXPECT_EQ(renderer->stats().meshDrawCalls, 10);
}

TEST_F(RendererTest, OnlyOutsideFacesAreDrawnSoTheWindingFacesOutwards) {
  // From inside a box nothing of it shows (its faces point away); from outside it does.
  Camera* cam = AddCamera({0, 0, 0});
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = Color::black;
  cam->nearClipPlane = 0.05f;
  AddMesh("box", "glow", {0, 0, 0}, {3, 3, 3});
  Frame();
  EXPECT_LT(Centre().r, 0.05f);
  cam->transform().SetPosition({0, 0, -5});
  Frame();
  EXPECT_GT(Centre().r, 0.9f);
}

TEST_F(RendererTest, EveryShaderAlsoCompilesAsGlslEs300) {
  if (!epoxy_has_gl_extension("GL_ARB_ES3_compatibility"))
    GTEST_SKIP() << "this GL cannot compile GLSL ES 3.00 shaders (no GL_ARB_ES3_compatibility)";
  namespace s = shaders;
  const std::pair<const char*, const char*> programs[] = {
      {s::kMeshVertex, s::kMeshFragment},
      {s::kShadowVertex, s::kShadowFragment},
      {s::kSkyVertex, s::kSkyFragment},
      {s::kParticleVertex, s::kParticleFragment},
      {s::kBlitVertex, s::kBlitFragment}};
  for (const auto& [vs, fs] : programs) {
    for (bool gles : {false, true}) {
      ShaderProgram p;
      std::string error;
      EXPECT_TRUE(p.Build(vs, fs, gles, &error)) << (gles ? "ES: " : "GL: ") << error;
    }
  }
}

TEST_F(RendererTest, ScheduledScreenshotWritesThePngOfTheFrameAndAsksToQuit) {
  AddCamera({0, 0, 0});
  AddSun();
  AddMesh("box", "red", {0, 0, 3});
  FrontEnd front(*window, *world);
  const auto path =
      std::filesystem::temp_directory_path() / ("gb_shot_" + std::to_string(::getpid()) + ".png");
  front.ScheduleScreenshot(path, 3);
  int frames = 0;
  TextureImage expected;
  while (!front.quitRequested() && frames < 10) {
    front.PumpEvents();
    Frame();
    expected = renderer->ReadPixels();
    front.Present();
    ++frames;
  }
  EXPECT_EQ(frames, 3);
  ASSERT_TRUE(front.screenshotResult());
  TextureImage png;
  std::string error;
  ASSERT_TRUE(ReadImageFile(path, png, &error)) << error;
  std::filesystem::remove(path);
  ASSERT_EQ(png.width, window->width());
  ASSERT_EQ(png.height, window->height());
  EXPECT_EQ(png.rgba, expected.rgba);
  // The red box is in the middle.
  const uint8_t* centre =
      &png.rgba[(static_cast<size_t>(png.height / 2) * png.width + png.width / 2) * 4];
  EXPECT_GT(centre[0], 128);
  EXPECT_LT(centre[1], 40);
}

TEST_F(RendererTest, LowerQualityDrawsTheWorldAtALowerRenderScale) {
  AddCamera({0, 0, 0});
  // A thin bright bar one pixel wide: scaled down, it blurs and loses brightness.
  Camera* cam = Camera::main(*world);
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = Color::black;
  const float dist = 5;
  const float pixel = 2 * dist * std::tan(30 * Mathf::Deg2Rad) / window->height();
  AddMesh("box", "glow", {pixel * 0.5f, 0, dist}, {pixel, 10, 0.01f});
  renderer->quality().SetQualityLevel(2);
  Frame();
  const float sharp = Centre().r;
  renderer->quality().SetQualityLevel(0);  // render scale 0.5
  Frame();
  const float soft = Centre().r;
  EXPECT_GT(sharp, 0.9f);
  EXPECT_LT(soft, 0.8f);
}

}  // namespace
}  // namespace gb::test

namespace gb::test {
namespace {

TEST_F(RendererTest, InterpolatingBodiesAreDrawnAtThePhysicsBlendedPoseWithTheirChildren) {
  InstallPhysics(*world);
  AddCamera({0, 0, -10});
  Entity* body = world->CreateEntity("Falling");
  body->transform().SetPosition({0, 5, 0});
  auto* rb = body->AddComponent<Rigidbody>();
  rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
  Entity* part = world->CreateEntity("Part", body);
  part->transform().SetLocalPosition({1, 0, 0});
  auto* r = part->AddComponent<MeshRenderer>();
  for (int i = 0; i < 10; ++i) world->Tick(0.013f);  // frames out of step with the 0.02 s steps
  Physics* physics = world->tryPhysics();
  Vector3 pos;
  Quaternion rot;
  ASSERT_TRUE(physics->InterpolatedPose(*body, physics->InterpolationAlpha(), pos, rot));
  ASSERT_GT(Vector3::Distance(pos, body->transform().position()), 1e-3f);  // the blend shows
  EXPECT_NEAR(Vector3::Distance(r->bounds().center(), pos + Vector3(1, 0, 0)), 0, 1e-3f);

  rb->SetInterpolation(RigidbodyInterpolation::None);
  world->Tick(0.013f);
  EXPECT_NEAR(Vector3::Distance(r->bounds().center(), part->transform().position()), 0, 1e-4f);
}

}  // namespace
}  // namespace gb::test
