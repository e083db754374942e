/*
 * Checks how rigid bodies move, by comparing simulated motion with values worked out by hand.
 * Bodies come from the fixture's builders, are given forces, velocities or poses, advance in fixed
 * 0.02 s steps, and are then read back through the body and its transform. When a change shows up
 * matters throughout: forces wait for the next step, while velocities that were set and moved
 * transforms can be read or queried at once. Gravity is switched off where it would blur the
 * expected numbers. One test also loads a body from JSON to check how bad data is reported.
 */
#include <nlohmann/json.hpp>

#include <cmath>

#include "PhysicsFixture.h"

namespace gb::test {
namespace {

TEST_F(PhysicsTest, FreeFallFollowsTheAnalyticCurve) {
  Entity* ball = Ball("Ball", {0, 1000, 0});
  for (int n = 1; n <= 150; ++n) {
    Step();
    const float t = n * kDt;
    const float analyticDrop = 0.5f * 9.81f * t * t;
    EXPECT_NEAR(Body(ball)->velocity().y, -9.81f * t, 0.01f * 9.81f * t) << "step " << n;
    // Summing the steps gives a drop of g dt² n(n+1)/2, which exceeds the analytic one by the
    // factor 1 + 1/n. At n = 120 that is about 0.235 m over 28.25 m, inside the 1% tolerance;
    // below n = 100 the excess alone would break it.
    if (n >= 120) {  // semi-implicit Euler leads the curve by one step: 1/n of the drop
      EXPECT_NEAR(1000 - ball->transform().position().y, analyticDrop, 0.01f * analyticDrop)
          << "step " << n;
    }
  }
}

TEST_F(PhysicsTest, ForceModesScaleWithMassAndInertiaAndLandInTheNextStep) {
  // A 2 kg ball of radius 0.5 m: inertia 0.4 m r² = 0.2 kg·m².
  struct Case {
    const char* what;
    ForceMode mode;
    bool torque;
    float input;      // N, m/s², N·s, m/s (or their angular counterparts)
    float afterStep;  // speed after one 0.02 s step
  };
  // With 2 kg and 0.2 kg·m², a force of 10 N gives 10 / 2 * 0.02 = 0.1 m/s and a torque of 1 N·m
  // gives 1 / 0.2 * 0.02 = 0.1 rad/s. Impulses drop the time factor, accelerations drop the mass
  // or inertia, and velocity changes drop both.
  const Case cases[] = {
      {"force: F/m dt", ForceMode::Force, false, 10, 0.1f},
      {"acceleration: a dt", ForceMode::Acceleration, false, 10, 0.2f},
      {"impulse: J/m", ForceMode::Impulse, false, 10, 5},
      {"velocity change", ForceMode::VelocityChange, false, 10, 10},
      {"torque: T/I dt", ForceMode::Force, true, 1, 0.1f},
      {"angular acceleration: alpha dt", ForceMode::Acceleration, true, 1, 0.02f},
      {"angular impulse: L/I", ForceMode::Impulse, true, 1, 5},
      {"angular velocity change", ForceMode::VelocityChange, true, 1, 1},
  };
  float x = 0;
  for (const Case& c : cases) {
    Entity* e = Ball(c.what, {x += 5, 0, 0}, 0.5f, 2, false);
    Rigidbody* rb = Body(e);
    // Angular drag would shrink the spin during the second step and fail the check that the speed
    // stays the same.
    rb->SetAngularDrag(0);
    if (c.torque)
      rb->AddTorque({0, c.input, 0}, c.mode);
    else
      rb->AddForce({c.input, 0, 0}, c.mode);
    auto speed = [&] { return c.torque ? rb->angularVelocity().y : rb->velocity().x; };
    EXPECT_EQ(speed(), 0) << c.what << ": nothing before the step";
    Step();
    EXPECT_NEAR(speed(), c.afterStep, 1e-4f) << c.what;
    // No force is added before this step. If the first one were still acting, the plain force case
    // would read 0.2 instead of 0.1.
    Step();
    EXPECT_NEAR(speed(), c.afterStep, 1e-4f) << c.what << ": it lasts one step only";
    world.Destroy(e);
  }
}

// A mass must be positive: data naming another is an error that names the file, the path and
// the field and loads nothing; code setting one is refused and the body keeps its mass.
TEST_F(PhysicsTest, NonPositiveMassIsRefused) {
  for (const char* mass : {"-5", "0", "-0.001"}) {
    SCOPED_TRACE(mass);
    // The mass is spliced in as text so that it parses as a JSON number. The body is the second
    // component of the first child, hence the zero-based path /children/0/components/1 expected
    // below.
    const Json bad = Json::parse(std::string(R"({"name": "Crate", "children": [{"name": "Lid",
        "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "mass": )") +
                                 mass + "}]}]}");
    const size_t before = world.entityCount();
    try {
      world.InstantiateJson(bad, "crate.json");
      // ADD_FAILURE records the failure without leaving the test, so the entity count is still
      // compared and the remaining masses are still tried.
      ADD_FAILURE() << "loaded";
    } catch (const DataError& e) {
      EXPECT_NE(e.file.find("crate.json"), std::string::npos);
      EXPECT_EQ(e.jsonPath, "/children/0/components/1");
      EXPECT_EQ(e.field, "mass");
    }
    EXPECT_EQ(world.entityCount(), before) << "nothing half-loaded";
  }

  Entity* box = Box("Box", {0, 10, 0}, Vector3::one, 2, false);
  // NaN compares false with everything, so a guard written as "mass <= 0" would let it through. It
  // needs its own place in this list.
  for (float kg : {-3.0f, 0.0f, std::nanf(""), -INFINITY}) {
    Body(box)->SetMass(kg);
    EXPECT_FLOAT_EQ(Body(box)->mass(), 2) << kg;
  }
  // The getter alone could hide a wrong mass inside the simulation. The resulting speed, 10 / 2 *
  // 0.02 = 0.1 m/s, shows that the solver still uses 2 kg.
  Body(box)->AddForce({10, 0, 0});  // N on 2 kg for one step
  Step();
  EXPECT_NEAR(Body(box)->velocity().x, 10.0f / 2 * kDt, 1e-5f);
}

// At the end of each frame physics publishes the pose to draw an interpolating body at on its
// transform, without touching the simulated pose; other bodies carry none.
TEST_F(PhysicsTest, InterpolatingBodiesPublishTheirBlendedPoseAsTheDrawPose) {
  Entity* ball = Ball("Ball", {0, 50, 0});
  Entity* plain = Ball("Plain", {5, 50, 0});
  Body(ball)->SetInterpolation(RigidbodyInterpolation::Interpolate);
  Transform& t = ball->transform();
  // Twelve frames of 0.013 s make 0.156 s: seven whole steps and 0.016 s left over. The last frame
  // therefore draws about 0.8 of the way from the previous step to the latest, still slightly
  // above the simulated position.
  for (int i = 0; i < 12; ++i) {
    world.Tick(0.013f);  // frames out of step with the 0.02 s steps
    Vector3 pos;
    Quaternion rot;
    ASSERT_TRUE(physics->InterpolatedPose(*ball, physics->InterpolationAlpha(), pos, rot));
    ASSERT_TRUE(t.hasDrawPose()) << "frame " << i;
    EXPECT_EQ(t.drawPosition(), pos);
    EXPECT_FALSE(plain->transform().hasDrawPose());
  }
  // Falling at about 1.5 m/s: drawn at most one 0.02 s step above where it is.
  EXPECT_GT(t.drawPosition().y, t.position().y + 1e-4f) << "the blend shows";
  EXPECT_LT(t.drawPosition().y - t.position().y, 0.04f);
  // The plain ball is the control: if publishing the draw pose disturbed the simulated body, the
  // two falling speeds would drift apart.
  EXPECT_NEAR(Body(ball)->velocity().y, Body(plain)->velocity().y, 1e-4f)
      << "the draw pose is no teleport";

  Body(ball)->SetInterpolation(RigidbodyInterpolation::None);
  // Switching interpolation off takes effect on the draw pose when a frame ends, so a tick is
  // needed here. Disabling the body, further down, must clear it with no tick in between.
  world.Tick(0.013f);
  EXPECT_FALSE(t.hasDrawPose()) << "cleared when interpolation stops";
  Body(ball)->SetInterpolation(RigidbodyInterpolation::Interpolate);
  world.Tick(0.013f);
  ASSERT_TRUE(t.hasDrawPose());
  Body(ball)->SetEnabled(false);
  EXPECT_FALSE(t.hasDrawPose()) << "cleared at once when the body goes";
}

TEST_F(PhysicsTest, VelocityChangesAddToAVelocitySetInTheSameStep) {
  // The jump of a walking character: steer sideways, then set the upward speed directly.
  Entity* e = Ball("Jumper", Vector3::zero, 0.5f, 70, false);
  Rigidbody* rb = Body(e);
  rb->AddForce({1.5f, 0, 0}, ForceMode::VelocityChange);
  // Setting the velocity must not discard the pending change: the step adds (1.5, 0, 0) to (0,
  // 4.43, 0). If the setter won outright, the sideways speed would be lost.
  rb->SetVelocity({0, 4.43f, 0});
  Step();
  ExpectNear(rb->velocity(), {1.5f, 4.43f, 0}, 1e-4f);
}

TEST_F(PhysicsTest, DragFollowsTheUnclampedPerStepFormula) {
  struct Case {
    float drag, angularDrag;  // 1/s
  };
  // Each step divides the speed by 1 + drag * dt. For a drag of 36 that is 1.72, so ten steps take
  // 10 m/s down to about 0.044; multiplying by 1 - drag * dt = 0.28 instead would leave almost
  // nothing. Zero drag must leave the speed alone.
  const Case cases[] = {{0, 0}, {2, 2}, {36, 36}};
  float x = 0;
  for (const Case& c : cases) {
    Entity* e = Ball("Drifter", {x += 5, 0, 0}, 0.5f, 1, false);
    Rigidbody* rb = Body(e);
    rb->SetDrag(c.drag);
    rb->SetAngularDrag(c.angularDrag);
    rb->SetVelocity({10, 0, 0});
    rb->SetAngularVelocity({0, 5, 0});
    Step(10);
    const float linear = 10 / std::pow(1 + c.drag * kDt, 10.0f);
    const float angular = 5 / std::pow(1 + c.angularDrag * kDt, 10.0f);
    EXPECT_NEAR(rb->velocity().x, linear, 1e-3f * linear + 1e-5f) << "drag " << c.drag;
    EXPECT_NEAR(rb->angularVelocity().y, angular, 1e-3f * angular + 1e-5f)
        << "angular drag " << c.angularDrag;
    world.Destroy(e);
  }
}

TEST_F(PhysicsTest, KinematicBodyIgnoresExplosionsButPushesDynamicBoxes) {
  Ground();
  Entity* pusher = Box("Pusher", {0, 0.5f, 0});
  Body(pusher)->SetIsKinematic(true);
  Entity* crate = Box("Crate", {1.5f, 0.5f, 0});
  Step(10);

  Body(pusher)->AddExplosionForce(1000, {-1, 0.5f, 0}, 5, 0, ForceMode::Impulse);
  // If a kinematic body obeyed this velocity, it would rise 10 m in the ten steps that follow.
  Body(pusher)->SetVelocity({0, 50, 0});
  Step(10);
  ExpectNear(pusher->transform().position(), {0, 0.5f, 0}, 1e-6f, "kinematic unmoved");

  const float crateStart = crate->transform().position().x;
  // The boxes are 1 m wide and start 1.5 m apart, so they touch once the pusher reaches x = 0.5,
  // at the tenth step. The remaining 1 m of travel pushes the crate, well over the 0.5 m required
  // below.
  for (int i = 1; i <= 30; ++i) {
    pusher->transform().SetPosition({0.05f * i, 0.5f, 0});  // 2.5 m/s
    Step();
  }
  EXPECT_NEAR(pusher->transform().position().x, 1.5f, 1e-5f) << "moved only by its transform";
  EXPECT_NEAR(Body(pusher)->velocity().x, 2.5f, 0.05f) << "velocity derived from its motion";
  EXPECT_GT(crate->transform().position().x, crateStart + 0.5f) << "pushed along";
  EXPECT_GT(Body(crate)->velocity().x, 1.0f);
}

TEST_F(PhysicsTest, ExplosionForceFallsOffLinearlyToZeroAtTheRadius) {
  // A 1 kg ball, centre D from the blast: the surface (its nearest point) is D - 0.5 away.
  struct Case {
    float surfaceDistance;  // m
    float expectedSpeed;    // m/s after an impulse of 100 N·s, radius 10 m
  };
  // The impulse is 100 * (1 - distance / 10), and on 1 kg it equals the speed: 2.5 m gives 75. In
  // the first row the ball's nearest point lies exactly on the blast centre, so those two points
  // give no direction, yet the push must still go along +x.
  const Case cases[] = {{0, 100}, {2.5f, 75}, {5, 50}, {9.9f, 1}, {10, 0}, {12, 0}};
  for (const Case& c : cases) {
    Entity* e = Ball("Target", {c.surfaceDistance + 0.5f, 0, 0}, 0.5f, 1, false);
    Body(e)->AddExplosionForce(100, Vector3::zero, 10, 0, ForceMode::Impulse);
    Step();
    ExpectNear(Body(e)->velocity(), {c.expectedSpeed, 0, 0}, 0.01f, "pushed straight away");
    world.Destroy(e);
    Step();
  }
}

TEST_F(PhysicsTest, ExplosionPushesAtTheNearestPointSoOffCentreBlastsSpinAndLiftWithModifier) {
  struct Case {
    const char* what;
    Vector3 centre;
    float upwards;
    bool spins;
    bool lifts;
  };
  // The crate's near face is at x = 2.5. A blast from the origin pushes straight through its
  // centre. From (0, 2, 0) the nearest point is the upper edge (2.5, 0.5, 0), so the push runs off
  // centre and downwards: spin without lift. Lowering the centre by 1 m makes the push rise past
  // the centre of mass, giving both.
  const Case cases[] = {
      {"face-on blast: through the centre of mass", {0, 0, 0}, 0, false, false},
      {"blast level with an edge: spins", {0, 2, 0}, 0, true, false},
      {"upwards modifier lowers the centre: lifts", {0, 0, 0}, 1, true, true},
  };
  for (const Case& c : cases) {
    Entity* e = Box("Crate", {3, 0, 0}, Vector3::one, 1, false);
    Body(e)->SetAngularDrag(0);
    Body(e)->AddExplosionForce(10, c.centre, 20, c.upwards, ForceMode::Impulse);
    Step();
    EXPECT_GT(Body(e)->velocity().x, 1) << c.what;
    EXPECT_EQ(Body(e)->angularVelocity().magnitude() > 0.1f, c.spins) << c.what;
    EXPECT_EQ(Body(e)->velocity().y > 0.1f, c.lifts) << c.what;
    // Every case puts its crate in the same place, so the old one is destroyed and a step is run
    // before the next is created.
    world.Destroy(e);
    Step();
  }
}

TEST_F(PhysicsTest, ConstraintsLockWorldAxes) {
  Entity* still = Box("Still", {0, 5, 0});
  Body(still)->SetConstraints(RigidbodyConstraints::FreezePositionY |
                              RigidbodyConstraints::FreezeRotation);
  Step();
  // The blast comes from above and to the left, so without the constraints it would drive the box
  // down and spin it as well as push it along x.
  Body(still)->AddExplosionForce(50, {-1, 6, 0}, 10, 0, ForceMode::Impulse);
  Step(20);
  EXPECT_NEAR(still->transform().position().y, 5, 1e-4f) << "gravity cannot move a frozen y";
  EXPECT_GT(still->transform().position().x, 1) << "x is free";
  EXPECT_LT(Quaternion::Angle(still->transform().rotation(), Quaternion::identity), 0.01f);
}

TEST_F(PhysicsTest, CentreOfMassChangeKeepsThePoseAndMovesThePivot) {
  Entity* e = Box("Plank", {0, 0, 0}, {2, 0.2f, 0.2f}, 1, false);
  Rigidbody* rb = Body(e);
  rb->SetAngularDrag(0);
  Step();
  ExpectNear(rb->centerOfMass(), Vector3::zero, 1e-5f, "centroid by default");
  rb->SetCenterOfMass({0.5f, 0, 0});
  Step(5);
  // The transform marks the entity's origin, not its centre of mass, so moving the centre by 0.5 m
  // must not shift the visible box.
  ExpectNear(e->transform().position(), Vector3::zero, 1e-5f, "visible pose kept");
  ExpectNear(rb->worldCenterOfMass(), {0.5f, 0, 0}, 1e-5f);

  rb->AddForceAtPosition({0, 0, 10}, rb->worldCenterOfMass(), ForceMode::Impulse);
  Step();
  EXPECT_LT(rb->angularVelocity().magnitude(), 1e-5f) << "a push through the centre of mass";
  // The origin now lies 0.5 m from the centre towards -x, so an impulse of 10 along +z there has a
  // moment of +5 about y, hence the positive spin.
  rb->AddForceAtPosition({0, 0, 10}, e->transform().position(), ForceMode::Impulse);
  Step();
  EXPECT_GT(rb->angularVelocity().y, 0.1f) << "a push off the centre of mass turns it";

  // Moving the transform keeps the velocity, so both velocities are replaced too; otherwise motion
  // left from the two impulses would carry the centre away while the plank turns.
  e->transform().SetPositionAndRotation(Vector3::zero, Quaternion::identity);
  rb->SetVelocity(Vector3::zero);
  rb->SetAngularVelocity({0, 2, 0});
  Step(20);
  ExpectNear(rb->worldCenterOfMass(), {0.5f, 0, 0}, 1e-3f, "it turns about the new centre");
  EXPECT_NEAR((e->transform().position() - rb->worldCenterOfMass()).magnitude(), 0.5f, 1e-3f);
}

TEST_F(PhysicsTest, MovingTheTransformTeleportsAndKeepsVelocity) {
  Entity* ball = Ball("Ball", {0, 0, 0}, 0.5f, 1, false);
  Body(ball)->SetVelocity({1, 0, 0});
  Step();
  ball->transform().SetPosition({10, 0, 0});
  auto hit = physics->Raycast({10, 5, 0}, Vector3::down, 10);
  ASSERT_TRUE(hit.has_value()) << "queries see the teleport before the next step";
  EXPECT_EQ(hit->entity, ball);
  Step();
  // The step continues from the new place at the old 1 m/s, adding 0.02 m. Deriving velocity from
  // the jump, as happens for a kinematic body, would give about 500 m/s.
  ExpectNear(ball->transform().position(), {10 + kDt, 0, 0}, 1e-4f);
  ExpectNear(Body(ball)->velocity(), {1, 0, 0}, 1e-4f);
}

TEST_F(PhysicsTest, MovePositionSweepsKinematicBodiesAndMovesTheirTransform) {
  Ground();
  Entity* paddle = Box("Paddle", {0, 0.5f, 0});
  Body(paddle)->SetIsKinematic(true);
  Entity* crate = Box("Crate", {1.5f, 0.5f, 0});
  Step(5);
  for (int i = 1; i <= 30; ++i) {
    // The target is given to the body rather than the transform, and the step then carries the
    // transform along. Thirty steps end at x = 1.5 and a yaw of 15 degrees.
    Body(paddle)->MovePosition({0.05f * i, 0.5f, 0});
    Body(paddle)->MoveRotation(Quaternion::Euler(0, 0.5f * i, 0));
    Step();
  }
  ExpectNear(paddle->transform().position(), {1.5f, 0.5f, 0}, 1e-4f, "the transform follows");
  EXPECT_NEAR(paddle->transform().eulerAngles().y, 15, 0.01f);
  EXPECT_GT(crate->transform().position().x, 2.2f) << "swept aside";
}

TEST_F(PhysicsTest, PointVelocityAddsTheSpin) {
  Entity* wheel = Ball("Wheel", {0, 0, 0}, 0.5f, 1, false);
  Rigidbody* rb = Body(wheel);
  rb->SetVelocity({1, 0, 0});
  rb->SetAngularVelocity({0, 0, 2});
  // v + w x r: the top of a wheel spinning about +z moves towards -x.
  ExpectNear(rb->GetPointVelocity({0, 0.5f, 0}), {0, 0, 0}, 1e-5f);
  // The ball is centred on the origin, so each point is also its own offset r. At the bottom w x r
  // is (1, 0, 0), doubling the speed to 2; at the side it is (0, 1, 0).
  ExpectNear(rb->GetPointVelocity({0, -0.5f, 0}), {2, 0, 0}, 1e-5f);
  ExpectNear(rb->GetPointVelocity({0.5f, 0, 0}), {1, 1, 0}, 1e-5f);
}

TEST_F(PhysicsTest, RestingBodiesSleepAndWakeOnDemand) {
  Ground();
  Entity* box = Box("Box", {0, 0.5f, 0});
  Rigidbody* rb = Body(box);
  Step(200);
  EXPECT_TRUE(rb->IsSleeping()) << "4 s at rest";
  rb->WakeUp();
  EXPECT_FALSE(rb->IsSleeping());
  rb->Sleep();
  EXPECT_TRUE(rb->IsSleeping());
  // Waking happens in the call itself, before any step. The impulse gives the 1 kg box 1 m/s, at
  // most 0.1 m in five steps, and the low threshold below leaves room for friction.
  rb->AddForce({0, 0, 1}, ForceMode::Impulse);
  EXPECT_FALSE(rb->IsSleeping()) << "forces wake it";
  Step(5);
  EXPECT_GT(box->transform().position().z, 0.01f);
}

TEST_F(PhysicsTest, InterpolatedPoseBlendsTheLastTwoSteps) {
  Entity* smooth = Ball("Smooth", {0, 100, 0});
  Entity* plain = Ball("Plain", {5, 100, 0});
  Body(smooth)->SetInterpolation(RigidbodyInterpolation::Interpolate);
  Step(10);
  // Heights are taken on both sides of a single step because a blend factor of 0 must return the
  // earlier pose and 1 the later one.
  const float before = smooth->transform().position().y;
  Step();
  const float after = smooth->transform().position().y;
  Vector3 p;
  Quaternion q;
  ASSERT_TRUE(physics->InterpolatedPose(*smooth, 0, p, q));
  EXPECT_NEAR(p.y, before, 1e-4f);
  physics->InterpolatedPose(*smooth, 1, p, q);
  EXPECT_NEAR(p.y, after, 1e-4f);
  physics->InterpolatedPose(*smooth, 0.5f, p, q);
  EXPECT_NEAR(p.y, (before + after) / 2, 1e-4f);
  EXPECT_FALSE(physics->InterpolatedPose(*plain, 0.5f, p, q)) << "only interpolating bodies";

  EXPECT_NEAR(physics->InterpolationAlpha(), 0, 1e-3f) << "a frame that just stepped";
  // Half a step of time is too little to run a step, so the poses stay and only the blend factor
  // moves on to 0.5.
  world.Tick(kDt / 2);
  EXPECT_NEAR(physics->InterpolationAlpha(), 0.5f, 1e-3f) << "half a step later";
}

}  // namespace
}  // namespace gb::test
