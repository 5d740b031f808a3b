// The vehicle blocker's box, its one convex per working list, and its update.

#include <gtest/gtest.h>

#include "../../console/simTestFixture.h"
#include "collision/convex.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "game/vehicles/vehicleBlocker.h"
#include "sceneGraph/sceneObject.h"

class VehicleBlockerTest : public SimTest
{
};

TEST_F(VehicleBlockerTest, BoxStandsOnTheOriginAndDefaultsToNothing)
{
   // Made through the console so the object is registered and can be found by id. With no
   // dimensions set, the object box is a single point at the origin.
   VehicleBlocker* bare =
       dynamic_cast<VehicleBlocker*>(Sim::findObject(Con::evaluate("return new VehicleBlocker();")));
   ASSERT_NE(bare, nullptr);
   EXPECT_EQ(bare->getObjBox().min, Point3F(0, 0, 0));
   EXPECT_EQ(bare->getObjBox().max, Point3F(0, 0, 0));
   EXPECT_TRUE(bare->getNetFlags() & NetObject::ScopeAlways);

   VehicleBlocker* fence = dynamic_cast<VehicleBlocker*>(
       Sim::findObject(Con::evaluate("return new VehicleBlocker() { dimensions = \"5 5 3\"; };")));
   ASSERT_NE(fence, nullptr);
   // Dimensions "5 5 3" are half extents in x and y but the full height in z. The box runs -5..5,
   // -5..5 and 0..3, so it stands on the origin rather than being centred on it.
   EXPECT_EQ(fence->getObjBox().min, Point3F(-5, -5, 0));
   EXPECT_EQ(fence->getObjBox().max, Point3F(5, 5, 3));
   bare->deleteObject();
   fence->deleteObject();
}

TEST_F(VehicleBlockerTest, TwoQueriesOfOneWorkingListMakeOneConvex)
{
   VehicleBlocker* fence = dynamic_cast<VehicleBlocker*>(
       Sim::findObject(Con::evaluate("return new VehicleBlocker() { dimensions = \"2 3 4\"; };")));
   ASSERT_NE(fence, nullptr);
   Convex probe;
   const Box3F nearBox(Point3F(-1, -1, -1), Point3F(1, 1, 1));
   // The same query twice with one probe must still leave a single convex in the probe's working
   // list. The loop below counts the entries.
   fence->buildConvex(nearBox, &probe);
   fence->buildConvex(nearBox, &probe);
   U32 count = 0;
   CollisionWorkingList& head = probe.getWorkingList();
   // The working list is circular with the head as its sentinel, so the walk ends when it comes
   // back to the head.
   for (CollisionWorkingList* n = head.wLink.mNext; n != &head; n = n->wLink.mNext)
   {
      count++;
      EXPECT_EQ(n->mConvex->mType, BoxConvexType);
      const BoxConvex* box = static_cast<BoxConvex*>(n->mConvex);
      // For dimensions 2 3 4 the convex sits at half the height, z 2. mSize holds half extents: 2,
      // 3 and 4 / 2 = 2.
      EXPECT_EQ(box->mCenter, Point3F(0, 0, 2));
      EXPECT_EQ(box->mSize, Point3F(2, 3, 2));
   }
   EXPECT_EQ(count, 1u);
   // A query away from the box adds nothing.
   Convex farProbe;
   fence->buildConvex(Box3F(Point3F(50, 50, 50), Point3F(51, 51, 51)), &farProbe);
   EXPECT_EQ(farProbe.getWorkingList().wLink.mNext, &farProbe.getWorkingList());
   // Entries are freed from the head until the list points back at itself, before the blocker is
   // deleted.
   while (head.wLink.mNext != &head)
      head.wLink.mNext->free();
   fence->deleteObject();
}

TEST_F(VehicleBlockerTest, UpdateAppliesTheScaleBeforeTheTransform)
{
   VehicleBlocker server;
   server.dimensions.set(1, 2, 3);
   MatrixF mat;
   mat.set(Point3F(0, 0, 0.5f));
   mat.setPosition(Point3F(10, 20, 30));
   server.setWorldTransform(mat);
   server.setObjectScale(Point3F(2, 2, 2));
   U8 buffer[256] = {};
   BitStream out(buffer, sizeof(buffer));
   // Mask 0 still carries the dimensions, scale and transform that the ghost's checks below
   // expect. Neither object is registered.
   server.packUpdate(nullptr, 0, &out);

   VehicleBlocker ghost;
   ghost.setNetFlags(NetObject::GhostFlag);
   BitStream in(buffer, sizeof(buffer));
   ghost.unpackUpdate(nullptr, &in);
   EXPECT_EQ(ghost.dimensions, Point3F(1, 2, 3));
   EXPECT_EQ(ghost.getScale(), Point3F(2, 2, 2));
   EXPECT_EQ(ghost.getTransform(), server.getTransform());
   const Box3F& world = ghost.getWorldBox();
   // The scaled box (+-2, +-4, 0..6) turned and placed.
   EXPECT_NEAR(world.min.z, 30.0f, 1e-4f);
   EXPECT_NEAR(world.max.z, 36.0f, 1e-4f);
   // The turn of 0.5 about z widens x: 2 x (2 cos 0.5 + 4 sin 0.5) is about 7.3, more than the
   // unturned 4.
   EXPECT_GT(world.max.x - world.min.x, 4.0f);
}
