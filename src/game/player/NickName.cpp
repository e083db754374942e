// The name label: a billboard entity and, where it can be seen, an outlined label on screen.
#include "game/player/NickName.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/engine/World.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/ui/UiSystem.h"

namespace gb::game {

namespace {
constexpr float kNickNameScreenHeight = 720;      // pixels the font sizes are given for
constexpr float kNickNameRectWidth = 400;         // pixels: room for a 64-byte nickname
constexpr int kNickNameMaxSkippedCharacters = 8;  // characters a sight line may pass through
constexpr float kNickNameRayStep = 0.01f;         // m past a character before the ray goes on
}  // namespace

void NickName::Reflect(TypeBuilder<NickName>& t) {
  t.Property("nickname", &NickName::nickname, &NickName::SetNickname);
}

int NickName::FontSizeAt(float distance) {
  const float t =
      std::clamp((distance - kNearDistance) / (kMaxDistance - kNearDistance), 0.0f, 1.0f);
  return static_cast<int>(std::lround(kNearFontSize + (kFarFontSize - kNearFontSize) * t));
}

bool NickName::HiddenByGeometry(const Vector3& eye, const Vector3& label) const {
  Physics* physics = world().tryPhysics();
  if (!physics) return false;
  const Vector3 to = label - eye;
  float remaining = to.magnitude();
  if (remaining < 1e-3f) return false;
  const Vector3 dir = to / remaining;
  // Characters never hide a label: neither the labelled one nor the local player's own, whose
  // back is often between the camera and the others; the ray goes on past them. Triggers are
  // not solid. A few characters in a row at most, then the label counts as seen.
  Vector3 from = eye;
  for (int i = 0; i < kNickNameMaxSkippedCharacters; ++i) {
    const std::optional<RaycastHit> hit =
        physics->Raycast(from, dir, remaining, kAllLayers, QueryTriggers::Ignore);
    if (!hit || !hit->entity) return false;
    const Entity* root = hit->entity->root();
    const bool character = hit->entity->tag() == "Player" || (root && root->tag() == "Player");
    if (!character) return true;
    const float step = hit->distance + kNickNameRayStep;
    from += dir * step;
    remaining -= step;
    if (remaining <= 0) return false;
  }
  return false;
}

void NickName::LateUpdate() {
  if (world().options().unobserved) return;  // a label nobody reads
  const Camera* cam = Camera::main(world());
  if (!cam) return;
  const Vector3 eye = cam->transform().position();
  const Vector3 at = transform().position();
  const Vector3 to = at - eye;
  const float distance = to.magnitude();
  // Facing away from the camera along the line of sight: text on the entity reads the right way.
  if (distance > 1e-4f) transform().SetRotation(Quaternion::LookRotation(to / distance));

  if (nickname_.empty() || distance > kMaxDistance) return;
  UiSystem* ui = world().tryUi();
  if (!ui) return;
  const Vector3 screen = cam->WorldToScreenPoint(at);
  if (screen.z <= cam->nearClipPlane) return;  // behind the camera (or in its face)
  const Vector2 view = cam->pixelSize();
  if (screen.x < -kNickNameRectWidth || screen.x > view.x + kNickNameRectWidth || screen.y < 0 ||
      screen.y > view.y * 1.2f)
    return;  // nowhere near the screen
  if (HiddenByGeometry(eye, at)) return;

  const float scale = view.y > 0 ? view.y / kNickNameScreenHeight : 1.0f;
  const int size = std::max(1, static_cast<int>(std::lround(FontSizeAt(distance) * scale)));
  UiLabel label;
  label.text = nickname_;
  label.fontSize = size;
  label.outline = true;
  label.outlineColor = Color::black;
  label.color = Color::white;
  label.alignment = TextAnchor::LowerCenter;
  // Its bottom edge sits on the label's point, centred across it.
  label.rect = Rect(screen.x - kNickNameRectWidth * scale / 2, screen.y, kNickNameRectWidth * scale,
                    static_cast<float>(size) * 1.6f);
  ui->Label(std::move(label));
}

}  // namespace gb::game
