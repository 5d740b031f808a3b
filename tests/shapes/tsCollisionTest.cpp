// Shape instances collide in their current pose: ray casts and poly lists
// against a detail's meshes, shadow masks, and shapes broken into parts.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cmath>

#include "collision/collision.h"
#include "collision/concretePolyList.h"
#include "dgl/dglMatrix.h"
#include "instanceTestUtil.h"
#include "platform/platformWindow.h"
#include "sceneGraph/detailManager.h"
#include "shapes/tsPartInstance.h"
#include "shapes/tsShapeInstance.h"

using namespace instanceTest;

namespace
{
// The cube mesh with its y = -1 side first: at an edge where two sides give
// the same entry fraction, the first plane wins, so this cube answers with
// the y normal where the plain one answers with the x normal.
Mesh cubeYFirst()
{
   Mesh m = cubeMesh();
   std::vector<U16> moved(m.indices.begin() + 12, m.indices.begin() + 18);
   m.indices.erase(m.indices.begin() + 12, m.indices.begin() + 18);
   m.indices.insert(m.indices.begin(), moved.begin(), moved.end());
   return m;
}

// Nodes Root, Near (at x = -4, turned 90 degrees about z) and Far (at the
// origin); one detail "Collision-1" (size 10) over the objects given as
// (node, mesh) pairs, each with visibility vis.
struct ObjectSpec
{
   S32 node;
   Mesh mesh;
   F32 vis = 1.0f;
};

Shape queryShape(const std::vector<ObjectSpec>& objects)
{
   Shape s;
   s.names = {"Root", "Near", "Far", "Collision-1", "ColA", "ColB", "ColC"};
   s.nodes = {{0, -1}, {1, 0}, {2, 0}};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(-4, 0, 0), Point3F(0, 0, 0)};
   s.defaultRotations = {Quat(), quat(Point3F(0, 0, 1), 90), Quat()};
   for (size_t i = 0; i < objects.size(); i++)
   {
      s.objects.push_back({S32(4 + i % 3), 1, S32(i), objects[i].node});
      s.meshes.push_back(objects[i].mesh);
      s.objectStates.push_back({objects[i].vis, 0, 0});
   }
   s.subShapes = {{0, 0, 0, 3, S32(objects.size()), 0}};
   Detail d{3, 0, 0, 10.0f};
   d.maxError = -1.0f;
   s.details = {d};
   s.materials = {{"rockSkin"}};
   return s;
}

struct Loaded
{
   std::unique_ptr<TSShape> shape;
   std::unique_ptr<TSShapeInstance> inst;
};

Loaded loadInstance(const Shape& s)
{
   Loaded l;
   l.shape = shapeTest::load(write(s, 24));
   if (l.shape) l.inst.reset(new TSShapeInstance(l.shape.get(), false));
   return l;
}

bool near3(const Point3F& a, const Point3F& b, F32 tolerance = 1e-4f)
{
   return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
          std::fabs(a.z - b.z) <= tolerance;
}

Mesh skinOnly()
{
   Mesh skin;
   skin.type = 1;
   skin.verts = {Point3F(0, 0, 0)};
   skin.initialVerts = {Point3F(0, 0, 0)};
   skin.initialNorms = {Point3F(0, 0, 1)};
   skin.initialTransforms = {MatrixF(true)};
   skin.vertexIndex = {0};
   skin.boneIndex = {0};
   skin.weight = {1.0f};
   skin.nodeIndex = {0};
   return skin;
}
} // namespace

TEST(ShapeRayCast, NearestHitWinsWithPointOnSegmentAndNormalInObjectSpace)
{
   // Whichever order the objects come in, the cube on Near (x from -5 to
   // -3) is hit first; its node is turned, so its normal must be turned back.
   for (bool nearFirst : {true, false})
   {
      SCOPED_TRACE(nearFirst ? "near object first" : "near object last");
      std::vector<ObjectSpec> objects = {{1, cubeMesh()}, {2, cubeMesh()}};
      if (!nearFirst) std::swap(objects[0], objects[1]);
      Loaded l = loadInstance(queryShape(objects));
      ASSERT_TRUE(l.inst);
      RayInfo info;
      ASSERT_TRUE(l.inst->castRay(Point3F(-10, 0, 0), Point3F(10, 0, 0), &info, 0));
      EXPECT_NEAR(info.t, 0.25f, 1e-5f);
      EXPECT_TRUE(near3(info.point, Point3F(-5, 0, 0))) << info.point.x;
      EXPECT_TRUE(near3(info.normal, Point3F(-1, 0, 0), 1e-3f))
          << info.normal.x << " " << info.normal.y << " " << info.normal.z;
   }
}

