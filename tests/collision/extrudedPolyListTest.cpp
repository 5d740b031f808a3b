// A box swept along a vector against polygons fed to the extruded list.

#include <gtest/gtest.h>

#include <cmath>

#include "collision/collision.h"
#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"
#include "console/consoleTestFixture.h"

namespace
{
// The +x face of this cube starts at x = 1, which the wall positions below are measured from.
const Box3F UnitCube(Point3F(0.0f, 0.0f, 0.0f), Point3F(1.0f, 1.0f, 1.0f));

// The unit cube swept along vector, with a collision list attached.
struct Sweep
{
   Polyhedron box;
   ExtrudedPolyList list;
   CollisionList contacts;

   // The same vector is given to extrude and setVelocity, so contact time 1 means the end of the
   // whole move.
   explicit Sweep(const Point3F& vector, const Box3F& cube = UnitCube)
   {
      box.buildBox(MatrixF(true), cube);
      list.extrude(box, vector);
      list.setCollisionList(&contacts);
      list.setVelocity(vector);
   }

   // A square across y and z in [lo, hi] at x, facing along normalX.
   void wallAtX(F32 x, F32 normalX, F32 lo = -1.0f, F32 hi = 2.0f)
   {
      const U32 a = list.addPoint(Point3F(x, lo, lo));
      const U32 b = list.addPoint(Point3F(x, hi, lo));
      const U32 c = list.addPoint(Point3F(x, hi, hi));
      const U32 d = list.addPoint(Point3F(x, lo, hi));
      // Material 3 is checked on each contact as contact.material.
      list.begin(3, 0);
      list.vertex(a);
      list.vertex(b);
      list.vertex(c);
      list.vertex(d);
      // d = -normalX*x puts the plane through x. For example, x = 2 with normalX = -1 gives (-1,
      // 0, 0, 2), facing against the motion.
      list.plane(PlaneF(normalX, 0.0f, 0.0f, -normalX * x));
      list.end();
   }

   U32 activeFaces() const
   {
      U32 n = 0;
      // active is summed as 0 or 1 per face.
      for (const ExtrudedPolyList::ExtrudedFace& face : list.mExtrudedList)
         n += face.active;
      return n;
   }
};
} // namespace

TEST(ExtrudedPolyListTest, OnlyFacesMovingForwardAreActive)
{
   Sweep straight(Point3F(2.0f, 0.0f, 0.0f));
   EXPECT_EQ(straight.activeFaces(), 1u);
   EXPECT_TRUE(straight.list.mExtrudedList[2].active); // +x
   // The face's pair plus one pair for each of its four edges.
   EXPECT_EQ(straight.list.mPlaneList.size(), 10u);

   Sweep diagonal(Point3F(1.0f, 1.0f, 1.0f));
   // Three forward faces take 6 planes, and the other 18 are nine edge pairs.
   EXPECT_EQ(diagonal.activeFaces(), 3u);
   EXPECT_EQ(diagonal.list.mPlaneList.size(), 24u);
}

TEST(ExtrudedPolyListTest, TinyVelocityCountsAsNone)
{
   Sweep sweep(Point3F(2.0f, 0.0f, 0.0f));
   const PlaneF alongMotion(1.0f, 0.0f, 0.0f, 0.0f);
   // A plane facing along the motion, the same way as the velocity, is not of interest.
   EXPECT_FALSE(sweep.list.isInterestedInPlane(alongMotion));

   sweep.list.setVelocity(Point3F(0.005f, 0.0f, 0.0f));
   // A speed of 0.005 counts as no motion: the normalised velocity is zero, so every plane is of
   // interest again.
   EXPECT_EQ(sweep.list.mNormalVelocity, Point3F(0.0f, 0.0f, 0.0f));
   EXPECT_TRUE(sweep.list.isInterestedInPlane(alongMotion));

   sweep.list.setVelocity(Point3F(0.0f, 0.0f, -3.0f));
   // A speed of 3 along -z normalises to a unit vector.
   EXPECT_EQ(sweep.list.mNormalVelocity, Point3F(0.0f, 0.0f, -1.0f));
}

