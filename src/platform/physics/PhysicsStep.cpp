// One physics step: our forces and drag, Bullet's solve, poses back to the transforms, then the
// trigger and collision callbacks.
#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsEngine.h"

namespace gb::physics_detail {

namespace {

bool IsDynamic(const ObjectTag& t) {
  return t.kind == ObjectKind::Body && !t.body->kinematic;
}

uint64_t PairKey(uint32_t lo, uint32_t hi) {
  return (static_cast<uint64_t>(lo) << 32) | hi;
}

}  // namespace

// Which objects meet: never a body with itself, never layers the matrix separates; two solids
// need a dynamic body between them, a trigger needs a body on either side.
bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0,
                                         btBroadphaseProxy* proxy1) const {
  const ObjectTag* a = TagOf(static_cast<const btCollisionObject*>(proxy0->m_clientObject));
  const ObjectTag* b = TagOf(static_cast<const btCollisionObject*>(proxy1->m_clientObject));
  if (!a || !b) return false;
  if (a->body && a->body == b->body) return false;
  if ((layerMasks_[a->layer] & LayerBit(b->layer)) == 0) return false;
  if (a->kind == ObjectKind::Trigger || b->kind == ObjectKind::Trigger) return a->body || b->body;
  return IsDynamic(*a) || IsDynamic(*b);
}

ColliderRecord* Engine::ColliderOf(const ObjectTag& tag, int childIndex) const {
  if (tag.kind != ObjectKind::Body) return tag.collider;
  const auto& children = tag.body->children;
  if (children.empty()) return nullptr;
  if (tag.body->usesCompound && childIndex >= 0 && childIndex < static_cast<int>(children.size()))
    return children[childIndex];
  return children[0];
}

Vector3 Engine::VelocityOf(const ColliderRecord& c) const {
  if (!c.body || c.trigger) return Vector3::zero;
  if (c.body->kinematic) return FromBt(c.body->body->getLinearVelocity());
  return c.body->stepVelocity;
}

void Engine::PurgePairs(const ColliderRecord& c) {
  for (auto* list : {&prevTriggers, &prevContacts, &currTriggers, &currContacts})
    list->erase(std::remove_if(list->begin(), list->end(),
                               [&c](const PairEntry& e) { return e.a == &c || e.b == &c; }),
                list->end());
}

void Engine::Step(float dt) {
  if (dt <= 0) return;
  Flush();
  PreStep(dt);
  SettleBounds();
  dynamics.stepSimulation(dt, 0, dt);
  PostStep(dt);
  GatherPairs();
  Dispatch();
}

// Forces, gravity and drag are integrated here rather than by Bullet, so drag can follow
// v <- (v + a dt) / (1 + drag dt) for any drag (Bullet clamps its damping to 1).
void Engine::PreStep(float dt) {
  const Vector3 g = gravity;
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    btRigidBody* rb = b.body.get();
    Rigidbody& c = *b.component;
    if (b.hasMovePosition || b.hasMoveRotation) {
      const btTransform& now = rb->getWorldTransform();
      const Quaternion rot = b.hasMoveRotation ? b.moveRotation : FromBt(now.getRotation());
      const Vector3 pos = b.hasMovePosition
                              ? b.movePosition
                              : FromBt(now.getOrigin()) - FromBt(now.getRotation()) * b.com;
      const btTransform target = ToBt(pos + rot * b.com, rot);
      if (b.kinematic) {
        rb->setWorldTransform(target);
      } else {
        rb->setCenterOfMassTransform(target);
        rb->activate(true);
      }
      b.hasMovePosition = b.hasMoveRotation = false;
      b.movedByTarget = true;
    }
    if (b.kinematic) {
      b.pending = {};
      continue;
    }
    if (!rb->isActive() && b.pending.any) rb->activate(true);
    b.wasActive = rb->isActive();
    if (!b.wasActive) {
      b.stepVelocity = Vector3::zero;
      continue;
    }
    if (b.vehicle) {
      // Here rather than as Bullet's end-of-step action, so the suspension's push is solved in
      // this step and velocities read between steps are the car's own. Before gravity, so the
      // dampers see the car's motion and not this step's fall.
      SyncWheels(b, dt);
      b.vehicle->updateVehicle(dt);
    }
    Vector3 v = FromBt(rb->getLinearVelocity());
    Vector3 w = FromBt(rb->getAngularVelocity());
    if (b.pending.any) {
      // Impulses and velocity changes land whole in this step, forces spread over it; all of
      // them on top of whatever velocity code set since the last step.
      const BodyRecord::Pending& f = b.pending;
      const float invMass = rb->getInvMass();
      const btMatrix3x3& invInertia = rb->getInvInertiaTensorWorld();
      v += f.impulse * invMass + f.velocityChange + (f.force * invMass + f.acceleration) * dt;
      w += FromBt(invInertia * ToBt(f.angularImpulse + f.torque * dt)) + f.angularVelocityChange +
           f.angularAcceleration * dt;
      b.pending = {};
    }
    if (c.useGravity_) v += g * dt;
    v /= 1 + c.drag_ * dt;
    w /= 1 + c.angularDrag_ * dt;
    const float spin = w.magnitude();
    if (spin > c.maxAngularVelocity_) w *= c.maxAngularVelocity_ / spin;
    const btVector3 lf = rb->getLinearFactor(), af = rb->getAngularFactor();
    v = Vector3::Scale(v, FromBt(lf));
    w = Vector3::Scale(w, FromBt(af));
    rb->setLinearVelocity(ToBt(v));
    rb->setAngularVelocity(ToBt(w));
    b.stepVelocity = v;
  }
}