TEST(ShapeRayCast, EqualFractionsGoToTheLaterObject)
{
   // Both cubes on Far; the ray meets the edge x = y = -1, where the plain
   // cube answers with normal -x and the reordered one with -y.
   struct Case
   {
      const char* name;
      bool yFirstLast;
      Point3F normal;
   } cases[] = {{"reordered cube last", true, Point3F(0, -1, 0)},
                {"plain cube last", false, Point3F(-1, 0, 0)}};
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      std::vector<ObjectSpec> objects = {{2, cubeMesh()}, {2, cubeYFirst()}};
      if (!c.yFirstLast) std::swap(objects[0], objects[1]);
      Loaded l = loadInstance(queryShape(objects));
      ASSERT_TRUE(l.inst);
      RayInfo info;
      ASSERT_TRUE(l.inst->castRay(Point3F(-3, -3, 0), Point3F(3, 3, 0), &info, 0));
      EXPECT_NEAR(info.t, 1.0f / 3.0f, 1e-6f);
      EXPECT_TRUE(near3(info.normal, c.normal)) << info.normal.x << " " << info.normal.y;
   }
}

TEST(ShapeRayCast, NullInfoObjectsWithoutNodeHiddenObjectsAndDetails)
{
   struct Case
   {
      const char* name;
      std::vector<ObjectSpec> objects;
      S32 detail;
      bool hit;
      F32 t;
   } cases[] = {
       // The segment starts as the one passed in.
       {"first object without a node", {{-1, cubeMesh()}}, 0, true, 1.0f / 3.0f},
       // A node-less object after a moved node casts in object space.
       {"node-less object after a node", {{1, cubeMesh(), 0.0f}, {-1, cubeMesh()}}, 0, true, 1.0f / 3.0f},
       {"visibility 0 does not block", {{2, cubeMesh(), 0.0f}}, 0, false, 0.0f},
       {"skinned meshes only", {{2, skinOnly()}}, 0, false, 0.0f},
       {"detail -1", {{2, cubeMesh()}}, -1, false, 0.0f},
       {"detail past the last", {{2, cubeMesh()}}, 1, false, 0.0f},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Loaded l = loadInstance(queryShape(c.objects));
      ASSERT_TRUE(l.inst);
      RayInfo info;
      info.t = 7.0f;
      EXPECT_EQ(l.inst->castRay(Point3F(-3, 0, 0), Point3F(3, 0, 0), &info, c.detail), c.hit);
      EXPECT_EQ(l.inst->castRay(Point3F(-3, 0, 0), Point3F(3, 0, 0), nullptr, c.detail), c.hit);
      if (c.hit)
      {
         EXPECT_NEAR(info.t, c.t, 1e-5f);
         EXPECT_TRUE(near3(info.normal, Point3F(-1, 0, 0)));
      }
      else
         EXPECT_EQ(info.t, 7.0f); // untouched
   }
}

TEST(ShapePolyList, NodeTransformsUnderTheListsTransformWhichIsRestored)
{
   // Visible cube on Far (identity), hidden cube on Near, and a cube
   // without a node: 8 points and 12 triangles each from the two visible.
   Loaded l = loadInstance(queryShape({{2, cubeMesh()}, {1, cubeMesh(), 0.0f}, {-1, cubeMesh()}}));
   ASSERT_TRUE(l.inst);
   l.inst->mNodeTransforms[2].setPosition(Point3F(0, 0, 5)); // a pose the animation put there

   ConcretePolyList list;
   MatrixF t0(true);
   t0.setPosition(Point3F(100, 0, 0));
   const Point3F s0(2, 2, 2);
   list.setTransform(t0, s0);
   EXPECT_TRUE(l.inst->buildPolyList(&list, 0));

   MatrixF after;
   Point3F scaleAfter;
   list.getTransform(&after, &scaleAfter);
   EXPECT_TRUE(matricesNear(after, t0, 0.0f));
   EXPECT_EQ(scaleAfter, s0);

   ASSERT_EQ(list.mVertexList.size(), 16u);
   ASSERT_EQ(list.mPolyList.size(), 24u);
   // Vertex 0 of the cube is (-1, -1, -1): on Far it is moved to z = 4, then
   // scaled and moved by the list; without a node only the list applies.
   EXPECT_TRUE(near3(list.mVertexList[0], Point3F(98, -2, 8)));
   EXPECT_TRUE(near3(list.mVertexList[8], Point3F(98, -2, -2)));
   // One surface key per triangle across the objects.
   EXPECT_EQ(list.mPolyList[23].surfaceKey, 23u);

   ConcretePolyList none;
   EXPECT_FALSE(l.inst->buildPolyList(&none, -1));
   EXPECT_EQ(none.mVertexList.size(), 0u);
}

