// Box convex features, working lists, state lists and contacts.

#include <gtest/gtest.h>

#include <cmath>

#include "collision/boxConvex.h"
#include "collision/collision.h"
#include "collision/concretePolyList.h"
#include "collision/gjk.h"
#include "collisionTestBox.h"
#include "console/simTestFixture.h"
#include "math/mQuat.h"

namespace
{
// A quarter turn in radians; the tests halve it to turn boxes by 45 degrees.
const F32 HalfPi = 1.5707963f;

// The axis is normalized here, so callers may pass any length. The position is set after the
// rotation, so the translation itself is not rotated.
MatrixF rotation(const Point3F& axis, F32 angle, const Point3F& position)
{
   MatrixF m(true);
   Point3F a = axis;
   a.normalize();
   m.set(AngAxisF(a, angle));
   m.setPosition(position);
   return m;
}

// Rotation that turns direction from into direction to (unit vectors).
MatrixF turning(const Point3F& from, const Point3F& to, const Point3F& position)
{
   // The cross product gives the axis and the arccosine gives an unsigned angle. If turning by
   // that angle does not carry from onto to within 1e-4, the opposite angle is used instead.
   const Point3F axis = mCross(from, to);
   const F32 angle = std::acos(mDot(from, to));
   MatrixF m = rotation(axis, angle, position);
   Point3F check;
   m.mulV(from, &check);
   if ((check - to).len() > 1e-4f) m = rotation(axis, -angle, position);
   return m;
}

// Bit 0 picks the x side, bit 1 the y side and bit 2 the z side: 0 is (−1, −1, −1), 6 is (−1, 1,
// 1) and 7 is (1, 1, 1). This matches BoxConvex::getVertex, where vertex 6 of the box below is
// (min.x, max.y, max.z).
Point3F corner(U32 c)
{
   return Point3F((c & 1) ? 1.0f : -1.0f, (c & 2) ? 1.0f : -1.0f, (c & 4) ? 1.0f : -1.0f);
}
} // namespace

TEST(BoxConvexTest, SupportPicksTheCornerAlongTheDirection)
{
   BoxConvex box;
   box.setBox(Box3F(Point3F(1.0f, 2.0f, 3.0f), Point3F(3.0f, 6.0f, 9.0f)));
   // A zero direction picks the max corner.
   EXPECT_EQ(box.support(Point3F(0.0f, 0.0f, 0.0f)), Point3F(3.0f, 6.0f, 9.0f));
   // Each negative component picks the min side and each positive one the max side: x = 1, y = 6,
   // z = 3.
   EXPECT_EQ(box.support(Point3F(-1.0f, 0.5f, -0.1f)), Point3F(1.0f, 6.0f, 3.0f));
   EXPECT_EQ(box.getVertex(0), Point3F(1.0f, 2.0f, 3.0f));
   EXPECT_EQ(box.getVertex(6), Point3F(1.0f, 6.0f, 9.0f));
}

