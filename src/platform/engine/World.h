// World: one per client. Owns the entities, runs the frame loop, and holds the per-client
// services (input, log, random, settings store, and whatever modules plug in).
//
//   Assets assets("data");  RegisterPlatformTypes(assets.types());
//   World world({.name = "alice", .seed = 7}, assets);
//   Entity* e = world.Instantiate("MyPlayer", {0, 1, 0}, Quaternion::identity);
//   world.Tick(1.0f / 60);                 // one whole frame
//
// One frame, in order: input sampled → systems' OnFrameBegin (network dispatch) → start phase →
// fixed steps (FixedUpdate on all, then systems' OnPhysicsStep: the physics step and its
// callbacks; as many 0.02 s steps as the frame's time holds) → Update → routines resume →
// LateUpdate → systems' OnFrameEnd (network send) → systems' OnRender → deferred destroys →
// pending scene load.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Math.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/engine/Assets.h"
#include "platform/engine/Entity.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/input/VirtualInput.h"

namespace gb {

class World;
// The systems of the modules above the engine: each installs itself into its world's typed slot.
class Physics;
class NetworkService;
class UiSystem;
class AudioSystem;
class SettingsStore;
class Renderer;
class FrontEnd;

// A module that takes part in the frame loop (physics, network, renderer, audio).
class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  virtual void OnFrameBegin(World&) {}
  virtual void OnPhysicsStep(World&, float /*dt*/) {}
  virtual void OnFrameEnd(World&) {}
  virtual void OnRender(World&) {}
  // Called when a scene has been loaded (after its entities woke up).
  virtual void OnSceneLoaded(World&, const std::string& /*scene*/) {}
  // Components of the kinds the system subscribed to (World::Subscribe): enabled right after
  // the component's OnEnable, disabled right before its OnDisable (deactivation and destroy
  // included), each exactly once per change.
  virtual void OnComponentEnabled(Component&) {}
  virtual void OnComponentDisabled(Component&) {}
};

struct WorldOptions {
  std::string name = "client";  // log name
  uint64_t seed = 1;
  float fixedDeltaTime = 0.02f;    // s
  float maximumDeltaTime = 0.25f;  // s of game time one frame may cover at most
  bool headless = true;
  // Nobody looks at or listens to this world (a bot's): what only shows or sounds (name labels
  // over characters, footsteps) skips its work. Everything that plays the game runs as usual.
  bool unobserved = false;
};

// Quitting and opening links: the engine records the requests; what opening does is the app's
// business (SetUrlOpener; the desktop app hands http(s) links to the browser).
class Application {
 public:
  void Quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  // Records and logs the request, then passes it to the opener, if the app set one.
  void OpenURL(const std::string& url);
  const std::vector<std::string>& openedUrls() const { return openedUrls_; }
  void SetUrlOpener(std::function<void(const std::string&)> opener) { opener_ = std::move(opener); }

 private:
  friend class World;
  World* world_ = nullptr;
  bool quitRequested_ = false;
  std::vector<std::string> openedUrls_;
  std::function<void(const std::string&)> opener_;
};

// Where the latest frame's time went, in milliseconds of the steady clock (the overlay's
// figures): the systems' physics steps, their drawing, and the whole Tick (the rest is game code,
// routines and the network's dispatch and send).
struct FramePhaseTimes {
  float physics = 0;
  float render = 0;
  float total = 0;
};

class World {
 public:
  World(WorldOptions options, Assets& assets);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // ---- the frame ----
  void Tick(float deltaTime);
  const Time& time() const { return time_; }
  const FramePhaseTimes& phaseTimes() const { return phaseTimes_; }
  void SetFixedDeltaTime(float seconds) { time_.fixedDeltaTime = seconds; }
  void SetTimeScale(float s) { time_.timeScale = s; }

  const WorldOptions& options() const { return options_; }
  Random& random() { return random_; }
  Logger& log() { return log_; }
  VirtualInput& input() { return input_; }
  Assets& assets() { return assets_; }
  Application& application() { return application_; }

