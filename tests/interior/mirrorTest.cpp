// Mirrors of placed buildings: each building gets its own copies, whose
// reflection follows the building's transform and scale, and which open a
// portal only for a camera in front of them.

#include <gtest/gtest.h>

#include <string>

#include "console/simTestFixture.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorSubObject.h"
#include "sceneGraph/sceneState.h"

#include "buildingFiles.h"

using namespace buildingFiles;

namespace
{
// Transforms pass through float matrices, so two points count as equal when they lie within 1e-4
// of each other, not bit for bit.
bool closeTo(const Point3F& a, const Point3F& b)
{
   return (a - b).len() < 1e-4f;
}

// p is taken by value, so mulP rewrites only this copy; the result is where the mirror's
// reflection matrix sends the point.
Point3F reflect(const MirrorSubObject* mirror, Point3F p)
{
   mirror->getReflection().mulP(p);
   return p;
}
} // namespace

class MirrorTest : public SimTest
{
protected:
   BuildingFolder mFolder;

   // The two-room building whose mirror (surface 0) lies on x = 2, facing -x.
   std::string mirrorFile()
   {
      interiorWriter::File f = buildingFiles::building();
      Interior& l = *f.levels[0].level;
      // With normal (-1, 0, 0) and offset 2 a point's distance is 2 - x: x = 1 gives +1, so the
      // plane is x = 2 and its front side is x < 2.
      l.planes.push_back(PlaneF(-1, 0, 0, 2));
      l.surfaces[0].planeIndex = U16(l.planes.size() - 1);
      MirrorSubObject* mirror = static_cast<MirrorSubObject*>(l.subObjects[0]);
      mirror->zone = 0;
      mirror->centroid = Point3F(2, 1, 1);
      // Each call writes the file into the test's own folder; the returned path is what goes into
      // interiorFile.
      return mFolder.write("mirror.dif", f);
   }

   InteriorInstance* place(const std::string& file, const char* scale)
   {
      // Every placed building takes the name Building, so findObject returns a later one only once
      // the earlier one has been deleted.
      Con::evaluate(
          ("new InteriorInstance(Building) { interiorFile = \"" + file + "\"; scale = \"" + scale + "\"; };")
              .c_str());
      return dynamic_cast<InteriorInstance*>(Sim::findObject("Building"));
   }

   static MirrorSubObject* mirrorOf(InteriorInstance* building)
   {
      const Vector<InteriorSubObject*>* copies = building->getSubObjects(0);
      // Null unless detail level 0 holds exactly one sub-object copy and that copy is a
      // MirrorSubObject.
      return copies && copies->size() == 1 ? dynamic_cast<MirrorSubObject*>((*copies)[0]) : nullptr;
   }
};

TEST_F(MirrorTest, ReflectionFollowsTheBuilding)
{
   const std::string file = mirrorFile();
   InteriorInstance* building = place(file, "1 1 1");
   ASSERT_NE(building, nullptr);
   MirrorSubObject* mirror = mirrorOf(building);
   ASSERT_NE(mirror, nullptr);
   EXPECT_EQ(mirror->getInstance(), building);
   EXPECT_NE(mirror, building->getDetailLevel(0)->subObjects[0]); // the building's own copy
   mirror->setupTransforms();
   // (1, 3, 1) lies 1 in front of x = 2, so its image lies 1 behind, at x = 3; y and z are kept.
   EXPECT_TRUE(closeTo(reflect(mirror, Point3F(1, 3, 1)), Point3F(3, 3, 1)));
   for (const Point3F& p : {Point3F(2, 0, 0), Point3F(2, -5, 7)})
      EXPECT_TRUE(closeTo(reflect(mirror, p), p));

   // Moving the building moves the plane to x = 12.
   MatrixF moved(true);
   moved.setPosition(Point3F(10, 0, 0));
   // No setupTransforms call follows, so the new world transform alone must carry the plane to x =
   // 12: 11, 1 in front, maps to 13.
   building->setWorldTransform(moved);
   EXPECT_TRUE(closeTo(reflect(mirror, Point3F(11, 0, 0)), Point3F(13, 0, 0)));
   building->deleteObject();

   // Scaled by 2 the plane is x = 4, and the reflection stays a reflection.
   building = place(file, "2 2 2");
   ASSERT_NE(building, nullptr);
   mirror = mirrorOf(building);
   ASSERT_NE(mirror, nullptr);
   mirror->setupTransforms();
   // Scale 2 puts the plane at x = 4, yet 3, 1 in front, still maps to 5, 1 behind: distances are
   // mirrored, not doubled.
   EXPECT_TRUE(closeTo(reflect(mirror, Point3F(3, 0, 0)), Point3F(5, 0, 0)));
   EXPECT_TRUE(closeTo(reflect(mirror, Point3F(4, 1, 1)), Point3F(4, 1, 1)));
   PlaneF plane;
   mirror->getPortalPlane(0, &plane);
   EXPECT_NEAR(plane.distToPlane(Point3F(4, 3, 3)), 0.0f, 1e-4f);
   // (5, 0, 0) is behind the mirror, so the world plane's normal still faces -x.
   EXPECT_LT(plane.distToPlane(Point3F(5, 0, 0)), 0.0f);
}