TEST(BoxConvexTest, FeaturesFacingADirection)
{
   struct Case
   {
      const char* name;
      Point3F direction;
      U32 corners[4]; // expected vertices in order
      U32 vertexCount;
      U32 edgeCount;
      U32 faceCount;
      Point3F faceNormal;
   };
   // r is 1 / sqrt 2, so (r, r, 0) is a unit diagonal.
   const F32 r = 0.70710678f;
   // A face comes back as 4 corners, 4 edges and 2 triangles sharing one normal; an edge as 2
   // corners and 1 edge; a corner alone. The slightly tilted −y direction still selects the whole
   // face.
   const Case cases[] = {
       {"+z is face 5", {0, 0, 1}, {4, 6, 7, 5}, 4, 4, 2, {0, 0, 1}},
       {"-x is face 1", {-1, 0, 0}, {0, 2, 6, 4}, 4, 4, 2, {-1, 0, 0}},
       {"-y is face 0", {0.01f, -1, 0.01f}, {0, 4, 5, 1}, 4, 4, 2, {0, -1, 0}},
       {"(1, 1, 0) is edge 7-3", {r, r, 0}, {7, 3}, 2, 1, 0, {0, 0, 0}},
       {"(1, 1, 1) is corner 7", {1, 1, 1}, {7}, 1, 0, 0, {0, 0, 0}},
       {"(-1, -1, -1) is corner 0", {-1, -1, -1}, {0}, 1, 0, 0, {0, 0, 0}},
   };
   BoxConvex box;
   box.setBox(Box3F(Point3F(-1.0f, -1.0f, -1.0f), Point3F(1.0f, 1.0f, 1.0f)));
   MatrixF mat(true);
   for (const Case& c : cases)
   {
      ConvexFeature feature;
      box.getFeatures(mat, c.direction, &feature);
      ASSERT_EQ(feature.mVertexList.size(), c.vertexCount) << c.name;
      EXPECT_EQ(feature.mEdgeList.size(), c.edgeCount) << c.name;
      ASSERT_EQ(feature.mFaceList.size(), c.faceCount) << c.name;
      for (U32 k = 0; k < c.vertexCount; k++)
         EXPECT_EQ(feature.mVertexList[k], corner(c.corners[k])) << c.name << " vertex " << k;
      for (const ConvexFeature::Face& face : feature.mFaceList)
         EXPECT_EQ(face.normal, c.faceNormal) << c.name;
   }

   // The face normal is the matrix's axis column, scale included.
   MatrixF scaled(true);
   // Translation 5 in z, with z scaled by 2, puts the top face at z = 5 + 2 * 1 = 7 and makes its
   // normal (0, 0, 2), which is not normalized.
   scaled.setPosition(Point3F(0.0f, 0.0f, 5.0f));
   scaled.scale(Point3F(1.0f, 1.0f, 2.0f));
   ConvexFeature top;
   box.getFeatures(scaled, Point3F(0.0f, 0.0f, 1.0f), &top);
   ASSERT_EQ(top.mFaceList.size(), 2u);
   EXPECT_EQ(top.mFaceList[0].normal, Point3F(0.0f, 0.0f, 2.0f));
   EXPECT_EQ(top.mVertexList[0], Point3F(-1.0f, -1.0f, 7.0f));
   // Face vertex indices point into the feature's own vertex list, so 3 is the fourth corner
   // listed.
   EXPECT_EQ(top.mFaceList[1].vertex[2], 3u);
}

// f's edge runs along y at x = 0, z = 0, and g's edge runs along x at the listed height, with
// tolerance 0.01. A gap of 0.001 counts but 0.02 does not. The normal points from f toward g, so g
// below gives −z. At zero gap the normal is the normalized separation, (0, 3, 0) giving (0, 1, 0),
// or +z when the separation is zero.
TEST(ConvexFeatureTest, EdgeContacts)
{
   struct Case
   {
      const char* name;
      Point3F gStart, gEnd; // the moving object's edge
      Point3F separation;
      U32 expected;
      Point3F normal;
      F32 distance;
   };
   const Case cases[] = {
       {"crossing 0.001 apart", {-1, 0, 0.001f}, {1, 0, 0.001f}, {0, 0, 1}, 1, {0, 0, 1}, 0.001f},
       {"crossing 0.001 below", {-1, 0, -0.001f}, {1, 0, -0.001f}, {0, 0, 1}, 1, {0, 0, -1}, 0.001f},
       {"touching, along the separation", {-1, 0, 0}, {1, 0, 0}, {0, 3, 0}, 1, {0, 1, 0}, 0.0f},
       {"touching, no separation", {-1, 0, 0}, {1, 0, 0}, {0, 0, 0}, 1, {0, 0, 1}, 0.0f},
       {"crossing 0.02 apart", {-1, 0, 0.02f}, {1, 0, 0.02f}, {0, 0, 1}, 0, {0, 0, 0}, 0.0f},
       {"parallel", {0.001f, -1, 0}, {0.001f, 1, 0}, {0, 0, 1}, 0, {0, 0, 0}, 0.0f},
       {"closest point past the end", {2, -1, 0}, {2, 1, 0.5f}, {0, 0, 1}, 0, {0, 0, 0}, 0.0f},
   };
   for (const Case& c : cases)
   {
      ConvexFeature f; // the other object's edge along y
      f.mVertexList.push_back(Point3F(0.0f, -1.0f, 0.0f));
      f.mVertexList.push_back(Point3F(0.0f, 1.0f, 0.0f));
      // The edge's two entries index into the vertex list just filled.
      f.mEdgeList.push_back({{0, 1}});
      f.material = 7;
      ConvexFeature g;
      g.mVertexList.push_back(c.gStart);
      g.mVertexList.push_back(c.gEnd);
      g.mEdgeList.push_back({{0, 1}});

      CollisionList list;
      f.collide(g, &list, 0.01f, c.separation);
      ASSERT_EQ(list.count, c.expected) << c.name;
      if (!c.expected) continue;
      const Collision& hit = list.collision[0];
      EXPECT_NEAR((hit.normal - c.normal).len(), 0.0f, 1e-5f) << c.name;
      EXPECT_NEAR(hit.distance, c.distance, 1e-6f) << c.name;
      // The contact takes f's material.
      EXPECT_EQ(hit.material, 7u) << c.name;
      // The contact point lies on f's edge, at x = 0.
      EXPECT_NEAR(hit.point.x, 0.0f, 1e-6f) << c.name;
   }
}

