#include "PhysicsFixture.h"

namespace gb::test {
namespace {

using Lines = std::vector<std::string>;

// Drops repeats so a sequence reads as its phases: Enter, Stay, Exit.
Lines Phases(const Lines& lines) {
  Lines out;
  // Only neighbouring repeats are dropped. Enter, Stay, Stay, Exit becomes Enter, Stay, Exit,
  // while a second Enter after the Exit would still show up.
  for (const auto& l : lines)
    if (out.empty() || out.back() != l) out.push_back(l);
  return out;
}

// Destroys the ball named "Doomed" when it lands.
class Crusher : public Component {
  GB_COMPONENT(Crusher, Component)
 public:
  void OnCollisionEnter(const Collision& c) override {
    // Destroys an entity while callbacks are still being delivered, which is the situation the
    // ordering test needs.
    if (c.entity->name() == "Doomed") world().Destroy(c.entity.Get());
  }
};

// Counts the physics steps in which its body touched something.
class StayCounter : public Component {
  GB_COMPONENT(StayCounter, Component)
 public:
  int stays = 0;
  std::string other;
  std::vector<std::string> order;  // every stay's other entity
  void OnCollisionStay(const Collision& c) override {
    ++stays;
    other = c.entity->name();
    order.push_back(other);
  }
};

class EventsTest : public PhysicsTest {
 protected:
  Entity* Zone() {
    // Mass 0 leaves out the Rigidbody, so the zone is static and detects whatever moves through
    // it.
    Entity* zone = Box("Zone", Vector3::zero, {2, 2, 2}, 0);
    zone->GetComponent<BoxCollider>()->SetIsTrigger(true);
    return zone;
  }
};

TEST_F(EventsTest, TriggerReportsEnterThenStayEveryStepThenExit) {
  Entity* zone = Zone();
  auto* zoneLog = zone->AddComponent<EventLog>();
  Entity* ball = Ball("Ball", {-3, 0, 0}, 0.25f, 1, false);
  auto* ballLog = ball->AddComponent<EventLog>();
  // The overlap is the 2 m zone plus the ball's 0.5 m diameter, 25 steps in all. It begins after
  // 1.75 m, at about step 18, and is over by about step 43, so 60 steps cover the whole pass.
  Body(ball)->SetVelocity({5, 0, 0});  // 0.1 m per step through a 2.5 m overlap

  int overlappingSteps = 0;
  for (int i = 0; i < 60; ++i) {
    const size_t before = zoneLog->lines.size();
    Step();
    // Counts the steps that ended in a Stay, at most one per step. The comparison with the total
    // number of Stay lines below would fail if a step delivered two.
    if (zoneLog->lines.size() > before && zoneLog->lines.back() == "TriggerStay:Ball")
      ++overlappingSteps;
  }
  EXPECT_EQ(Phases(zoneLog->lines),
            (Lines{"TriggerEnter:Ball", "TriggerStay:Ball", "TriggerExit:Ball"}));
  EXPECT_EQ(zoneLog->lines[1], "TriggerStay:Ball") << "stay comes in the entering step too";
  EXPECT_EQ(zoneLog->Count("TriggerStay:Ball"), overlappingSteps) << "once per step";
  EXPECT_NEAR(overlappingSteps, 25, 1);
  EXPECT_EQ(Phases(ballLog->lines),
            (Lines{"TriggerEnter:Zone", "TriggerStay:Zone", "TriggerExit:Zone"}))
      << "the other side hears it too";
}

TEST_F(EventsTest, DestroyingOrDeactivatingAnOverlapSendsNoExit) {
  for (bool destroy : {true, false}) {
    Entity* zone = Zone();
    auto* zoneLog = zone->AddComponent<EventLog>();
    Entity* ball = Ball("Ball", Vector3::zero, 0.25f, 1, false);
    Step(3);
    ASSERT_EQ(zoneLog->Count("TriggerEnter:Ball"), 1);
    if (destroy)
      world.Destroy(ball);
    else
      ball->SetActive(false);
    // Taken after the removal but before the next step, so a late Stay would raise the count.
    const int staysBefore = zoneLog->Count("TriggerStay:Ball");
    Step(5);
    EXPECT_EQ(zoneLog->Count("TriggerExit:Ball"), 0) << (destroy ? "destroyed" : "deactivated");
    EXPECT_EQ(zoneLog->Count("TriggerStay:Ball"), staysBefore);
    world.Destroy(zone);
    // In the other round the ball is already gone; a deactivated one still exists and would be
    // left over.
    if (!destroy) world.Destroy(ball);
    Step();
  }
}

TEST_F(EventsTest, CollisionStayComesEveryStepWhileTouchingAndStopsWhenApart) {
  Ground();
  Entity* ball = Ball("Ball", {0, 0.25f, 0}, 0.25f);  // resting on the ground from the start
  auto* counter = ball->AddComponent<StayCounter>();
  Step(10);
  // The range leaves open whether the very first step already reports a Stay.
  EXPECT_GE(counter->stays, 9) << "the resting step and every one after it";
  EXPECT_LE(counter->stays, 10);
  EXPECT_EQ(counter->other, "Ground");
  Body(ball)->SetVelocity({0, 20, 0});
  // At 20 m/s the ball rises about 0.4 m per step. Three steps are allowed for the contact to end
  // before the count is taken, and it is still climbing during the five that follow.
  Step(3);
  const int airborne = counter->stays;
  Step(5);
  EXPECT_EQ(counter->stays, airborne) << "no stay while flying";
}

TEST_F(EventsTest, CollisionEnterCarriesContactsSeenFromEachSide) {
  Entity* ground = Ground();
  auto* groundLog = ground->AddComponent<EventLog>();
  Entity* ball = Ball("Ball", {0, 1, 0});
  auto* ballLog = ball->AddComponent<EventLog>();
  // The recorder has no handler for collision Stay, so a ball that keeps resting adds no lines
  // after its Enter.
  Step(100);

  ASSERT_EQ(ballLog->lines, Lines{"CollisionEnter:Ground"}) << "once, however long it rests";
  const Collision& mine = ballLog->collisions[0];
  EXPECT_EQ(mine.collider, ground->GetComponent<Collider>());
  EXPECT_EQ(mine.rigidbody, nullptr) << "the ground is static";
  EXPECT_EQ(mine.entity.Get(), ground);
  EXPECT_EQ(mine.thisCollider, ball->GetComponent<Collider>());
  ASSERT_GE(mine.contactCount, 1);
  EXPECT_NEAR(mine.GetContact(0).point.y, 0, 0.03f);
  ExpectNear(mine.GetContact(0).normal, Vector3::up, 0.05f, "from the ground towards the ball");
  // The velocity is the other side's relative to the receiver. After a 0.5 m fall the ball moves
  // at about -3.1 m/s, so to the ball the ground comes up at +3.1.
  EXPECT_GT(mine.relativeVelocity.y, 2) << "the ground came at it at about 3 m/s";
  EXPECT_GT(mine.impulse.y, 0.5f);

  ASSERT_EQ(groundLog->lines, Lines{"CollisionEnter:Ball"});
  const Collision& theirs = groundLog->collisions[0];
  EXPECT_EQ(theirs.rigidbody, Body(ball));
  ExpectNear(theirs.GetContact(0).normal, Vector3::down, 0.05f, "mirrored");
  // The ground receives the same impact with the opposite sign.
  EXPECT_LT(theirs.impulse.y, -0.5f);

  // Lifting the ball away by its transform must still end the contact properly on both sides, with
  // an Exit that carries no contact points.
  ball->transform().SetPosition({0, 5, 0});
  Step();
  EXPECT_EQ(ballLog->lines.back(), "CollisionExit:Ground");
  EXPECT_EQ(groundLog->lines.back(), "CollisionExit:Ball");
  EXPECT_EQ(ballLog->collisions.back().contactCount, 0);
}

TEST_F(EventsTest, ChildColliderEventsAlsoReachTheBodyEntity) {
  Entity* ground = Ground();
  auto* groundLog = ground->AddComponent<EventLog>();
  Entity* cart = world.CreateEntity("Cart");
  cart->transform().SetPosition({0, 1, 0});
  cart->AddComponent<Rigidbody>();
  auto* cartLog = cart->AddComponent<EventLog>();
  Entity* hull = world.CreateEntity("Hull", cart);
  hull->AddComponent<BoxCollider>();
  auto* hullLog = hull->AddComponent<EventLog>();
  Step(60);
  EXPECT_EQ(hullLog->lines, Lines{"CollisionEnter:Ground"});
  EXPECT_EQ(cartLog->lines, Lines{"CollisionEnter:Ground"});
  // The recorder prints the collider's entity, which is Hull, while the collision's own entity
  // field names the body's entity, Cart. The two differ only when the collider sits on a child.
  ASSERT_EQ(groundLog->lines, Lines{"CollisionEnter:Hull"});
  EXPECT_EQ(groundLog->collisions[0].entity.Get(), cart) << "the other body's entity";
}

TEST_F(EventsTest, TriggersRideOnTheirBodyAndReportToIt) {
  Box("Post", {0, 0, 5}, Vector3::one, 0);  // static: a trigger on a body still sees it
  Entity* cart = Box("Cart", Vector3::zero, Vector3::one, 1, false);
  auto* cartLog = cart->AddComponent<EventLog>();
  Entity* probe = world.CreateEntity("Probe", cart);
  // The probe's front face is at 1.5 + 0.5 = 2 and the post's near face at 4.5. The cart's own
  // front is at 0.5.
  probe->transform().SetLocalPosition({0, 0, 1.5f});
  probe->AddComponent<BoxCollider>()->SetIsTrigger(true);
  auto* probeLog = probe->AddComponent<EventLog>();
  Body(cart)->SetVelocity({0, 0, 2});
  // 80 steps at 0.04 m are 3.2 m: enough for the probe's 2.5 m, too short for the cart's 4 m. The
  // Enter on the cart can therefore come only from its child.
  Step(80);  // the probe reaches the post after 2.5 m, the cart itself would after 4
  EXPECT_EQ(probeLog->Count("TriggerEnter:Post"), 1);
  EXPECT_EQ(cartLog->Count("TriggerEnter:Post"), 1) << "the body's entity hears its child";
  EXPECT_EQ(cartLog->Count("TriggerEnter:Cart"), 0) << "never with its own body";
  EXPECT_EQ(Body(cart)->velocity().z, 2) << "a trigger does not push";
}

TEST_F(EventsTest, CallbacksRunInColliderOrderAndSkipWhatTheyDestroyed) {
  Entity* ground = Ground();
  auto* groundLog = ground->AddComponent<EventLog>();
  ground->AddComponent<Crusher>();
  // Registered in this order; names sort the other way round.
  Ball("Zed", {-2, 0.6f, 0});
  Ball("Abe", {2, 0.6f, 0});
  Entity* doomed = Ball("Doomed", {0, 0.6f, 0});
  Lines doomedHeard;  // outlives the crushed entity's components
  // Two recorders share the sink, so the check covers each component of the destroyed entity, not
  // just the first in line.
  doomed->AddComponent<EventLog>()->sink = &doomedHeard;
  doomed->AddComponent<EventLog>()->sink = &doomedHeard;
  const Handle<Entity> doomedHandle(doomed);
  Step(10);
  // The ground's recorder was added before the Crusher, and it still notes Doomed, whose
  // destruction follows from that same contact.
  EXPECT_EQ(groundLog->lines,
            (Lines{"CollisionEnter:Zed", "CollisionEnter:Abe", "CollisionEnter:Doomed"}));
  EXPECT_FALSE(doomedHandle) << "crushed";
  EXPECT_TRUE(doomedHeard.empty()) << "its entity was destroyed earlier in the same dispatch";
}

// Registration numbers in the thousands and beyond 65536 (every enabling takes a new one): the
// order still follows them, not the order things were made in, where they stand or when their
// contact began.
TEST_F(EventsTest, CallbacksFollowRegistrationOrderForLargeRegistrationNumbers) {
  auto* filler = Box("Filler", {0, -50, 0}, Vector3::one, 0)->GetComponent<Collider>();
  auto skip = [&](int registrations) {
    for (int i = 0; i < registrations; ++i) {
      filler->SetEnabled(false);
      filler->SetEnabled(true);
    }
  };
  struct Tile {
    const char* name;
    float x;
    int skipBefore;  // registrations taken before it
  };
  // West comes before the crate, the others after it, the middle tile just beyond 65536 (below
  // West's number in its lowest 16 bits) and the east one next.
  auto tile = [&](const Tile& t) {
    skip(t.skipBefore);
    Box(t.name, {t.x, -0.5f, 0}, {2, 1, 2}, 0);
  };
  tile({"West", -2, 300});
  Entity* crate = Box("Crate", {0, 0.5f, 0}, {6, 1, 1}, 1);  // across the three tiles
  auto* log = crate->AddComponent<EventLog>();
  auto* stays = crate->AddComponent<StayCounter>();
  tile({"Middle", 0, 65536 - 300});
  tile({"East", 2, 0});
  // The middle tile waits below the ground until the crate rests on the other two.
  Entity* middle = world.Find("Middle");
  middle->transform().SetPosition({0, -20, 0});
  Step(3);
  EXPECT_EQ(log->lines, (Lines{"CollisionEnter:West", "CollisionEnter:East"}));
  middle->transform().SetPosition({0, -0.5f, 0});
  Step(2);
  EXPECT_EQ(log->lines,
            (Lines{"CollisionEnter:West", "CollisionEnter:East", "CollisionEnter:Middle"}));
  // One step's stays: the middle tile's contact is the newest, its number between the others.
  stays->order.clear();
  Step();
  EXPECT_EQ(stays->order, (Lines{"West", "Middle", "East"}));
  // Enabled again: now the highest number of all.
  middle->GetComponent<Collider>()->SetEnabled(false);
  middle->GetComponent<Collider>()->SetEnabled(true);
  Step();
  stays->order.clear();
  Step();
  EXPECT_EQ(stays->order, (Lines{"West", "East", "Middle"}));
}

TEST_F(EventsTest, KinematicAndStaticBodiesDoNotCollideWithEachOther) {
  Entity* ground = Ground();
  auto* groundLog = ground->AddComponent<EventLog>();
  Entity* lift = Box("Lift", {0, 2, 0});
  Body(lift)->SetIsKinematic(true);
  for (int i = 1; i <= 30; ++i) {
    // The lift's underside meets the ground at step 15, where its centre is at 0.5. The remaining
    // steps overlap, yet neither side may push or report.
    lift->transform().SetPosition({0, 2 - 0.1f * i, 0});  // sinks through the ground
    Step();
  }
  EXPECT_TRUE(groundLog->lines.empty());
  EXPECT_NEAR(lift->transform().position().y, -1, 1e-4f);
}

// Carries no callbacks: physics builds no events for it.
class Quiet : public Component {
  GB_COMPONENT(Quiet, Component)
 public:
  void Update() override {}
};

TEST(EventFlags, TypesThatOverrideCallbacksAreFlagged) {
  EXPECT_TRUE(EventLog::StaticType().hasCollisionCallbacks);
  EXPECT_TRUE(EventLog::StaticType().hasTriggerCallbacks);
  EXPECT_TRUE(StayCounter::StaticType().hasCollisionCallbacks) << "stay alone counts";
  EXPECT_FALSE(StayCounter::StaticType().hasTriggerCallbacks);
  EXPECT_FALSE(Quiet::StaticType().hasCollisionCallbacks);
  EXPECT_FALSE(Quiet::StaticType().hasTriggerCallbacks);
  EXPECT_FALSE(Rigidbody::StaticType().hasCollisionCallbacks);
}

// A listener that arrives while a pair already touches hears stay from its first step and the
// exit, never an enter for a contact older than itself; one that leaves hears nothing more.
TEST_F(EventsTest, ListenerAddedDuringAnOverlapHearsStayAndExitButNoEnter) {
  Entity* zone = Zone();
  zone->AddComponent<Quiet>();
  Entity* ball = Ball("Ball", Vector3::zero, 0.25f, 1, false);
  Step(3);  // overlapping, nobody listening
  auto* log = zone->AddComponent<EventLog>();
  Step(3);
  EXPECT_EQ(log->lines, Lines(3, "TriggerStay:Ball"));
  ball->transform().SetPosition({0, 10, 0});
  Step();
  EXPECT_EQ(log->lines.back(), "TriggerExit:Ball");

  // The same for a collision, heard from the ball's side only.
  Entity* ground = Ground(-5);
  Entity* rock = Ball("Rock", {0, -4.75f, 0}, 0.25f);
  Step(5);  // resting
  auto* rockLog = rock->AddComponent<EventLog>();
  auto* counter = rock->AddComponent<StayCounter>();
  Step(2);
  EXPECT_EQ(counter->stays, 2);
  EXPECT_TRUE(rockLog->lines.empty()) << "no enter";
  Body(rock)->SetVelocity({0, 20, 0});
  Step(3);
  EXPECT_EQ(rockLog->lines, Lines{"CollisionExit:Ground"});

  // A destroyed listener is never called again (the sanitizer pass catches a call to its freed
  // memory); the one still alive beside the zone keeps hearing.
  world.Destroy(log);
  auto* after = zone->AddComponent<EventLog>();
  Step();
  ball->transform().SetPosition(Vector3::zero);
  Step(2);
  EXPECT_EQ(after->lines.front(), "TriggerEnter:Ball");
  (void)ground;
}

// Replacing a component in one frame keeps the count the same: the listener is still found.
TEST_F(EventsTest, ListenerThatReplacesAComponentInTheSameFrameIsHeard) {
  Entity* zone = Zone();
  auto* quiet = zone->AddComponent<Quiet>();
  Ball("Ball", Vector3::zero, 0.25f, 1, false);
  Step(2);
  world.Destroy(quiet);
  auto* log = zone->AddComponent<EventLog>();
  Step(2);
  EXPECT_EQ(log->lines, Lines(2, "TriggerStay:Ball"));
}

// Listening on the body's entity alone is enough for a collider on a child of it.
TEST_F(EventsTest, ListenerOnTheBodyEntityHearsItsChildColliders) {
  Ground();
  Entity* cart = world.CreateEntity("Cart");
  cart->transform().SetPosition({0, 1, 0});
  cart->AddComponent<Rigidbody>();
  auto* cartLog = cart->AddComponent<EventLog>();
  world.CreateEntity("Hull", cart)->AddComponent<BoxCollider>();
  Step(60);
  EXPECT_EQ(cartLog->lines, Lines{"CollisionEnter:Ground"});
}

}  // namespace
}  // namespace gb::test
