// The rigid body on its own: the integrator, the box tensor, contact
// impulses with friction, and sleep.

#include <gtest/gtest.h>

#include <cmath>

#include "game/vehicles/rigid.h"

namespace
{
// Mass and its inverse are set by hand, then the inertia is built from the box edges using that
// mass. A mass of 0 needs oneOverMass set to 0 directly, as the massless case does.
RigidBody boxBody(F32 mass, const Point3F& box)
{
   RigidBody body;
   body.mass = mass;
   body.oneOverMass = 1.0f / mass;
   body.setObjectInertia(box);
   return body;
}
} // namespace

TEST(RigidBodyTest, WithoutSpinIntegrationOnlyTranslatesBitForBit)
{
   RigidBody body = boxBody(12, Point3F(2, 4, 6));
   MatrixF tilted;
   tilted.set(Point3F(0.3f, -0.7f, 1.1f));
   tilted.setPosition(Point3F(1, 2, 3));
   body.setTransform(tilted);
   // With mass 12 this is a velocity of (1, 0, -2), so 0.032 s moves x by 0.032 and z by -0.064.
   body.linMomentum.set(12, 0, -24);
   body.updateVelocity();
   const QuatF before = body.angPosition;
   body.integrate(0.032f);
   // No spin leaves the orientation exactly as it was, not just close.
   EXPECT_EQ(body.angPosition, before);
   EXPECT_FLOAT_EQ(body.linPosition.x, 1.032f);
   EXPECT_FLOAT_EQ(body.linPosition.z, 3 - 0.064f);

   // With spin the orientation turns and stays a unit quaternion.
   body.angMomentum.set(0, 0, 20);
   body.updateVelocity();
   body.integrate(0.032f);
   EXPECT_FALSE(body.angPosition == before);
   const QuatF& q = body.angPosition;
   EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
}

TEST(RigidBodyTest, BoxInertiaIsTheSolidBoxTensor)
{
   const RigidBody body = boxBody(12, Point3F(2, 4, 6));
   // For edges (a, b, c) the diagonal is m(b² + c²)/12 and its rotations: 12 × (16 + 36)/12 = 52,
   // 12 × (4 + 36)/12 = 40, 12 × (4 + 16)/12 = 20, with no off-diagonal terms.
   EXPECT_FLOAT_EQ(body.objectInertia(0, 0), 52);
   EXPECT_FLOAT_EQ(body.objectInertia(1, 1), 40);
   EXPECT_FLOAT_EQ(body.objectInertia(2, 2), 20);
   EXPECT_FLOAT_EQ(body.objectInertia(0, 1), 0);
   EXPECT_FLOAT_EQ(body.invObjectInertia(0, 0), 1.0f / 52);
   EXPECT_FLOAT_EQ(body.invObjectInertia(2, 2), 1.0f / 20);

   // A body without mass takes neither pushes nor turns.
   RigidBody massless;
   massless.mass = 0;
   massless.oneOverMass = 0;
   massless.setObjectInertia(Point3F(2, 4, 6));
   // With oneOverMass 0 the impulse changes neither velocity.
   massless.applyImpulse(Point3F(1, 0, 0), Point3F(0, 5, 0));
   EXPECT_EQ(massless.linVelocity, Point3F(0, 0, 0));
   EXPECT_EQ(massless.angVelocity, Point3F(0, 0, 0));
   EXPECT_EQ(massless.getZeroImpulse(Point3F(1, 0, 0), Point3F(0, 0, 1)), 0.0f);
}

TEST(RigidBodyTest, CollisionImpulsesBounceRubAndNeverSeparatingContacts)
{
   struct Case
   {
      const char* name;
      F32 restitution, friction;
      Point3F velocity;
      Point3F expected;
   };
   // Contacts at the centre of mass, so nothing turns; the wall faces +z.
   const Case cases[] = {
       {"elastic head-on", 1.0f, 0.0f, Point3F(0, 0, -10), Point3F(0, 0, 10)},
       {"dead stop", 0.0f, 0.0f, Point3F(0, 0, -10), Point3F(0, 0, 0)},
       // Friction takes at most friction x the normal impulse: 0.1 x 10 of 5.
       {"friction capped", 0.0f, 0.1f, Point3F(5, 0, -10), Point3F(4, 0, 0)},
       // Enough friction stops the slide but never reverses it.
       {"friction stops", 0.0f, 10.0f, Point3F(5, 0, -10), Point3F(0, 0, 0)},
       {"separating", 1.0f, 1.0f, Point3F(3, 0, 2), Point3F(3, 0, 2)},
   };
   for (const Case& c : cases)
   {
      // A mass of 2 in a unit box; only the case's restitution, friction and velocity differ.
      RigidBody body = boxBody(2, Point3F(1, 1, 1));
      body.restitution = c.restitution;
      body.friction = c.friction;
      body.linMomentum = c.velocity * body.mass;
      body.updateVelocity();
      // Starting asleep shows that resolving a contact wakes the body; even the separating case
      // reports true and wakes it, but keeps its velocity.
      body.atRest = true;
      EXPECT_TRUE(body.resolveCollision(body.worldCenterOfMass, Point3F(0, 0, 1))) << c.name;
      EXPECT_FALSE(body.atRest) << c.name;
      EXPECT_NEAR(body.linVelocity.x, c.expected.x, 1e-5f) << c.name;
      EXPECT_NEAR(body.linVelocity.z, c.expected.z, 1e-5f) << c.name;
      // A contact at the centre of mass gives no lever arm, so no spin.
      EXPECT_EQ(body.angMomentum, Point3F(0, 0, 0)) << c.name;
   }
}

TEST(RigidBodyTest, SleepKeepsForcesAndPlacement)
{
   RigidBody body = boxBody(3, Point3F(1, 2, 3));
   MatrixF mat;
   mat.set(Point3F(0.2f, 0, 0.5f));
   mat.setPosition(Point3F(4, 5, 6));
   body.setTransform(mat);
   body.force.set(1, 2, 3);
   body.torque.set(4, 5, 6);
   // An off-centre impulse gives momentum and spin before the body is put to sleep.
   body.applyImpulse(Point3F(0, 1, 0), Point3F(3, 0, 0));
   const QuatF orientation = body.angPosition;
   body.setAtRest();
   EXPECT_TRUE(body.atRest);
   EXPECT_EQ(body.force, Point3F(1, 2, 3));
   EXPECT_EQ(body.torque, Point3F(4, 5, 6));
   EXPECT_EQ(body.linPosition, Point3F(4, 5, 6));
   EXPECT_EQ(body.angPosition, orientation);
   // Momentum and angular velocity go to zero, so kinetic energy reads exactly 0.
   EXPECT_EQ(body.linMomentum, Point3F(0, 0, 0));
   EXPECT_EQ(body.angVelocity, Point3F(0, 0, 0));
   EXPECT_EQ(body.getKineticEnergy(), 0.0f);
}
