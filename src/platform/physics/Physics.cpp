// Physics front door, registration of components, and the rebuilds that keep Bullet's bodies,
// shapes, vehicles and joints in line with the components.
#include "platform/physics/Physics.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/physics/PhysicsEngine.h"

namespace gb {

using namespace physics_detail;

// ---- Physics ------------------------------------------------------------------------------------

Physics::Physics(World& world) : world_(world), engine_(std::make_unique<Engine>(*this)) {
  // The world knows this system before the subscriptions below, because they replay components
  // that are already enabled and those register with the engine at once.
  world.AddSystem(this);
  world.SetPhysics(this);
  // Bodies first: the colliders already enabled join them as they are replayed.
  world.Subscribe(this, Rigidbody::StaticType());
  world.Subscribe(this, Collider::StaticType());
  world.Subscribe(this, WheelCollider::StaticType());
  world.Subscribe(this, FixedJoint::StaticType());
}

void Physics::OnComponentEnabled(Component& c) {
  engine_->ComponentEnabled(c);
}
void Physics::OnComponentDisabled(Component& c) {
  engine_->ComponentDisabled(c);
}

// The engine goes first and explicitly: its destructor still reaches components, transforms and
// the Bullet world. The world's physics pointer is cleared only if it is still this object, so
// another instance installed since keeps its place.
Physics::~Physics() {
  engine_.reset();
  world_.RemoveSystem(this);
  if (world_.tryPhysics() == this) world_.SetPhysics(nullptr);
}

Vector3 Physics::gravity() const {
  return engine_->gravity;
}
void Physics::SetGravity(Vector3 g) {
  engine_->gravity = g;
  // Resting bodies would otherwise sleep through the change.
  for (auto& b : engine_->bodies)
    if (!b->kinematic) b->body->activate(true);
}

// Each layer has a 32-bit mask of the layers it meets, and both directions are kept equal.
// Ignoring 3 against 5 clears bit 5 in m[3] and bit 3 in m[5], which is why
// GetIgnoreLayerCollision can test one side alone. Layers outside 0..31 are ignored, as they would
// index past the masks.
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a > 31 || b < 0 || b > 31) return;
  uint32_t* m = engine_->layerMasks;
  if (ignore) {
    m[a] &= ~LayerBit(b);
    m[b] &= ~LayerBit(a);
  } else {
    m[a] |= LayerBit(b);
    m[b] |= LayerBit(a);
  }
  engine_->RefreshFilter();
}

bool Physics::GetIgnoreLayerCollision(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return (engine_->layerMasks[a] & LayerBit(b)) == 0;
}

bool Physics::queriesHitTriggers() const {
  return engine_->queriesHitTriggers;
}
void Physics::SetQueriesHitTriggers(bool hit) {
  engine_->queriesHitTriggers = hit;
}

// A mesh name may now mean another mesh, or one that was not found before, so every collider is
// marked for a new shape. The work itself waits for the next Flush.
void Physics::SetMeshLibrary(const MeshLibrary* library) {
  engine_->meshLibrary = library;
  for (auto& c : engine_->colliders) engine_->ColliderShapeChanged(*c);
}

void Physics::SyncTransforms() {
  engine_->Flush();
}

void Physics::OnPhysicsStep(World&, float dt) {
  engine_->Step(dt);
}

// Interpolated bodies are drawn between their last two step poses through a separate draw pose;
// the transform keeps the simulated pose, so drawing never looks like a move to DetectBody. A body
// whose interpolation was switched off loses the draw pose it had left over.
void Physics::OnFrameEnd(World&) {
  const float alpha = InterpolationAlpha();
  for (auto& bp : engine_->bodies) {
    const BodyRecord& b = *bp;
    Transform& t = b.entity->transform();
    if (b.component->interpolation() == RigidbodyInterpolation::Interpolate)
      t.SetDrawPose(Vector3::Lerp(b.prevPosition, b.currPosition, alpha),
                    Quaternion::Slerp(b.prevRotation, b.currRotation, alpha));
    else if (t.hasDrawPose())
      t.ClearDrawPose();
  }
}

// Looks for a body on this very entity, not on its ancestors. On false, position and rotation are
// left untouched, so the caller has to supply its own pose.
bool Physics::InterpolatedPose(const Entity& entity, float alpha, Vector3& position,
                               Quaternion& rotation) const {
  auto it = engine_->bodyByEntity.find(&entity);
  if (it == engine_->bodyByEntity.end()) return false;
  const BodyRecord& b = *it->second;
  if (b.component->interpolation() != RigidbodyInterpolation::Interpolate) return false;
  const float t = Mathf::Clamp01(alpha);
  position = Vector3::Lerp(b.prevPosition, b.currPosition, t);
  rotation = Quaternion::Slerp(b.prevRotation, b.currRotation, t);
  return true;
}

float Physics::InterpolationAlpha() const {
  const Time& t = world_.time();
  // Without a step length there is nothing to divide by; 1 selects the latest pose in the Lerp and
  // Slerp.
  if (t.fixedDeltaTime <= 0) return 1;
  return Mathf::Clamp01((t.time - t.fixedTime) / t.fixedDeltaTime - 1);
}

size_t Physics::bodyCount() const {
  return engine_->bodies.size();
}
size_t Physics::colliderCount() const {
  return engine_->colliders.size();
}

// Flushes first so the answer reflects pending changes. Null covers three cases: the collider is
// not registered, its shape could not be built, or its shape is not a shared one.
const void* Physics::SharedShapeOf(const Collider& collider) const {
  engine_->Flush();  // builds what changed
  for (const auto& c : engine_->colliders)
    if (c->component == &collider) return c->shape ? c->sharedShape : nullptr;
  return nullptr;
}

size_t Physics::SharedShapeCount() {
  return physics_detail::SharedShapes::LiveCount();
}

Physics* InstallPhysics(World& world) {
  return world.OwnSystem(std::make_unique<Physics>(world));
}

void RegisterPhysicsTypes(TypeRegistry& types) {
  types.Add<Rigidbody>();
  types.Add<Collider>();
  types.Add<BoxCollider>();
  types.Add<SphereCollider>();
  types.Add<CapsuleCollider>();
  types.Add<MeshCollider>();
  types.Add<WheelCollider>();
  types.Add<FixedJoint>();
}

