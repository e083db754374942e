/*
 * Runs the entities and components of one world: creation and destruction, component callbacks,
 * routines, and the frame that orders them. Tick drives it: starts, fixed steps, updates,
 * routines, late updates and systems run first, then due destroys are flushed and a requested
 * scene is built. UpdateEnabledState decides when a component is on, and so when systems hear of
 * it and when it enters the start queue or the update lists. Destroying has two halves: Destroy
 * disables and marks at once, FlushDestroys later calls OnDestroy and frees. Lists that may be
 * walked meanwhile get null gaps first and are compacted afterwards, so entities and components
 * store their own index and it must match their place.
 */
#include "platform/engine/World.h"

#include <nlohmann/json.hpp>

#include "platform/core/Assert.h"
#include "platform/engine/EntityLoader.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace gb {

namespace {
// The clock routines read while they suspend: set by the world that starts or resumes them.
thread_local const Time* tlsRoutineTime = nullptr;
}  // namespace

// Turns a wait into two conditions that ResumeRoutines tests together. A wait of 0.5 begun at time
// 2.0 in frame 100 gives resumeAt 2.5 and notBeforeFrame 101. The frame condition makes even a
// zero or negative wait last until the next frame.
void WaitAwaitable::await_suspend(Routine::Handle h) const noexcept {
  auto& p = h.promise();
  const Time* t = tlsRoutineTime;
  p.resumeAt = (t ? t->time : 0.0f) + std::max(0.0f, seconds);
  p.notBeforeFrame = (t ? t->frameCount : 0) + 1;
}

// ---- Application ----------------------------------------------------------------------------

void Application::OpenURL(const std::string& url) {
  // The request is recorded first, so it is kept even when no world is attached and no opener is
  // set.
  openedUrls_.push_back(url);
  if (world_) world_->log().Info("OpenURL {}", url);
  if (opener_) opener_(url);
}

void World::SystemMissing(const char* name) {
  // Reached only through a bug: code that needs the system ran in a world without it.
  detail::AssertFailed(__FILE__, __LINE__, name, "this world has no such system installed");
}

// ---- construction -----------------------------------------------------------------------------

World::World(WorldOptions options, Assets& assets)
    : options_(std::move(options)),
      assets_(assets),
      objects_(this),
      random_(options_.seed),
      log_(options_.name),
      input_(&log_, assets.inputBindings()) {
  // Copied into time_ because Tick takes its step length from there, not from the options.
  time_.fixedDeltaTime = options_.fixedDeltaTime;
  application_.world_ = this;
}

// Entities go while the systems are still registered, so systems hear of the last disables. Owned
// systems then go in reverse order, each unregistered before it is deleted so that no list keeps a
// pointer to it.
World::~World() {
  Shutdown();
  for (auto it = ownedSystems_.rbegin(); it != ownedSystems_.rend(); ++it) {
    RemoveSystem(it->get());
    it->reset();
  }
}

void World::Shutdown() {
  // OnDisable and OnDestroy may create new root entities, so the teardown repeats while roots
  // remain, but for at most 8 rounds.
  for (int guard = 0; guard < 8 && !roots_.empty(); ++guard) {
    // A copy, since callbacks run by Destroy can change roots_ during the walk.
    std::vector<Entity*> all = roots_;
    for (Entity* e : all) Destroy(e);
    FlushDestroys();
  }
  // Routines still holding a slot after the entities went have their coroutine frames destroyed
  // here; a free slot has id 0 and is skipped.
  for (auto& r : routinePool_)
    if (r.id && r.handle) r.handle.destroy();
  routinePool_.clear();
  routineGeneration_.clear();
  freeRoutineSlots_.clear();
  routineOrder_.clear();
}

// Adding a system twice has no effect. The order of adding is the order in which Tick calls the
// systems within a phase.
void World::AddSystem(WorldSystem* system) {
  if (std::find(systems_.begin(), systems_.end(), system) == systems_.end())
    systems_.push_back(system);
}
// Drops the system's subscriptions too, and the cached subscriber table if it had any. The system
// is not told that components it knew of are disabled.
void World::RemoveSystem(WorldSystem* system) {
  systems_.erase(std::remove(systems_.begin(), systems_.end(), system), systems_.end());
  const size_t before = subscriptions_.size();
  std::erase_if(subscriptions_, [system](const Subscription& s) { return s.system == system; });
  if (subscriptions_.size() != before) subscribers_.clear();
}

// Gathers matching components in pre-order, parents before children, without calling the system
// yet.
static void ReplayEnabled(Entity* e, const TypeInfo& type, WorldSystem* system,
                          std::vector<Component*>& out) {
  if (!e->activeInHierarchy()) return;  // nothing below an inactive entity is enabled
  for (auto& c : e->components())
    if (c->isActiveAndEnabled() && c->GetType().IsA(type)) out.push_back(c.get());
  for (Entity* child : e->children()) ReplayEnabled(child, type, system, out);
}

// Besides registering for later changes, this reports the components that are already enabled, so
// a system added late catches up. Repeating the same system and type does nothing.
void World::Subscribe(WorldSystem* system, const TypeInfo& type) {
  for (const Subscription& s : subscriptions_)
    if (s.system == system && s.type == &type) return;
  subscriptions_.push_back({system, &type});
  // The cached lists were computed without this subscription; SubscribersOf rebuilds them on
  // demand.
  subscribers_.clear();
  // Collected first: the system's handler may enable or disable components itself.
  std::vector<Component*> enabled;
  for (Entity* r : roots_) ReplayEnabled(r, type, system, enabled);
  // Handles rather than pointers, because a handler called for one component may destroy another
  // further down the list. The state is checked again before each call for the same reason.
  std::vector<Handle<Component>> handles(enabled.begin(), enabled.end());
  for (auto& h : handles)
    if (Component* c = h.Get(); c && c->enabledState_) {
      // Records that systems know of this component; without it UpdateEnabledState would not
      // report the disabling to them.
      c->systemsTold_ = true;
      system->OnComponentEnabled(*c);
    }
}