TEST(ShapePolyList, HiddenObjectsAddNothing)
{
   Loaded l = loadInstance(queryShape({{2, cubeMesh(), 0.0f}}));
   ASSERT_TRUE(l.inst);
   ConcretePolyList list;
   EXPECT_FALSE(l.inst->buildPolyList(&list, 0));
   EXPECT_EQ(list.mPolyList.size(), 0u);
}

TEST(ShapeShadow, CubeFillsItsProjectedSquare)
{
   Loaded l = loadInstance(queryShape({{2, cubeMesh()}}));
   ASSERT_TRUE(l.inst);
   // Rows 0 and 2 project: column = 10 x + 32, row = 10 z + 32.
   MatrixF m(true);
   m[0] = 10.0f;
   m[3] = 32.0f;
   m[8] = 0.0f;
   m[10] = 10.0f;
   m[11] = 32.0f;
   m[9] = 0.0f;
   const U32 dim = 64;
   auto bit = [&](const std::vector<U32>& mask, U32 x, U32 y)
   { return (mask[y * (dim / 32) + (x >> 5)] >> (x & 31)) & 1; };

   std::vector<U32> mask(dim * dim / 32, 0);
   l.inst->renderShadow(0, m, S32(dim), mask.data());
   U32 inside = 0, outside = 0;
   for (U32 y = 0; y < dim; y++)
      for (U32 x = 0; x < dim; x++)
      {
         const bool in = x >= 22 && x <= 42 && y >= 22 && y <= 42;
         if (bit(mask, x, y)) (in ? inside : outside)++;
      }
   EXPECT_EQ(outside, 0u);
   for (U32 y = 24; y <= 40; y++)
      for (U32 x = 24; x <= 40; x++)
         EXPECT_TRUE(bit(mask, x, y)) << x << "," << y;
   EXPECT_GT(inside, 17u * 17u - 1);

   std::vector<U32> empty(dim * dim / 32, 0);
   l.inst->renderShadow(-1, m, S32(dim), empty.data());
   for (U32 w : empty)
      EXPECT_EQ(w, 0u);
}

// ---- parts

namespace
{
// Nodes Root, A and B (children of Root), C (child of A); objects in file
// order on B, C, A, Root and A again, the last one invisible.
Shape treeShape()
{
   Shape s;
   s.names = {"Root", "A", "B", "C", "Detail32", "Detail16", "Piece"};
   s.nodes = {{0, -1}, {1, 0}, {2, 0}, {3, 1}};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 2), Point3F(5, 0, 0), Point3F(0, 3, 0)};
   const S32 onNode[5] = {2, 3, 1, 0, 1};
   for (S32 i = 0; i < 5; i++)
   {
      s.objects.push_back({6, 2, 2 * i, onNode[i]});
      s.meshes.push_back(cubeMesh());
      s.meshes.push_back(cubeMesh());
      s.objectStates.push_back({i == 4 ? 0.0f : 1.0f, 0, 0});
   }
   s.subShapes = {{0, 0, 0, 4, 5, 0}};
   Detail d0{4, 0, 0, 32.0f}, d1{5, 0, 1, 16.0f};
   d0.maxError = d1.maxError = -1.0f;
   s.details = {d0, d1};
   s.materials = {{"rockSkin"}};
   s.smallestVisibleDL = 1;
   return s;
}

struct PartsFixture : ::testing::Test
{
   Loaded l;
   Vector<TSShapePart*> parts;
   S32 oldWidth = 0, oldHeight = 0;

   void SetUp() override
   {
      glStubAll();
      Platform::getWindowSize(oldWidth, oldHeight);
      Platform::setWindowSize(640, 480);
      dglResetMatrixState();
      // 320 pixels per unit at unit distance; pixel scale 1.
      dglSetViewport(RectI(0, 0, 640, 480));
      dglSetFrustum(-1, 1, -0.75, 0.75, 1, 1000, false);
      l = loadInstance(treeShape());
      ASSERT_TRUE(l.inst);
   }
   void TearDown() override
   {
      for (TSShapePart* p : parts)
         delete p;
      dglResetMatrixState();
      glStubAll();
      Platform::setWindowSize(oldWidth, oldHeight);
   }
};
} // namespace