namespace physics_detail {

// ---- engine life --------------------------------------------------------------------------------

namespace {
// Two surfaces meet by the stronger of their combine rules (by default the average friction
// and the larger bounciness; Bullet would multiply both, so a bouncy ball would not bounce off a
// dead floor). Objects of other Bullet worlds in the process carry no tag: the defaults.
btScalar CombinedFriction(const btCollisionObject* a, const btCollisionObject* b) {
  const ObjectTag* ta = TagOf(a);
  const ObjectTag* tb = TagOf(b);
  const PhysicsCombine rule = StrongerCombine(ta ? ta->frictionCombine : PhysicsCombine::Average,
                                              tb ? tb->frictionCombine : PhysicsCombine::Average);
  // With the Average rule, friction 0.6 against 0.2 gives 0.4, where Bullet's own product would
  // give 0.12.
  return CombineSurfaces(rule, a->getFriction(), b->getFriction());
}
btScalar CombinedBounce(const btCollisionObject* a, const btCollisionObject* b) {
  const ObjectTag* ta = TagOf(a);
  const ObjectTag* tb = TagOf(b);
  const PhysicsCombine rule = StrongerCombine(ta ? ta->bounceCombine : PhysicsCombine::Maximum,
                                              tb ? tb->bounceCombine : PhysicsCombine::Maximum);
  return CombineSurfaces(rule, a->getRestitution(), b->getRestitution());
}
}  // namespace

// Runs while Physics is still being constructed, so it may use nothing of p beyond world(), which
// must already be initialised by then.
Engine::Engine(Physics& p) : physics(p), world(p.world()) {
  // Bullet's combine callbacks are globals of the process, not of one world. The static
  // initialiser installs them once, however many engines are created, and they stay in place after
  // an engine is gone.
  static const bool combineRules = [] {
    gCalculateCombinedFrictionCallback = &CombinedFriction;
    gCalculateCombinedRestitutionCallback = &CombinedBounce;
    return true;
  }();
  (void)combineRules;
  for (uint32_t& m : layerMasks) m = kAllLayers;
  // Gravity, drag and forces are ours (see PreStep); Bullet only solves and integrates.
  dynamics.setGravity(btVector3(0, 0, 0));
  // Static objects move only when we move them, and then we update their bounds ourselves.
  dynamics.setForceUpdateAllAabbs(false);
  // The pair cache keeps a bare pointer to this member, so the destructor sets it back to null
  // before the filter goes away.
  dynamics.getPairCache()->setOverlapFilterCallback(&filter);
}

// Bullet holds bare pointers to everything the records own, so objects leave the world before
// their records are freed. Constraints go before the bodies they tie together, vehicles before
// their chassis, and bodies are cleared before the colliders whose shapes they use.
Engine::~Engine() {
  for (auto& j : joints) {
    DestroyConstraint(*j);
    Detach(*j->component);
  }
  for (auto& b : bodies) {
    DestroyVehicle(*b);
    RemoveBodyFromWorld(*b);
    if (!b->entity->destroyed()) b->entity->transform().ClearDrawPose();
    Detach(*b->component);
  }
  for (auto& c : colliders) {
    if (c->inWorld) dynamics.removeCollisionObject(c->object.get());
    c->inWorld = false;
    Detach(*c->component);
  }
  for (auto& w : wheels) Detach(*w->component);
  // The transforms outlive the engine and would otherwise keep pointing at its moveWatcher.
  for (auto& [entity, w] : watches) w->entity->transform().SetWatcher(nullptr);
  watches.clear();
  moved.clear();
  staleBounds.clear();
  joints.clear();
  bodies.clear();
  colliders.clear();
  wheels.clear();
  retiredShapes.clear();
  dynamics.getPairCache()->setOverlapFilterCallback(nullptr);
}

// Components enabled before the physics existed found no service; take them in now.
void Engine::ComponentEnabled(Component& c) {
  // The physics_ test in each branch keeps a repeated notice from adding a second record for the
  // same component.
  if (auto* r = dynamic_cast<Rigidbody*>(&c)) {
    if (!r->physics_) r->Register(&physics);
  } else if (auto* col = dynamic_cast<Collider*>(&c)) {
    if (!col->physics_) col->Register(&physics);
  } else if (auto* w = dynamic_cast<WheelCollider*>(&c)) {
    if (!w->physics_) w->Register(&physics);
  } else if (auto* j = dynamic_cast<FixedJoint*>(&c)) {
    if (!j->physics_) j->Register(&physics);
  }
}

void Engine::ComponentDisabled(Component& c) {
  if (auto* r = dynamic_cast<Rigidbody*>(&c))
    r->Unregister();
  else if (auto* col = dynamic_cast<Collider*>(&c))
    col->Unregister();
  else if (auto* w = dynamic_cast<WheelCollider*>(&c))
    w->Unregister();
  else if (auto* j = dynamic_cast<FixedJoint*>(&c))
    j->Unregister();
}

// The nearest body wins: with bodies on a root and on its child, a collider on the grandchild
// belongs to the child's. The early return spares purely static scenes the walk up the tree for
// each collider.
BodyRecord* Engine::FindBodyFor(Entity* e) const {
  if (bodyByEntity.empty()) return nullptr;
  for (; e; e = e->parent()) {
    auto it = bodyByEntity.find(e);
    if (it != bodyByEntity.end()) return it->second;
  }
  return nullptr;
}

// ---- registration -------------------------------------------------------------------------------

void MoveWatcher::TransformChanged(Transform& t) {
  // Only files the entity; its pose is read later, in DetectMoved. The queued flag means the watch
  // is in the moved list, which Unwatch relies on when it has to pull it out.
  auto it = engine_.watches.find(&t.entity());
  if (it == engine_.watches.end()) return;
  it->second->queued = true;
  engine_.moved.push_back(it->second.get());
}

// A body and all colliders on one entity share a single watch. It is held by pointer so its
// address stays the same while the map grows; the records and the moved list keep that address.
EntityWatch& Engine::Watch(Entity& e) {
  auto& slot = watches[&e];
  if (!slot) {
    slot = std::make_unique<EntityWatch>();
    slot->entity = &e;
    GB_ASSERT(e.transform().watcher() == nullptr, "a transform has one watcher");
    e.transform().SetWatcher(&moveWatcher);
  }
  return *slot;
}

// Callers first take their own record out of the watch; it goes only when neither a body nor a
// collider is left. A queued watch must leave the moved list too, or the next Flush would follow a
// dangling pointer. After the erase w no longer exists.
void Engine::Unwatch(EntityWatch& w) {
  if (w.body || !w.colliders.empty()) return;
  if (w.queued) moved.erase(std::find(moved.begin(), moved.end(), &w));
  w.entity->transform().SetWatcher(nullptr);
  watches.erase(w.entity);
}

void Engine::AddBody(Rigidbody& c) {
  Entity& e = c.entity();
  // bodyByEntity has room for one body per entity. The extra component keeps a null record_, which
  // RemoveBody checks for when it is disabled later.
  if (bodyByEntity.count(&e)) {
    world.log().Warn("'{}' has two Rigidbody components; the second one is not simulated",
                     EntityPath(&e));
    c.physics_ = nullptr;
    return;
  }
  auto r = std::make_unique<BodyRecord>();
  r->component = &c;
  r->entity = &e;
  r->id = nextId++;
  r->kinematic = c.isKinematic_;
  // The mass is kept above zero because Bullet treats a mass of 0 as a static body. The inertia is
  // only a starting value; ApplyMassAndFlags replaces it with the one worked out from the
  // colliders.
  btRigidBody::btRigidBodyConstructionInfo info(Mathf::Max(c.mass_, 1e-7f), nullptr, &r->emptyShape,
                                                btVector3(0.1f, 0.1f, 0.1f));
  r->body = std::make_unique<btRigidBody>(info);
  r->tag = {ObjectKind::Body, r.get(), nullptr, e.layer()};
  r->body->setUserPointer(&r->tag);
  // RemoveBody copies the velocities back to the component, so a dynamic body that is disabled and
  // enabled again carries on at the speed it had.
  if (!r->kinematic) {
    r->body->setLinearVelocity(ToBt(c.velocity_));
    r->body->setAngularVelocity(ToBt(c.angularVelocity_));
  }
  c.record_ = r.get();
  r->watch = &Watch(e);
  r->watch->body = r.get();
  bodyByEntity[&e] = r.get();
  bodies.push_back(std::move(r));
  // Colliders and wheels below it may belong to it now rather than to an outer body.
  std::vector<Collider*> cs;
  e.GetComponentsInChildren(cs);
  for (Collider* col : cs)
    if (col->record_) col->record_->needsResolve = true;
  std::vector<WheelCollider*> ws;
  e.GetComponentsInChildren(ws);
  for (WheelCollider* w : ws)
    if (w->record_) w->record_->needsResolve = true;
  structureDirty = true;
}

void Engine::RemoveBodyFromWorld(BodyRecord& b) {
  if (b.inWorld) dynamics.removeRigidBody(b.body.get());
  b.inWorld = false;
}

// Colliders and wheels are released rather than removed: they are marked needsResolve, and the
// next Flush hands them to an outer body or, for colliders, makes them static. The record is used
// until the last line, so EraseRecord has to stay there.
void Engine::RemoveBody(Rigidbody& c) {
  BodyRecord* r = c.record_;
  if (!r) {
    c.physics_ = nullptr;
    return;
  }
  // A constraint refers to the btRigidBody, so it goes before the body does. The pointers are
  // cleared as well, so that UpdateJoint sees a change even if a new record should land at the
  // same address.
  for (auto& j : joints)
    if (j->a == r || j->b == r) {
      DestroyConstraint(*j);
      if (j->a == r) j->a = nullptr;
      if (j->b == r) j->b = nullptr;
    }
  DestroyVehicle(*r);
  for (WheelRecord* w : r->wheels) {
    w->body = nullptr;
    w->index = -1;
    w->needsResolve = true;
  }
  for (ColliderRecord* col : r->solids) {
    col->body = nullptr;
    col->childIndex = -1;
    col->needsResolve = true;
  }
  // A trigger's object carries a tag with a pointer to this body, so the object is dropped now
  // instead of waiting for the next resolve.
  for (ColliderRecord* col : r->triggers) {
    if (col->inWorld) dynamics.removeCollisionObject(col->object.get());
    col->inWorld = false;
    col->object.reset();
    col->body = nullptr;
    col->needsResolve = true;
  }
  RemoveBodyFromWorld(*r);
  ForgetBounds(*r);
  if (!r->kinematic) {
    c.velocity_ = FromBt(r->body->getLinearVelocity());
    c.angularVelocity_ = FromBt(r->body->getAngularVelocity());
  }
  if (r->compound) retiredShapes.push_back(std::move(r->compound));
  if (!r->entity->destroyed()) r->entity->transform().ClearDrawPose();
  bodyByEntity.erase(r->entity);
  // Unwatch keeps any watch that still has a body, so the pointer has to be cleared before the
  // call.
  r->watch->body = nullptr;
  Unwatch(*r->watch);
  Detach(c);
  structureDirty = true;
  EraseRecord(bodies, r);
}

// Only files the collider; no shape or Bullet object is made here. Ids grow with each registration
// and later give the colliders of a body their order.
void Engine::AddCollider(Collider& c) {
  auto r = std::make_unique<ColliderRecord>();
  r->component = &c;
  r->entity = &c.entity();
  r->id = nextId++;
  r->trigger = c.isTrigger_;
  c.record_ = r.get();
  r->watch = &Watch(*r->entity);
  r->watch->colliders.push_back(r.get());
  colliders.push_back(std::move(r));
  structureDirty = true;
}

// The shape is retired, not freed: a body may still use it directly or inside its compound.
// DetachCollider has marked that body dirty, so the next Flush gives it a new shape before it
// empties retiredShapes.
void Engine::RemoveCollider(Collider& c) {
  ColliderRecord* r = c.record_;
  if (!r) {
    c.physics_ = nullptr;
    return;
  }
  DetachCollider(*r);
  PurgePairs(*r);
  if (r->shape) retiredShapes.push_back(std::move(r->shape));
  auto& onEntity = r->watch->colliders;
  onEntity.erase(std::find(onEntity.begin(), onEntity.end(), r));
  Unwatch(*r->watch);
  Detach(c);
  structureDirty = true;
  EraseRecord(colliders, r);
}

void Engine::AddWheel(WheelCollider& c) {
  auto r = std::make_unique<WheelRecord>();
  r->component = &c;
  r->entity = &c.entity();
  r->id = nextId++;
  c.record_ = r.get();
  wheels.push_back(std::move(r));
  structureDirty = true;
}

void Engine::RemoveWheel(WheelCollider& c) {
  WheelRecord* r = c.record_;
  if (!r) {
    c.physics_ = nullptr;
    return;
  }
  if (BodyRecord* b = r->body) {
    DestroyVehicle(*b);  // wheel indices shift: rebuilt without it
    b->wheels.erase(std::find(b->wheels.begin(), b->wheels.end(), r));
    b->vehicleDirty = true;
  }
  Detach(c);
  structureDirty = true;
  EraseRecord(wheels, r);
}

// Unlike the other registrations this leaves structureDirty alone, since Flush runs UpdateJoint on
// every joint each time.
void Engine::AddJoint(FixedJoint& c) {
  auto r = std::make_unique<JointRecord>();
  r->component = &c;
  r->id = nextId++;
  c.record_ = r.get();
  joints.push_back(std::move(r));
}

void Engine::RemoveJoint(FixedJoint& c) {
  JointRecord* r = c.record_;
  if (!r) {
    c.physics_ = nullptr;
    return;
  }
  DestroyConstraint(*r);
  Detach(c);
  EraseRecord(joints, r);
}

// ---- changes ------------------------------------------------------------------------------------

void Engine::ColliderShapeChanged(ColliderRecord& c) {
  // Only marks the work, so several changes before a Flush cost one rebuild. Flush then rebuilds
  // the whole body for a solid collider on one, or the collider's own object otherwise.
  c.shapeDirty = true;
  structureDirty = true;
}

void Engine::ColliderKindChanged(ColliderRecord& c) {
  // Solids and triggers are kept in different lists and represented differently in Bullet, so a
  // new shape is not enough and the collider has to be resolved again. c.trigger still holds the
  // old kind until then.
  c.needsResolve = true;
  c.shapeDirty = true;
  structureDirty = true;
}

void Engine::RefreshFilter() {
  // Pairs already in the broadphase were admitted under the old matrix: re-add everything so
  // the filter sees each pair again.
  for (auto& b : bodies) b->dirty = true;
  // Solid colliders on a body have no object of their own; they come back with the body.
  for (auto& c : colliders)
    if (c->object) c->shapeDirty = true;
  structureDirty = true;
}

// Undoes what ResolveCollider set up, whatever the kind. Losing a solid changes the body's mass
// and shape, so the body is marked dirty; losing a trigger does not touch it.
void Engine::DetachCollider(ColliderRecord& c) {
  if (BodyRecord* b = c.body) {
    auto& list = c.trigger ? b->triggers : b->solids;
    auto it = std::find(list.begin(), list.end(), &c);
    if (it != list.end()) list.erase(it);
    auto child = std::find(b->children.begin(), b->children.end(), &c);
    if (child != b->children.end()) b->children.erase(child);
    if (!c.trigger) b->dirty = true;
    c.body = nullptr;
  }
  if (c.object) {
    if (c.inWorld) dynamics.removeCollisionObject(c.object.get());
    c.inWorld = false;
    c.object.reset();
  }
  c.childIndex = -1;
}

void Engine::ResolveCollider(ColliderRecord& c) {
  // Detaching comes first, while c.trigger and c.body still say where the collider is filed. With
  // the new isTrigger_ already copied, a collider that has just become a trigger would be searched
  // for in triggers and stay behind in solids.
  DetachCollider(c);
  c.trigger = c.component->isTrigger_;
  c.body = FindBodyFor(c.entity);
  c.needsResolve = false;
  if (c.body && !c.trigger) {
    auto& s = c.body->solids;
    // Kept sorted by id, so the order of solids follows registration and not the order of
    // resolving: 7 goes between 4 and 9.
    s.insert(std::upper_bound(
                 s.begin(), s.end(), &c,
                 [](const ColliderRecord* x, const ColliderRecord* y) { return x->id < y->id; }),
             &c);
    c.body->dirty = true;
    c.seenVersion = 0;
    return;
  }
  if (c.body) c.body->triggers.push_back(&c);
  RebuildObject(c);
}

// A move between bodies touches two vehicles: both the old and the new body lose theirs and are
// marked for a rebuild, because the positions in their wheel lists shift.
void Engine::ResolveWheel(WheelRecord& w) {
  if (BodyRecord* old = w.body) {
    DestroyVehicle(*old);
    old->wheels.erase(std::find(old->wheels.begin(), old->wheels.end(), &w));
    old->vehicleDirty = true;
  }
  w.body = FindBodyFor(w.entity);
  w.needsResolve = false;
  w.index = -1;
  // needsResolve is already false, so the warning is not repeated at every Flush. AddBody marks
  // the wheel again when a body appears above it.
  if (!w.body) {
    world.log().Warn("WheelCollider on '{}' has no Rigidbody above it", EntityPath(w.entity));
    return;
  }
  auto& list = w.body->wheels;
  list.insert(
      std::upper_bound(list.begin(), list.end(), &w,
                       [](const WheelRecord* x, const WheelRecord* y) { return x->id < y->id; }),
      &w);
  DestroyVehicle(*w.body);
  w.body->vehicleDirty = true;
}

// The scale is built into the shape, and seenScale lets DetectCollider notice when it no longer
// fits. A shape that came out null is tried again at each call, even with shapeDirty false. The
// old shape is retired because a body or object may still point at it.
void Engine::EnsureShape(ColliderRecord& c) {
  if (!c.shapeDirty && c.shape) return;
  if (c.shape) retiredShapes.push_back(std::move(c.shape));
  const Vector3 scale = c.entity->transform().lossyScale();
  c.sharedShape = nullptr;
  c.shape = CreateShape(*this, c, c.component->Describe(), scale);
  c.seenScale = scale;
  c.shapeDirty = false;
}

// Static and trigger colliders are Bullet objects of their own.
void Engine::RebuildObject(ColliderRecord& c) {
  EnsureShape(c);
  // The object leaves the world and is added again below, so its broadphase pairs pass through the
  // filter anew; RefreshFilter depends on this.
  if (c.object && c.inWorld) dynamics.removeCollisionObject(c.object.get());
  c.inWorld = false;
  // Without a shape the collider stays registered but takes no part in the simulation.
  if (!c.shape) {
    c.object.reset();
    return;
  }
  if (!c.object) c.object = std::make_unique<btCollisionObject>();
  btCollisionObject* o = c.object.get();
  o->setCollisionShape(c.shape.get());
  // A trigger on a body travels with it and is therefore kinematic; one without a body, like level
  // geometry, is static. The no-response flag makes triggers report overlaps without pushing
  // anything.
  int flags = 0;
  if (c.trigger)
    flags = btCollisionObject::CF_NO_CONTACT_RESPONSE |
            (c.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT);
  else
    flags = btCollisionObject::CF_STATIC_OBJECT;
  o->setCollisionFlags(flags);
  // Triggers stay awake so bodies resting inside keep reporting; static geometry sleeps.
  o->forceActivationState(c.trigger ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  o->setFriction(c.component->friction_);
  o->setRestitution(c.component->bounciness_);
  c.tag = {c.trigger ? ObjectKind::Trigger : ObjectKind::Static,
           c.body,
           &c,
           c.entity->layer(),
           c.component->frictionCombine_,
           c.component->bounceCombine_};
  c.seenLayer = c.entity->layer();
  o->setUserPointer(&c.tag);
  // inWorld is still false, so PlaceObject skips the bounds update; addCollisionObject works out
  // the bounds as it inserts the object.
  PlaceObject(c);
  dynamics.addCollisionObject(o);
  c.inWorld = true;
}

// Moves the object to the transform's pose without a rebuild. The bounds have to be refreshed here
// for an object already in the world, or the broadphase would go on finding it at its old place.
void Engine::PlaceObject(ColliderRecord& c) {
  Transform& t = c.entity->transform();
  const btTransform pose = ToBt(t.TransformPoint(c.component->center_), t.rotation());
  c.object->setWorldTransform(pose);
  c.object->setInterpolationWorldTransform(pose);
  if (c.inWorld) dynamics.updateSingleAabb(c.object.get());
  c.seenVersion = t.version();
}

// Works out collider frames, centre of mass and inertia, then the shape, and only then takes the
// body out of the world, changes it and adds it back. Transforms give the entity's origin while
// Bullet places a body by its centre of mass, so poses are converted with b.com.
void Engine::RebuildBody(BodyRecord& b) {
  Rigidbody& rc = *b.component;
  Transform& t = b.entity->transform();
  const Vector3 pos = t.position();
  const Quaternion rot = t.rotation();
  const Quaternion inv = Quaternion::Inverse(rot);

  // Where each collider sits in the body's frame, and the mass it carries (by volume).
  double totalVolume = 0;
  Vector3 weighted;
  for (ColliderRecord* c : b.solids) {
    EnsureShape(*c);
    Transform& ct = c->entity->transform();
    // The result is in metres along the body's axes, with scale already applied: a center of (0,
    // 1, 0) on the body's own entity, scaled by 2, becomes (0, 2, 0).
    c->localPosition = inv * (ct.TransformPoint(c->component->center_) - pos);
    c->localRotation = (inv * ct.rotation()).normalized();
    c->seenVersion = ct.version();
    if (!c->shape) continue;
    if (c->concave && !b.kinematic && !c->warnedConcave) {
      c->warnedConcave = true;
      world.log().Warn("MeshCollider on '{}' is not convex but its body is dynamic: set convex",
                       EntityPath(c->entity));
    }
    // The floor gives flat or empty shapes a tiny weight, so the total is above zero as soon as
    // one shape exists.
    const double v = std::max(c->volume, 1e-9f);
    totalVolume += v;
    weighted += (c->localPosition + c->localRotation * c->massOffset) * static_cast<float>(v);
  }
  // A volume of 1 centred at x = 0 and one of 3 at x = 4 give (0 + 12) / 4 = 3. An explicit centre
  // of mass moves b.com only; the inertia below is still taken about autoCom.
  b.autoCom = totalVolume > 0 ? weighted / static_cast<float>(totalVolume) : Vector3::zero;
  b.com = rc.centerOfMassSet_ ? Vector3::Scale(t.lossyScale(), rc.centerOfMass_) : b.autoCom;

  // Inertia per kg about the centroid: each collider's own tensor turned into the body's axes
  // plus its parallel-axis term; Bullet takes the diagonal.
  if (totalVolume > 0) {
    btMatrix3x3 sum(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (ColliderRecord* c : b.solids) {
      if (!c->shape) continue;
      const float w = static_cast<float>(std::max(c->volume, 1e-9f) / totalVolume);
      const btMatrix3x3 r(ToBt(c->localRotation));
      btMatrix3x3 own = r.scaled(c->unitInertia) * r.transpose();
      const Vector3 d = c->localPosition + c->localRotation * c->massOffset - b.autoCom;
      // The parallel-axis term for 1 kg at distance d. With the volumes 1 and 3 at x = 0 and x =
      // 4, d.x is -3 and 1 and the weights 0.25 and 0.75, which adds 9 * 0.25 + 1 * 0.75 = 3 to
      // both y and z.
      const btMatrix3x3 shift(d.y * d.y + d.z * d.z, -d.x * d.y, -d.x * d.z,  //
                              -d.x * d.y, d.x * d.x + d.z * d.z, -d.y * d.z,  //
                              -d.x * d.z, -d.y * d.z, d.x * d.x + d.y * d.y);
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) sum[i][k] += (own[i][k] + shift[i][k]) * w;
    }
    // Bullet turns an inertia of zero into an inverse of zero, which would stop all turning about
    // that axis; the floor prevents that.
    b.inertiaPerKg = {std::max(sum[0][0], 1e-6f), std::max(sum[1][1], 1e-6f),
                      std::max(sum[2][2], 1e-6f)};
  } else {
    b.inertiaPerKg = {0.1f, 0.1f, 0.1f};
  }

  // The shape: a collider's own when it alone sits at the centre of mass, else a compound
  // offset by the centre of mass.
  btCollisionShape* shape = &b.emptyShape;
  // children holds only the solids that have a shape, and each one's childIndex is its position
  // there, which is also its child number in the compound.
  std::vector<ColliderRecord*>& live = b.children;
  live.clear();
  for (ColliderRecord* c : b.solids) {
    c->childIndex = -1;
    if (c->shape) live.push_back(c);
  }
  // The btRigidBody still points at the old compound until setCollisionShape below, so it is
  // retired rather than destroyed.
  if (b.compound) retiredShapes.push_back(std::move(b.compound));
  b.usesCompound = false;
  // A lone sphere with center (0, 1, 0) still qualifies, because the computed centre of mass is
  // (0, 1, 0) too. An explicit centre of mass more than 1e-6 m away, or a turned collider, needs
  // the compound.
  if (live.size() == 1 && (live[0]->localPosition - b.com).sqrMagnitude() < 1e-12f &&
      Quaternion::Angle(live[0]->localRotation, Quaternion::identity) < 1e-3f) {
    shape = live[0]->shape.get();
    live[0]->childIndex = 0;
  } else if (!live.empty()) {
    // The first argument asks for a bounding tree over the children, which is used only above 8 of
    // them.
    b.compound = std::make_unique<btCompoundShape>(live.size() > 8, static_cast<int>(live.size()));
    for (size_t i = 0; i < live.size(); ++i) {
      b.compound->addChildShape(ToBt(live[i]->localPosition - b.com, live[i]->localRotation),
                                live[i]->shape.get());
      live[i]->childIndex = static_cast<int>(i);
    }
    shape = b.compound.get();
    b.usesCompound = true;
  }

  // Bullet files a body by its shape, flags and bounds, so the body is outside the world while
  // these change. Adding it back also sends its pairs through the filter again.
  RemoveBodyFromWorld(b);
  btRigidBody* rb = b.body.get();
  rb->setCollisionShape(shape);
  ApplyMassAndFlags(b);
  const btTransform pose = ToBt(pos + rot * b.com, rot);
  // Bullet derives a kinematic body's velocity from the gap between these two poses. Setting both
  // means a rebuild is not taken for motion.
  if (b.kinematic) {
    rb->setWorldTransform(pose);
    rb->setInterpolationWorldTransform(pose);
  } else {
    rb->setCenterOfMassTransform(pose);
  }
  float friction = 0, bounce = 0;
  PhysicsCombine frictionRule = PhysicsCombine::Average, bounceRule = PhysicsCombine::Average;
  for (ColliderRecord* c : live) {
    friction += c->component->friction_;
    bounce = std::max(bounce, c->component->bounciness_);
    frictionRule = StrongerCombine(frictionRule, c->component->frictionCombine_);
    bounceRule = StrongerCombine(bounceRule, c->component->bounceCombine_);
  }
  // Colliders with friction 0.2 and 0.6 give the body 0.4; bounciness 0.1 and 0.8 gives 0.8. A
  // body without shapes gets the values a new Collider starts with: 0.6 and the Maximum rule.
  rb->setFriction(live.empty() ? 0.6f : friction / static_cast<float>(live.size()));
  rb->setRestitution(bounce);
  b.tag.frictionCombine = frictionRule;
  b.tag.bounceCombine = live.empty() ? PhysicsCombine::Maximum : bounceRule;
  b.tag.layer = b.entity->layer();
  b.seenLayer = b.tag.layer;
  dynamics.addRigidBody(rb);
  b.inWorld = true;
  rb->setGravity(btVector3(0, 0, 0));
  b.seenVersion = t.version();
  // Both step poses become the current one, so interpolation does not sweep from where the body
  // was before the rebuild.
  b.prevPosition = b.currPosition = pos;
  b.prevRotation = b.currRotation = rot;
  // Tells joints that the centre of mass may have moved: UpdateJoint compares this number and
  // rebuilds constraints made for the old frame.
  ++b.frameVersion;
  b.dirty = false;
  b.vehicleDirty = true;
}

// Shared by RebuildBody and RebuildVehicle, the latter because having wheels decides whether the
// body may sleep. A body that stops being kinematic or loses its last wheel goes back to
// ACTIVE_TAG, or it would stay awake for good.
void Engine::ApplyMassAndFlags(BodyRecord& b) {
  btRigidBody* rb = b.body.get();
  const Rigidbody& c = *b.component;
  const int flags = rb->getCollisionFlags() &
                    ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  const RigidbodyConstraints k = c.constraints_;
  // A factor of 0 blocks movement or turning along that axis and 1 leaves it free.
  auto free = [k](RigidbodyConstraints bit) { return HasAny(k, bit) ? 0.0f : 1.0f; };
  rb->setLinearFactor(btVector3(free(RigidbodyConstraints::FreezePositionX),
                                free(RigidbodyConstraints::FreezePositionY),
                                free(RigidbodyConstraints::FreezePositionZ)));
  rb->setAngularFactor(btVector3(free(RigidbodyConstraints::FreezeRotationX),
                                 free(RigidbodyConstraints::FreezeRotationY),
                                 free(RigidbodyConstraints::FreezeRotationZ)));
  if (b.kinematic) {
    // Given a mass of 0, Bullet sets the static flag by itself. The flags are therefore written
    // afterwards, from a copy taken without it.
    rb->setMassProps(0, btVector3(0, 0, 0));
    rb->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    rb->forceActivationState(DISABLE_DEACTIVATION);
  } else {
    const float m = Mathf::Max(c.mass_, 1e-7f);
    rb->setMassProps(m, ToBt(b.inertiaPerKg * m));
    rb->setCollisionFlags(flags);
    // A vehicle's suspension pushes every step; a sleeping chassis would bank those pushes.
    if (!b.wheels.empty())
      rb->forceActivationState(DISABLE_DEACTIVATION);
    else if (rb->getActivationState() == DISABLE_DEACTIVATION)
      rb->forceActivationState(ACTIVE_TAG);
  }
  // setMassProps changes only the local inertia; the world-space tensor the solver uses has to be
  // brought up to date.
  rb->updateInertiaTensor();
  rb->setDamping(0, 0);  // drag is ours, unclamped
  rb->setSleepingThresholds(kSleepLinear, kSleepAngular);
}

// ---- vehicles -----------------------------------------------------------------------------------

void Engine::DestroyVehicle(BodyRecord& b) {
  if (!b.vehicle) return;
  // Each wheel's spin angle lives in Bullet's wheel info. It is saved in the record and put back
  // by RebuildVehicle, so wheels do not jump to angle 0 when the vehicle is rebuilt.
  for (WheelRecord* w : b.wheels)
    if (w->index >= 0 && w->index < b.vehicle->getNumWheels())
      w->rotation = b.vehicle->getWheelInfo(w->index).m_rotation;
  // The vehicle holds a pointer to the raycaster, so it goes first.
  b.vehicle.reset();
  b.raycaster.reset();
  for (WheelRecord* w : b.wheels) w->index = -1;
}

// Builds the vehicle from nothing, since wheels are addressed by their position in the list. The
// flag is cleared before the early return, so a body without wheels, or a kinematic one, is not
// visited again at every structural Flush.
void Engine::RebuildVehicle(BodyRecord& b) {
  b.vehicleDirty = false;
  DestroyVehicle(b);
  ApplyMassAndFlags(b);
  if (b.wheels.empty() || b.kinematic) return;
  btRaycastVehicle::btVehicleTuning tuning;
  b.raycaster = std::make_unique<WheelRaycaster>(*this, b);
  b.vehicle = std::make_unique<btRaycastVehicle>(tuning, b.body.get(), b.raycaster.get());
  // Right is x, up is y and forward is z.
  b.vehicle->setCoordinateSystem(0, 1, 2);
  for (size_t i = 0; i < b.wheels.size(); ++i) {
    WheelRecord* w = b.wheels[i];
    const WheelCollider& wc = *w->component;
    // The reference points into the vehicle's wheel array, which may move when the next wheel is
    // added; use it only within this pass of the loop.
    btWheelInfo& info =
        b.vehicle->addWheel(btVector3(0, 0, 0), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                            wc.suspensionDistance_, wc.radius_, tuning, false);
    info.m_rotation = w->rotation;
    // Bullet leaves these to its first update; the brake reads the load before that.
    info.m_wheelsSuspensionForce = 0;
    info.m_clippedInvContactDotSuspension = 1;
    info.m_suspensionRelativeVelocity = 0;
    info.m_skidInfo = 1;
    info.m_raycastInfo.m_isInContact = false;
    info.m_raycastInfo.m_suspensionLength = wc.suspensionDistance_;
    info.m_raycastInfo.m_contactNormalWS.setValue(0, 1, 0);
    info.m_raycastInfo.m_contactPointWS.setValue(0, 0, 0);
    info.m_raycastInfo.m_groundObject = nullptr;
    w->index = static_cast<int>(i);
  }
}

// ---- joints -------------------------------------------------------------------------------------

void Engine::DestroyConstraint(JointRecord& j) {
  if (!j.constraint) return;
  dynamics.removeConstraint(j.constraint.get());
  j.constraint.reset();
}

// The joint holds the poses the two bodies have now (their transforms, which is what code that
// just moved them expects).
void Engine::CaptureJoint(JointRecord& j) {
  const FixedJoint& fc = *j.component;
  Transform& ta = j.a->entity->transform();
  // Scaled but not rotated, so it is in metres along A's axes: anchor (0, 0.5, 0) at scale 2
  // becomes (0, 1, 0).
  j.anchorInA = Vector3::Scale(ta.lossyScale(), fc.anchor_);
  const Vector3 jointPos = ta.position() + ta.rotation() * j.anchorInA;
  const Quaternion jointRot = ta.rotation();
  FixedJoint& mutableJoint = *j.component;
  if (j.b) {
    Transform& tb = j.b->entity->transform();
    const Quaternion invB = Quaternion::Inverse(tb.rotation());
    const Vector3 s = tb.lossyScale();
    // The joint point is found in B's frame in metres, and connectedAnchor_ gets it in B's local
    // units: 3 m at scale 2 is stored as 1.5. An axis with scale 0 stores 0 instead of dividing by
    // it. The field is written directly because SetConnectedAnchor would bump connectSerial_ and
    // cause another capture at the next Flush.
    if (fc.autoConfigure_) {
      j.positionInB = invB * (jointPos - tb.position());
      auto d = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
      mutableJoint.connectedAnchor_ = {d(j.positionInB.x, s.x), d(j.positionInB.y, s.y),
                                       d(j.positionInB.z, s.z)};
    } else {
      j.positionInB = Vector3::Scale(s, fc.connectedAnchor_);
    }
    // A's rotation as seen from B; holding it constant is what locks the relative rotation.
    j.rotationInB = (invB * jointRot).normalized();
  } else {
    if (fc.autoConfigure_) mutableJoint.connectedAnchor_ = jointPos;
    j.positionInB = fc.autoConfigure_ ? jointPos : fc.connectedAnchor_;
    j.rotationInB = jointRot;
  }
  j.captured = true;
}

void Engine::UpdateJoint(JointRecord& j) {
  FixedJoint& fc = *j.component;
  auto it = bodyByEntity.find(&fc.entity());
  BodyRecord* a = it == bodyByEntity.end() ? nullptr : it->second;
  Rigidbody* target = fc.connectedBody_.Get();
  BodyRecord* b = target ? target->record_ : nullptr;
  // The joint rests while its own entity has no body, while the connected body is not simulated,
  // or when both ends are the same body. Clearing captured makes it take fresh poses once both
  // ends are there again.
  const bool waiting = !a || (target && !b) || a == b;
  const bool changed = a != j.a || b != j.b || target != j.seenTarget ||
                       fc.connectSerial_ != j.seenSerial || !j.captured;
  if (waiting) {
    if (j.constraint) DestroyConstraint(j);
    j.a = a;
    j.b = b;
    j.seenTarget = target;
    j.captured = false;
    return;
  }
  // Two kinds of rebuild are told apart. A new partner or a new serial captures the poses again; a
  // new frameVersion alone only remakes the constraint from the poses captured earlier, so
  // changing a collider does not shift what the joint holds.
  if (!changed && j.constraint && j.aFrame == a->frameVersion &&
      (!b || j.bFrame == b->frameVersion))
    return;
  DestroyConstraint(j);
  j.a = a;
  j.b = b;
  j.seenTarget = target;
  if (changed) {
    j.seenSerial = fc.connectSerial_;
    CaptureJoint(j);
  }
  // Bullet measures constraint frames from the centre of mass: an anchor at (0, 1, 0) with com (0,
  // 0.25, 0) becomes (0, 0.75, 0). Without a second body the frame is in world coordinates.
  const btTransform frameA = ToBt(j.anchorInA - a->com, Quaternion::identity);
  const btTransform frameB = ToBt(b ? j.positionInB - b->com : j.positionInB, j.rotationInB);
  btRigidBody& bodyB = b ? *b->body : btTypedConstraint::getFixedBody();
  j.constraint = std::make_unique<btFixedConstraint>(*a->body, bodyB, frameA, frameB);
  // The second argument turns off collisions between the two linked bodies.
  dynamics.addConstraint(j.constraint.get(), true);
  j.aFrame = a->frameVersion;
  j.bFrame = b ? b->frameVersion : 0;
  // A sleeping body would not react to the new constraint.
  a->body->activate(true);
  if (b) b->body->activate(true);
}

// ---- flush --------------------------------------------------------------------------------------

void Engine::TeleportBody(BodyRecord& b) {
  Transform& t = b.entity->transform();
  const Vector3 pos = t.position();
  const Quaternion rot = t.rotation();
  // The transform moved the entity's origin; Bullet needs the centre of mass. A dynamic body keeps
  // its velocity through the move.
  const btTransform pose = ToBt(pos + rot * b.com, rot);
  btRigidBody* rb = b.body.get();
  if (b.kinematic) {
    // Only the pose: Bullet derives the kinematic velocity from the last step's pose.
    rb->setWorldTransform(pose);
  } else {
    rb->setCenterOfMassTransform(pose);
    rb->activate(true);
  }
  MarkBoundsStale(b);
  b.seenVersion = t.version();
  // With both step poses equal, an interpolated body appears at the new place at once instead of
  // sliding there.
  b.prevPosition = b.currPosition = pos;
  b.prevRotation = b.currRotation = rot;
}

void Engine::DetectBody(BodyRecord& b) {
  if (b.entity->layer() != b.seenLayer) {
    b.dirty = true;
    structureDirty = true;
  }
  // WriteBack records the version it produces, so a difference means that something other than the
  // simulation moved the entity. A dirty body is skipped because RebuildBody reads the transform
  // anyway.
  if (b.entity->transform().version() == b.seenVersion || b.dirty) return;
  TeleportBody(b);
}

void Engine::DetectCollider(ColliderRecord& c) {
  if (c.needsResolve) return;
  // Only colliders with an object of their own carry their layer; solids on a body go by the layer
  // of the body's entity.
  if (c.object && c.entity->layer() != c.seenLayer) {
    c.needsResolve = true;
    structureDirty = true;
    return;
  }
  Transform& t = c.entity->transform();
  if (t.version() == c.seenVersion) return;
  t.position();  // clean the cache so a later change up the tree bumps the version again
  if (t.lossyScale() != c.seenScale) {
    c.shapeDirty = true;
    structureDirty = true;
  }
  if (c.body) {
    // A collider on the body's own entity cannot shift against it, so only those further down are
    // checked for a new parent or a new place.
    if (c.entity != c.body->entity) {
      if (FindBodyFor(c.entity) != c.body) {
        c.needsResolve = true;  // re-parented
        structureDirty = true;
        return;
      }
      if (!c.trigger && !c.body->dirty) {
        Transform& bt = c.body->entity->transform();
        const Quaternion inv = Quaternion::Inverse(bt.rotation());
        const Vector3 lp = inv * (t.TransformPoint(c.component->center_) - bt.position());
        const Quaternion lr = inv * t.rotation();
        // The limits are 1e-5 m (squared here) and a small angle. When a whole body moves, its
        // colliders' local poses change by rounding alone, and that must not cause a rebuild.
        if ((lp - c.localPosition).sqrMagnitude() > 1e-10f ||
            Quaternion::Angle(lr, c.localRotation) > 1e-3f) {
          c.body->dirty = true;  // moved on its body: the compound changes
          structureDirty = true;
        }
      }
    }
    if (c.trigger && c.object) PlaceObject(c);
  } else {
    if (FindBodyFor(c.entity)) {
      c.needsResolve = true;  // now under a body
      structureDirty = true;
      return;
    }
    // With a new shape pending the object is left alone, as RebuildObject will place it.
    if (c.object && !c.shapeDirty) PlaceObject(c);
  }
  c.seenVersion = t.version();
}

// Bodies first: a collider's checks read its body's state.
void Engine::DetectMoved() {
  for (EntityWatch* w : moved)
    if (w->body) DetectBody(*w->body);
  for (EntityWatch* w : moved)
    for (ColliderRecord* c : w->colliders) DetectCollider(*c);
}

// What is still to act on: such a watch stays filed, so the next sync looks again.
bool Engine::InStep(const EntityWatch& w) {
  const Entity& e = *w.entity;
  const uint32_t version = e.transform().version();
  if (const BodyRecord* b = w.body)
    if (b->seenVersion != version || b->seenLayer != e.layer()) return false;
  for (const ColliderRecord* c : w.colliders) {
    if (c->needsResolve) return false;
    if (c->seenVersion != version || (c->object && c->seenLayer != e.layer())) return false;
  }
  return true;
}

// ---- bounds ------------------------------------------------------------------------------------

void Engine::ForgetBounds(BodyRecord& b) {
  if (!b.boundsStale) return;
  staleBounds.erase(std::find(staleBounds.begin(), staleBounds.end(), &b));
  b.boundsStale = false;
}

// Brings the bounds of all listed bodies up to date, awake ones included, where SettleBounds
// leaves the awake ones to Bullet's step.
void Engine::RefreshStaleBounds() {
  for (BodyRecord* b : staleBounds) {
    b->boundsStale = false;
    if (b->inWorld) dynamics.updateSingleAabb(b->body.get());
  }
  staleBounds.clear();
}

// Bullet's step begins by refreshing the bounds of every awake object; a sleeping body is left
// as it is, so one that moved and then fell asleep (or was put to sleep) is refreshed here.
void Engine::SettleBounds() {
  for (BodyRecord* b : staleBounds) {
    b->boundsStale = false;
    if (b->inWorld && !b->body->isActive()) dynamics.updateSingleAabb(b->body.get());
  }
  staleBounds.clear();
}

void Engine::WriteBack(BodyRecord& b, Vector3 position, Quaternion rotation) {
  Transform& t = b.entity->transform();
  EntityWatch& w = *b.watch;
  // Only the body and its own solid colliders are on the entity: they are in step with this
  // pose as soon as it is written, so the watcher need not hear of it. Anything else there (a
  // trigger riding on it, a collider still to resolve) gets its look at the next sync.
  bool quiet = !w.queued;
  for (const ColliderRecord* c : w.colliders)
    quiet = quiet && c->body == &b && !c->trigger && !c->needsResolve;
  if (quiet) t.SetWatcher(nullptr);
  t.SetPositionAndRotation(position, rotation);
  t.position();  // clean, so the next change bumps the version (and tells the watcher) again
  const uint32_t version = t.version();
  if (quiet) {
    t.SetWatcher(&moveWatcher);
    // These colliders moved together with the body, so they are marked as seen; otherwise InStep
    // would report them as out of date.
    for (ColliderRecord* c : w.colliders) c->seenVersion = version;
  }
  b.seenVersion = version;
}

// Compacts the list in place: if only B of A, B, C is still out of step, the list becomes just B.
// Settled entities get their watcher armed again, while the kept ones stay queued.
void Engine::SettleMoved() {
  size_t kept = 0;
  for (EntityWatch* w : moved) {
    if (!InStep(*w)) {
      moved[kept++] = w;
      continue;
    }
    w->queued = false;
    w->entity->transform().RearmWatcher();
  }
  moved.resize(kept);
}

// The order matters. Moves are detected first because they set the dirty flags; colliders and
// wheels are then resolved, which marks bodies dirty; bodies are rebuilt next, each followed by
// its vehicle. Joints need the final centres of mass, and SettleMoved needs the versions all of
// these steps recorded.
void Engine::Flush() {
  if (!moved.empty()) DetectMoved();
  if (structureDirty) {
    structureDirty = false;
    for (size_t i = 0; i < colliders.size(); ++i) {
      ColliderRecord& c = *colliders[i];
      if (c.needsResolve)
        ResolveCollider(c);
      else if (c.shapeDirty && c.body && !c.trigger)
        c.body->dirty = true;
      else if (c.shapeDirty)
        RebuildObject(c);
    }
    for (auto& w : wheels)
      if (w->needsResolve) ResolveWheel(*w);
    for (auto& b : bodies) {
      if (b->dirty) RebuildBody(*b);
      if (b->vehicleDirty) RebuildVehicle(*b);
    }
    // By now every body and object that used a retired shape has been given a new one or is gone.
    retiredShapes.clear();
  }
  for (auto& j : joints) UpdateJoint(*j);
  if (!moved.empty()) SettleMoved();
}

}  // namespace physics_detail
}  // namespace gb