// Builds the list for a concrete type on first request and caches it, even when empty. A system
// subscribed to both a base and a derived type appears once. Subscribe and RemoveSystem can clear
// the table, so copy the result before calling anything that may reach them.
const std::vector<WorldSystem*>& World::SubscribersOf(const TypeInfo& type) {
  auto [it, fresh] = subscribers_.try_emplace(&type);
  if (fresh)
    for (const Subscription& s : subscriptions_)
      if (type.IsA(*s.type) &&
          std::find(it->second.begin(), it->second.end(), s.system) == it->second.end())
        it->second.push_back(s.system);
  return it->second;
}

// ---- entities ---------------------------------------------------------------------------------

Entity* World::NewEntity(std::string name, Entity* parent) {
  auto owned = std::unique_ptr<Entity>(new Entity());
  Entity* e = owned.get();
  e->name_ = std::move(name);
  objects_.Add(e);
  // The index is taken before the push, so it equals the entity's place in owned_. Release relies
  // on it to free without a search.
  e->ownedIndex_ = owned_.size();
  owned_.push_back(std::move(owned));
  ++entityCount_;
  // Must precede LinkLast, which picks the child list or roots_ by looking at parent_.
  e->parent_ = parent;
  LinkLast(e);
  if (parent) e->activeInHierarchy_ = parent->activeInHierarchy_;
  return e;
}

// A parent already marked destroyed is ignored and the entity becomes a root; otherwise a live
// entity would hang below one about to be freed.
Entity* World::CreateEntity(std::string name, Entity* parent) {
  if (parent && parent->destroyed_) parent = nullptr;
  return NewEntity(std::move(name), parent);
}

// Appends to the parent's children, or to roots_ when there is no parent, and records the
// position. The rule list[e->siblingSlot_] == e is what UnlinkSibling and Release assert.
void World::LinkLast(Entity* e) {
  auto& list = e->parent_ ? e->parent_->children_ : roots_;
  e->siblingSlot_ = static_cast<int>(list.size());
  list.push_back(e);
}

// Re-parenting keeps the list dense at once (it may run at any moment of the frame); it costs the
// siblings after e, nothing when e is the newest (the usual spawn-then-attach).
void World::UnlinkSibling(Entity* e) {
  // Removing slot 1 of 4 siblings moves the last two down, and their slots change from 2 and 3 to
  // 1 and 2. Parent_ must still be the old parent here, as it selects the list.
  auto& list = e->parent_ ? e->parent_->children_ : roots_;
  const int slot = e->siblingSlot_;
  GB_ASSERT(slot >= 0 && slot < static_cast<int>(list.size()) && list[slot] == e,
            "an entity's sibling slot points at itself");
  list.erase(list.begin() + slot);
  for (size_t i = slot; i < list.size(); ++i) list[i]->siblingSlot_ = static_cast<int>(i);
  e->siblingSlot_ = -1;
}

// The flag is put on the root, whichever entity of the tree is passed, because BuildScene looks at
// roots only when it clears the old scene.
void World::DontDestroyOnLoad(Entity* entity) {
  if (entity) entity->root()->persistent_ = true;
}

// Children before their parent, the last child first: the order OnDestroy runs in.
static void CollectChildrenFirst(Entity* e, std::vector<Entity*>& out) {
  const auto& kids = e->children();
  for (size_t i = kids.size(); i-- > 0;) CollectChildrenFirst(kids[i], out);
  out.push_back(e);
}

// Marks the whole subtree before a callback runs, so code called from OnDisable already sees each
// of these entities as destroyed.
void World::MarkDestroyed(Entity* e) {
  e->destroyed_ = true;
  for (Entity* c : e->children_) MarkDestroyed(c);
}

// Ends the subtree's routines and takes it out of objects_, while the memory stays until the
// flush. Components destroyed on their own earlier were taken out then, hence the test.
void World::Forget(Entity* e) {
  for (auto& c : e->components_) {
    StopRoutines(c.get());
    if (!c->destroyed_) objects_.Remove(c.get());
  }
  objects_.Remove(e);
  for (Entity* c : e->children_) Forget(c);
}

// Null and repeated calls do nothing. The entity keeps its place among its siblings until
// FlushDestroys, so list walks in progress stay valid but must expect entities marked destroyed.
void World::Destroy(Entity* entity) {
  if (!entity || entity->destroyed_) return;
  // Inactive at once: OnDisable now, routines end now. Nothing joins or leaves a tree that is
  // marked destroyed, so the walks after OnDisable see the same entities.
  MarkDestroyed(entity);
  entity->RefreshActive(false);
  Forget(entity);
  pendingDestroy_.push_back(entity);
}

// With no positive delay this is an immediate Destroy. Otherwise a delay of 2 asked at time 10
// falls due at 12, checked at the end of Tick in scaled time. A handle is stored because the
// entity may be gone by then, and the running number keeps the order of the requests.
void World::Destroy(Entity* entity, float delaySeconds) {
  if (!entity) return;
  if (delaySeconds <= 0) return Destroy(entity);
  timedDestroy_.push_back({time_.time + delaySeconds, nextTimedDestroy_++, Handle<Entity>(entity)});
  std::push_heap(timedDestroy_.begin(), timedDestroy_.end(), std::greater<>{});
}

void World::Destroy(Component* c) {
  if (!c || c->destroyed_) return;
  // Set before UpdateEnabledState, which then finds the component unwanted and runs the disabling
  // path if it was enabled.
  c->destroyed_ = true;
  UpdateEnabledState(c);
  StopRoutines(c);
  objects_.Remove(c);
  pendingComponentDestroy_.push_back(c);
}