// A tilted edge crossing the seam between two triangles of flat ground is
// pushed along the ground's normal; across a ridge, where the faces meet at
// an angle, it keeps the edges' own normal.
TEST(ConvexFeatureTest, EdgeOnASeamOfFlatGroundTakesTheGroundsNormal)
{
   // The moving object's edge dips 0.02 a unit along x and crosses x = 0
   // 0.005 over the seam along y.
   ConvexFeature g;
   // Over x from −1 to 1, z falls from 0.025 to −0.015, so the edge is 0.005 above the seam at x =
   // 0.
   g.mVertexList.push_back(Point3F(-1.0f, 0.2f, 0.025f));
   g.mVertexList.push_back(Point3F(1.0f, 0.2f, -0.015f));
   g.mEdgeList.push_back({{0, 1}});
   // Rise 0 gives flat ground, and 0.5 gives a ridge.
   for (const F32 rise : {0.0f, 0.5f})
   {
      // Two triangles sharing the edge (0, -1, 0)-(0, 1, 0); the second one
      // rises by `rise` a unit in x past it.
      ConvexFeature f;
      f.mVertexList.push_back(Point3F(0.0f, -1.0f, 0.0f));
      f.mVertexList.push_back(Point3F(0.0f, 1.0f, 0.0f));
      f.mVertexList.push_back(Point3F(-1.0f, 0.0f, 0.0f));
      f.mVertexList.push_back(Point3F(1.0f, 0.0f, rise));
      f.mEdgeList.push_back({{0, 1}});
      Point3F second(-rise, 0.0f, 1.0f);
      second.normalize();
      // The first triangle is flat with normal +z; the second uses the tilted normal (−rise, 0,
      // 1), normalized.
      f.mFaceList.push_back({Point3F(0, 0, 1), {0, 2, 1}});
      f.mFaceList.push_back({second, {0, 1, 3}});

      CollisionList list;
      // testEdge is called directly with g's two endpoints and separation +z.
      f.testEdge(g, g.mVertexList[0], g.mVertexList[1], &list, 0.01f, Point3F(0, 0, 1));
      ASSERT_EQ(list.count, 1u) << "rise " << rise;
      const Collision& hit = list.collision[0];
      if (rise == 0.0f)
      {
         // The height of the closest point over the ground.
         EXPECT_NEAR((hit.normal - Point3F(0, 0, 1)).len(), 0.0f, 1e-6f);
         // g's point closest to the seam has x = 0.0001 / 1.0004, so its height is 0.005 − 0.02 *
         // 0.0001 / 1.0004 = 0.005 / 1.0004.
         EXPECT_NEAR(hit.distance, 0.005f / 1.0004f, 1e-6f);
      }
      else
      {
         // The common perpendicular of the two edges leans with the edge.
         EXPECT_NEAR(hit.normal.x, 0.02f / std::sqrt(1.0004f), 1e-4f);
         EXPECT_NEAR(hit.distance, 0.005f / std::sqrt(1.0004f), 1e-5f);
      }
   }
}