  // ---- entities ----
  Entity* CreateEntity(std::string name = "Entity", Entity* parent = nullptr);
  // Builds a template's tree (its own pose unless one is given). Throws DataError; on error
  // nothing of the template remains.
  Entity* Instantiate(std::string_view templateName, Entity* parent = nullptr);
  Entity* Instantiate(std::string_view templateName, Vector3 position, Quaternion rotation,
                      Entity* parent = nullptr);
  // Builds an entity tree from JSON (a template's format) under parent.
  Entity* InstantiateJson(const Json& json, const std::string& file, Entity* parent = nullptr);
  // Inactive at once, gone (OnDestroy, handles null) at the end of the frame.
  void Destroy(Entity* entity);
  void Destroy(Entity* entity, float delaySeconds);
  void Destroy(Component* component);
  void DontDestroyOnLoad(Entity* entity);

  const std::vector<Entity*>& roots() const { return roots_; }
  // By name, or by "Parent/Child" path from a top-level entity.
  Entity* Find(std::string_view nameOrPath) const;  // active only
  Entity* FindIncludingInactive(std::string_view nameOrPath) const;
  Entity* FindWithTag(std::string_view tag) const;  // active only
  std::vector<Entity*> FindAllWithTag(std::string_view tag) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    for (Entity* r : roots_)
      if (T* t = r->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (Entity* r : roots_) r->GetComponentsInChildren<T>(out, includeInactive);
    return out;
  }
  size_t entityCount() const { return entityCount_; }

  // ---- scenes ----
  // Applied at the end of the frame: every non-persistent entity is destroyed, then the scene's
  // entities are built. A name or index not in the data is logged and ignored.
  void LoadScene(std::string_view name);
  void LoadScene(int buildIndex);
  const std::string& activeSceneName() const { return sceneName_; }
  int activeSceneIndex() const { return assets_.SceneIndexOf(sceneName_); }
  bool sceneLoadPending() const { return !pendingScene_.empty(); }
  // Builds a scene at once, in place of the current one (start-up and tests).
  void LoadSceneNow(std::string_view name);

  // ---- modules ----
  void AddSystem(WorldSystem* system);
  void RemoveSystem(WorldSystem* system);  // and its subscriptions
  // The system hears of every component of `type` (and its subclasses) that becomes enabled or
  // disabled from now on; those enabled already are replayed to it at once, in tree order.
  // Subscriptions made in turn replay in turn (bodies before the colliders that join them).
  void Subscribe(WorldSystem* system, const TypeInfo& type);
  // Adds a system the world owns: destroyed after every entity, in reverse order of adding.
  template <class T>
  T* OwnSystem(std::unique_ptr<T> system) {
    T* raw = system.get();
    AddSystem(raw);
    ownedSystems_.push_back(std::unique_ptr<WorldSystem>(std::move(system)));
    return raw;
  }
  // Destroys every entity now (OnDisable, OnDestroy); the destructor calls it too.
  void Shutdown();

  // ---- the systems, by type ----
  // x() states the system is there (asserted); tryX() is for the few places that legitimately
  // run without it (headless, no renderer, a test world). Each module sets its slot when it
  // installs itself and clears it when it goes: SetPhysics(this) ... SetPhysics(nullptr).
  Physics& physics() const { return Present(physics_, "Physics"); }
  Physics* tryPhysics() const { return physics_; }
  void SetPhysics(Physics* p) { physics_ = p; }
  NetworkService& network() const { return Present(network_, "NetworkService"); }
  NetworkService* tryNetwork() const { return network_; }
  void SetNetwork(NetworkService* n) { network_ = n; }
  UiSystem& ui() const { return Present(ui_, "UiSystem"); }
  UiSystem* tryUi() const { return ui_; }
  void SetUi(UiSystem* u) { ui_ = u; }
  AudioSystem& audio() const { return Present(audio_, "AudioSystem"); }
  AudioSystem* tryAudio() const { return audio_; }
  void SetAudio(AudioSystem* a) { audio_ = a; }
  SettingsStore& store() const { return Present(store_, "SettingsStore"); }
  SettingsStore* tryStore() const { return store_; }
  void SetStore(SettingsStore* s) { store_ = s; }
  Renderer& renderer() const { return Present(renderer_, "Renderer"); }
  Renderer* tryRenderer() const { return renderer_; }
  void SetRenderer(Renderer* r) { renderer_ = r; }
  FrontEnd& frontEnd() const { return Present(frontEnd_, "FrontEnd"); }
  FrontEnd* tryFrontEnd() const { return frontEnd_; }
  void SetFrontEnd(FrontEnd* f) { frontEnd_ = f; }