// Frees one entity and leaves a null gap in its sibling list. Callers must release children before
// their parent, since the parent's list is written here, and call CompactSiblingLists once the
// batch is done.
void World::Release(Entity* e) {
  for (auto& c : e->components_) RemoveFromLists(c.get());
  auto& list = e->parent_ ? e->parent_->children_ : roots_;
  const int slot = e->siblingSlot_;
  GB_ASSERT(slot >= 0 && slot < static_cast<int>(list.size()) && list[slot] == e,
            "an entity's sibling slot points at itself");
  list[slot] = nullptr;  // compacted once for the whole flush
  // Roots need just a flag and the lowest gap. A parent is queued once for compaction, and its
  // dirtySlot_ remembers where, so it can be withdrawn if the parent itself is released.
  if (!e->parent_) {
    rootsDirty_ = true;
    firstRootGap_ = std::min(firstRootGap_, static_cast<size_t>(slot));
  } else if (e->parent_->dirtySlot_ < 0) {
    e->parent_->dirtySlot_ = static_cast<int>(dirtySiblingLists_.size());
    dirtySiblingLists_.push_back(e->parent_);
  }
  if (e->dirtySlot_ >= 0) dirtySiblingLists_[e->dirtySlot_] = nullptr;  // its list goes with it
  // Free it: swap-remove from the ownership list.
  const size_t i = e->ownedIndex_;
  GB_ASSERT(i < owned_.size() && owned_[i].get() == e, "an entity's ownership slot");
  // Held in a local so the entity is deleted on leaving the function, after owned_ and its indices
  // are consistent again.
  std::unique_ptr<Entity> dying = std::move(owned_[i]);
  // The last entry fills the hole. With 5 entities and i = 1, the one at 4 moves to 1 and has its
  // index corrected; the last entity itself is simply popped.
  if (i + 1 != owned_.size()) {
    owned_[i] = std::move(owned_.back());
    owned_[i]->ownedIndex_ = i;
  }
  owned_.pop_back();
  --entityCount_;
}

// Closes gaps while keeping the order: [A, null, C, D] from 1 becomes [A, C, D], with C in slot 1
// and D in slot 2. Entries before from must be free of gaps, as they are not looked at.
void World::CompactList(std::vector<Entity*>& list, size_t from) {
  size_t w = std::min(from, list.size());
  for (size_t r = w; r < list.size(); ++r)
    if (Entity* e = list[r]) {
      if (w != r) {
        list[w] = e;
        e->siblingSlot_ = static_cast<int>(w);
      }
      ++w;
    }
  list.resize(w);
}

// Null entries are parents released in the same batch, whose lists went with them. Resetting
// dirtySlot_ lets a surviving parent be queued again next time.
void World::CompactSiblingLists() {
  for (Entity* p : dirtySiblingLists_)
    if (p) {
      CompactList(p->children_, 0);
      p->dirtySlot_ = -1;
    }
  dirtySiblingLists_.clear();
  if (rootsDirty_) CompactList(roots_, firstRootGap_);
  rootsDirty_ = false;
  firstRootGap_ = SIZE_MAX;
}

void World::FlushDestroys() {
  // OnDestroy may destroy more, which lands in the emptied pending lists and is handled by another
  // round. The count caps a chain that keeps producing work at 64 rounds.
  for (int guard = 0; guard < 64 && (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty());
       ++guard) {
    // Queued starts of what goes, in one pass (the components are all still alive here).
    const auto dropQueuedStarts = [this] {
      // Without this, RunStartPhase would later read pointers to freed components.
      pendingStart_.erase(
          std::remove_if(pendingStart_.begin(), pendingStart_.end(),
                         [](Component* c) { return c->destroyed_ || c->entity_->destroyed_; }),
          pendingStart_.end());
    };
    // The batches reuse the world's spare buffers (a nested flush finds them taken, and makes its
    // own), so a frame's frees allocate nothing.
    std::vector<Component*> comps = std::move(spareComponents_);
    comps.clear();
    // Swapping leaves the pending list empty before callbacks run, so what they add cannot disturb
    // the walk over comps.
    comps.swap(pendingComponentDestroy_);
    if (!comps.empty()) dropQueuedStarts();
    for (Component* c : comps) {
      if (c->entity_->destroyed_) continue;  // goes with its entity below or already went
      // A component that never had Awake gets no OnDestroy, and the flag is set before the call so
      // it cannot come twice.
      if (c->awoken_ && !c->destroyedCalled_) {
        c->destroyedCalled_ = true;
        Guard("OnDestroy", c, &Component::OnDestroy);
      }
      // Clears its update-list entries before the erase below deletes it, as the lists hold plain
      // pointers.
      RemoveFromLists(c);
      auto& list = c->entity_->components_;
      auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
      GB_ASSERT(it != list.end(), "a destroyed component is still on its entity");
      list.erase(it);
    }

    std::vector<Entity*> ents = std::move(spareEntities_);
    ents.clear();
    ents.swap(pendingDestroy_);
    // Every entity to free, children before parents. One below a pending ancestor goes with it
    // (an entity's parent is destroyed only when that parent or one above it is pending too).
    std::vector<Entity*> dying = std::move(spareDying_);
    dying.clear();
    for (Entity* e : ents)
      if (!(e->parent_ && e->parent_->destroyed_)) CollectChildrenFirst(e, dying);
    if (!dying.empty()) dropQueuedStarts();

    // Children first, so a parent's OnDestroy still sees a consistent (if dying) tree; nothing
    // is freed until every OnDestroy of the batch has run.
    for (Entity* e : dying) {
      // Indexed, with the size read anew, because an OnDestroy may add components to this entity.
      for (size_t i = 0; i < e->components_.size(); ++i) {
        Component* c = e->components_[i].get();
        StopRoutines(c);  // components added while it was dying
        if (c->awoken_ && !c->destroyedCalled_) {
          c->destroyedCalled_ = true;
          Guard("OnDestroy", c, &Component::OnDestroy);
        }
      }
    }
    for (Entity* e : dying) {
      // Forget already did this for what existed at Destroy; repeated here to cover components
      // added since.
      for (auto& c : e->components_) objects_.Remove(c.get());
      objects_.Remove(e);
      Release(e);
    }
    CompactSiblingLists();
    spareComponents_ = std::move(comps);
    spareEntities_ = std::move(ents);
    spareDying_ = std::move(dying);
  }
  // The frees' gaps in the update lists go now, in the frame that made them.
  for (int k = 0; k < 3; ++k) CompactUpdateList(k);
}