TEST(ConvexFeatureTest, ContactListHoldsAtMostSixtyFour)
{
   // A face of two triangles; a vertex above its middle touches one of them.
   ConvexFeature f;
   const Point3F quad[4] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
   for (const Point3F& p : quad)
      f.mVertexList.push_back(p);
   f.mFaceList.push_back({Point3F(0, 0, 1), {0, 1, 2}});
   f.mFaceList.push_back({Point3F(0, 0, 1), {0, 2, 3}});
   ConvexFeature g;
   // x runs from −0.5 to 0.28 at y = 0.3, so each point has y > x and lies over triangle 0-1-2
   // only, giving one contact per vertex.
   for (U32 i = 0; i < 40; i++)
      g.mVertexList.push_back(Point3F(-0.5f + 0.02f * F32(i), 0.3f, 0.005f));

   CollisionList list;
   EXPECT_TRUE(f.collide(g, &list, 0.01f, Point3F(0, 0, 1)));
   EXPECT_EQ(list.count, 40u);
   // The second call adds only 24 of its 40 contacts, filling the list to 64. On the full list the
   // third call adds none and returns false.
   EXPECT_TRUE(f.collide(g, &list, 0.01f, Point3F(0, 0, 1)));
   EXPECT_EQ(list.count, 64u);
   EXPECT_FALSE(f.collide(g, &list, 0.01f, Point3F(0, 0, 1)));
   EXPECT_EQ(list.count, 64u);
}

// A Sim test fixture that places CollisionTestBox objects in the scene and counts the nodes on a
// convex's working list and state list.
class WorkingListTest : public SimTest
{
protected:
   // Any given object box replaces the default ±1 cube before the box is positioned. Registration
   // puts the box into the scene, and the test deletes it later.
   CollisionTestBox* addBox(const Point3F& position, const Box3F* objectBox = nullptr)
   {
      CollisionTestBox* box = new CollisionTestBox;
      if (objectBox) box->setBox(*objectBox);
      box->setPosition(position);
      EXPECT_TRUE(box->registerObject());
      return box;
   }

   // Both lists are circular: walking stops on returning to the head node.
   static U32 workingCount(Convex& convex)
   {
      U32 n = 0;
      CollisionWorkingList& head = convex.getWorkingList();
      for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
         n++;
      return n;
   }
   static U32 stateCount(Convex& convex)
   {
      U32 n = 0;
      for (CollisionStateList* node = convex.mList.mNext; node != &convex.mList; node = node->mNext)
         n++;
      return n;
   }

   // The mover's own convex; the mover stays out of its own working list.
   void update(CollisionTestBox* mover, BoxConvex& convex, F32 reach = 5.0f)
   {
      // Grows the mover's world box by reach on every side, so a ±1 box at the origin queries −6
      // to 6.
      Box3F box = mover->getWorldBox();
      box.min -= Point3F(reach, reach, reach);
      box.max += Point3F(reach, reach, reach);
      mover->disableCollision();
      convex.updateWorkingList(box, 1);
      mover->enableCollision();
   }
};

