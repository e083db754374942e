// A world with a renderer drawing into one real window under Xvfb, shared by the render tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/Assets.h"
#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderTypes.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"

namespace gb::test {

inline const char* RenderTestData() {
  return GRAVBOX_TEST_DIR "/platform/render/data";
}

// One window for the whole test program (opening GL contexts is slow on software GL), closed
// by the test environment before the program exits so the GL driver's threads are gone before
// static objects are torn down.
class SharedWindow {
 public:
  static Window* Get(std::string* error) {
    if (!tried()) {
      tried() = true;
      WindowOptions o;
      o.title = "gravbox render tests";
      o.width = 320;
      o.height = 240;
      o.vsync = false;
      o.resizable = false;
      window() = Window::Create(o, &why());
    }
    if (error) *error = why();
    return window().get();
  }
  static void Close() { window().reset(); }

 private:
  static std::unique_ptr<Window>& window() {
    static std::unique_ptr<Window> w;
    return w;
  }
  static std::string& why() {
    static std::string s;
    return s;
  }
  static bool& tried() {
    static bool t = false;
    return t;
  }
};

class RenderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    window = SharedWindow::Get(&error);
    // Render tests must fail loudly, never skip, when GL cannot start.
    ASSERT_NE(window, nullptr) << "OpenGL could not start (run under xvfb-run): " << error;
    assets = std::make_unique<Assets>(RenderTestData());
    RegisterRenderTypes(assets->types());
    materials = std::make_unique<MaterialLibrary>(*assets);
    world = std::make_unique<World>(WorldOptions{.name = "render-test"}, *assets);
    renderer = Renderer::Install(*world, window, materials.get());
    ASSERT_TRUE(renderer->ok()) << renderer->error();
  }
  void TearDown() override {
    world.reset();
    materials.reset();
    assets.reset();
  }

  Camera* AddCamera(Vector3 position, Quaternion rotation = Quaternion::identity) {
    Entity* e = world->CreateEntity("Main Camera");
    e->SetTag("MainCamera");
    e->transform().SetPositionAndRotation(position, rotation);
    return e->AddComponent<Camera>();
  }
  Light* AddSun(Vector3 euler = {50, -30, 0}) {
    Entity* e = world->CreateEntity("Sun");
    e->transform().SetEulerAngles(euler);
    return e->AddComponent<Light>();
  }
  MeshRenderer* AddMesh(const char* mesh, const char* material, Vector3 position,
                        Vector3 scale = Vector3::one) {
    Entity* e = world->CreateEntity(mesh);
    e->transform().SetPosition(position);
    e->transform().SetLocalScale(scale);
    auto* r = e->AddComponent<MeshRenderer>();
    r->SetMesh(mesh);
    if (material) r->SetMaterial(MaterialRef(material));
    return r;
  }
  void Frame() { world->Tick(1.0f / 60); }
  Color Centre() { return renderer->ReadPixel(window->width() / 2, window->height() / 2); }

  Window* window = nullptr;
  std::unique_ptr<Assets> assets;
  std::unique_ptr<MaterialLibrary> materials;
  std::unique_ptr<World> world;
  Renderer* renderer = nullptr;
};

}  // namespace gb::test