// ---- lifecycle --------------------------------------------------------------------------------

void World::Guard(const char* what, Component* c, void (Component::*fn)()) {
  // Keeps one failing component from ending the frame: the error is logged and the caller goes on
  // as if the callback had returned. Exceptions not derived from std::exception still pass
  // through.
  try {
    (c->*fn)();
  } catch (const std::exception& ex) {
    log_.Error("{} of {} on '{}' failed: {}", what, c->GetType().name, EntityPath(c->entity_),
               ex.what());
  }
}

// While the entity is under construction nothing happens here; Awaken calls Awake later, once all
// fields are in place.
void World::OnComponentAttached(Component* c) {
  if (c->entity_->constructing_) return;
  c->awoken_ = true;
  Guard("Awake", c, &Component::Awake);
  UpdateEnabledState(c);
}

// The argument is unused: the state is worked out from the component's own enabled_ flag, which
// must be set before this call.
void World::SetComponentEnabled(Component* c, bool) {
  UpdateEnabledState(c);
}

// Deactivating an entity ends its components' routines, whereas UpdateEnabledState alone leaves
// routines running. The index loop allows callbacks to add components.
void World::OnActiveChanged(Entity* e) {
  for (size_t i = 0; i < e->components_.size(); ++i) {
    Component* c = e->components_[i].get();
    if (!e->activeInHierarchy_) StopRoutines(c);
    UpdateEnabledState(c);
  }
}

// The one place that switches a component on or off. Anything affecting the condition below
// changes its flag first and then calls this, which acts only on a real change, so extra calls are
// harmless.
void World::UpdateEnabledState(Component* c) {
  Entity* e = c->entity_;
  const bool want =
      c->awoken_ && !c->destroyed_ && c->enabled_ && !e->constructing_ && e->activeInHierarchy_;
  if (want == c->enabledState_) return;
  // Stored before any callback, so a callback that leads back here compares against the new state
  // and does not repeat the transition.
  c->enabledState_ = want;
  if (want) {
    Guard("OnEnable", c, &Component::OnEnable);
    if (!c->enabledState_) return;  // disabled itself in OnEnable
    if (!subscriptions_.empty() && !SubscribersOf(c->GetType()).empty()) {
      // A copy: a handler may subscribe, which rebuilds the table.
      const std::vector<WorldSystem*> subscribers = SubscribersOf(c->GetType());
      // Set before the loop, so if a handler disables the component halfway, the disabling is
      // reported to the subscribers.
      c->systemsTold_ = true;
      for (WorldSystem* s : subscribers) {
        s->OnComponentEnabled(*c);
        if (!c->enabledState_) return;  // disabled by the system (it was told so already)
      }
    }
    // Update callbacks wait for Start: a component not yet started goes through pendingStart_, one
    // started earlier rejoins the lists directly. With startQueued_, enabling, disabling and
    // enabling again before the start phase queues it once.
    if (c->started_) {
      AddToLists(c);
    } else if (!c->startQueued_) {
      c->startQueued_ = true;
      pendingStart_.push_back(c);
    }
  } else {
    // Mirrors enabling in reverse: out of the update lists, then systems, then OnDisable, which
    // therefore runs after systems have let go.
    RemoveFromLists(c);
    if (c->systemsTold_) {  // only what was told of enabling hears of disabling
      c->systemsTold_ = false;
      const std::vector<WorldSystem*> subscribers = SubscribersOf(c->GetType());
      for (WorldSystem* s : subscribers) s->OnComponentDisabled(*c);
    }
    Guard("OnDisable", c, &Component::OnDisable);
  }
}

// Appends to the lists whose callback the type has, so components update in the order they joined.
// The index test prevents a second entry.
void World::AddToLists(Component* c) {
  const TypeInfo& t = c->GetType();
  const bool has[3] = {t.hasFixedUpdate, t.hasUpdate, t.hasLateUpdate};
  for (int k = 0; k < 3; ++k)
    if (has[k] && c->listIndex_[k] < 0) {
      c->listIndex_[k] = static_cast<int>(lists_[k].size());
      lists_[k].push_back(c);
    }
}

// Writes null instead of erasing, because RunList may be walking this very list and an erase would
// shift the components it has yet to reach. CompactUpdateList closes the gaps.
void World::RemoveFromLists(Component* c) {
  for (int k = 0; k < 3; ++k)
    if (c->listIndex_[k] >= 0) {
      GB_ASSERT(
          c->listIndex_[k] < static_cast<int>(lists_[k].size()) && lists_[k][c->listIndex_[k]] == c,
          "a component's update-list index points at itself");
      lists_[k][c->listIndex_[k]] = nullptr;
      firstGap_[k] = std::min(firstGap_[k], static_cast<size_t>(c->listIndex_[k]));
      c->listIndex_[k] = -1;
      listDirty_[k] = true;
    }
}