TEST_F(WorkingListTest, WorkingListFollowsTheQueryBoxAndCollision)
{
   CollisionTestBox* mover = addBox(Point3F(0.0f, 0.0f, 0.0f));
   CollisionTestBox* nearBox = addBox(Point3F(3.0f, 0.0f, 0.0f));
   CollisionTestBox* farBox = addBox(Point3F(50.0f, 0.0f, 0.0f));
   BoxConvex convex;
   convex.init(mover);
   convex.setBox(mover->getObjBox());

   // The box at 3 (spanning 2 to 4) is found. The box at 50 lies outside the query, and its
   // builder is never called.
   update(mover, convex);
   EXPECT_EQ(workingCount(convex), 1u);
   EXPECT_EQ(convex.getWorkingList().wLink.mNext->mConvex->mObject, nearBox);
   EXPECT_EQ(farBox->buildCount, 0u);

   // Asked again, the builder finds its convex already listed.
   update(mover, convex);
   EXPECT_EQ(workingCount(convex), 1u);
   // The build count stays 1: no second convex was made.
   EXPECT_EQ(nearBox->buildCount, 1u);

   // Collision off: dropped, and the container no longer offers it.
   nearBox->disableCollision();
   // With its collision off, the box's convex leaves the list at the next update.
   update(mover, convex);
   EXPECT_EQ(workingCount(convex), 0u);
   nearBox->enableCollision();
   update(mover, convex);
   EXPECT_EQ(workingCount(convex), 1u);

   // Out of the query box.
   nearBox->setPosition(Point3F(20.0f, 0.0f, 0.0f));
   // At 20 its world box (19 to 21) lies outside the query box, so it is dropped.
   update(mover, convex);
   EXPECT_EQ(workingCount(convex), 0u);

   // Deleting the owner takes its convexes out of every working list.
   nearBox->setPosition(Point3F(3.0f, 0.0f, 0.0f));
   update(mover, convex);
   ASSERT_EQ(workingCount(convex), 1u);
   // Makes a collision state for the one listed convex, so deletion must clear that too.
   convex.findClosestState(mover->getTransform(), mover->getScale(), 10.0f);
   EXPECT_EQ(stateCount(convex), 1u);
   nearBox->deleteObject();
   // Deleting the box empties both the working list and the state list.
   EXPECT_EQ(workingCount(convex), 0u);
   EXPECT_EQ(stateCount(convex), 0u);
   farBox->deleteObject();
   mover->deleteObject();
}

TEST_F(WorkingListTest, StatesLiveWhileBoxesAreWithinOneUnit)
{
   CollisionTestBox* mover = addBox(Point3F(0.0f, 0.0f, 0.0f));
   // Faces 0.5 apart.
   CollisionTestBox* other = addBox(Point3F(2.5f, 0.0f, 0.0f));
   BoxConvex convex;
   convex.init(mover);
   convex.setBox(mover->getObjBox());
   update(mover, convex);

   // A don't-care distance of 0.1 is shorter than the 0.5 gap, so no state is returned, though the
   // state is still created.
   EXPECT_EQ(convex.findClosestState(mover->getTransform(), mover->getScale(), 0.1f), nullptr)
       << "farther than the don't-care distance";
   ASSERT_EQ(stateCount(convex), 1u);
   CollisionState* state = convex.findClosestState(mover->getTransform(), mover->getScale(), 10.0f);
   ASSERT_NE(state, nullptr);
   EXPECT_NEAR(state->dist, 0.5f, 1e-5f);
   // The state's a member is the mover's convex.
   EXPECT_EQ(state->a, &convex);

   // 1.5 apart: the state goes.
   other->setPosition(Point3F(3.5f, 0.0f, 0.0f));
   // The state is dropped, but the convex stays on the working list, which this call does not
   // change.
   EXPECT_EQ(convex.findClosestState(mover->getTransform(), mover->getScale(), 10.0f), nullptr);
   EXPECT_EQ(stateCount(convex), 0u);
   EXPECT_EQ(workingCount(convex), 1u);

   // Back within reach: a new state.
   other->setPosition(Point3F(2.9f, 0.0f, 0.0f));
   // At 2.9 the gap is 0.9, so a new state is made.
   state = convex.findClosestState(mover->getTransform(), mover->getScale(), 10.0f);
   ASSERT_NE(state, nullptr);
   EXPECT_NEAR(state->dist, 0.9f, 1e-5f);
   other->deleteObject();
   mover->deleteObject();
}