  // Other per-world services the app wires in (the advert stand-ins, the host's address, the
  // mesh and material libraries), by type; null when not installed.
  template <class T>
  void SetService(T* service) {
    services_[std::type_index(typeid(T))] = service;
  }
  template <class T>
  T* GetService() const {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second);
  }

  // Per-world state of a layer above the engine (the game's table of match managers), made on
  // first use and owned by the world; the engine knows only that it is some T.
  template <class T>
  T& Extension() const {
    auto& slot = extensions_[std::type_index(typeid(T))];
    if (!slot) slot = std::shared_ptr<void>(std::make_shared<T>());
    return *static_cast<T*>(slot.get());
  }

  // ---- engine internals used by Entity, Component and handles ----
  ObjectTable& objects() { return objects_; }
  const ObjectTable& objects() const { return objects_; }
  void OnComponentAttached(Component* c);
  void OnActiveChanged(Entity* e);
  void SetComponentEnabled(Component* c, bool enabled);
  RoutineId StartRoutine(Component* owner, Routine routine);
  void StopRoutine(RoutineId id);
  void StopRoutines(Component* owner);
  // Takes e out of its parent's children (or the top level) / appends it to them.
  void UnlinkSibling(Entity* e);
  void LinkLast(Entity* e);

 private:
  // A routine's place in the pool: owned by one component (a list through prev/next), resumed
  // in start order through routineOrder_. A slot's id carries a generation, so a stale id or an
  // order entry of a freed slot never matches the slot's next routine.
  struct RoutineRecord {
    RoutineId id = 0;  // 0: free
    Component* owner = nullptr;
    Routine::Handle handle;
    int prev = -1, next = -1;  // the owner's other routines
    bool running = false;      // inside resume(): destroyed once it suspends
    bool stopped = false;
  };
  struct RoutineOrder {
    uint32_t slot;
    RoutineId id;
  };
  enum List { kFixed = 0, kUpdate = 1, kLate = 2 };

  Entity* NewEntity(std::string name, Entity* parent);
  friend class EntityLoader;  // makes the unborn entities it builds (NewEntity)
  // Builds json (or, when null, the template of that name) with a loader, then wakes it.
  Entity* BuildAndWake(const Json* json, std::string_view templateName, const std::string& file,
                       Entity* parent, const Vector3* position, const Quaternion* rotation);
  void Awaken(const std::vector<Entity*>& created);
  void DiscardUnborn(Entity* e);
  void UpdateEnabledState(Component* c);
  void AddToLists(Component* c);
  void RemoveFromLists(Component* c);
  void RunStartPhase();
  void RunList(List list);
  void CompactUpdateList(int list);  // closes its gaps, unless it is being walked
  void ResumeRoutines();
  uint32_t AllocRoutineSlot(Component* owner, Routine::Handle h);
  void EndRoutineSlot(uint32_t slot);   // unlinks from its owner; destroys now or after resume
  void FreeRoutineSlot(uint32_t slot);  // destroys the frame, frees the slot
  void ReportRoutineError(uint32_t slot);
  void FlushDestroys();
  void Release(Entity* e);  // unlinks (leaving a gap) and frees an entity without callbacks
  static void MarkDestroyed(Entity* e);  // the subtree
  void Forget(Entity* e);  // a destroyed subtree's routines end, its handles read null
  void CompactSiblingLists();
  static void CompactList(std::vector<Entity*>& list, size_t from);
  void ApplySceneLoad();
  void BuildScene(const std::string& name);
  void Guard(const char* what, Component* c, void (Component::*fn)());
  const std::vector<WorldSystem*>& SubscribersOf(const TypeInfo& type);
  template <class T>
  static T& Present(T* system, const char* name) {
    if (!system) SystemMissing(name);
    return *system;
  }
  [[noreturn]] static void SystemMissing(const char* name);

  WorldOptions options_;
  Assets& assets_;
  ObjectTable objects_;
  Time time_;
  FramePhaseTimes phaseTimes_;
  Random random_;
  Logger log_;
  VirtualInput input_;
  Application application_;
  double accumulator_ = 0;

  std::vector<Entity*> roots_;
  size_t entityCount_ = 0;
  std::vector<std::unique_ptr<Entity>> owned_;  // every live entity, for ownership
  std::vector<Component*> lists_[3];
  bool listDirty_[3] = {false, false, false};
  size_t firstGap_[3] = {SIZE_MAX, SIZE_MAX, SIZE_MAX};
  int runningList_ = -1;  // the update list being walked, or -1
  std::vector<Component*> pendingStart_;
  std::vector<Component*> spareStarts_;  // the start phase's batch buffer, reused
  std::vector<Entity*> pendingDestroy_;
  std::vector<Component*> pendingComponentDestroy_;
  struct TimedDestroy {
    float at;        // frame-clock s
    uint64_t order;  // of the request
    Handle<Entity> entity;
    bool operator>(const TimedDestroy& o) const { return at != o.at ? at > o.at : order > o.order; }
  };
  std::vector<TimedDestroy> timedDestroy_;  // a min-heap on (at, order)
  std::vector<TimedDestroy> dueDestroys_;   // this frame's, in the order asked
  // Buffers FlushDestroys reuses from flush to flush.
  std::vector<Component*> spareComponents_;
  std::vector<Entity*> spareEntities_, spareDying_;
  uint64_t nextTimedDestroy_ = 0;
  std::vector<RoutineRecord> routinePool_;
  std::vector<uint32_t> routineGeneration_;  // per slot, the generation of its next id
  std::vector<uint32_t> freeRoutineSlots_;
  std::vector<RoutineOrder> routineOrder_;
  std::vector<Entity*> dirtySiblingLists_;  // parents whose children_ have gaps to compact
  bool rootsDirty_ = false;
  size_t firstRootGap_ = SIZE_MAX;
  std::vector<WorldSystem*> systems_;
  std::vector<std::unique_ptr<WorldSystem>> ownedSystems_;
  struct Subscription {
    WorldSystem* system;
    const TypeInfo* type;
  };
  std::vector<Subscription> subscriptions_;
  // Per component type, the systems to tell (subscription order); rebuilt on (un)subscribing.
  std::unordered_map<const TypeInfo*, std::vector<WorldSystem*>> subscribers_;
  bool inFixedStep_ = false;
  double fixedClock_ = 0;  // s, start of the next physics step
  double clock_ = 0;       // s, frame clock
  std::unordered_map<std::type_index, void*> services_;
  mutable std::unordered_map<std::type_index, std::shared_ptr<void>> extensions_;
  Physics* physics_ = nullptr;
  NetworkService* network_ = nullptr;
  UiSystem* ui_ = nullptr;
  AudioSystem* audio_ = nullptr;
  SettingsStore* store_ = nullptr;
  Renderer* renderer_ = nullptr;
  FrontEnd* frontEnd_ = nullptr;
  std::string sceneName_;
  std::string pendingScene_;
};

}  // namespace gb