void World::RunStartPhase() {
  // A Start may enable further components; they are started in this same phase, in a following
  // batch.
  while (!pendingStart_.empty()) {
    std::vector<Component*> batch = std::move(spareStarts_);  // a nested phase makes its own
    batch.clear();
    batch.swap(pendingStart_);
    for (Component* c : batch) {
      // Cleared before the test, so a component disabled while it waited can be queued again by
      // UpdateEnabledState.
      c->startQueued_ = false;
      if (c->started_ || !c->enabledState_) continue;  // re-queued when enabled
      // Set before the call: a Start that throws is logged and not retried, and the component
      // still joins the update lists if enabled.
      c->started_ = true;
      Guard("Start", c, &Component::Start);
      // Start may have disabled or destroyed the component, in which case it must not enter the
      // lists.
      if (c->enabledState_) AddToLists(c);
    }
    spareStarts_ = std::move(batch);
  }
}

void World::RunList(List k) {
  static constexpr void (Component::*fns[3])() = {&Component::FixedUpdate, &Component::Update,
                                                  &Component::LateUpdate};
  static constexpr const char* names[3] = {"FixedUpdate", "Update", "LateUpdate"};
  auto& list = lists_[k];
  runningList_ = k;  // its gaps wait until the walk is over
  // The size is read on each pass, so a component that joins during the walk still gets its call
  // in this one. Null entries are components that left.
  for (size_t i = 0; i < list.size(); ++i) {
    Component* c = list[i];
    if (!c) continue;
    try {
      (c->*fns[k])();
    } catch (const std::exception& ex) {
      log_.Error("{} of {} on '{}' failed: {}", names[k], c->GetType().name, EntityPath(c->entity_),
                 ex.what());
    }
  }
  runningList_ = -1;
  CompactUpdateList(k);
}

void World::CompactUpdateList(int k) {
  // Moving entries during a walk would make RunList skip some, so the running list is left alone.
  // It stays marked dirty for the later call.
  if (!listDirty_[k] || runningList_ == k) return;
  // Only what follows the first gap moves.
  auto& list = lists_[k];
  // As in CompactList, entries ahead of the first gap keep their index; a list without a recorded
  // gap would start at its end and move nothing.
  size_t w = std::min(firstGap_[k], list.size());
  for (size_t r = w; r < list.size(); ++r)
    if (list[r]) {
      list[r]->listIndex_[k] = static_cast<int>(w);
      list[w++] = list[r];
    }
  list.resize(w);
  listDirty_[k] = false;
  firstGap_[k] = SIZE_MAX;
}

// ---- routines ---------------------------------------------------------------------------------

uint32_t World::AllocRoutineSlot(Component* owner, Routine::Handle h) {
  uint32_t slot;
  if (!freeRoutineSlots_.empty()) {
    slot = freeRoutineSlots_.back();
    freeRoutineSlots_.pop_back();
  } else {
    // Generations begin at 1, so no id is 0, the value that stands for no routine.
    slot = static_cast<uint32_t>(routinePool_.size());
    routinePool_.emplace_back();
    routineGeneration_.push_back(1);
  }
  RoutineRecord& r = routinePool_[slot];
  r = RoutineRecord{};
  // The generation sits in the high 32 bits and the slot in the low ones: generation 1 in slot 3
  // gives 4294967299. When the slot is reused the generation differs, so an old id no longer
  // matches.
  r.id = (static_cast<RoutineId>(routineGeneration_[slot]) << 32) | slot;
  r.owner = owner;
  r.handle = h;
  // Pushed at the head of the owner's linked list, which is threaded through the pool by slot
  // number, not by pointer, because the pool may reallocate.
  r.next = owner->firstRoutine_;
  if (r.next >= 0) routinePool_[r.next].prev = static_cast<int>(slot);
  owner->firstRoutine_ = static_cast<int>(slot);
  return slot;
}

// Destroys the coroutine frame and makes the slot reusable. The routine must be unlinked from its
// owner and must not be executing.
void World::FreeRoutineSlot(uint32_t slot) {
  RoutineRecord& r = routinePool_[slot];
  GB_ASSERT(r.id != 0 && r.prev < 0 && r.next < 0, "a routine is unlinked before it is freed");
  if (r.handle) r.handle.destroy();
  r = RoutineRecord{};
  // A slot whose generation would wrap is retired, so no id is ever handed out twice.
  if (++routineGeneration_[slot] != 0) freeRoutineSlots_.push_back(slot);
}

// Unlinks the routine from its owner even if it is running, so StopRoutines makes progress. A
// suspended routine is freed at once; freeing a running one is left to StartRoutine or
// ResumeRoutines. A second call in between finds stopped set and returns.
void World::EndRoutineSlot(uint32_t slot) {
  RoutineRecord& r = routinePool_[slot];
  if (r.stopped) return;
  GB_ASSERT(r.id != 0, "ending a live routine");
  if (r.prev >= 0)
    routinePool_[r.prev].next = r.next;
  else
    r.owner->firstRoutine_ = r.next;
  if (r.next >= 0) routinePool_[r.next].prev = r.prev;
  r.prev = r.next = -1;
  if (r.running) {
    r.stopped = true;  // its frame is on the stack: the resumer destroys it when it suspends
    return;
  }
  FreeRoutineSlot(slot);
}

void World::ReportRoutineError(uint32_t slot) {
  RoutineRecord& r = routinePool_[slot];
  if (!r.handle || !r.handle.promise().error) return;
  try {
    // Rethrown to get at the message; the exchange empties the stored error so it is reported
    // once.
    std::rethrow_exception(std::exchange(r.handle.promise().error, nullptr));
  } catch (const std::exception& ex) {
    log_.Error("routine of {} failed: {}", r.owner->GetType().name, ex.what());
  } catch (...) {
    log_.Error("routine of {} failed", r.owner->GetType().name);
  }
}