TEST_F(WorkingListTest, NoStateGivesNoClosestState)
{
   CollisionTestBox* mover = addBox(Point3F(0.0f, 0.0f, 0.0f));
   BoxConvex convex;
   convex.init(mover);
   convex.setBox(mover->getObjBox());
   // Only the mover exists, so the list stays empty: there is no state and no collision.
   update(mover, convex);
   EXPECT_EQ(convex.findClosestState(mover->getTransform(), mover->getScale(), 10.0f), nullptr);
   CollisionList list;
   EXPECT_FALSE(convex.getCollisionInfo(mover->getTransform(), mover->getScale(), &list, 0.01f));
   mover->deleteObject();
}

TEST_F(WorkingListTest, VertexContactsWithinTheTolerance)
{
   // Ground: top face at z = 0.
   const Box3F slab(Point3F(-5.0f, -5.0f, -1.0f), Point3F(5.0f, 5.0f, 0.0f));
   CollisionTestBox* ground = addBox(Point3F(0.0f, 0.0f, 0.0f), &slab);
   struct Case
   {
      F32 height;
      U32 expected;
   };
   // A gap of 0.005 is within the 0.01 tolerance and gives one contact; 0.02 gives none.
   const Case cases[] = {{0.005f, 1}, {0.02f, 0}};
   for (const Case& c : cases)
   {
      // A cube standing on its corner 7: (1, 1, 1) turned straight down.
      CollisionTestBox* mover = addBox(Point3F(0.0f, 0.0f, 0.0f));
      // Corner 7 is sqrt 3 from the cube's centre. Turning the diagonal to −z puts that corner
      // straight below the centre, so a centre at sqrt 3 + height leaves the corner at that height
      // above (0.3, 0.7).
      const Point3F diagonal = Point3F(1.0f, 1.0f, 1.0f) / std::sqrt(3.0f);
      mover->setWorldTransform(
          turning(diagonal, Point3F(0.0f, 0.0f, -1.0f), Point3F(0.3f, 0.7f, std::sqrt(3.0f) + c.height)));
      BoxConvex convex;
      convex.init(mover);
      convex.setBox(mover->getObjBox());
      update(mover, convex);

      // Builds the collision state before getCollisionInfo runs; as NoStateGivesNoClosestState
      // shows, getCollisionInfo returns false when there is no state.
      convex.findClosestState(mover->getTransform(), mover->getScale(), 1.0f);
      CollisionList list;
      EXPECT_EQ(convex.getCollisionInfo(mover->getTransform(), mover->getScale(), &list, 0.01f),
                c.expected != 0)
          << c.height;
      ASSERT_EQ(list.count, c.expected) << c.height;
      if (c.expected)
      {
         // The contact gap equals the corner's height, the normal is the ground's +z, and the
         // point lies under the corner.
         EXPECT_NEAR(list.collision[0].distance, c.height, 1e-4f);
         EXPECT_EQ(list.collision[0].normal, Point3F(0.0f, 0.0f, 1.0f));
         EXPECT_EQ(list.collision[0].object, ground);
         EXPECT_NEAR(list.collision[0].point.x, 0.3f, 1e-4f);
         EXPECT_NEAR(list.collision[0].point.y, 0.7f, 1e-4f);
      }
      mover->deleteObject();
   }
   ground->deleteObject();
}

