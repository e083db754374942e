/*
 * Turns a camera's settings and its entity's pose into matrices, rays and point conversions
 * between world, viewport and screen space. The conversions meet in viewport space: screen points
 * are first mapped through the camera's rect, and the field of view and aspect then link viewport
 * to world. Screen size comes from the Renderer when the world has one, otherwise from the
 * headless constants. OnEnable stamps an order number that main() uses to choose between cameras
 * of equal depth.
 */
#include "platform/render/Camera.h"

#include <nlohmann/json.hpp>

#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/render/Renderer.h"

namespace gb {

namespace {
constexpr int kHeadlessWidth = 1280, kHeadlessHeight = 720;
}

void Camera::Reflect(TypeBuilder<Camera>& t) {
  t.Field("fieldOfView", &Camera::fieldOfView);
  t.Field("nearClipPlane", &Camera::nearClipPlane);
  t.Field("farClipPlane", &Camera::farClipPlane);
  t.Field("depth", &Camera::depth);
  t.Enum("clearFlags", &Camera::clearFlags, {"Skybox", "SolidColor", "Depth", "Nothing"});
  t.Field("backgroundColor", &Camera::backgroundColor);
  t.Field("rectPosition", &Camera::rectPosition);
  t.Field("rectSize", &Camera::rectSize);
  t.Field("cullingMask", &Camera::cullingMask);
}

Camera* Camera::main(const World& world) {
  Camera* best = nullptr;
  auto consider = [&best](Camera* c) {
    if (!c->isActiveAndEnabled() || !c->entity().CompareTag("MainCamera")) return;
    // On a full tie the camera met first stays, because both comparisons are strict.
    if (!best || c->depth > best->depth ||
        (c->depth == best->depth && c->enableOrder_ > best->enableOrder_))
      best = c;
  };
  // The renderer's own list saves a search through the whole world; both routes apply the same
  // test.
  if (Renderer* r = world.tryRenderer()) {
    for (Camera* c : r->cameras()) consider(c);
  } else {
    for (Camera* c : world.FindObjectsOfType<Camera>()) consider(c);
  }
  return best;
}

// The renderer hears of the camera from the world (World::Subscribe); only the order is kept here.
void Camera::OnEnable() {
  // Without a renderer the frame count stands in for the counter, so cameras enabled in the same
  // frame share a number. The added 1 keeps it above the initial 0.
  if (Renderer* r = world().tryRenderer())
    enableOrder_ = r->NextCameraEnableOrder();
  else
    enableOrder_ = static_cast<uint64_t>(world().time().frameCount) + 1;
}

Vector2 Camera::pixelSize() const {
  float w = kHeadlessWidth, h = kHeadlessHeight;
  if (Renderer* r = world().tryRenderer()) {
    w = static_cast<float>(r->screenWidth());
    h = static_cast<float>(r->screenHeight());
  }
  // At least one pixel each way, so aspect() never divides by zero. A rectSize of (0.5, 1) on 1280
  // x 720 gives 640 x 720.
  return {Mathf::Max(1.0f, w * rectSize.x), Mathf::Max(1.0f, h * rectSize.y)};
}

float Camera::aspect() const {
  const Vector2 s = pixelSize();
  return s.x / s.y;
}

Matrix4x4 Camera::projectionMatrix() const {
  return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Matrix4x4 Camera::worldToCameraMatrix() const {
  const Transform& t = transform();
  return Matrix4x4::LookAtView(t.position(), t.rotation());
}

Ray Camera::ViewportPointToRay(Vector3 viewport) const {
  // The physics module's ray, so a shot and a query through the same point always agree; it
  // starts on the near plane as engines have it.
  const Transform& t = transform();
  return CameraViewportRay(t.position(), t.rotation(), fieldOfView, aspect(),
                           {viewport.x, viewport.y}, nearClipPlane);
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const {
  float w = kHeadlessWidth, h = kHeadlessHeight;
  if (Renderer* r = world().tryRenderer()) {
    w = static_cast<float>(r->screenWidth());
    h = static_cast<float>(r->screenHeight());
  }
  const Vector2 size = pixelSize();
  // Removes the rect's offset, then divides by its size. With a 1280 wide screen and a rect
  // starting at 0.5 and 0.5 wide, x = 960 gives (960 - 640) / 640 = 0.5.
  return {(screen.x - rectPosition.x * w) / size.x, (screen.y - rectPosition.y * h) / size.y,
          screen.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 viewport) const {
  float w = kHeadlessWidth, h = kHeadlessHeight;
  if (Renderer* r = world().tryRenderer()) {
    w = static_cast<float>(r->screenWidth());
    h = static_cast<float>(r->screenHeight());
  }
  const Vector2 size = pixelSize();
  return {rectPosition.x * w + viewport.x * size.x, rectPosition.y * h + viewport.y * size.y,
          viewport.z};
}

Ray Camera::ScreenPointToRay(Vector3 screen) const {
  return ViewportPointToRay(ScreenToViewportPoint(screen));
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  const Transform& t = transform();
  // Into the camera's axes by position and rotation alone; the entity's scale plays no part.
  const Vector3 local = Quaternion::Inverse(t.rotation()) * (world - t.position());
  const float tanY = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
  const float tanX = tanY * aspect();
  // Points behind the camera still get a finite answer (mirrored, z negative), as engines do.
  const float z = Mathf::Abs(local.z) < 1e-6f ? 1e-6f : local.z;
  // The division gives -1..1 across the view, which is then moved to 0..1. With a 90 degree view,
  // aspect 1 and local (1, 0, 2), x is 1 / 2 * 0.5 + 0.5 = 0.75. The returned z is the true depth,
  // not the adjusted divisor.
  return {(local.x / (z * tanX)) * 0.5f + 0.5f, (local.y / (z * tanY)) * 0.5f + 0.5f, local.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
  const float tanY = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
  const float tanX = tanY * aspect();
  // Undoes the projection at the given depth: with a 90 degree view and aspect 1, viewport x 0.75
  // at z 2 gives (1.5 - 1) * 1 * 2 = 1. At z 0 every point falls on the camera itself.
  const Vector3 local((viewport.x * 2 - 1) * tanX * viewport.z,
                      (viewport.y * 2 - 1) * tanY * viewport.z, viewport.z);
  return transform().TransformPoint(local);
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

}  // namespace gb