// Returns 0 if the routine is empty or its owner is destroyed or inactive. A routine that finishes
// before its first wait still returns its id, but that id is already stale and StopRoutine ignores
// it.
RoutineId World::StartRoutine(Component* owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return 0;
  if (!owner || owner->destroyed_ || !owner->entity_->activeInHierarchy_) {
    h.destroy();
    return 0;
  }
  // Owned before it first runs, so a routine that destroys or deactivates its own entity on
  // the way to its first wait ends like any other.
  const uint32_t slot = AllocRoutineSlot(owner, h);
  const RoutineId id = routinePool_[slot].id;
  // Saved and restored because a routine can start another, possibly in a different world, and
  // must find its own clock again afterwards.
  const Time* saved = tlsRoutineTime;
  tlsRoutineTime = &time_;
  routinePool_[slot].running = true;
  h.resume();  // runs at once up to its first wait
  routinePool_[slot].running = false;
  tlsRoutineTime = saved;
  ReportRoutineError(slot);
  // Looked up after the resume: the routine may have started others and grown the pool, which
  // would invalidate an earlier reference.
  RoutineRecord& r = routinePool_[slot];
  if (r.stopped) {
    FreeRoutineSlot(slot);
  } else if (h.done()) {
    EndRoutineSlot(slot);
  } else {
    // Only a routine that is now waiting enters the order list, so routines are resumed in the
    // order they reached their first wait.
    routineOrder_.push_back({slot, id});
  }
  return id;
}

// The low 32 bits give the slot, and comparing the full id rejects a routine that has ended, even
// if its slot now holds another.
void World::StopRoutine(RoutineId id) {
  const uint32_t slot = static_cast<uint32_t>(id & 0xffffffffu);
  if (id == 0 || slot >= routinePool_.size() || routinePool_[slot].id != id) return;
  EndRoutineSlot(slot);
}

void World::StopRoutines(Component* owner) {
  while (owner->firstRoutine_ >= 0) EndRoutineSlot(static_cast<uint32_t>(owner->firstRoutine_));
}

void World::ResumeRoutines() {
  const Time* saved = tlsRoutineTime;
  tlsRoutineTime = &time_;
  // Routines started while resuming wait for the next frame; index loop tolerates growth.
  const size_t count = routineOrder_.size();
  for (size_t i = 0; i < count; ++i) {
    // A copy, since routines started during the resume may reallocate routineOrder_.
    const RoutineOrder o = routineOrder_[i];
    // The routine ended, or its slot was reused, since the entry was made.
    if (routinePool_[o.slot].id != o.id || routinePool_[o.slot].stopped) continue;
    Routine::Handle h = routinePool_[o.slot].handle;
    auto& p = h.promise();
    // Both the frame and the time must have come. The small tolerance keeps rounding in the float
    // time from delaying a due routine by a frame.
    if (time_.frameCount < p.notBeforeFrame || time_.time + 1e-5f < p.resumeAt) continue;
    routinePool_[o.slot].running = true;
    h.resume();
    routinePool_[o.slot].running = false;  // the pool may have grown: index again
    ReportRoutineError(o.slot);
    if (routinePool_[o.slot].stopped)
      FreeRoutineSlot(o.slot);  // stopped from inside
    else if (h.done())
      EndRoutineSlot(o.slot);
  }
  tlsRoutineTime = saved;
  // Ended ones leave their order entry behind; drop them now.
  routineOrder_.erase(std::remove_if(routineOrder_.begin(), routineOrder_.end(),
                                     [this](const RoutineOrder& o) {
                                       // The id comparison matters: a reused slot has its own
                                       // newer entry, which must stay while the old one goes.
                                       return routinePool_[o.slot].id != o.id ||
                                              routinePool_[o.slot].stopped;
                                     }),
                      routineOrder_.end());
}

// ---- the frame --------------------------------------------------------------------------------

void World::Tick(float deltaTime) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) {
    return std::chrono::duration<float, std::milli>(d).count();
  };
  const Clock::time_point tickStart = Clock::now();
  Clock::duration physics{};
  // Clamped first, then scaled: a deltaTime of 0.5 with a maximum of 0.1 and a timeScale of 2
  // gives 0.2. After a long stall this limits how many fixed steps run.
  const double dt = std::clamp(static_cast<double>(deltaTime), 0.0,
                               static_cast<double>(options_.maximumDeltaTime)) *
                    time_.timeScale;
  clock_ += dt;
  time_.time = static_cast<float>(clock_);
  time_.deltaTime = static_cast<float>(dt);
  // The unscaled clocks take the raw value, so neither the clamp nor timeScale affects them.
  time_.unscaledTime += deltaTime;
  time_.realtimeSinceStartup += deltaTime;
  ++time_.frameCount;

  input_.BeginFrame(time_.deltaTime);
  // Systems are walked by index in each phase, as a handler may add a system and reallocate the
  // vector.
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnFrameBegin(*this);

  RunStartPhase();
  accumulator_ += dt;
  const double step = time_.fixedDeltaTime;
  // With a step of 0.02, a frame of 0.05 runs two steps and carries 0.01 to the next frame. The
  // tolerance avoids losing a step to rounding, and a step of zero or less would never use up the
  // accumulator, so it runs none.
  while (step > 0 && accumulator_ + 1e-7 >= step) {
    accumulator_ -= step;
    // Taken before the clock advances, so fixedTime is the time at which the step begins.
    time_.fixedTime = static_cast<float>(fixedClock_);
    fixedClock_ += step;
    inFixedStep_ = true;
    const float frameDelta = time_.deltaTime;
    // During the step, deltaTime reads as the fixed step for FixedUpdate and the systems; the
    // frame's value is put back afterwards.
    time_.deltaTime = time_.fixedDeltaTime;
    RunList(kFixed);
    const Clock::time_point stepStart = Clock::now();
    for (size_t i = 0; i < systems_.size(); ++i)
      systems_[i]->OnPhysicsStep(*this, time_.fixedDeltaTime);
    physics += Clock::now() - stepStart;
    time_.deltaTime = frameDelta;
    inFixedStep_ = false;
    // What was enabled during this step is started before the next one, so it can take part in it.
    RunStartPhase();
  }

  RunStartPhase();
  RunList(kUpdate);
  // Routines resume between Update and LateUpdate, so LateUpdate sees what both of them changed.
  ResumeRoutines();
  RunList(kLate);
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnFrameEnd(*this);
  const Clock::time_point renderStart = Clock::now();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnRender(*this);
  phaseTimes_.render = ms(Clock::now() - renderStart);
  phaseTimes_.physics = ms(physics);

  // Due timed destroys leave the heap soonest first and are applied in the order they were asked.
  std::vector<TimedDestroy>& due = dueDestroys_;
  due.clear();
  while (!timedDestroy_.empty() && timedDestroy_.front().at <= time_.time + 1e-5f) {
    std::pop_heap(timedDestroy_.begin(), timedDestroy_.end(), std::greater<>{});
    due.push_back(std::move(timedDestroy_.back()));
    timedDestroy_.pop_back();
  }
  if (due.size() > 1)
    std::sort(due.begin(), due.end(), [](auto& a, auto& b) { return a.order < b.order; });
  // The handle yields null for an entity already gone, and Destroy ignores null.
  for (auto& d : due) Destroy(d.entity.Get());
  due.clear();
  // Comes after rendering, so entities destroyed this frame stay in memory for the systems'
  // end-of-frame and render calls, and before the scene load, which then starts from a clean tree.
  FlushDestroys();
  ApplySceneLoad();
  phaseTimes_.total = ms(Clock::now() - tickStart);
}