TEST_F(PartsFixture, BreakingFollowsTheNodeTreeAndSkipsInvisibleObjects)
{
   parts.push_back(nullptr); // parts already in the list stay
   TSShapePart::breakShape(l.inst.get(), parts);
   ASSERT_EQ(parts.size(), 5u);
   EXPECT_EQ(parts[0], nullptr);
   parts.erase(U32(0));
   // Root's object, then A's, then A's child C, then B.
   const S32 expected[4] = {3, 2, 1, 0};
   for (U32 i = 0; i < 4; i++)
   {
      ASSERT_EQ(parts[i]->getObjectCount(), 1);
      EXPECT_EQ(parts[i]->getObject(0), &l.inst->mMeshObjects[expected[i]]) << i;
   }
   // Bounds in the current pose: C sits at (0, 3, 2).
   EXPECT_TRUE(near3(parts[2]->getCenter(), Point3F(0, 3, 2)));
   EXPECT_TRUE(near3(parts[2]->getBounds().min, Point3F(-1, 2, 1)));
   EXPECT_NEAR(parts[2]->getRadius(), std::sqrt(3.0f), 1e-5f);
}

TEST_F(PartsFixture, SizeCutoffsPickTheDetail)
{
   TSShapePart part(l.inst.get(), 3);
   const F32 cutoffs[3] = {200.0f, 100.0f, 50.0f};
   part.setSizeCutoffs(cutoffs, 3);
   struct Case
   {
      F32 pixels;
      S32 detail;
   } cases[] = {{250.0f, 0}, {120.0f, 1}, {60.0f, 2}, {30.0f, -1}};
   for (const Case& c : cases)
   {
      // Radius 1: pixels = 320 / distance.
      EXPECT_EQ(part.selectCurrentDetail(320.0f / c.pixels), c.detail) << c.pixels;
      EXPECT_EQ(part.getCurrentDetail(), c.detail);
   }
}

TEST_F(PartsFixture, WithoutCutoffsThePartFollowsTheInstance)
{
   TSShapePart part(l.inst.get(), 3);
   // 320 / 16 = 20 pixels: below 32, above 16: detail 1, partway in.
   const S32 d = part.selectCurrentDetail(16.0f);
   EXPECT_EQ(d, 1);
   EXPECT_EQ(d, l.inst->getCurrentDetail());
   EXPECT_EQ(part.getCurrentIntraDetail(), l.inst->getCurrentIntraDetail());
   EXPECT_GT(part.getCurrentIntraDetail(), 0.0f);
   EXPECT_LT(part.getCurrentIntraDetail(), 1.0f);
}

TEST_F(PartsFixture, PolyCountsPerDetail)
{
   TSShapePart part(l.inst.get());
   part.addObject(0);
   part.addObject(4); // invisible: not added
   part.addObject(1);
   EXPECT_EQ(part.getObjectCount(), 2);
   struct Case
   {
      S32 detail;
      S32 polys;
   } cases[] = {{-1, 0}, {0, 24}, {1, 24}, {2, 0}};
   for (const Case& c : cases)
      EXPECT_EQ(part.getPolyCount(c.detail), c.polys) << c.detail;
}

TEST_F(PartsFixture, DetailManagerKeepsThePartsChoiceForOneFrame)
{
   DetailManager manager;
   TSShapePart part(l.inst.get(), 3);
   const F32 cutoffs[2] = {200.0f, 100.0f};
   part.setSizeCutoffs(cutoffs, 2);

   manager.beginFrame();
   manager.selectPartDetails(&part, 1.0f, 320.0f / 120.0f); // 120 pixels
   manager.endFrame();
   part.setCurrentDetail(-1, 0.0f);
   EXPECT_TRUE(manager.selectCurrentPartDetail(&part));
   EXPECT_EQ(part.getCurrentDetail(), 1);

   // Not selected in the next frame: the record is recycled.
   manager.beginFrame();
   manager.endFrame();
   EXPECT_FALSE(manager.selectCurrentPartDetail(&part));
   EXPECT_EQ(part.detailRecord, nullptr);
}
