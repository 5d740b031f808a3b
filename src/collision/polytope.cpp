/*
 * Splits a box along the planes of a collision BSP. intersect walks the tree from the root with
 * the first volume's edge chain, splits each chain by a node's plane into a front and a back
 * chain, and records the chain as a new volume at each leaf. Edges, faces and vertices are only
 * ever appended, so all chains share the same lists, and a volume is just its chain's first edge.
 * Vertex.side and Face.vertex are per-node scratch, used to classify corners and to pair crossing
 * points.
 */
#include "collision/polytope.h"
#include "math/mathUtils.h"

#include "platform/platformGL.h"

Polytope::Polytope() : sideCount(0)
{
   edgeList.reserve(100);
   faceList.reserve(200);
   vertexList.reserve(100);
   volumeList.reserve(20);
}

// Same corners, planes and edge layout as Polyhedron::buildBox, except that the vertical edges
// list their faces as {i, prev}.
void Polytope::buildBox(const MatrixF& m, const Box3F& box)
{
   Point3F p0;
   m.mulP(box.min, &p0);
   const Point3F xAxis = m.getColumn(0);
   const Point3F yAxis = m.getColumn(1);
   const Point3F zAxis = m.getColumn(2);
   const Point3F X = xAxis * (box.max.x - box.min.x);
   const Point3F Y = yAxis * (box.max.y - box.min.y);
   const Point3F Z = zAxis * (box.max.z - box.min.z);

   sideCount = 0;
   vertexList.setSize(8);
   vertexList[0].point = p0;
   vertexList[1].point = p0 + Y;
   vertexList[2].point = p0 + X + Y;
   vertexList[3].point = p0 + X;
   for (U32 i = 0; i < 4; i++)
      vertexList[i + 4].point = vertexList[i].point + Z;
   // Side 0 matches no node's tags, which start at 2, so every vertex is classified afresh.
   for (Vertex& v : vertexList)
      v.side = 0;

   faceList.setSize(6);
   faceList[0].plane.set(vertexList[0].point, -xAxis);
   faceList[1].plane.set(vertexList[2].point, yAxis);
   faceList[2].plane.set(vertexList[2].point, xAxis);
   faceList[3].plane.set(vertexList[0].point, -yAxis);
   faceList[4].plane.set(vertexList[0].point, -zAxis);
   faceList[5].plane.set(vertexList[4].point, zAxis);
   for (Face& f : faceList)
   {
      // Vertex 0 is below every node's firstNew (at least 8), so the first crossing on a face is
      // always recorded.
      f.original = 1;
      f.vertex = 0;
   }

   edgeList.setSize(12);
   for (S32 i = 0; i < 4; i++)
   {
      const S32 next = (i + 1) & 3;
      const S32 prev = (i + 3) & 3;
      edgeList[i * 3 + 0] = {{i, next}, {i, 4}, 0};
      edgeList[i * 3 + 1] = {{i + 4, next + 4}, {i, 5}, 0};
      edgeList[i * 3 + 2] = {{i, i + 4}, {i, prev}, 0};
   }
   // All twelve edges form one chain, 0 through 11.
   for (S32 i = 0; i < 12; i++)
      edgeList[i].next = i + 1 < 12 ? i + 1 : -1;

   volumeList.setSize(1);
   // The first volume starts at edge 0, with material -1 and no object.
   volumeList[0] = {0, -1, nullptr};
}

S32 Polytope::addEdge(S32 v0, S32 v1, S32 f0, S32 f1, S32 next)
{
   edgeList.push_back({{v0, v1}, {f0, f1}, next});
   return S32(edgeList.size()) - 1;
}

