// Camera: draws the world from its entity's pose. The main camera is the active, enabled one
// tagged "MainCamera" (the highest depth wins, then the one enabled last).
//
//   Camera* cam = Camera::main(world());
//   cam->fieldOfView = 15;                              // sniper zoom, degrees
//   Ray ray = cam->ViewportPointToRay({0.5f, 0.5f, 0});  // through the screen centre
//   Vector3 p = cam->WorldToScreenPoint(head);          // pixels from bottom-left, z in metres
//
// Viewport points run 0..1 across the camera's rect from its bottom-left corner; screen points
// are pixels from the window's bottom-left corner (as the mouse and the UI have them). Without a
// Renderer (headless tests) the screen is taken to be 1280 x 720.
#pragma once

#include "platform/core/Math.h"
#include "platform/core/Ray.h"
#include "platform/engine/Component.h"

namespace gb {

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

class Camera : public Component {
  GB_COMPONENT(Camera, Component)
 public:
  float fieldOfView = 60;      // degrees, vertical
  float nearClipPlane = 0.3f;  // m
  float farClipPlane = 1000;   // m
  float depth = 0;             // drawing order: lower first, higher on top
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor = Color(0.19f, 0.30f, 0.47f);  // for SolidColor
  Vector2 rectPosition{0, 0};  // viewport rect on the screen, 0..1 from bottom-left
  Vector2 rectSize{1, 1};
  int cullingMask = -1;  // a bit per entity layer that this camera draws

  // The main camera of the world, or null.
  static Camera* main(const World& world);

  // Pixel size of this camera's rect on the current screen.
  Vector2 pixelSize() const;
  float aspect() const;
  Matrix4x4 projectionMatrix() const;
  Matrix4x4 worldToCameraMatrix() const;

  Ray ViewportPointToRay(Vector3 viewport) const;
  Ray ScreenPointToRay(Vector3 screen) const;
  // x, y in pixels / viewport units; z the distance in front of the camera along its forward (m;
  // negative behind it).
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 WorldToViewportPoint(Vector3 world) const;
  // z is the distance in front of the camera (m).
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;

  void OnEnable() override;
  uint64_t enableOrder() const { return enableOrder_; }

  static void Reflect(TypeBuilder<Camera>& t);

 private:
  uint64_t enableOrder_ = 0;
};

}  // namespace gb
