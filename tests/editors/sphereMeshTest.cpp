// Sphere meshes: levels built on demand and kept, unit-length vertices, a
// closed icosahedron and the side each solid's normals point to.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "editors/sphereMesh.h"
#include "math/mMathFn.h"

TEST(SphereMeshTest, LevelsAreBuiltOnDemandOnceAndClampedToFive)
{
   // At first only level 0, the 20-face solid, exists; asking for level 2 builds levels 1 and 2,
   // each splitting every face in four: 20 x 4 x 4 = 320.
   SphereMesh sphere(SphereMesh::Icosahedron);
   EXPECT_EQ(sphere.getLevelCount(), 1u);
   const SphereMesh::TriangleMesh* two = sphere.getMesh(2);
   EXPECT_EQ(two->poly.size(), 320u);
   EXPECT_EQ(sphere.getLevelCount(), 3u);
   // A built level is kept and returned again without building more.
   EXPECT_EQ(sphere.getMesh(2), two);
   EXPECT_EQ(sphere.getLevelCount(), 3u);

   // Level 9 is clamped to 5, giving 20 x 4^5 = 20480 faces and six levels.
   const SphereMesh::TriangleMesh* five = sphere.getMesh(9);
   EXPECT_EQ(five->poly.size(), 20480u);
   EXPECT_EQ(sphere.getLevelCount(), 6u);
   // A script's -1 arrives unsigned.
   EXPECT_EQ(sphere.getMesh(U32(-1)), five);

   SphereMesh octahedron(SphereMesh::Octahedron);
   // The octahedron starts at 8 faces, so level 5 has 8 x 4^5 = 8192.
   EXPECT_EQ(octahedron.getMesh(0)->poly.size(), 8u);
   EXPECT_EQ(octahedron.getMesh(5)->poly.size(), 8192u);
}

TEST(SphereMeshTest, EveryVertexLiesOnTheUnitSphereAndNormalsKeepTheirSide)
{
   struct Case
   {
      U32 type;
      F32 side; // +1 outward, -1 inward
   };
   for (const Case c : {Case{SphereMesh::Icosahedron, 1.0f}, Case{SphereMesh::Octahedron, -1.0f}})
   {
      SCOPED_TRACE(c.type);
      SphereMesh sphere(c.type);
      for (U32 level = 0; level <= SphereMesh::MaxLevel; level++)
      {
         U32 badLength = 0, badSide = 0;
         for (const SphereMesh::Triangle& tri : sphere.getMesh(level)->poly)
         {
            for (const Point3F* v : {&tri.a, &tri.b, &tri.c})
               if (std::fabs(v->len() - 1.0f) > 1e-6f) badLength++;
            const Point3F centre = (tri.a + tri.b + tri.c) / 3.0f;
            // A normal lies on the side of its face's centre when their dot product is positive;
            // the icosahedron's normals point out and the octahedron's point in.
            if (mDot(tri.normal, centre) * c.side <= 0.0f) badSide++;
         }
         EXPECT_EQ(badLength, 0u) << "level " << level;
         EXPECT_EQ(badSide, 0u) << "level " << level;
      }
   }
}

TEST(SphereMeshTest, IcosahedronEdgesAreSharedInOppositeDirections)
{
   SphereMesh sphere(SphereMesh::Icosahedron);
   // Vertices are keyed by their exact coordinates, so a shared vertex must be bit-identical in
   // both faces to match.
   typedef std::tuple<F32, F32, F32> Key;
   auto key = [](const Point3F& p) { return Key(p.x, p.y, p.z); };
   std::map<std::pair<Key, Key>, U32> directed;
   for (const SphereMesh::Triangle& tri : sphere.getMesh(0)->poly)
   {
      const Point3F* v[3] = {&tri.a, &tri.b, &tri.c};
      for (U32 i = 0; i < 3; i++)
      {
         const Point3F& from = *v[i];
         const Point3F& to = *v[(i + 1) % 3];
         directed[{key(from), key(to)}]++;
         // 1.05146 is the edge length of an icosahedron inscribed in the unit sphere.
         EXPECT_NEAR((to - from).len(), 1.05146f, 5e-6f);
      }
   }
   // The 30 edges, each walked once in each direction, give 60 directed edges, and each is seen
   // once with its reverse present.
   EXPECT_EQ(directed.size(), 60u);
   for (const auto& [edge, count] : directed)
   {
      EXPECT_EQ(count, 1u);
      EXPECT_EQ(directed.count({edge.second, edge.first}), 1u);
   }
}
