// Boxes as polyhedra, and polytopes cut by BSP trees.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "collision/polyhedron.h"
#include "collision/polytope.h"

namespace
{
// Builds a rotation from the given angles together with the given position.
MatrixF turnedAt(const Point3F& angles, const Point3F& position)
{
   MatrixF m(true);
   m.set(angles, position);
   return m;
}
} // namespace

TEST(PolyhedronTest, BoxPointsAndPlanes)
{
   Polyhedron box;
   box.buildBox(MatrixF(true), Box3F(Point3F(0.0f, 0.0f, 0.0f), Point3F(1.0f, 2.0f, 3.0f)));
   ASSERT_EQ(box.pointList.size(), 8u);
   ASSERT_EQ(box.planeList.size(), 6u);
   ASSERT_EQ(box.edgeList.size(), 12u);
   // Corner 0 is the minimum corner, corner 2 has maximum x and y at minimum z, and corner 6 is
   // the maximum corner.
   EXPECT_EQ(box.pointList[0], Point3F(0.0f, 0.0f, 0.0f));
   EXPECT_EQ(box.pointList[2], Point3F(1.0f, 2.0f, 0.0f));
   EXPECT_EQ(box.pointList[6], Point3F(1.0f, 2.0f, 3.0f));
   const PlaneF expected[6] = {{-1, 0, 0, 0}, {0, 1, 0, -2}, {1, 0, 0, -1},
                               {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 1, -3}};
   for (U32 i = 0; i < 6; i++)
   {
      // The normal part and d are compared separately.
      EXPECT_EQ(Point3F(box.planeList[i]), Point3F(expected[i])) << "plane " << i;
      EXPECT_FLOAT_EQ(box.planeList[i].d, expected[i].d) << "plane " << i;
   }
}

TEST(PolyhedronTest, EdgesLieOnTheirFacesAndRunClockwiseAroundTheFirst)
{
   const MatrixF transforms[] = {MatrixF(true),
                                 turnedAt(Point3F(0.3f, -0.7f, 1.9f), Point3F(5.0f, -2.0f, 1.0f))};
   for (const MatrixF& m : transforms)
   {
      Polyhedron box;
      box.buildBox(m, Box3F(Point3F(-1.0f, 0.0f, 2.0f), Point3F(1.0f, 3.0f, 2.5f)));
      std::set<std::pair<U32, U32>> seen;
      for (const Polyhedron::Edge& edge : box.edgeList)
      {
         // Both endpoints of each edge must lie on both of its faces.
         for (U32 f = 0; f < 2; f++)
            for (U32 v = 0; v < 2; v++)
               EXPECT_NEAR(box.planeList[edge.face[f]].distToPlane(box.pointList[edge.vertex[v]]), 0.0f,
                           1e-5f);
         // Each edge is stored as an unordered pair, so 12 set entries prove 12 distinct edges.
         seen.insert({std::min(edge.vertex[0], edge.vertex[1]), std::max(edge.vertex[0], edge.vertex[1])});

         // Centre of face[0]: the mean of its four points.
         Point3F centre(0.0f, 0.0f, 0.0f);
         U32 n = 0;
         for (const Point3F& p : box.pointList)
            if (std::fabs(box.planeList[edge.face[0]].distToPlane(p)) < 1e-5f)
            {
               centre += p;
               n++;
            }
         // A box face holds exactly four of the eight corners.
         ASSERT_EQ(n, 4u);
         centre *= 0.25f;
         const Point3F turn =
             mCross(box.pointList[edge.vertex[0]] - centre, box.pointList[edge.vertex[1]] - centre);
         // A cross product of the centre-to-endpoint vectors that points against the outward
         // normal means the edge turns clockwise as seen from outside.
         EXPECT_LT(mDot(turn, box.planeList[edge.face[0]]), 0.0f) << "clockwise seen from outside";
      }
      EXPECT_EQ(seen.size(), 12u);
   }
}

namespace
{
// Edges of one volume's chain.
std::vector<Polytope::Edge> chain(const Polytope& tope, U32 volume)
{
   std::vector<Polytope::Edge> edges;
   // Follows next links until -1; the cap of 1000 ends the walk if a chain loops.
   for (S32 e = tope.volumeList[volume].edgeList; e != -1 && edges.size() < 1000; e = tope.edgeList[e].next)
      edges.push_back(tope.edgeList[e]);
   return edges;
}

const Box3F OriginCube(Point3F(0.0f, 0.0f, 0.0f), Point3F(1.0f, 1.0f, 1.0f));
} // namespace