// Wheel settings go to Bullet every step: they are plain values game code writes freely.
void Engine::SyncWheels(BodyRecord& b, float dt) {
  Transform& bt = b.entity->transform();
  const Vector3 pos = bt.position();
  const Quaternion inv = Quaternion::Inverse(bt.rotation());
  const float chassisMass = 1 / b.body->getInvMass();
  for (WheelRecord* w : b.wheels) {
    if (w->index < 0) continue;
    const WheelCollider& wc = *w->component;
    btWheelInfo& info = b.vehicle->getWheelInfo(w->index);
    Transform& wt = w->entity->transform();
    const Quaternion rel = inv * wt.rotation();
    info.m_chassisConnectionPointCS = ToBt(inv * (wt.TransformPoint(wc.center_) - pos) - b.com);
    info.m_wheelDirectionCS = ToBt(rel * Vector3::down);
    // Bullet rolls forward along up x axle: the axle points left for +z forward.
    info.m_wheelAxleCS = ToBt(rel * Vector3::left);
    info.m_suspensionRestLength1 = wc.suspensionDistance_;
    info.m_maxSuspensionTravelCm = wc.suspensionDistance_ * 100;
    info.m_wheelsRadius = wc.radius_;
    // Bullet's spring and damper are per kg of chassis.
    info.m_suspensionStiffness = wc.spring_ / chassisMass;
    info.m_wheelsDampingCompression = wc.damper_ / chassisMass;
    info.m_wheelsDampingRelaxation = wc.damper_ / chassisMass;
    info.m_frictionSlip = wc.friction_;
    info.m_maxSuspensionForce = 1e7f;
    info.m_steering = wc.steerAngle_ * Mathf::Deg2Rad;
    // Bullet brakes only wheels without drive, and its brake is an impulse limit per step.
    const float drive = wc.motorTorque_ / wc.radius_;             // N
    const float brake = wc.brakeTorque_ / wc.radius_;             // N
    const float rolling = 0.015f * info.m_wheelsSuspensionForce;  // N, tyre rolling resistance
    if (brake <= 0 || std::fabs(drive) > brake) {
      info.m_engineForce = drive == 0 ? 0 : drive - std::copysign(brake, drive);
      info.m_brake = info.m_engineForce == 0 ? rolling * dt : 0;
    } else {
      info.m_engineForce = 0;
      info.m_brake = std::max(brake - std::fabs(drive), rolling) * dt;
    }
    w->rotationBefore = info.m_rotation;
  }
}