TEST(ExtrudedPolyListTest, WallInTheWayGivesItsTimeOfImpact)
{
   struct Case
   {
      const char* name;
      F32 x;       // wall position; the moving face starts at x = 1 and travels 2
      F32 normalX; // wall normal
      bool hit;
      F32 time;
   } cases[] = {
       {"half way", 2.0f, -1.0f, true, 0.5f},
       {"facing along the motion", 2.0f, 1.0f, false, 0.0f},
       {"touching", 1.0f, -1.0f, true, 0.0f},
       {"penetrating within the tolerance", 0.995f, -1.0f, true, 0.0f},
       {"wholly behind the face", 0.5f, -1.0f, false, 0.0f},
       {"end of the move", 3.0f, -1.0f, true, 1.0f},
       {"within reach tolerance", 3.005f, -1.0f, true, 1.0025f},
       {"out of reach", 3.02f, -1.0f, false, 0.0f},
   };
   for (const Case& c : cases)
   {
      Sweep sweep(Point3F(2.0f, 0.0f, 0.0f));
      sweep.wallAtX(c.x, c.normalX);
      ASSERT_EQ(sweep.contacts.count, c.hit ? 1u : 0u) << c.name;
      // isEmpty is false exactly when a contact was recorded.
      EXPECT_EQ(sweep.list.isEmpty(), !c.hit) << c.name;
      if (!c.hit) continue;
      EXPECT_NEAR(sweep.contacts.t, c.time, 1e-5f) << c.name;
      const Collision& contact = sweep.contacts.collision[0];
      EXPECT_EQ(contact.normal, Point3F(-1.0f, 0.0f, 0.0f)) << c.name;
      EXPECT_EQ(contact.material, 3u) << c.name;
      EXPECT_EQ(contact.face, 2u) << c.name;
      EXPECT_FLOAT_EQ(contact.faceDot, 1.0f) << c.name;
      EXPECT_NEAR(contact.point.x, c.x, 1e-5f) << c.name; // a corner of the wall
   }

   Sweep sweep(Point3F(2.0f, 0.0f, 0.0f));
   sweep.wallAtX(2.0f, -1.0f);
   // The time is pulled back by 0.01 over the speed 2: 0.5 - 0.005 = 0.495.
   sweep.list.adjustCollisionTime();
   EXPECT_NEAR(sweep.contacts.t, 0.5f - 0.01f / 2.0f, 1e-6f);
}

TEST(ExtrudedPolyListTest, ObstacleBoxBesideThePathIsClippedAway)
{
   struct Case
   {
      const char* name;
      Box3F obstacle;
      U32 contacts; // the facing side plus the sides along the path inside the prism
   } cases[] = {
       {"overlapping the path", Box3F(Point3F(2.0f, 0.5f, 0.2f), Point3F(3.0f, 1.5f, 0.8f)), 4},
       {"overlapping one side", Box3F(Point3F(2.0f, 0.5f, -1.0f), Point3F(3.0f, 1.5f, 0.8f)), 3},
       {"0.02 beside it", Box3F(Point3F(2.0f, 1.02f, 0.0f), Point3F(3.0f, 2.0f, 1.0f)), 0},
       {"above it", Box3F(Point3F(2.0f, 0.0f, 1.5f), Point3F(3.0f, 1.0f, 2.5f)), 0},
       {"behind it", Box3F(Point3F(-3.0f, 0.0f, 0.0f), Point3F(-1.0f, 1.0f, 1.0f)), 0},
   };
   for (const Case& c : cases)
   {
      // At speed 3 the face travels from x = 1 to 2 in 1/3 of the move.
      Sweep sweep(Point3F(3.0f, 0.0f, 0.0f));
      sweep.list.addBox(c.obstacle);
      ASSERT_EQ(sweep.contacts.count, c.contacts) << c.name;
      if (!c.contacts) continue;
      // All at the time the moving face reaches x = 2.
      EXPECT_NEAR(sweep.contacts.t, 1.0f / 3.0f, 1e-5f) << c.name;
      bool facing = false;
      for (U32 i = 0; i < sweep.contacts.count; i++)
         facing |= sweep.contacts.collision[i].normal == Point3F(-1.0f, 0.0f, 0.0f) &&
                   sweep.contacts.collision[i].faceDot == 1.0f;
      EXPECT_TRUE(facing) << c.name;
      // The highest point of the clipped face within reach.
      EXPECT_NEAR(sweep.contacts.maxHeight, 0.8f, 1e-5f) << c.name;
   }

   // A turned box meets a wall with its leading corner first.
   Polyhedron turned;
   MatrixF m(true);
   // A turn of pi/4 about z points a corner of the half-unit box along +x, at sqrt(0.5).
   m.set(Point3F(0.0f, 0.0f, 0.7853982f), Point3F(0.0f, 0.0f, 0.0f));
   turned.buildBox(m, Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f)));
   ExtrudedPolyList list;
   CollisionList contacts;
   list.extrude(turned, Point3F(4.0f, 0.0f, 0.0f));
   list.setCollisionList(&contacts);
   list.setVelocity(Point3F(4.0f, 0.0f, 0.0f));
   list.addBox(Box3F(Point3F(2.0f, -3.0f, -3.0f), Point3F(3.0f, 3.0f, 3.0f)));
   ASSERT_GE(contacts.count, 1u);
   // The corner sits at x = sqrt(0.5) and reaches the wall after 2 - 0.7071.
   EXPECT_NEAR(contacts.t, (2.0f - std::sqrt(0.5f)) / 4.0f, 1e-4f);
}

