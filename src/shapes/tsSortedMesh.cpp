/*
 * Reads a sorted mesh: its standard parts in file order, then clusters, per-frame start clusters,
 * vertex and texture-vertex frame ranges and a depth-write flag. Unless the mesh is skipped, every
 * index is then checked against the counts that drawing will use. getClusterOrder walks the
 * cluster plane tree for a camera position, and getNumPolys totals the triangles along the front
 * chain. Collision queries return false.
 */
#include "shapes/tsSortedMesh.h"

#include "math/mPoint.h"
#include "shapes/shapeAssembler.h"

namespace
{
ShapeAssembler& sa = gShapeAssembler;

// Reads a count, then that many 32-bit words, binding them to the array.
S32* copyCounted(TSBlockArray<S32>& array)
{
   const S32 n = sa.readS32();
   S32* at = static_cast<S32*>(sa.copy32(n, true));
   array.set(at, n);
   return at;
}
} // namespace

bool TSSortedMesh::assemble(bool skip)
{
   // Sorted primitives keep their file order, whatever the preference.
   if (!assembleStandard(skip, false)) return false;
   const S32 c = sa.readS32();
   // A Cluster is 8 words, so bounding c by the words left keeps c * 8 inside the stream and away
   // from overflow.
   if (c < 0 || U32(c) > sa.left32() / 8) return sa.fail("bad cluster count"), false;
   clusters.set(static_cast<Cluster*>(sa.copy32(c * 8, true)), c);
   copyCounted(startCluster);
   copyCounted(firstVerts);
   copyCounted(numVerts);
   copyCounted(firstTVerts);
   alwaysWriteDepth = sa.read32() != 0;
   sa.checkGuards();
   if (sa.failed()) return false;
   // Skipped meshes keep no data to check.
   if (skip) return true;

   // The primitive ranges and frames as the draw will use them.
   const S32 numPrims = primitives.address ? primitives.size() : S32(0x7FFFFFFF);
   for (S32 i = 0; i < c; i++)
   {
      const Cluster& cl = clusters[i];
      // Ranges are half-open [start, end). Front and back may be negative to end a walk, but must
      // not reach c.
      if (cl.startPrimitive < 0 || cl.startPrimitive > cl.endPrimitive || cl.endPrimitive > numPrims ||
          cl.frontCluster >= c || cl.backCluster >= c)
         return sa.fail("bad cluster"), false;
   }
   // A negative start cluster gives an empty drawing order for that frame.
   for (S32 i = 0; i < startCluster.size(); i++)
      if (startCluster[i] >= c) return sa.fail("bad start cluster"), false;
   if (numVerts.size() != firstVerts.size()) return sa.fail("bad sorted frames"), false;
   for (S32 i = 0; i < firstVerts.size(); i++)
      if (firstVerts[i] < 0 || numVerts[i] < 0 || S64(firstVerts[i]) + numVerts[i] > verts.size() ||
          S64(firstVerts[i]) + numVerts[i] > norms.size())
         return sa.fail("bad sorted frames"), false;
   // A texture frame is checked against the vertex count of the same frame, where that frame
   // exists.
   for (S32 i = 0; i < firstTVerts.size(); i++)
      if (firstTVerts[i] < 0 || (i < numVerts.size() && S64(firstTVerts[i]) + numVerts[i] > tverts.size()))
         return sa.fail("bad sorted texture frames"), false;
   return true;
}

// When the front and back clusters are equal, no plane test is made. Otherwise a camera in front
// of the plane goes front: normal (0,0,1) with k = 2 and the camera at z = 5 gives 5 > 2, so
// front.
void TSSortedMesh::getClusterOrder(S32 frame, const Point3F& camPos, Vector<S32>& order) const
{
   order.clear();
   if (frame < 0 || frame >= startCluster.size()) return;
   S32 next = startCluster[frame];
   // A file's clusters may form a cycle: no more visits than clusters.
   for (S32 steps = 0; next >= 0 && steps < clusters.size(); steps++)
   {
      order.push_back(next);
      const Cluster& cl = clusters[next];
      if (cl.frontCluster == cl.backCluster)
         next = cl.frontCluster;
      else
         next = mDot(cl.normal, camPos) > cl.k ? cl.frontCluster : cl.backCluster;
   }
}

// Starts at cluster 0 and follows only frontCluster links, counting numElements - 2 per primitive:
// 5 elements give 3 triangles.
S32 TSSortedMesh::getNumPolys() const
{
   S32 count = 0;
   S32 next = clusters.size() ? 0 : -1;
   for (S32 steps = 0; next >= 0 && steps < clusters.size(); steps++)
   {
      const Cluster& cl = clusters[next];
      for (S32 p = cl.startPrimitive; p < cl.endPrimitive; p++)
         count += primitives[p].numElements - 2;
      next = cl.frontCluster;
   }
   return count;
}

bool TSSortedMesh::buildPolyList(S32, AbstractPolyList*, U32&)
{
   return false;
}

bool TSSortedMesh::castRay(S32, const Point3F&, const Point3F&, RayInfo*)
{
   return false;
}

bool TSSortedMesh::buildConvexHull()
{
   return false;
}
