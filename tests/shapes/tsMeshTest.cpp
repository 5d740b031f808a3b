/*
 * Tests the mesh reader and the mesh collision, shadow, skinning and sorted-mesh code against
 * small shapes built in memory. Each test describes a Shape with the shapeWriter helpers and
 * serialises it at version 24 with write(). It then loads the shape back through shapeTest::load
 * and checks the primitives, counts, bounds or query results of the resulting TSMesh objects. A
 * Prefs object set up before loading decides whether triangle strips are converted to lists. The
 * file-refusal test goes through the resource manager instead, so it must create the manager and
 * register the .dts extension before loading, and destroy the manager afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "../core/zipTestArchive.h"
#include "collision/collision.h"
#include "collision/concretePolyList.h"
#include "collision/convex.h"
#include "core/resManager.h"
#include "shapeTestUtil.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsSkinMesh.h"
#include "shapes/tsSortedMesh.h"

using namespace shapeWriter;
using shapeTest::load;
using shapeTest::Prefs;

namespace
{
// Flag or'd into a primitive's type to mark it as a strip; the low bits carry the material, as the
// StripBit | 3 case loading with matIndex 3 shows.
constexpr U32 StripBit = 0x40000000u;

// One object with one mesh and one detail, and `materials` materials.
Shape oneMeshShape(const Mesh& mesh, S32 materials = 1)
{
   // The entries refer to the three names by position, so tests that swap in another mesh or add
   // materials rely on this fixed layout.
   Shape s;
   s.names = {"Root", "Solid", "Detail1"};
   s.nodes = {{0, -1}};
   s.objects = {{1, 1, 0, 0}};
   s.subShapes = {{0, 0, 0, 1, 1, 0}};
   s.details = {{2, 0, 0, 1.0f}};
   s.meshes = {mesh};
   // Materials are numbered so each one is distinct; the translucent-shadow test needs two and the
   // matIndex-3 case needs four.
   for (S32 i = 0; i < materials; i++)
      s.materials.push_back({"shapeMeshMat" + std::to_string(i)});
   return s;
}

// Vertex i sits at (i & 1, i >> 1, 0): 0→(0,0), 1→(1,0), 2→(0,1), 3→(1,1), so four vertices form a
// unit square and twelve form a 1×5 ladder whose corner (1,5,0) the bounds test expects.
Mesh quadStripMesh(std::vector<Prim> prims, std::vector<U16> indices, S32 numVerts = 4)
{
   Mesh m;
   for (S32 i = 0; i < numVerts; i++)
      m.verts.push_back(Point3F(F32(i & 1), F32(i >> 1), 0.0f));
   m.prims = std::move(prims);
   m.indices = std::move(indices);
   return m;
}

// Copies the loaded index array into a std::vector so that whole index lists can be compared with
// a single EXPECT_EQ.
std::vector<U16> flatIndices(const TSMesh& mesh)
{
   return std::vector<U16>(mesh.indices.address, mesh.indices.address + mesh.indices.size());
}
} // namespace

TEST(TSMeshRead, TriangleConversion)
{
   {
      Prefs prefs(0, true);
      // The strip 0,1,2,3,2 gives triangles (0,1,2), (1,2,3) and (2,3,2); the second is flipped to
      // 2,1,3 to keep its winding and the third repeats an index and is dropped, leaving six
      // indices.
      auto shape = load(write(oneMeshShape(quadStripMesh({{0, 5, StripBit}}, {0, 1, 2, 3, 2})), 24));
      ASSERT_TRUE(shape);
      const TSMesh& mesh = *shape->meshes[0];
      ASSERT_EQ(mesh.primitives.size(), 1);
      EXPECT_EQ(mesh.primitives[0].matIndex, 0u);
      EXPECT_EQ(flatIndices(mesh), (std::vector<U16>{0, 1, 2, 2, 1, 3}));
   }
   {
      Prefs prefs(0, true);
      // A four-index strip and a three-index list, both on material 3 (the list's type is plain
      // 3), merge into one primitive of nine indices: 0,1,2 and 2,1,3 from the strip, then 1,2,3.
      auto shape = load(write(
          oneMeshShape(quadStripMesh({{0, 4, StripBit | 3}, {4, 3, 3}}, {0, 1, 2, 3, 1, 2, 3}), 4), 24));
      ASSERT_TRUE(shape);
      const TSMesh& mesh = *shape->meshes[0];
      ASSERT_EQ(mesh.primitives.size(), 1);
      EXPECT_EQ(mesh.primitives[0].matIndex, 3u);
      EXPECT_EQ(mesh.primitives[0].numElements, 9);
      EXPECT_EQ(flatIndices(mesh), (std::vector<U16>{0, 1, 2, 2, 1, 3, 1, 2, 3}));
   }
   {
      // Without the conversion a two-index strip is dropped.
      Prefs prefs(0, false);
      // With conversion off, the two-index strip yields no triangle, so only the list primitive
      // remains; it starts at index 2 and counts as one polygon.
      auto shape =
          load(write(oneMeshShape(quadStripMesh({{0, 2, StripBit}, {2, 3, 0}}, {0, 1, 0, 1, 2})), 24));
      ASSERT_TRUE(shape);
      const TSMesh& mesh = *shape->meshes[0];
      ASSERT_EQ(mesh.primitives.size(), 1);
      EXPECT_EQ(mesh.primitives[0].start, 2);
      EXPECT_EQ(mesh.getNumPolys(), 1);
   }
}

TEST(TSMeshRead, PolygonCountsAndBounds)
{
   Prefs prefs(0, false);
   std::vector<U16> idx;
   // Indices run 0..11 and then 0..6, so a ten-index strip gives 8 triangles and a nine-index list
   // gives 3, which makes the 11 polygons expected for both the mesh and its detail.
   for (S32 i = 0; i < 19; i++)
      idx.push_back(U16(i % 12));
   auto shape = load(write(oneMeshShape(quadStripMesh({{0, 10, StripBit}, {10, 9, 0}}, idx, 12)), 24));
   ASSERT_TRUE(shape);
   TSMesh& mesh = *shape->meshes[0];
   EXPECT_EQ(mesh.getNumPolys(), 11);
   EXPECT_EQ(shape->details[0].polyCount, 11);

   Box3F box;
   Point3F center;
   F32 radius = -1.0f;
   // With an identity transform the box is the ladder's extent. The centre is the box middle, and
   // the radius reaches a corner: sqrt(0.5² + 2.5²).
   mesh.computeBounds(MatrixF(true), box, 0, &center, &radius);
   EXPECT_EQ(box.min, Point3F(0, 0, 0));
   EXPECT_EQ(box.max, Point3F(1, 5, 0));
   EXPECT_EQ(center, Point3F(0.5f, 2.5f, 0));
   EXPECT_FLOAT_EQ(radius, std::sqrt(0.25f + 6.25f));

   // An empty mesh overwrites the caller's box, including the (5,5,5) min set just before, with
   // zeros, and gives a zero centre and radius.
   TSMesh empty;
   box.min.set(5, 5, 5);
   empty.computeBounds(MatrixF(true), box, -1, &center, &radius);
   EXPECT_EQ(box.min, Point3F(0, 0, 0));
   EXPECT_EQ(box.max, Point3F(0, 0, 0));
   EXPECT_EQ(center, Point3F(0, 0, 0));
   EXPECT_EQ(radius, 0.0f);
}

TEST(TSMeshCollision, CubeRayHullAndPolyList)
{
   auto shape = load(write(cubeShape(), 24));
   ASSERT_TRUE(shape);
   TSMesh& cube = *shape->meshes[0];

   RayInfo info;
   // The cube spans -1..1, so a ray from x = -3 to 3 meets the x = -1 face after 2 of its 6 units:
   // t = 1/3, with the -x normal.
   ASSERT_TRUE(cube.castRay(0, Point3F(-3, 0, 0), Point3F(3, 0, 0), &info));
   EXPECT_FLOAT_EQ(info.t, 1.0f / 3.0f);
   EXPECT_EQ(info.normal, Point3F(-1, 0, 0));
   // The cast builds the hull as it goes: six planes for the single frame, one per cube side,
   // since the two triangles of a side share a plane.
   EXPECT_EQ(cube.planeNormals.size(), 6u);
   EXPECT_EQ(cube.planesPerFrame, 6);
   EXPECT_FALSE(cube.castRay(0, Point3F(0, 0, 0), Point3F(3, 0, 0), &info)) << "starts inside";
   EXPECT_FALSE(cube.castRay(0, Point3F(-3, 0, 0), Point3F(-2, 0, 0), &info)) << "ends before the hull";
   EXPECT_FALSE(cube.castRay(0, Point3F(-3, 5, 0), Point3F(3, 5, 0), &info)) << "passes beside";
   // Over huge coordinates the float products overflow; the answer stays
   // the true fraction.
   ASSERT_TRUE(cube.castRay(0, Point3F(-3e38f, 0, 0), Point3F(3e38f, 0, 0), &info));
   EXPECT_FLOAT_EQ(info.t, 0.5f);
   ASSERT_TRUE(cube.castRay(0, Point3F(-3e38f, -3e38f, 0), Point3F(3e38f, 3e38f, 0), &info));
   EXPECT_FLOAT_EQ(info.t, 0.5f);

   ConcretePolyList list;
   U32 key = 0;
   // Eight shared corners and twelve triangles are added, and the key advances once per polygon,
   // from 0 to 12.
   EXPECT_TRUE(cube.buildPolyList(0, &list, key));
   EXPECT_EQ(list.mVertexList.size(), 8u);
   EXPECT_EQ(list.mPolyList.size(), 12u);
   EXPECT_EQ(key, 12u);
   // Every plane faces out of the cube.
   for (const ConcretePolyList::Poly& poly : list.mPolyList)
   {
      const Point3F& corner = list.mVertexList[list.mIndexList[poly.vertexStart]];
      EXPECT_GT(mDot(poly.plane, corner), 0.0f);
   }

   Point3F best;
   F32 dot = -1e9f;
   // Along (1,2,3) the furthest corner is (1,1,1), with dot 1 + 2 + 3 = 6; dot starts far below so
   // that any corner replaces it.
   cube.support(0, Point3F(1, 2, 3), &dot, &best);
   EXPECT_EQ(best, Point3F(1, 1, 1));
   EXPECT_FLOAT_EQ(dot, 6.0f);

   ConvexFeature feature;
   cube.getFeatures(0, MatrixF(true), Point3F(1, 1, 1), &feature, key);
   EXPECT_EQ(feature.mVertexList.size(), 8u);
   EXPECT_EQ(feature.mFaceList.size(), 12u);
   EXPECT_EQ(feature.mEdgeList.size(), 18u); // 12 cube edges and 6 diagonals
}

TEST(TSMeshCollision, RepeatedIndices)
{
   // A strip with a repeated index adds nothing; a list triangle still does.
   struct Case
   {
      const char* name;
      Prim prim;
      size_t polys;
   } cases[] = {{"strip", {0, 3, StripBit}, 0}, {"list", {0, 3, 0}, 1}};
   for (const Case& c : cases)
   {
      // Both cases use the same index buffer 0,1,1; only the primitive type differs, so the
      // difference in polygon count comes from strip versus list handling alone.
      auto shape = load(write(oneMeshShape(quadStripMesh({c.prim}, {0, 1, 1})), 24));
      ASSERT_TRUE(shape) << c.name;
      ConcretePolyList list;
      U32 key = 0;
      shape->meshes[0]->buildPolyList(0, &list, key);
      EXPECT_EQ(list.mPolyList.size(), c.polys) << c.name;
   }
}

// Counts a file of a few hundred bytes cannot hold: frames of no vertices
// (which the vertex arrays do not bound) and primitives that share their
// indices. The shape is refused as it is read, naming the file; before, the
// first ray cast walked two billion empty frames building the hull.
TEST(TSMeshRead, CountsTheFileCannotHoldAreRefused)
{
   // Frame counts with zero vertices per frame are not limited by any vertex array, so only the
   // reader's count checks can reject them.
   const auto emptyFrames = [](S32 frames, S32 matFrames)
   {
      Mesh m = cubeMesh();
      m.prims.clear();
      m.indices.clear();
      m.numFrames = frames;
      m.numMatFrames = matFrames;
      m.vertsPerFrame = 0;
      return m;
   };
   Mesh shared = cubeMesh();
   // Three list primitives each cover all 36 indices from start 0, so together they claim more
   // indices than the file holds.
   shared.prims = {{0, 36, 0}, {0, 36, 0}, {0, 36, 0}};
   const struct
   {
      const char* file;
      Mesh mesh;
      const char* reason;
   } cases[] = {
       {"frames", emptyFrames(2113929217, 1), "more frames than the file holds"},
       {"matFrames", emptyFrames(1, 2113929217), "more frames than the file holds"},
       {"shared", shared, "primitives share indices"},
   };
   // Files are written into the working folder before addPath, so the manager sees all three when
   // the path is added.
   ZipTest::WorkingFolder folder;
   ResourceManager::create();
   gResourceManager->registerExtension(".dts", constructTSShape);
   for (const auto& c : cases)
   {
      ZipTest::writeFile(folder.file(std::string("hostile/") + c.file + ".dts"), write(oneMeshShape(c.mesh), 24));
   }
   gResourceManager->addPath("hostile");
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.file);
      // Console output is captured only around the load, so the expected pair is the reader's
      // reason followed by the loader's line naming the file.
      shapeTest::lines().clear();
      Con::addConsumer(shapeTest::capture);
      Resource<TSShape> shape = gResourceManager->load((std::string("hostile/") + c.file + ".dts").c_str());
      Con::removeConsumer(shapeTest::capture);
      const std::vector<std::string> expected = {
          std::string("TSShape::readFromStream - bad shape file (") + c.reason + ").",
          std::string("constructTSShape - cannot load the shape file 'hostile/") + c.file + ".dts'."};
      EXPECT_EQ(shapeTest::lines(), expected);
      // Where the reader still takes it, a ray cast must at least end.
      if (!shape.isNull())
         for (S32 i = 0; i < shape->numMeshes; i++)
            if (TSMesh* mesh = shape->meshes[i]) mesh->castRay(0, Point3F(-3, 0, 0), Point3F(3, 0, 0), nullptr);
   }
   // The manager is torn down here because the rest of the test loads through shapeTest::load
   // rather than through resources.
   ResourceManager::destroy();

   // The same meshes written within what the file holds still load; a ray
   // cast over frames without vertices builds nothing.
   for (const Mesh& mesh : {emptyFrames(4, 3), cubeMesh()})
   {
      auto shape = load(write(oneMeshShape(mesh), 24));
      ASSERT_TRUE(shape);
      EXPECT_TRUE(shapeTest::lines().empty());
   }
   // Built directly, this mesh bypasses the reader's checks; a cast at frame 5 must still return
   // false without building any planes.
   TSMesh hollow;
   hollow.numFrames = 2113929217;
   hollow.numMatFrames = 1;
   EXPECT_FALSE(hollow.castRay(5, Point3F(-3, 0, 0), Point3F(3, 0, 0), nullptr));
   EXPECT_TRUE(hollow.planeNormals.empty());
}

TEST(TSMeshCollision, TranslucentFirstPrimitiveCastsNoShadow)
{
   Mesh mesh = cubeMesh();
   // The first six indices use material 0 and the other 30 use material 1, so only the first
   // primitive's material changes between the two passes.
   mesh.prims = {{0, 6, 0}, {6, 30, 1}};
   Shape s = oneMeshShape(mesh, 2);
   for (bool translucent : {false, true})
   {
      s.materials[0].flags = translucent ? 0x7u : 0x3u;
      auto shape = load(write(s, 24));
      ASSERT_TRUE(shape);
      // Looking down z: x and y from -1..1 onto 0..32.
      MatrixF project(true);
      // Row 0 gives 16x + 16 and row 2 gives 16y + 16, so -1 maps to 0 and 1 maps to 32; z is not
      // used.
      project[0] = 16.0f;
      project[3] = 16.0f;
      project[8] = 0.0f;
      project[9] = 16.0f;
      project[10] = 0.0f;
      project[11] = 16.0f;
      U32 mask[32] = {};
      shape->meshes[0]->renderShadow(0, project, 32, mask, shape->materialList);
      // Or-ing every word shows whether any bit was drawn at all; a translucent first primitive
      // must suppress the whole mesh, even though the second material is unchanged.
      U32 set = 0;
      for (U32 w : mask)
         set |= w;
      EXPECT_EQ(set != 0, !translucent);
   }
}

TEST(TSSkinMesh, EqualBonesGiveTheTransformedVertex)
{
   Shape s = cubeShape();
   Mesh skin;
   skin.type = 1;
   skin.verts = {Point3F(0, 0, 0)};
   skin.initialVerts = {Point3F(1, 2, 3)};
   skin.initialNorms = {Point3F(0, 0, 1)};
   MatrixF identity(true);
   // Both bone weights are 0.5 through node 1 with identity initial transforms, so the blend
   // 0.5·M·v + 0.5·M·v equals M·v.
   skin.initialTransforms = {identity, identity};
   skin.vertexIndex = {0, 0};
   skin.boneIndex = {0, 1};
   skin.weight = {0.5f, 0.5f};
   skin.nodeIndex = {1, 1};
   skin.prims = {{0, 0, 0}};
   s.meshes[2] = skin;
   auto shape = load(write(s, 24));
   ASSERT_TRUE(shape) << (shapeTest::lines().empty() ? "" : shapeTest::lines()[0]);
   // Mesh type 1 in the description must load as a skin mesh, which is what makes the static_cast
   // below valid.
   ASSERT_EQ(shape->meshes[2]->getMeshType(), TSMesh::SkinMeshType);
   TSSkinMesh& mesh = *static_cast<TSSkinMesh*>(shape->meshes[2]);

   MatrixF nodes[2] = {MatrixF(true), MatrixF(true)};
   // A quarter turn about z and a move along x.
   nodes[1][0] = 0.0f;
   nodes[1][1] = -2.0f; // scaled, so the normal needs renormalising
   nodes[1][4] = 2.0f;
   nodes[1][5] = 0.0f;
   nodes[1][3] = 10.0f;
   mesh.updateSkin(nodes);
   // Row 0 of node 1 gives -2·2 + 10 = 6, row 1 gives 2·1 = 2, and z stays 3.
   EXPECT_EQ(mesh.verts[0], Point3F(10 - 4, 2, 3));
   EXPECT_FLOAT_EQ(mesh.norms[0].len(), 1.0f);
   // The skinned mesh answers no ray and builds no convex hull.
   EXPECT_FALSE(mesh.castRay(0, Point3F(-3, 0, 0), Point3F(3, 0, 0), nullptr));
   EXPECT_FALSE(mesh.buildConvexHull());
}

TEST(TSSortedMesh, ClusterWalk)
{
   Shape s = cubeShape();
   Mesh sorted = cubeMesh();
   sorted.type = 3;
   sorted.prims = {{0, 18, 0}, {18, 18, 0}};
   // Root 0 goes to 1 untested; 1 picks 2 in front of x = 0, else 3.
   sorted.clusters = {{0, 1, Point3F(0, 0, 0), 0.0f, 1, 1},
                      {1, 2, Point3F(1, 0, 0), 0.0f, 2, 3},
                      {0, 1, Point3F(0, 0, 0), 0.0f, -1, -1},
                      {1, 2, Point3F(0, 0, 0), 0.0f, -1, -1}};
   sorted.startCluster = {0};
   sorted.firstVerts = {0};
   sorted.numVerts = {8};
   sorted.firstTVerts = {0};
   s.meshes[2] = sorted;
   auto shape = load(write(s, 24));
   ASSERT_TRUE(shape) << (shapeTest::lines().empty() ? "" : shapeTest::lines()[0]);
   TSSortedMesh& mesh = *static_cast<TSSortedMesh*>(shape->meshes[2]);
   Vector<S32> order;
   // From (5,0,0) the dot with cluster 1's normal (1,0,0) is 5 > 0, so the walk takes cluster 2;
   // from (-5,0,0) it is -5, so it takes cluster 3.
   mesh.getClusterOrder(0, Point3F(5, 0, 0), order);
   EXPECT_EQ(std::vector<S32>(order.begin(), order.end()), (std::vector<S32>{0, 1, 2}));
   mesh.getClusterOrder(0, Point3F(-5, 0, 0), order);
   EXPECT_EQ(std::vector<S32>(order.begin(), order.end()), (std::vector<S32>{0, 1, 3}));
   EXPECT_EQ(mesh.getNumPolys(), 16 + 16 + 16);
   EXPECT_FALSE(mesh.castRay(0, Point3F(-3, 0, 0), Point3F(3, 0, 0), nullptr));

   // A cycle in the file ends after one visit per cluster.
   shape.reset();
   // Pointing cluster 2 back to cluster 0 on both sides makes a cycle, and the walk still lists
   // each of the four clusters only once.
   s.meshes[2].clusters[2].frontCluster = 0;
   s.meshes[2].clusters[2].backCluster = 0;
   shape = load(write(s, 24));
   ASSERT_TRUE(shape);
   TSSortedMesh& cyclic = *static_cast<TSSortedMesh*>(shape->meshes[2]);
   cyclic.getClusterOrder(0, Point3F(5, 0, 0), order);
   EXPECT_EQ(order.size(), 4u);
   EXPECT_EQ(cyclic.getNumPolys(), 16 * 4);

   // An end primitive of 3 lies past the mesh's two primitives, and the reader refuses the file.
   s.meshes[2].clusters[1].endPrimitive = 3;
   EXPECT_FALSE(load(write(s, 24))) << "cluster past the primitives";
}

TEST(TSShapeAccelerator, CubeSidesReachTheirCorners)
{
   auto shape = load(write(cubeShape(), 24));
   ASSERT_TRUE(shape);
   // A negative detail has no accelerator, while detail 0's accelerator is built once and the same
   // pointer is returned again.
   EXPECT_FALSE(shape->getAccelerator(-1));
   ConvexHullAccelerator* accel = shape->getAccelerator(0);
   ASSERT_TRUE(accel);
   EXPECT_EQ(shape->getAccelerator(0), accel);
   ASSERT_EQ(accel->numVerts, 8);
   ASSERT_EQ(accel->normalList.size(), 12u);
   // Faces 0 and 1 are the two triangles of the -x side (corners 0, 1, 2, 3).
   for (S32 v = 0; v < 8; v++)
   {
      // As read here, each emit string is: a vertex count, then that many vertex bytes, an edge
      // count, two bytes per edge, a face count, and four bytes per face with the face index
      // first.
      const std::vector<U8>& emit = accel->emitStrings[size_t(v)];
      const size_t vertCount = emit[0];
      const size_t edgeCount = emit[1 + vertCount];
      const size_t facesAt = 2 + vertCount + 2 * edgeCount;
      std::vector<S32> faces;
      for (size_t f = 0; f < emit[facesAt]; f++)
         faces.push_back(emit[facesAt + 1 + 4 * f]);
      // Corners with x < 0 lie on the -x side and must list both of its triangles; every other
      // corner must list neither of them.
      const bool onSide = accel->vertexList[size_t(v)].x < 0.0f;
      const bool hasBoth =
          std::count(faces.begin(), faces.end(), 0) && std::count(faces.begin(), faces.end(), 1);
      EXPECT_EQ(hasBoth, onSide) << v;
      // A corner meets three sides: six triangles, seven vertices.
      EXPECT_EQ(faces.size(), 6u) << v;
      EXPECT_EQ(vertCount, 7u) << v;
   }
}

// The faces a shape's collision hull gives the contact tests face out of
// it, as the poly list's planes do: turned in, every contact with another
// hull would pull the two together.
TEST(TSShapeAccelerator, HullFacesFaceOut)
{
   auto shape = load(write(cubeShape(), 24));
   ASSERT_TRUE(shape);
   ConvexFeature feature;
   U32 key = 0;
   shape->meshes[0]->getFeatures(0, MatrixF(true), Point3F(1, 1, 1), &feature, key);
   ASSERT_EQ(feature.mFaceList.size(), 12u);
   for (const ConvexFeature::Face& face : feature.mFaceList)
   {
      // The middle is the average of the triangle's three corners; its dot with the face normal is
      // positive only if the face points away from the origin.
      const Point3F middle = (feature.mVertexList[face.vertex[0]] + feature.mVertexList[face.vertex[1]] +
                              feature.mVertexList[face.vertex[2]]) *
                             (1.0f / 3.0f);
      EXPECT_GT(mDot(face.normal, middle), 0.0f); // the cube stands round the origin
   }
}