TEST_F(WorkingListTest, CrossingEdgesGiveOneContactAlongTheGap)
{
   // Ground cube turned about y: its top is an edge along y at z = sqrt 2.
   CollisionTestBox* ground = addBox(Point3F(0.0f, 0.0f, 0.0f));
   // Turned 45 degrees, the ground's top edge sits sqrt 2 up, half a face diagonal.
   ground->setWorldTransform(rotation(Point3F(0, 1, 0), HalfPi / 2.0f, Point3F(0, 0, 0)));
   // Mover turned about x: its bottom is an edge along x, 0.001 above.
   CollisionTestBox* mover = addBox(Point3F(0.0f, 0.0f, 0.0f));
   // The mover's bottom edge lies sqrt 2 below its centre, so a centre at 2 sqrt 2 + 0.001 leaves
   // a 0.001 gap. The two edges cross at right angles above the origin.
   mover->setWorldTransform(
       rotation(Point3F(1, 0, 0), HalfPi / 2.0f, Point3F(0, 0, 2.0f * std::sqrt(2.0f) + 0.001f)));
   BoxConvex convex;
   convex.init(mover);
   convex.setBox(mover->getObjBox());
   update(mover, convex);

   CollisionState* state = convex.findClosestState(mover->getTransform(), mover->getScale(), 1.0f);
   ASSERT_NE(state, nullptr);
   EXPECT_NEAR(state->dist, 0.001f, 1e-4f);
   CollisionList list;
   ASSERT_TRUE(convex.getCollisionInfo(mover->getTransform(), mover->getScale(), &list, 0.01f));
   ASSERT_EQ(list.count, 1u);
   const Collision& hit = list.collision[0];
   // From the ground's edge up to the mover's.
   EXPECT_NEAR(hit.normal.z, 1.0f, 1e-3f);
   EXPECT_NEAR(hit.distance, 0.001f, 1e-4f);
   EXPECT_NEAR(hit.point.x, 0.0f, 1e-3f);
   EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
   // The contact records the ground as the object struck.
   EXPECT_EQ(hit.object, ground);
   mover->deleteObject();
   ground->deleteObject();
}

TEST_F(WorkingListTest, OrthoBoxCollidesAxisAligned)
{
   // Turned 45 degrees about z, 3.3 from a cube: 1.3 apart as an upright box,
   // 0.89 if the turn counted.
   CollisionTestBox* turned = addBox(Point3F(0.0f, 0.0f, 0.0f));
   // As an upright box the gap is 3.3 − 1 − 1 = 1.3. Turned, its nearest corner lies at 3.3 − sqrt
   // 2, leaving about 0.89.
   turned->setWorldTransform(rotation(Point3F(0, 0, 1), HalfPi / 2.0f, Point3F(3.3f, 0.0f, 0.0f)));
   OrthoBoxConvex ortho;
   ortho.init(turned);
   ortho.setBox(turned->getObjBox());
   // The ortho convex's transform keeps the translation and drops the rotation.
   EXPECT_EQ(ortho.getTransform(),
             []
             {
                MatrixF m(true);
                m.setPosition(Point3F(3.3f, 0.0f, 0.0f));
                return m;
             }());

   CollisionTestBox* cube = addBox(Point3F(0.0f, 0.0f, 0.0f));
   BoxConvex convex;
   convex.init(cube);
   convex.setBox(cube->getObjBox());
   // Listed the way a builder lists it, after a working-list pass (a new
   // convex's tag must differ from the state pass that follows).
   convex.updateWorkingList(cube->getWorldBox(), 0);
   // The ortho convex is placed on the working list by hand rather than found by a query.
   convex.addToWorkingList(&ortho);
   CollisionState* state = convex.findClosestState(cube->getTransform(), cube->getScale(), 10.0f);
   ASSERT_NE(state, nullptr);
   EXPECT_NEAR(state->dist, 1.3f, 1e-5f);

   // Its polygons are upright too.
   ConcretePolyList list;
   ortho.getPolyList(&list);
   ASSERT_EQ(list.mVertexList.size(), 8u);
   // The corners are the centre ±1 on each axis, with no rotation.
   EXPECT_EQ(list.mVertexList[0], Point3F(2.3f, -1.0f, -1.0f));
   EXPECT_EQ(list.mVertexList[7], Point3F(4.3f, 1.0f, 1.0f));
   ASSERT_EQ(list.mPolyList.size(), 6u);
   for (U32 f = 0; f < 6; f++)
   {
      EXPECT_EQ(list.mPolyList[f].surfaceKey, f);
      EXPECT_EQ(list.mPolyList[f].object, turned);
      // The box's centre lies behind every face plane, so the face normals point outward.
      EXPECT_LT(list.mPolyList[f].plane.distToPlane(Point3F(3.3f, 0.0f, 0.0f)), 0.0f) << "face " << f;
   }
   cube->deleteObject();
   turned->deleteObject();
}