TEST(PolytopeTest, SingleLeafYieldsTheWholeBox)
{
   Polytope tope;
   tope.buildBox(MatrixF(true), OriginCube);
   ASSERT_EQ(tope.volumeList.size(), 1u);
   // The box starts as a single volume whose chain holds all 12 edges.
   EXPECT_EQ(chain(tope, 0).size(), 12u);

   BSPNode leaf;
   leaf.material = 7;
   int owner = 0;
   // The address of a local stands in as an object pointer; only the stored value is compared.
   SceneObject* object = reinterpret_cast<SceneObject*>(&owner);
   tope.intersect(object, &leaf);
   ASSERT_EQ(tope.volumeList.size(), 2u);
   EXPECT_EQ(tope.volumeList[1].material, 7);
   EXPECT_EQ(tope.volumeList[1].object, object);
   // A leaf makes no cut, so the new volume reuses the starting volume's chain head.
   EXPECT_EQ(tope.volumeList[1].edgeList, tope.volumeList[0].edgeList);
   EXPECT_EQ(chain(tope, 1).size(), 12u);
}

TEST(PolytopeTest, NodeHalvingTheBoxGivesTwoClosedVolumes)
{
   Polytope tope;
   tope.buildBox(MatrixF(true), OriginCube);
   BSPNode front, back, root;
   front.material = 1;
   back.material = 2;
   // The plane x - 0.5 = 0 faces +x, so the front half is x >= 0.5.
   root.plane = PlaneF(1.0f, 0.0f, 0.0f, -0.5f);
   root.front = &front;
   root.back = &back;
   tope.intersect(nullptr, &root);

   // The volumes are the starting box plus the front and back halves.
   ASSERT_EQ(tope.volumeList.size(), 3u);
   EXPECT_EQ(tope.sideCount, 1u);
   for (U32 v = 1; v < 3; v++)
   {
      const std::vector<Polytope::Edge> edges = chain(tope, v);
      EXPECT_EQ(edges.size(), 12u) << "volume " << v;
      const bool isFront = tope.volumeList[v].material == 1;
      // A closed box: every corner meets three edges, and all lie in the half.
      std::map<S32, U32> uses;
      for (const Polytope::Edge& e : edges)
         for (S32 k = 0; k < 2; k++)
         {
            const F32 x = tope.vertexList[e.vertex[k]].point.x;
            EXPECT_TRUE(isFront ? x >= 0.5f - 1e-6f : x <= 0.5f + 1e-6f) << "volume " << v;
            uses[e.vertex[k]]++;
         }
      // Eight distinct corners, each met by three edges, mean each half is a closed box.
      EXPECT_EQ(uses.size(), 8u) << "volume " << v;
      for (const auto& use : uses)
         EXPECT_EQ(use.second, 3u) << "volume " << v;
   }
}

TEST(PolytopeTest, DeepTreeIsWalkedWithoutOverflow)
{
   // Each level cuts a thin slice off the front and passes the rest back;
   // the front leaves pile up on the walk's stack.
   const U32 levels = 60;
   std::vector<std::unique_ptr<BSPNode>> nodes;
   BSPNode* root = nullptr;
   BSPNode** link = &root;
   for (U32 i = 0; i < levels; i++)
   {
      nodes.emplace_back(new BSPNode);
      BSPNode* node = nodes.back().get();
      // Worked slices: level i cuts at x = 1 - (i + 1)/64, so level 0 cuts at 63/64 and level 59
      // at 4/64. Each front leaf keeps a 1/64-wide slice.
      node->plane = PlaneF(1.0f, 0.0f, 0.0f, -(1.0f - F32(i + 1) / 64.0f));
      nodes.emplace_back(new BSPNode);
      node->front = nodes.back().get();
      node->front->material = i;
      *link = node;
      // The next node is hung on this node's back, so the tree is one long chain of back links.
      link = &node->back;
   }
   nodes.emplace_back(new BSPNode);
   nodes.back()->material = 1000;
   *link = nodes.back().get();

   Polytope tope;
   tope.buildBox(MatrixF(true), OriginCube);
   tope.intersect(nullptr, root);
   // Expected volumes: the starting box, 60 front slices and the final back leaf, which makes 62.
   ASSERT_EQ(tope.volumeList.size(), levels + 2);
   for (U32 v = 1; v < tope.volumeList.size(); v++)
      EXPECT_EQ(chain(tope, v).size(), 12u) << "volume " << v;
}