void Engine::PostStep(float dt) {
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    btRigidBody* rb = b.body.get();
    Transform& t = b.entity->transform();
    if (b.kinematic) {
      if (b.movedByTarget) {
        // Bullet's bounds of this step already hold the target pose.
        const btTransform& now = rb->getWorldTransform();
        const Quaternion rot = FromBt(now.getRotation());
        WriteBack(b, FromBt(now.getOrigin()) - rot * b.com, rot);
        b.movedByTarget = false;
      }
      b.prevPosition = b.currPosition;
      b.prevRotation = b.currRotation;
      b.currPosition = t.position();
      b.currRotation = t.rotation();
      continue;
    }
    b.movedByTarget = false;
    // Only the bodies Bullet moved: awake before the step or woken during it.
    if (!b.wasActive && !rb->isActive()) {
      b.prevPosition = b.currPosition;
      b.prevRotation = b.currRotation;
      continue;
    }
    const btTransform& pose = rb->getWorldTransform();
    const Quaternion rot = FromBt(pose.getRotation());
    const Vector3 pos = FromBt(pose.getOrigin()) - rot * b.com;
    WriteBack(b, pos, rot);
    // Bullet refreshes bounds as the next step begins; a query before then refreshes them.
    MarkBoundsStale(b);
    b.prevPosition = b.currPosition;
    b.prevRotation = b.currRotation;
    b.currPosition = pos;
    b.currRotation = rot;
    if (b.vehicle) ReadWheels(b, dt);
  }
}

void Engine::ReadWheels(BodyRecord& b, float dt) {
  constexpr float kTwoPi = 2 * Mathf::PI;
  for (WheelRecord* w : b.wheels) {
    if (w->index < 0) continue;
    btWheelInfo& info = b.vehicle->getWheelInfo(w->index);
    w->grounded = info.m_raycastInfo.m_isInContact;  // before updateWheelTransform clears it
    b.vehicle->updateWheelTransform(w->index, false);
    w->rpm = (info.m_rotation - w->rotationBefore) / dt * 60 / kTwoPi;
    info.m_rotation = std::remainder(info.m_rotation, kTwoPi);  // keeps float precision
    w->rotation = info.m_rotation;
    const btTransform& pose = b.vehicle->getWheelTransformWS(w->index);
    w->posePosition = FromBt(pose.getOrigin());
    w->poseRotation = FromBt(pose.getRotation()).normalized();
    w->posed = true;
  }
}

// ---- events -------------------------------------------------------------------------------------

void Engine::GatherPairs() {
  currTriggers.clear();
  currContacts.clear();
  const int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int points = m->getNumContacts();
    int touching = -1;
    for (int k = 0; k < points; ++k)
      if (m->getContactPoint(k).getDistance() < kTouchSlop) {
        touching = k;
        break;
      }
    if (touching < 0) continue;
    const ObjectTag* t0 = TagOf(m->getBody0());
    const ObjectTag* t1 = TagOf(m->getBody1());
    if (!t0 || !t1) continue;
    const btManifoldPoint& p = m->getContactPoint(touching);
    ColliderRecord* c0 = ColliderOf(*t0, p.m_index0);
    ColliderRecord* c1 = ColliderOf(*t1, p.m_index1);
    if (!c0 || !c1 || c0 == c1) continue;
    const bool swapped = c0->id > c1->id;
    ColliderRecord* lo = swapped ? c1 : c0;
    ColliderRecord* hi = swapped ? c0 : c1;
    PairEntry e{PairKey(lo->id, hi->id), lo, hi, m, swapped};
    (c0->trigger || c1->trigger ? currTriggers : currContacts).push_back(e);
  }
  SortPairs(currTriggers);
  SortPairs(currContacts);
  if (++pairStep == 0) pairStep = 1;
  events.clear();
  Diff(prevTriggers, currTriggers, true);
  Diff(prevContacts, currContacts, false);
}