// ---- finding ----------------------------------------------------------------------------------

static Entity* FindIn(Entity* e, std::string_view name, bool includeInactive) {
  // An inactive entity hides its whole subtree from the search, as nothing below it is active.
  if (!includeInactive && !e->activeInHierarchy()) return nullptr;
  // Depth first, in sibling order, so the earliest match in pre-order wins when names repeat.
  if (e->name() == name && !e->destroyed()) return e;
  for (Entity* c : e->children())
    if (Entity* f = FindIn(c, name, includeInactive)) return f;
  return nullptr;
}

static Entity* FindImpl(const std::vector<Entity*>& roots, std::string_view path,
                        bool includeInactive) {
  // A plain name is searched at any depth. For "A/B/C" a root named A is looked for, and the
  // remaining "B/C" is passed to its FindChild.
  const size_t slash = path.find('/');
  if (slash == std::string_view::npos) {
    for (Entity* r : roots)
      if (Entity* f = FindIn(r, path, includeInactive)) return f;
    return nullptr;
  }
  std::string_view first = path.substr(0, slash);
  std::string_view rest = path.substr(slash + 1);
  if (first.empty()) {  // "/Root/Child": from the top
    return FindImpl(roots, rest, includeInactive);
  }
  for (Entity* r : roots) {
    // Several roots may share a name, so a root without the rest of the path does not end the
    // search.
    if (r->name() != first || r->destroyed()) continue;
    Entity* f = r->FindChild(rest);
    if (f && (includeInactive || f->activeInHierarchy())) return f;
  }
  return nullptr;
}

Entity* World::Find(std::string_view nameOrPath) const {
  return FindImpl(roots_, nameOrPath, false);
}
Entity* World::FindIncludingInactive(std::string_view nameOrPath) const {
  return FindImpl(roots_, nameOrPath, true);
}

// With first set, the search stops at the first match in pre-order; otherwise it goes on below a
// match and collects nested ones too. Inactive subtrees are skipped.
static void TagSearch(Entity* e, std::string_view tag, std::vector<Entity*>& out, bool first) {
  if (!e->activeInHierarchy()) return;
  if (e->CompareTag(tag)) {
    out.push_back(e);
    if (first) return;
  }
  for (Entity* c : e->children()) {
    TagSearch(c, tag, out, first);
    if (first && !out.empty()) return;
  }
}

Entity* World::FindWithTag(std::string_view tag) const {
  std::vector<Entity*> out;
  for (Entity* r : roots_) {
    TagSearch(r, tag, out, true);
    if (!out.empty()) return out.front();
  }
  return nullptr;
}

std::vector<Entity*> World::FindAllWithTag(std::string_view tag) const {
  std::vector<Entity*> out;
  for (Entity* r : roots_) TagSearch(r, tag, out, false);
  return out;
}

// ---- building from data -----------------------------------------------------------------------

void World::DiscardUnborn(Entity* root) {
  // For trees whose build failed. None of their components has been awoken, so they are released
  // directly, without OnDisable or OnDestroy and without the pending lists.
  std::vector<Entity*> all;
  CollectChildrenFirst(root, all);
  for (Entity* e : all) {
    for (auto& c : e->components_) objects_.Remove(c.get());
    e->destroyed_ = true;
    objects_.Remove(e);
  }
  for (Entity* e : all) Release(e);
  CompactSiblingLists();
}

