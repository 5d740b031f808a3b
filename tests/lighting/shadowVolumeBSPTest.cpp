// Shadow volumes of a sun straight down: lit areas, on-plane polygons,
// removing an interior's surfaces and polygons of many points.

#include "lighting/lightManager.h"
#include "lighting/shadowVolumeBSP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using SVPoly = ShadowVolumeBSP::SVPoly;

class ShadowVolumeBSPTest : public ::testing::Test
{
protected:
   ShadowVolumeBSPTest()
   {
      sun.mType = LightInfo::Vector;
      sun.mDirection.set(0.0f, 0.0f, -1.0f);
   }

   // A horizontal occluder at height z over [x0, x1] x [y0, y1], wound
   // clockwise seen from the light, with its plane facing down.
   SVPoly* occluder(F32 x0, F32 y0, F32 x1, F32 y1, F32 z)
   {
      SVPoly* poly = bsp.createPoly();
      poly->winding = {{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}};
      poly->plane = PlaneF(0.0f, 0.0f, -1.0f, z);
      return poly;
   }

   void addOccluder(F32 x0, F32 y0, F32 x1, F32 y1, F32 z = 1.0f)
   {
      SVPoly* poly = occluder(x0, y0, x1, y1, z);
      bsp.buildPolyVolume(&sun, poly);
      bsp.insertPoly(poly);
   }

   // Inserts poly as a surface of the object being lit, its volume's nodes
   // marked with it.
   ShadowVolumeBSP::SurfaceInfo* addSurface(SVPoly* poly)
   {
      bsp.buildPolyVolume(&sun, poly);
      bsp.mSurfaces.push_back(std::make_unique<ShadowVolumeBSP::SurfaceInfo>());
      ShadowVolumeBSP::SurfaceInfo* info = bsp.mSurfaces.back().get();
      for (auto* node = bsp.getShadowVolume(poly->shadowVolume); node; node = node->front)
         node->surfaceInfo = info;
      poly->surfaceInfo = info;
      bsp.insertPoly(poly);
      return info;
   }

   // The unit square on the ground.
   SVPoly ground() const
   {
      SVPoly poly;
      poly.winding = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
      poly.plane = PlaneF(0.0f, 0.0f, 1.0f, 0.0f);
      return poly;
   }

   LightInfo sun;
   ShadowVolumeBSP bsp;
};
} // namespace

TEST_F(ShadowVolumeBSPTest, LitAreaOfUnitSquare)
{
   const SVPoly square = ground();
   EXPECT_FLOAT_EQ(bsp.getLitArea(&square), 1.0f) << "empty tree: nothing shadows";

   addOccluder(5.0f, 5.0f, 6.0f, 6.0f);
   EXPECT_NEAR(bsp.getLitArea(&square), 1.0f, 1e-4f) << "far occluder";

   addOccluder(0.0f, -1.0f, 0.5f, 2.0f);
   EXPECT_NEAR(bsp.getLitArea(&square), 0.5f, 1e-4f) << "half covered";

   addOccluder(-1.0f, -1.0f, 2.0f, 2.0f, 3.0f);
   EXPECT_NEAR(bsp.getLitArea(&square), 0.0f, 1e-4f) << "wholly covered";
}

// A building's surfaces run counter-clockwise about their own face, which
// faces the light: the same occluders wound that way cast the same shadows.
TEST_F(ShadowVolumeBSPTest, OutlinesWoundEitherWayCastTheSameShadow)
{
   const SVPoly square = ground();
   for (const bool reversed : {false, true})
   {
      ShadowVolumeBSP fresh;
      auto add = [&](F32 x0, F32 y0, F32 x1, F32 y1, F32 z) {
         SVPoly* poly = fresh.createPoly();
         poly->winding = {{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}};
         if (reversed) std::reverse(poly->winding.begin(), poly->winding.end());
         poly->plane = PlaneF(0.0f, 0.0f, -1.0f, z);
         fresh.buildPolyVolume(&sun, poly);
         fresh.insertPoly(poly);
      };
      add(5.0f, 5.0f, 6.0f, 6.0f, 1.0f);
      EXPECT_NEAR(fresh.getLitArea(&square), 1.0f, 1e-4f) << "far occluder, reversed " << reversed;
      add(0.0f, -1.0f, 0.5f, 2.0f, 1.0f);
      EXPECT_NEAR(fresh.getLitArea(&square), 0.5f, 1e-4f) << "half covered, reversed " << reversed;
   }
}