void Polytope::intersect(SceneObject* object, const BSPNode* root)
{
   // Each call starts from the first volume's chain, whatever earlier calls appended.
   if (volumeList.empty() || !root) return;

   struct StackEntry
   {
      S32 chain;
      const BSPNode* node;
   };
   // Grows with the tree: a deep BSP must not write past a fixed size.
   Vector<StackEntry> stack;
   stack.reserve(50);
   stack.push_back({volumeList[0].edgeList, root});

   while (!stack.empty())
   {
      const StackEntry entry = stack.last();
      stack.pop_back();
      const BSPNode* node = entry.node;

      // Any leaf becomes a volume: its material is copied and the chain is kept as it is.
      if (!node->front && !node->back)
      {
         volumeList.push_back({entry.chain, S32(node->material), object});
         continue;
      }

      // frontFace holds the inverse plane and backFace the plane itself, so each cap's normal
      // points away from the piece it bounds.
      const S32 backFace = S32(faceList.size()) + 1; // the node's plane
      const S32 frontFace = S32(faceList.size());    // its inverse
      const PlaneF plane = node->plane;
      faceList.push_back({PlaneF(-plane.x, -plane.y, -plane.z, -plane.d), 0, -1});
      faceList.push_back({plane, 0, -1});
      sideCount++;
      // Each node gets its own pair of side tags (2 and 3 for the first, 4 and 5 for the second),
      // so tags left by other nodes never pass as a classification.
      const U32 frontSide = 2 * sideCount;
      const U32 backSide = frontSide + 1;
      // Crossing vertices of this node are at or past this index.
      const S32 firstNew = S32(vertexList.size());

      // Classifies a corner once per node and caches the result; distance 0 counts as front.
      auto classify = [&](S32 v)
      {
         Vertex& vertex = vertexList[v];
         if (vertex.side != frontSide && vertex.side != backSide)
            vertex.side = plane.distToPlane(vertex.point) >= 0.0f ? frontSide : backSide;
         return vertex.side == frontSide;
      };

      S32 frontChain = -1;
      S32 backChain = -1;
      for (S32 e = entry.chain; e != -1; e = edgeList[e].next)
      {
         const Edge edge = edgeList[e];
         const bool front0 = classify(edge.vertex[0]);
         const bool front1 = classify(edge.vertex[1]);
         // An edge with both ends on one side is copied into that side's chain; the old chain's
         // edges stay in place.
         if (front0 == front1)
         {
            S32& chain = front0 ? frontChain : backChain;
            chain = addEdge(edge.vertex[0], edge.vertex[1], edge.face[0], edge.face[1], chain);
            continue;
         }

         const Point3F& a = vertexList[edge.vertex[0]].point;
         const Point3F& b = vertexList[edge.vertex[1]].point;
         // In double: over huge coordinates the float sums overflow.
         const F64 da = planeDistance(plane, a);
         const F64 db = planeDistance(plane, b);
         const S32 created = S32(vertexList.size());
         // Cut point: da 2 and db -6 give 0.25, where the signed distance crosses zero going from
         // a to b.
         vertexList.push_back({segmentPoint(a, b, da / (da - db)), 0});

         const S32 frontEnd = front0 ? edge.vertex[0] : edge.vertex[1];
         const S32 backEnd = front0 ? edge.vertex[1] : edge.vertex[0];
         frontChain = addEdge(frontEnd, created, edge.face[0], edge.face[1], frontChain);
         backChain = addEdge(created, backEnd, edge.face[0], edge.face[1], backChain);

         // Each of the edge's two faces is cut along a segment. Its first crossing vertex is
         // remembered, and the second closes a cap edge, added to both chains with the plane or
         // its inverse as the second face. The face is then reset to -1 for any later crossing.
         for (S32 k = 0; k < 2; k++)
         {
            Face& face = faceList[edge.face[k]];
            if (face.vertex < firstNew)
            {
               face.vertex = created;
               continue;
            }
            const S32 first = face.vertex;
            face.vertex = -1;
            backChain = addEdge(first, created, edge.face[k], backFace, backChain);
            frontChain = addEdge(first, created, edge.face[k], frontFace, frontChain);
         }
      }

      // Empty pieces and missing children end the descent. The back entry is pushed last, so it is
      // taken first.
      if (frontChain != -1 && node->front) stack.push_back({frontChain, node->front});
      if (backChain != -1 && node->back) stack.push_back({backChain, node->back});
   }
}

void Polytope::render() const
{
   glBegin(GL_LINES);
   for (U32 i = 0; i < volumeList.size(); i++)
   {
      if (i == 0)
         glColor3f(0.5f, 0.5f, 0.5f);
      else
         glColor3f(1.0f, 1.0f, 1.0f);
      // Each edge draws its two vertices as one line.
      for (S32 e = volumeList[i].edgeList; e != -1; e = edgeList[e].next)
         for (S32 k = 0; k < 2; k++)
         {
            const Point3F& p = vertexList[edgeList[e].vertex[k]].point;
            glVertex3f(p.x, p.y, p.z);
         }
   }
   glEnd();
}