// Brings a finished build to life. The list must hold parents before their children, because
// active flags are derived from the parent's.
void World::Awaken(const std::vector<Entity*>& created) {
  if (created.empty()) return;
  // Done for the whole batch first: an Awake may reach other new entities, and UpdateEnabledState
  // refuses those still under construction.
  for (Entity* e : created) e->constructing_ = false;
  // Active flags top-down (created is in pre-order), then lifecycle in the same order.
  for (Entity* e : created) {
    const bool parentActive = e->parent_ ? e->parent_->activeInHierarchy_ : true;
    // Written directly, without OnActiveChanged, since the components are not awake yet and have
    // nothing to react to.
    e->activeInHierarchy_ = parentActive && e->activeSelf_;
  }
  for (Entity* e : created) {
    if (e->destroyed_) continue;
    for (size_t i = 0; i < e->components_.size(); ++i) {
      Component* c = e->components_[i].get();
      // An earlier Awake may have added this component, which then woke on attaching, or destroyed
      // it.
      if (c->awoken_ || c->destroyed_) continue;
      c->awoken_ = true;
      // Awake runs even when the entity is inactive; OnEnable waits until it becomes active.
      Guard("Awake", c, &Component::Awake);
      UpdateEnabledState(c);
      // Awake or OnEnable may destroy the entity, and its remaining components must then not wake.
      if (e->destroyed_) break;
    }
  }
}

Entity* World::BuildAndWake(const Json* json, std::string_view templateName,
                            const std::string& file, Entity* parent, const Vector3* position,
                            const Quaternion* rotation) {
  EntityLoader loader(*this, assets_);
  Entity* root = nullptr;
  try {
    // Uses the JSON if given, otherwise the named template. Fields are applied once the whole tree
    // exists, so they can refer to any part of it.
    root =
        json ? loader.Build(*json, file, "", parent) : loader.BuildTemplate(templateName, parent);
    loader.ApplyFields(root, nullptr);
  } catch (...) {
    // The first entity created is the root, so discarding it removes a partly built tree. The
    // exception then reaches the caller.
    if (!loader.created().empty()) DiscardUnborn(loader.created().front());
    throw;
  }
  // The pose goes on before anything wakes up, so Awake and OnEnable see where it was placed.
  if (position && rotation) root->transform_.SetPositionAndRotation(*position, *rotation);
  Awaken(loader.created());
  return root;
}

Entity* World::InstantiateJson(const Json& json, const std::string& file, Entity* parent) {
  return BuildAndWake(&json, {}, file, parent, nullptr, nullptr);
}

Entity* World::Instantiate(std::string_view templateName, Entity* parent) {
  return BuildAndWake(nullptr, templateName, {}, parent, nullptr, nullptr);
}

Entity* World::Instantiate(std::string_view templateName, Vector3 position, Quaternion rotation,
                           Entity* parent) {
  return BuildAndWake(nullptr, templateName, {}, parent, &position, &rotation);
}

// ---- scenes -----------------------------------------------------------------------------------

void World::LoadScene(std::string_view name) {
  // Only notes the name; Tick builds the scene at its end, when no component code is on the stack.
  // If several calls come in one frame, the last valid one wins.
  if (!assets_.HasScene(name)) {
    log_.Error("LoadScene: no scene named '{}'", name);
    return;
  }
  pendingScene_ = std::string(name);
}

void World::LoadScene(int buildIndex) {
  const auto& index = assets_.sceneIndex();
  if (buildIndex < 0 || buildIndex >= static_cast<int>(index.size())) {
    log_.Error("LoadScene: no scene at build index {}", buildIndex);
    return;
  }
  LoadScene(index[buildIndex]);
}

void World::ApplySceneLoad() {
  if (pendingScene_.empty()) return;
  std::string name;
  // Emptied before building, so a LoadScene called from an Awake of the new scene is kept for the
  // end of the next frame.
  name.swap(pendingScene_);
  BuildScene(name);
}

// Switches before returning, so entities of the old scene that are not persistent are already
// freed and pointers to them are invalid.
void World::LoadSceneNow(std::string_view name) {
  BuildScene(std::string(name));
}

// Builds the new scene completely beside the old one and removes the old one only if that worked,
// so a DataError leaves the current scene as it was.
void World::BuildScene(const std::string& name) {
  const std::string file = assets_.SceneFile(name);
  std::vector<Entity*> newRoots;
  EntityLoader loader(*this, assets_);
  try {
    const Json& scene = assets_.Scene(name);
    if (!scene.is_object() || !scene.contains("entities") || !scene["entities"].is_array())
      throw DataError(file, "", "entities", "a scene is an object with an \"entities\" array");
    for (auto& [key, v] : scene.items())
      if (key != "entities" && key != "name") throw DataError(file, "", key, "unknown scene key");
    const Json& list = scene["entities"];
    // Build every top-level entity unborn first, then fields (references may point anywhere in
    // the scene), then wake everything up.
    for (size_t i = 0; i < list.size(); ++i)
      newRoots.push_back(loader.Build(list[i], file, "/entities/" + std::to_string(i), nullptr));
    loader.ApplyFields(nullptr, &newRoots);
  } catch (const DataError& e) {
    // Roots that Build returned are discarded first; the scan below then finds those of a Build
    // that threw before returning one.
    for (Entity* r : newRoots) DiscardUnborn(r);
    // Roots whose build failed midway are unborn roots too.
    std::vector<Entity*> leftovers;
    // Collected before discarding, because DiscardUnborn compacts roots_.
    for (Entity* r : roots_)
      if (r->constructing_) leftovers.push_back(r);
    for (Entity* r : leftovers) DiscardUnborn(r);
    log_.Error("cannot load scene '{}': {}", name, e.what());
    return;
  }

  // The new scene is complete: the old one goes, then the new one wakes.
  std::vector<Entity*> old;
  for (Entity* r : roots_)
    if (!r->persistent_ && std::find(newRoots.begin(), newRoots.end(), r) == newRoots.end())
      old.push_back(r);
  // The old scene's OnDisable and OnDestroy run before any Awake of the new one, while the new
  // entities exist but are still unborn.
  for (Entity* r : old) Destroy(r);
  FlushDestroys();
  // Set before waking, so the new components already find the new scene's name.
  sceneName_ = name;
  Awaken(loader.created());
  // Systems are told after Awake and OnEnable have run; Start follows in the next start phase.
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnSceneLoaded(*this, name);
}

}  // namespace gb