TEST_F(ShadowVolumeBSPTest, OnPlanePolygonGoesFrontInInsertAndBackInClip)
{
   addOccluder(0.0f, -1.0f, 0.5f, 2.0f);
   // The root is the plane x = 0 of the occluder's first edge.
   const PlaneF& root = bsp.getPlane(bsp.getRoot()->planeIndex);
   ASSERT_NEAR(root.x, 1.0f, 1e-6f);
   ASSERT_NEAR(root.d, 0.0f, 1e-6f);

   auto wall = [&] {
      SVPoly* poly = bsp.createPoly();
      poly->winding = {{0, 0, 0}, {0, 1, 0}, {0, 1, 0.5f}, {0, 0, 0.5f}};
      poly->plane = PlaneF(1.0f, 0.0f, 0.0f, 0.0f);
      return poly;
   };

   // Clip: back of the root, where nothing is, so all of it is lit.
   SVPoly* clip = wall();
   EXPECT_NEAR(bsp.getLitArea(clip), 0.5f, 1e-4f);
   bsp.recyclePoly(clip);

   // Insert and test: front, ending inside the occluder's volume.
   EXPECT_TRUE(bsp.testPoly(wall()));
   ShadowVolumeBSP::SurfaceInfo info;
   SVPoly* inserted = wall();
   inserted->surfaceInfo = &info;
   bsp.insertPoly(inserted);
   EXPECT_EQ(info.shadowVolumes, std::vector<U32>{0});
   EXPECT_EQ(bsp.getRoot()->back, nullptr);
}

TEST_F(ShadowVolumeBSPTest, VolumesSkipRepeatedPointsAndNeedAVectorLight)
{
   SVPoly* poly = occluder(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
   poly->winding.insert(poly->winding.begin() + 1, poly->winding[0]);
   bsp.buildPolyVolume(&sun, poly);
   U32 nodes = 0;
   for (auto* n = bsp.getShadowVolume(0); n; n = n->front)
      ++nodes;
   EXPECT_EQ(nodes, 5u) << "four edges and the polygon's own plane";

   LightInfo point;
   point.mType = LightInfo::Point;
   EXPECT_EQ(bsp.buildPolyVolume(&point, poly), 0u);
   EXPECT_EQ(bsp.getShadowVolumeCount(), 1u);
   bsp.recyclePoly(poly);
}

TEST_F(ShadowVolumeBSPTest, RemoveLastInteriorAfterSurfacesOnlyEmptiesTheTree)
{
   for (int i = 0; i < 2; ++i)
      addSurface(occluder(F32(i) * 2.0f, 0.0f, F32(i) * 2.0f + 1.0f, 1.0f, 1.0f));
   ASSERT_NE(bsp.getRoot(), nullptr);
   bsp.removeLastInterior();
   EXPECT_EQ(bsp.getRoot(), nullptr);
   EXPECT_EQ(bsp.getPlaneCount(), 0u);
   EXPECT_EQ(bsp.getShadowVolumeCount(), 0u);
   EXPECT_TRUE(bsp.mSurfaces.empty());

   // An occluder inserted before the surfaces stays.
   addOccluder(5.0f, 5.0f, 6.0f, 6.0f);
   SVPoly* surface = occluder(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
   addSurface(surface);
   bsp.removeLastInterior();
   EXPECT_EQ(bsp.getShadowVolumeCount(), 1u);
   EXPECT_EQ(bsp.getPlaneCount(), 5u);
   ASSERT_NE(bsp.getRoot(), nullptr);
   EXPECT_EQ(bsp.getRoot()->back, nullptr);
}

TEST_F(ShadowVolumeBSPTest, FortyPointPolygons)
{
   // A 40-point disc occluder over the square, wound clockwise from above.
   SVPoly* disc = bsp.createPoly();
   for (int i = 0; i < 40; ++i)
   {
      const F32 a = -F32(i) * 2.0f * F32(M_PI) / 40.0f;
      disc->winding.push_back({0.5f + 10.0f * std::cos(a), 0.5f + 10.0f * std::sin(a), 1.0f});
   }
   disc->plane = PlaneF(0.0f, 0.0f, -1.0f, 1.0f);
   bsp.buildPolyVolume(&sun, disc);
   bsp.insertPoly(disc);
   const SVPoly square = ground();
   EXPECT_NEAR(bsp.getLitArea(&square), 0.0f, 1e-4f);

   // A 40-point query polygon half under an occluder: half of it is lit.
   ShadowVolumeBSP half;
   SVPoly* cover = half.createPoly();
   cover->winding = {{-5, -5, 1}, {-5, 5, 1}, {0, 5, 1}, {0, -5, 1}};
   cover->plane = PlaneF(0.0f, 0.0f, -1.0f, 1.0f);
   half.buildPolyVolume(&sun, cover);
   half.insertPoly(cover);
   SVPoly ring;
   for (int i = 0; i < 40; ++i)
   {
      const F32 a = F32(i) * 2.0f * F32(M_PI) / 40.0f;
      ring.winding.push_back({std::cos(a), std::sin(a), 0.0f});
   }
   ring.plane = PlaneF(0.0f, 0.0f, 1.0f, 0.0f);
   const F32 whole = ShadowVolumeBSP::getPolyListArea(&ring);
   EXPECT_NEAR(half.getLitArea(&ring), whole * 0.5f, 1e-4f);
}
