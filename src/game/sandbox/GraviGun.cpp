#include "game/sandbox/GraviGun.h"

#include "platform/engine/Json.h"

#include "game/audio/SoundEvents.h"
#include "game/match/GuiManager.h"
#include "platform/engine/World.h"
#include "platform/input/VirtualInput.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/Physics.h"

namespace gb::game {

namespace {

// A prop is ours to carry where this client controls it (a prop that was never networked, in
// an offline world, always is).
bool GraviGunOwnsProp(const Prop& prop) {
  const NetworkIdentity* id = prop.identity();
  return !id || id->viewId() == 0 || id->isMine();
}

}  // namespace

void GraviGun::Reflect(TypeBuilder<GraviGun>& t) {
  t.Field("take", &GraviGun::take)
      .Field("camera", &GraviGun::camera)
      .Field("max_distance", &GraviGun::max_distance)
      .Field("distance", &GraviGun::distance)
      .Field("point", &GraviGun::point)
      .Field("point_rig", &GraviGun::point_rig)
      .Field("point_joint", &GraviGun::point_joint)
      .Field("current_rigidbody", &GraviGun::current_rigidbody)
      .Field("current_prop", &GraviGun::current_prop)
      .Field("take_process", &GraviGun::take_process)
      .Field("beam", &GraviGun::beam)
      .Field("beam_width", &GraviGun::beam_width)
      .Field("hold_sound", &GraviGun::hold_sound)
      .Field("grab_clip", &GraviGun::grab_clip)
      .Field("release_clip", &GraviGun::release_clip)
      .Property("rotation", &GraviGun::rotation, &GraviGun::SetRotation)
      .Op("GetObject", &GraviGun::GetObject)
      .Op("DropObject", &GraviGun::DropObject)
      .Op("FreezeObject", &GraviGun::FreezeObject)
      .Op("ExtraDrop", &GraviGun::ExtraDrop)
      .Op("RotaionObject", &GraviGun::RotaionObject)
      .Op("DistancePlus", &GraviGun::DistancePlus)
      .Op("SetRotation", &GraviGun::SetRotation)
      .Op("Drop", &GraviGun::Drop);
}

Quaternion GraviGun::HoldRotation() const {
  // The character's facing, not the gun's: the gun swings with the arm's animation, and rotate
  // mode must turn the prop about axes the player sees.
  const NetworkIdentity* id = identity();
  return id ? id->entity().transform().rotation() : transform().rotation();
}

bool GraviGun::IsControlledHere() const {
  const NetworkIdentity* id = identity();
  if (!id || id->viewId() == 0) return true;  // never networked: an offline character
  return id->isMine();
}

// ---- lifecycle --------------------------------------------------------------------------------

void GraviGun::Start() {
  take = false;
  // Only the controlling client carries anything, so only it needs a hold point.
  if (IsControlledHere()) CreatePoint();
  if (Entity* b = beam.Get()) b->SetActive(false);
}

void GraviGun::CreatePoint() {
  if (point.Get()) return;
  // Not under the character: the point moves by its own body, and the prop hangs from it.
  Entity* p = world().CreateEntity(kPointName);
  p->transform().SetPositionAndRotation(transform().position(), HoldRotation());
  auto* body = p->AddComponent<Rigidbody>();
  body->SetUseGravity(false);
  body->SetConstraints(RigidbodyConstraints::FreezeRotation);
  body->SetInterpolation(RigidbodyInterpolation::Interpolate);
  point = p;
  point_rig = body;
  point_joint = p->AddComponent<FixedJoint>();
}

void GraviGun::OnDisable() {
  // A weapon switch or the character going away: nothing stays carried.
  if (IsControlledHere()) Drop();
  if (Entity* b = beam.Get()) b->SetActive(false);
  if (AudioSource* s = hold_sound.Get()) s->Stop();
  wasCarrying_ = false;
}

void GraviGun::OnDestroy() {
  if (Entity* p = point.Get()) world().Destroy(p);
  point.Reset();
}

void GraviGun::Update() {
  if (!IsControlledHere()) return;
  UpdateInput();
  MoveObject();
}

void GraviGun::LateUpdate() {
  UpdateBeam();
  UpdateSound();
}

// ---- input ------------------------------------------------------------------------------------

void GraviGun::UpdateInput() {
  if (!IsControlledHere()) return;
  const VirtualInput& input = world().input();
  if (input.GetButtonDown("Rotate")) rotation_ = !rotation_;
  if (input.GetButtonDown("Freeze")) FreezeObject();
  if (input.GetButtonDown("Fire")) {
    if (take)
      DropObject();
    else
      GetObject();
  }
  if (rotation_) RotaionObject(input.GetAxis("Mouse X"), input.GetAxis("Mouse Y"));
  if (input.GetButton("Plus"))
    DistancePlus(kDistanceStep);
  else if (input.GetButton("Minus"))
    DistancePlus(-kDistanceStep);
}

// ---- grabbing ---------------------------------------------------------------------------------

void GraviGun::GetObject() {
  if (!IsControlledHere() || take) return;
  const Entity* cam = camera.Get();
  Physics* physics = world().tryPhysics();
  if (!cam || !physics) return;
  const Vector3 origin = cam->transform().position();
  const Vector3 direction = cam->transform().forward();
  // The view sits behind the character, so the ray may cross the character's own colliders
  // first: those are looked through.
  const Entity* self = identity() ? &identity()->entity() : entity().root();
  const RaycastHit* hit = nullptr;
  const std::vector<RaycastHit> hits = physics->RaycastAll(origin, direction, max_distance);
  for (const RaycastHit& h : hits) {
    if (h.entity && h.entity->IsChildOf(self)) continue;
    hit = &h;
    break;
  }
  if (!hit || !hit->entity || !hit->entity->CompareTag("Prop") || !hit->rigidbody) return;
  Prop* prop = hit->entity->GetComponent<Prop>();
  if (!prop) prop = hit->rigidbody->entity().GetComponent<Prop>();
  if (!prop) return;
  current_prop = prop;
  // Somebody else carries it: even a grab already waiting does not get to take it from them.
  if (!prop->CanGet()) return;
  StartRoutine(Grab(prop, hit->rigidbody, hit->point, hit->distance, ++attempts_));
}

Routine GraviGun::Grab(Handle<Prop> prop, Handle<Rigidbody> body, Vector3 hitPoint,
                       float hitDistance, int attempt) {
  take_process = true;
  if (Prop* p = prop.Get()) p->ChangeOwner();
  float timer = 0;
  for (;;) {
    const Prop* p = prop.Get();
    // A newer attempt takes over; a prop that went away ends the wait.
    if (attempt != attempts_ || !p) break;
    if (GraviGunOwnsProp(*p) || timer > kOwnershipWait) break;
    timer += world().time().deltaTime;
    co_await NextFrame();
  }
  if (attempt != attempts_) co_return;  // superseded: the newer attempt owns take_process
  take_process = false;
  Prop* p = prop.Get();
  Rigidbody* b = body.Get();
  // No ownership within the wait (or the prop is gone): nothing happens, nothing is shown.
  if (!p || !b || take || !GraviGunOwnsProp(*p)) co_return;
  Entity* pt = point.Get();
  if (!pt) {
    CreatePoint();
    pt = point.Get();
  }
  ShowButtons(true);
  take = true;
  p->local_take = true;
  p->SetKinematic(false);
  distance = hitDistance;
  pt->transform().SetPositionAndRotation(hitPoint, HoldRotation());
  current_rigidbody = b;
  anchor_ = b->entity().transform().InverseTransformPoint(hitPoint);
  if (Rigidbody* holder = point_rig.Get()) {
    holder->SetMass(b->mass());
    holder->SetVelocity(Vector3::zero);
  }
  // The joint keeps the pose prop and point have now: the prop hangs at the grab point.
  if (FixedJoint* joint = point_joint.Get()) joint->SetConnectedBody(b);
}

// ---- carrying ---------------------------------------------------------------------------------

void GraviGun::MoveObject() {
  if (!take) return;
  Rigidbody* body = current_rigidbody.Get();
  if (!body || body->entity().destroyed() || !body->entity().activeInHierarchy()) {
    ExtraDrop();  // blown up or removed while carried
    return;
  }
  Prop* prop = current_prop.Get();
  if (prop && !GraviGunOwnsProp(*prop)) {
    // Another player took the prop over: it is theirs to simulate now.
    prop->local_take = false;
    ExtraDrop();
    return;
  }
  const Entity* cam = camera.Get();
  Entity* pt = point.Get();
  Rigidbody* holder = point_rig.Get();
  if (!cam || !pt || !holder) return;
  const Transform& c = cam->transform();
  const Vector3 target = c.position() + c.forward() * distance;
  holder->SetVelocity((target - pt->transform().position()) * kFollowRate);
  if (!rotation_) {
    // The prop turns with the player's horizontal look.
    const Vector3 up = pt->transform().InverseTransformDirection(Vector3::up).normalized();
    pt->transform().Rotate(up, kCarryTurn * world().input().GetAxis("Mouse X"), Space::Self);
  }
}

void GraviGun::RotaionObject(float x, float y) {
  if (!take) return;
  const Entity* cam = camera.Get();
  Entity* pt = point.Get();
  if (!cam || !pt) return;
  x *= kRotateScale;
  y *= kRotateScale;
  Transform& p = pt->transform();
  const Vector3 right = p.InverseTransformDirection(cam->transform().right()).normalized();
  p.Rotate(right, y, Space::Self);
  const Vector3 up = p.InverseTransformDirection(cam->transform().up()).normalized();
  p.Rotate(up, -x, Space::Self);
}

void GraviGun::DistancePlus(float step) {
  distance = Mathf::Clamp(distance + step, 0.0f, max_distance);
}

// ---- releasing --------------------------------------------------------------------------------

void GraviGun::Release() {
  ShowButtons(false);
  take = false;
  rotation_ = false;
  if (FixedJoint* joint = point_joint.Get()) joint->SetConnectedBody(nullptr);
  current_rigidbody.Reset();
}

void GraviGun::DropObject() {
  if (!take) return;
  Prop* prop = current_prop.Get();
  Release();
  // The prop keeps the velocity the hold gave it: a swing of the view throws it.
  if (prop) {
    prop->SetKinematic(false);
    prop->local_take = false;
  }
}

void GraviGun::FreezeObject() {
  if (!take) return;
  Prop* prop = current_prop.Get();
  if (prop) {
    prop->local_take = false;
    prop->SetKinematic(true);
  }
  Release();
}

void GraviGun::ExtraDrop() {
  Release();
}

void GraviGun::Drop() {
  ++attempts_;  // a grab still waiting for ownership ends without taking anything
  take_process = false;
  DropObject();
  // The next weapon must not find the view locked by a rotate mode left on.
  rotation_ = false;
}

void GraviGun::ShowButtons(bool shown) {
  if (GuiManager* gui = GuiManager::Instance(world())) gui->ActiveGravityGunButtons(shown);
}

// ---- what every copy shows --------------------------------------------------------------------

Entity* GraviGun::BeamTarget(Vector3& anchorWorld) const {
  if (!take) return nullptr;
  Entity* target = nullptr;
  if (IsControlledHere()) {
    if (Rigidbody* body = current_rigidbody.Get()) target = &body->entity();
  } else if (heldViewId_ != 0) {
    if (NetworkService* net = world().tryNetwork())
      if (NetworkIdentity* id = net->Find(heldViewId_)) target = &id->entity();
  }
  if (!target || !target->activeInHierarchy()) return nullptr;
  anchorWorld = target->transform().TransformPoint(anchor_);
  return target;
}

void GraviGun::UpdateBeam() {
  Entity* b = beam.Get();
  if (!b) return;
  Vector3 to;
  const bool shown = BeamTarget(to) != nullptr;
  if (b->activeSelf() != shown) b->SetActive(shown);
  if (!shown) return;
  const Vector3 from = transform().position();
  const Vector3 span = to - from;
  const float length = span.magnitude();
  if (length < 1e-4f) return;
  // The cylinder mesh is 2 m tall along its y axis.
  b->transform().SetPositionAndRotation(from + span * 0.5f,
                                        Quaternion::FromToRotation(Vector3::up, span / length));
  b->transform().SetLocalScale(Vector3(beam_width, length * 0.5f, beam_width));
}

void GraviGun::UpdateSound() {
  if (take == wasCarrying_) return;
  wasCarrying_ = take;
  AudioSource* source = hold_sound.Get();
  if (!source) return;
  if (take) {
    source->Play();
    PlaySound(source, grab_clip);
  } else {
    source->Stop();
    PlaySound(source, release_clip);
  }
}

// ---- stream -----------------------------------------------------------------------------------

void GraviGun::OnStreamWrite(NetStream& stream) {
  int viewId = 0;
  if (take)
    if (const Prop* prop = current_prop.Get())
      if (const NetworkIdentity* id = prop->identity()) viewId = id->viewId();
  stream.Send(take);
  stream.Send(viewId);
  stream.Send(anchor_);
}

void GraviGun::OnStreamRead(NetStream& stream) {
  take = stream.Receive().AsBool(take);
  heldViewId_ = stream.Receive().AsInt(heldViewId_);
  anchor_ = stream.Receive().AsVector3(anchor_);
}

}  // namespace gb::game