// By key, and for one key in manifold order, so the kept entry of a pair is always the same one:
// a stable sort by each byte of the key that differs between keys, lowest byte first.
void Engine::SortPairs(std::vector<PairEntry>& list) {
  const size_t n = list.size();
  pairOrder.resize(n);
  pairOrderScratch.resize(n);
  uint64_t all = ~uint64_t{0}, any = 0;
  for (size_t i = 0; i < n; ++i) {
    pairOrder[i] = {list[i].key, static_cast<uint32_t>(i)};
    all &= list[i].key;
    any |= list[i].key;
  }
  const uint64_t differ = all ^ any;
  for (int shift = 0; shift < 64; shift += 8) {
    if (((differ >> shift) & 0xff) == 0) continue;
    size_t start[256] = {};
    for (const PairOrder& p : pairOrder) ++start[(p.key >> shift) & 0xff];
    size_t sum = 0;
    for (size_t& s : start) {
      const size_t count = s;
      s = sum;
      sum += count;
    }
    for (const PairOrder& p : pairOrder) pairOrderScratch[start[(p.key >> shift) & 0xff]++] = p;
    pairOrder.swap(pairOrderScratch);
  }
  sortedPairs.clear();
  for (size_t i = 0; i < n; ++i)
    if (i == 0 || pairOrder[i].key != pairOrder[i - 1].key)
      sortedPairs.push_back(list[pairOrder[i].index]);
  list.swap(sortedPairs);
}

// Components do not change while the step's pairs are diffed: each collider's are read once.
uint8_t Engine::PairListeners(ColliderRecord& c) {
  if (c.pairListenersStep != pairStep) {
    c.pairListenersStep = pairStep;
    c.pairListeners = ListenersOf(c);
  }
  return c.pairListeners;
}

uint8_t Engine::ListenersOf(ColliderRecord& c) {
  uint8_t bits = c.listeners.Of(*c.entity);
  if (c.body && c.body->entity != c.entity) bits |= c.body->listeners.Of(*c.body->entity);
  return bits;
}

// A collider that left physics during this step's callbacks keeps its events as before.
bool Engine::Hears(Collider& c, uint8_t bit) {
  return !c.record_ || (ListenersOf(*c.record_) & bit) != 0;
}

// Both lists are sorted by key: a pair only in prev ended, only in curr began. Every touching
// pair is tracked, but events (and their contacts) are built only where a component on either
// side overrides the callbacks: a listener that arrives while a pair touches hears stay from its
// first step and exit when the pair parts, never an enter for a contact older than itself.
void Engine::Diff(std::vector<PairEntry>& prev, std::vector<PairEntry>& curr, bool triggers) {
  size_t i = 0, j = 0;
  const uint8_t bit = triggers ? ListenerCache::kTrigger : ListenerCache::kCollision;
  auto heard = [this, bit](const PairEntry& e) {
    return ((PairListeners(*e.a) | PairListeners(*e.b)) & bit) != 0;
  };
  auto push = [this](EventType type, const PairEntry& e) {
    PendingEvent ev;
    ev.type = type;
    ev.a = e.a->component;
    ev.b = e.b->component;
    events.push_back(ev);
    return &events.back();
  };
  auto stay = [&](const PairEntry& e) {
    if (triggers)
      push(EventType::TriggerStay, e);
    else
      FillContacts(e, *push(EventType::CollisionStay, e));
  };
  while (i < prev.size() || j < curr.size()) {
    if (j == curr.size() || (i < prev.size() && prev[i].key < curr[j].key)) {
      if (heard(prev[i]))
        push(triggers ? EventType::TriggerExit : EventType::CollisionExit, prev[i]);
      ++i;
    } else if (i == prev.size() || curr[j].key < prev[i].key) {
      if (heard(curr[j])) {
        if (triggers)
          push(EventType::TriggerEnter, curr[j]);
        else
          FillContacts(curr[j], *push(EventType::CollisionEnter, curr[j]));
        stay(curr[j]);
      }
      ++j;
    } else {
      if (heard(curr[j])) stay(curr[j]);
      ++i;
      ++j;
    }
  }
  prev.swap(curr);
}