TEST_F(MirrorTest, OnlyACameraInFrontOpensThePortal)
{
   InteriorInstance* building = place(mirrorFile(), "1 1 1");
   ASSERT_NE(building, nullptr);
   MirrorSubObject* mirror = mirrorOf(building);
   ASSERT_NE(mirror, nullptr);
   SceneState state(nullptr, 1, -1, 1, -1, 1, 0.1, 100, RectI(0, 0, 64, 64), Point3F(0, 0, 0), MatrixF(true),
                    50.0f, 100.0f, ColorF(0, 0, 0, 1), 0, nullptr, TextureRef(), 1.0f);
   // 2.0 lies on the plane, 1.996 is only 0.004 in front and 2.5 is behind; none of them yields an
   // image or a portal request.
   for (F32 x : {2.0f, 1.996f, 2.5f})
   {
      EXPECT_EQ(mirror->prepRenderImage(&state, Point3F(x, 1, 1)), nullptr) << x;
      EXPECT_TRUE(mirror->isReflectionReady());
   }
   EXPECT_TRUE(state.getPortalRequests().empty());

   // One unit in front, the mirror returns its image and files a single request for its portal 0.
   SceneRenderImage* image = mirror->prepRenderImage(&state, Point3F(1, 1, 1));
   ASSERT_NE(image, nullptr);
   EXPECT_EQ(image->object, mirror);
   EXPECT_EQ(image->sortType, U32(SceneRenderImage::SortDefault));
   ASSERT_EQ(state.getPortalRequests().size(), 1u);
   const SceneState::PortalRequest& request = state.getPortalRequests()[0];
   EXPECT_EQ(request.object, mirror);
   EXPECT_EQ(request.portalIndex, 0u);
   // The request's point is the centroid (2, 1, 1) moved 0.01 toward the camera's side.
   EXPECT_TRUE(closeTo(request.point, Point3F(1.99f, 1, 1)));
   // The returned image belongs to the caller.
   delete image;
}

TEST_F(MirrorTest, TheBuildingFilesItsMirrorsImageAndPortal)
{
   InteriorInstance* building = place(mirrorFile(), "1 1 1");
   ASSERT_NE(building, nullptr);
   MirrorSubObject* mirror = mirrorOf(building);
   ASSERT_NE(mirror, nullptr);
   for (const Point3F& camera : {Point3F(1, 1, 1), Point3F(3, 1, 1)})
   {
      SceneState state(nullptr, 1, -1, 1, -1, 1, 0.1, 100, RectI(0, 0, 64, 64), camera, MatrixF(true), 50.0f,
                       100.0f, ColorF(0, 0, 0, 1), 0, nullptr, TextureRef(), 1.0f);
      // Zone 0 is marked for rendering so the building reaches the mirror that sits in it.
      state.getZoneState(0).render = true;
      building->prepRenderImage(&state, 1, 0xFFFFFFFFu, true);
      // In front of the mirror its portal is asked for; behind it not.
      const bool inFront = camera.x < 2;
      ASSERT_EQ(state.getPortalRequests().size(), inFront ? 1u : 0u) << camera.x;
      if (inFront)
      {
         EXPECT_EQ(state.getPortalRequests()[0].object, mirror);
      }
   }
}