TEST(ExtrudedPolyListTest, EarliestContactsWithinToleranceStayTogether)
{
   Sweep sweep(Point3F(2.0f, 0.0f, 0.0f));
   sweep.wallAtX(2.0f, -1.0f);
   // (2.00015 - 1)/2 = 0.500075 is within the grouping tolerance of 0.5, so both walls are kept.
   sweep.wallAtX(2.00015f, -1.0f); // 0.000075 later
   EXPECT_EQ(sweep.contacts.count, 2u);
   sweep.wallAtX(2.5f, -1.0f); // clearly later: ignored
   EXPECT_EQ(sweep.contacts.count, 2u);
   // x = 1.5 gives t = 0.25, which replaces both earlier contacts.
   sweep.wallAtX(1.5f, -1.0f); // clearly earlier: restarts the list
   EXPECT_EQ(sweep.contacts.count, 1u);
   EXPECT_NEAR(sweep.contacts.t, 0.25f, 1e-5f);
}

TEST(ExtrudedPolyListTest, FullListIgnoresFurtherPolygons)
{
   Sweep sweep(Point3F(2.0f, 0.0f, 0.0f));
   for (U32 i = 0; i < 70; i++)
      sweep.wallAtX(2.0f, -1.0f);
   EXPECT_EQ(sweep.contacts.count, U32(CollisionList::MaxCollisions));
   // x = 1.2 would give t = 0.1, yet a full list takes nothing more and t stays 0.5.
   sweep.wallAtX(1.2f, -1.0f); // even an earlier one
   EXPECT_EQ(sweep.contacts.count, U32(CollisionList::MaxCollisions));
   EXPECT_NEAR(sweep.contacts.t, 0.5f, 1e-5f);
}

class ExtrudedPolyListLimitTest : public ConsoleTest
{
};

TEST_F(ExtrudedPolyListLimitTest, PolyhedronNeedingMoreThan32PlanesIsRefused)
{
   // Forward faces without edges: two extrusion planes each.
   struct Case
   {
      U32 faces;
      bool accepted;
   } cases[] = {{16, true}, {17, false}};
   for (const Case& c : cases)
   {
      // Cleared so only this extrude's message is counted.
      messages().clear();
      Polyhedron slab;
      for (U32 i = 0; i < c.faces; i++)
         slab.planeList.push_back(PlaneF(1.0f, 0.0f, 0.0f, -1.0f - 0.01f * F32(i)));
      ExtrudedPolyList list;
      CollisionList contacts;
      EXPECT_EQ(list.extrude(slab, Point3F(2.0f, 0.0f, 0.0f)), c.accepted) << c.faces;
      list.setCollisionList(&contacts);
      list.setVelocity(Point3F(2.0f, 0.0f, 0.0f));
      U32 active = 0;
      for (const ExtrudedPolyList::ExtrudedFace& face : list.mExtrudedList)
         active += face.active;
      EXPECT_EQ(active, c.accepted ? c.faces : 0u) << c.faces;
      // Even a refused polyhedron leaves no more than 32 planes in the list.
      EXPECT_LE(list.mPlaneList.size(), 32u) << c.faces;
      EXPECT_EQ(messages().size(), c.accepted ? 0u : 1u) << c.faces;
      if (!c.accepted)
      {
         EXPECT_EQ(messages()[0].text,
                   "ExtrudedPolyList::extrude - the polyhedron needs 34 extrusion planes, at most 32.");
      }

      // A polygon in the way is hit only by an accepted polyhedron.
      const U32 a = list.addPoint(Point3F(2.0f, -1.0f, -1.0f));
      const U32 b = list.addPoint(Point3F(2.0f, 1.0f, -1.0f));
      const U32 d = list.addPoint(Point3F(2.0f, 0.0f, 1.0f));
      list.begin(0, 0);
      list.vertex(a);
      list.vertex(b);
      list.vertex(d);
      // The plane x = 2 faces against the motion, so only an accepted sweep reaches it.
      list.plane(PlaneF(-1.0f, 0.0f, 0.0f, 2.0f));
      list.end();
      EXPECT_EQ(contacts.count, c.accepted ? 1u : 0u) << c.faces;
   }
}