void Engine::FillContacts(const PairEntry& e, PendingEvent& ev) const {
  const btPersistentManifold* m = e.manifold;
  // Bullet's normal points from body1 to body0; a's normal points from b towards a.
  const float toA = e.swapped ? -1.0f : 1.0f;
  float impulse = 0;
  Vector3 normalSum;
  for (int k = 0; k < m->getNumContacts() && ev.contactCount < Collision::kMaxContacts; ++k) {
    const btManifoldPoint& p = m->getContactPoint(k);
    if (p.getDistance() >= kTouchSlop) continue;
    ContactPoint& cp = ev.contacts[ev.contactCount++];
    cp.point = FromBt((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f);
    cp.normal = FromBt(p.m_normalWorldOnB) * toA;
    cp.separation = p.getDistance();
    impulse += p.getAppliedImpulse();
    normalSum += cp.normal;
  }
  ev.impulseOnA = normalSum.normalized() * impulse;
  ev.relativeVelocityForA = VelocityOf(*e.b) - VelocityOf(*e.a);
}

void Engine::Dispatch() {
  for (size_t i = 0; i < events.size(); ++i) {
    const PendingEvent& ev = events[i];
    Collider* a = ev.a.Get();
    Collider* b = ev.b.Get();
    if (!a || !b) continue;
    const bool trigger = ev.type == EventType::TriggerEnter || ev.type == EventType::TriggerStay ||
                         ev.type == EventType::TriggerExit;
    const uint8_t bit = trigger ? ListenerCache::kTrigger : ListenerCache::kCollision;
    if (Hears(*a, bit)) Deliver(ev, *a, *b, true);
    if (!ev.a.Get() || !ev.b.Get()) continue;
    if (Hears(*b, bit)) Deliver(ev, *b, *a, false);
  }
  events.clear();
}

void Engine::Deliver(const PendingEvent& ev, Collider& self, Collider& other, bool selfIsA) {
  Collision collision;
  const bool isCollision = ev.type == EventType::CollisionEnter ||
                           ev.type == EventType::CollisionStay ||
                           ev.type == EventType::CollisionExit;
  if (isCollision) {
    collision.collider = &other;
    collision.rigidbody = other.attachedRigidbody();
    collision.entity = collision.rigidbody ? &collision.rigidbody->entity() : &other.entity();
    collision.thisCollider = &self;
    const float sign = selfIsA ? 1.0f : -1.0f;
    collision.contactCount = ev.contactCount;
    for (int k = 0; k < ev.contactCount; ++k) {
      collision.contacts[k] = ev.contacts[k];
      collision.contacts[k].normal = ev.contacts[k].normal * sign;
    }
    collision.impulse = ev.impulseOnA * sign;
    collision.relativeVelocity = ev.relativeVelocityForA * sign;
  }
  Entity& own = self.entity();
  Rigidbody* body = self.attachedRigidbody();
  Entity* bodyEntity = body ? &body->entity() : nullptr;
  SendTo(own, ev, other, isCollision ? &collision : nullptr);
  if (bodyEntity && bodyEntity != &own)
    SendTo(*bodyEntity, ev, other, isCollision ? &collision : nullptr);
}

void Engine::SendTo(Entity& receiver, const PendingEvent& ev, Collider& other,
                    const Collision* collision) {
  const Handle<Collider> otherHandle(&other);
  for (size_t i = 0; i < receiver.components().size(); ++i) {
    // A callback may destroy or deactivate either side: stop as soon as that happens.
    if (receiver.destroyed() || !receiver.activeInHierarchy() || !otherHandle.Get()) return;
    Component* c = receiver.components()[i].get();
    if (!c->isActiveAndEnabled()) continue;
    try {
      switch (ev.type) {
        case EventType::TriggerEnter:
          c->OnTriggerEnter(other);
          break;
        case EventType::TriggerStay:
          c->OnTriggerStay(other);
          break;
        case EventType::TriggerExit:
          c->OnTriggerExit(other);
          break;
        case EventType::CollisionEnter:
          c->OnCollisionEnter(*collision);
          break;
        case EventType::CollisionStay:
          c->OnCollisionStay(*collision);
          break;
        case EventType::CollisionExit:
          c->OnCollisionExit(*collision);
          break;
      }
    } catch (const std::exception& ex) {
      world.log().Error("physics callback of {} on '{}' failed: {}", c->GetType().name,
                        EntityPath(&receiver), ex.what());
    }
  }
}

}  // namespace gb::physics_detail
