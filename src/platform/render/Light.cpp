/*
 * Registers Light and RenderSettings components with the world's renderer while they are enabled
 * and takes them out again on disable; in a world without a renderer both steps do nothing.
 */
#include "platform/render/Light.h"

#include "platform/engine/World.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Renderer.h"

namespace gb {

void Light::OnEnable() {
  if (Renderer* r = world().tryRenderer()) r->Register(this);
}

void Light::OnDisable() {
  if (Renderer* r = world().tryRenderer()) r->Unregister(this);
}

void RenderSettings::OnEnable() {
  if (Renderer* r = world().tryRenderer()) r->Register(this);
}

void RenderSettings::OnDisable() {
  if (Renderer* r = world().tryRenderer()) r->Unregister(this);
}

}  // namespace gb
