#include "collision/convexBrush.h"

#include "collision/collision.h"
#include "console/console.h"
#include "platform/platformString.h"

#include <cmath>

namespace
{
// A corner of three planes must lie within this of every plane of the brush.
const F32 CornerTolerance = 0.005f;
// The next winding point lies at least this far on the far side of the side plane.
const F32 WindingTolerance = 0.005f;
// An edge is convex when the rest of its first face is this far behind the second.
const F32 ConvexTolerance = 0.005f;

const char* BadWindingsText = "Unable to generate windings for some of the faces. This is often caused by "
                              "having brushes that are too thin.";
const char* ShortPlanesText = "This brush only has %d planes which is insufficent to create a convex volume. "
                              "Possibly a badly formatted .map?";
const char* BadFacesText =
    "There are bad faces on this brush. This is most likely caused by a flat or non-volumetric brush.";
const char* MissingFacesText =
    "There are missing faces on this brush. This is caused by having concave edges in the brush.";
const char* ConcaveEdgesText = "Found some concave edges on this brush.";

struct Point3D
{
   F64 x, y, z;
};

Point3D cross(const Point3D& a, const Point3D& b)
{
   return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

F64 dot(const Point3D& a, const Point3D& b)
{
   return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The common point of three planes by Cramer's rule; false when they do
// not meet in one point.
bool intersectPlanes(const PlaneF& a, const PlaneF& b, const PlaneF& c, Point3F* out)
{
   const Point3D na = {a.x, a.y, a.z};
   const Point3D nb = {b.x, b.y, b.z};
   const Point3D nc = {c.x, c.y, c.z};
   const Point3D bc = cross(nb, nc);
   const F64 det = dot(na, bc);
   if (std::fabs(det) < 1e-7) return false;
   const Point3D ca = cross(nc, na);
   const Point3D ab = cross(na, nb);
   const F64 da = -F64(a.d);
   const F64 db = -F64(b.d);
   const F64 dc = -F64(c.d);
   out->set(F32((da * bc.x + db * ca.x + dc * ab.x) / det), F32((da * bc.y + db * ca.y + dc * ab.y) / det),
            F32((da * bc.z + db * ca.z + dc * ab.z) / det));
   return true;
}
} // namespace

ConvexBrush::ConvexBrush()
    : mID(-1), mBounds(Point3F(0.0f, 0.0f, 0.0f), Point3F(0.0f, 0.0f, 0.0f)), mTransform(true),
      mScale(1.0f, 1.0f, 1.0f), mScaleFactor(1.0f), mStatus(Unprocessed),
      mDebugInfo(gStringTable->insert("")), mOwnerTransform(true), mRotation(0.0f, 0.0f, 0.0f, 1.0f)
{
}

void ConvexBrush::setStatus(U32 status, const char* message)
{
   mStatus = status;
   mDebugInfo = gStringTable->insert(message);
}

void ConvexBrush::addTexturedPlane(const PlaneF& plane, const PlaneF& texGenU, const PlaneF& texGenV,
                                   F32 scaleU, F32 scaleV, U32 material)
{
   const U32 planeIndex = mFaces.addPlane(plane);
   mFaces.begin(material, 0);
   mFaces.plane(planeIndex);
   mFaces.end();
   // begin stamps the list's current object; a brush face has none.
   mFaces.mPolyList.last().object = nullptr;

   TexInfo info;
   info.texture = gStringTable->insert("");
   info.texGens[0] = texGenU;
   info.texGens[1] = texGenV;
   info.scale[0] = scaleU;
   info.scale[1] = scaleV;
   info.rot = 0.0f;
   info.texDiv[0] = 1.0f;
   info.texDiv[1] = 1.0f;
   mTexInfos.push_back(info);
}

void ConvexBrush::dropDuplicateFaces()
{
   for (U32 i = 1; i < mFaces.mPolyList.size();)
   {
      bool duplicate = false;
      for (U32 j = 0; j < i && !duplicate; j++)
         duplicate = mFaces.mPolyList[j].plane == mFaces.mPolyList[i].plane;
      if (!duplicate)
      {
         i++;
         continue;
      }
      mFaces.mPolyList.erase(i);
      if (i < mTexInfos.size()) mTexInfos.erase(i);
   }
}

bool ConvexBrush::processBrush()
{
   if (mStatus != Unprocessed) return false;

   dropDuplicateFaces();
   const U32 faceCount = mFaces.mPolyList.size();
   const U32 planeCount = mFaces.mPlaneList.size();
   if (planeCount < 4)
   {
      char message[256];
      dSprintf(message, sizeof(message), ShortPlanesText, S32(planeCount));
      setStatus(ShortPlanes, message);
      return false;
   }

   // Every face has its own plane now; sets are indexed by face.
   Vector<Vector<U32>> sets;
   sets.setSize(faceCount);
   auto addOnce = [](Vector<U32>& set, U32 index)
   {
      if (!set.contains(index)) set.push_back(index);
   };
   for (U32 i = 0; i < faceCount; i++)
      for (U32 j = i + 1; j < faceCount; j++)
         for (U32 k = j + 1; k < faceCount; k++)
         {
            const PlaneF& pi = mFaces.mPlaneList[mFaces.mPolyList[i].plane];
            const PlaneF& pj = mFaces.mPlaneList[mFaces.mPolyList[j].plane];
            const PlaneF& pk = mFaces.mPlaneList[mFaces.mPolyList[k].plane];
            Point3F corner;
            if (!intersectPlanes(pi, pj, pk, &corner)) continue;
            bool inside = true;
            for (U32 p = 0; p < planeCount && inside; p++)
               inside = mFaces.mPlaneList[p].distToPlane(corner) < CornerTolerance;
            if (!inside) continue;
            const U32 index = mFaces.addPoint(corner);
            addOnce(sets[i], index);
            addOnce(sets[j], index);
            addOnce(sets[k], index);
         }

   for (U32 f = 0; f < faceCount; f++)
      if (sets[f].size() < 3)
      {
         setStatus(BadFaces, BadFacesText);
         return false;
      }

   Vector<Vector<U32>> windings;
   windings.setSize(faceCount);
   for (U32 f = 0; f < faceCount; f++)
      if (!createWinding(mFaces.mPlaneList[mFaces.mPolyList[f].plane], sets[f], windings[f]))
      {
         setStatus(BadWindings, BadWindingsText);
         return false;
      }
   mFaces.mIndexList.clear();
   for (U32 f = 0; f < faceCount; f++)
   {
      OptimizedPolyList::Poly& poly = mFaces.mPolyList[f];
      poly.vertexStart = mFaces.mIndexList.size();
      poly.vertexCount = windings[f].size();
      for (U32 index : windings[f])
         mFaces.mIndexList.push_back(index);
   }

   Vector<OptimizedPolyList::Edge>& edges = mFaces.mEdgeList;
   edges.clear();
   for (U32 f = 0; f < faceCount; f++)
   {
      const Vector<U32>& w = windings[f];
      for (U32 k = 0; k < w.size(); k++)
      {
         const U16 a = U16(w[k]);
         const U16 b = U16(w[(k + 1) % w.size()]);
         const U32 lo = a < b ? a : b;
         const U32 hi = a < b ? b : a;
         U32 e = 0;
         while (e < edges.size() && !(edges[e].vertexes[0] == lo && edges[e].vertexes[1] == hi))
            e++;
         if (e == edges.size())
         {
            OptimizedPolyList::Edge edge;
            edge.type = OptimizedPolyList::NotTested;
            edge.vertexes[0] = lo;
            edge.vertexes[1] = hi;
            edge.faces[0] = -1;
            edge.faces[1] = -1;
            edges.push_back(edge);
         }
         OptimizedPolyList::Edge& edge = edges[e];
         if (edge.faces[0] == -1)
            edge.faces[0] = S32(f);
         else if (edge.faces[1] == -1)
            edge.faces[1] = S32(f);
      }
   }

   for (const OptimizedPolyList::Edge& edge : edges)
      if (edge.faces[1] == -1)
      {
         setStatus(Concave, MissingFacesText);
         return false;
      }
   for (OptimizedPolyList::Edge& edge : edges)
   {
      const Vector<U32>& w = windings[edge.faces[0]];
      const PlaneF& other = mFaces.mPlaneList[mFaces.mPolyList[edge.faces[1]].plane];
      edge.type = OptimizedPolyList::Concave;
      for (U32 index : w)
      {
         if (index == edge.vertexes[0] || index == edge.vertexes[1]) continue;
         if (other.distToPlane(mFaces.mVertexList[index]) <= -ConvexTolerance)
            edge.type = OptimizedPolyList::Convex;
         break;
      }
      if (edge.type == OptimizedPolyList::Concave) setStatus(Concave, ConcaveEdgesText);
   }
   if (mStatus == Concave) return false;

   computeBounds();
   mStatus = Good;
   return true;
}

bool ConvexBrush::createWinding(const PlaneF& plane, Vector<U32>& set, Vector<U32>& winding)
{
   winding.clear();
   if (set.size() < 3) return false;
   const Vector<Point3F>& points = mFaces.mVertexList;

   Point3F centre(0.0f, 0.0f, 0.0f);
   for (U32 index : set)
      centre += points[index];
   centre *= 1.0f / F32(set.size());

   Vector<U32> remaining = set;
   winding.push_back(remaining.last());
   remaining.pop_back();
   while (!remaining.empty())
   {
      const Point3F& current = points[winding.last()];
      Point3F toCurrent = current - centre;
      Point3F sideNormal = mCross(toCurrent, plane);
      sideNormal.normalize();
      const F32 sideD = -mDot(sideNormal, centre);
      toCurrent.normalize();

      S32 best = -1;
      F32 bestDot = 0.0f;
      for (U32 k = 0; k < remaining.size(); k++)
      {
         const Point3F& p = points[remaining[k]];
         if (mDot(sideNormal, p) + sideD < WindingTolerance) continue;
         Point3F dir = p - centre;
         dir.normalize();
         const F32 d = mDot(dir, toCurrent);
         if (best < 0 || d > bestDot)
         {
            best = S32(k);
            bestDot = d;
         }
      }
      if (best < 0)
      {
         if (remaining.size() == 1)
         {
            winding.push_back(remaining[0]);
            return true;
         }
         Con::errorf("ConvexBrush::createWinding(): was unable to find the next winding point");
         for (U32 index : winding)
            Con::errorf("   point %d (%g, %g, %g)", S32(index), points[index].x, points[index].y,
                        points[index].z);
         for (U32 index : remaining)
            Con::errorf("   point %d (%g, %g, %g)", S32(index), points[index].x, points[index].y,
                        points[index].z);
         return false;
      }
      winding.push_back(remaining[best]);
      remaining.erase(best);
   }
   return true;
}

void ConvexBrush::computeBounds()
{
   mBounds.min.set(1e10f, 1e10f, 1e10f);
   mBounds.max.set(-1e10f, -1e10f, -1e10f);
   for (const Point3F& p : mFaces.mVertexList)
   {
      mBounds.min.setMin(p);
      mBounds.max.setMax(p);
   }
}

void ConvexBrush::setScale(F32 s)
{
   mScaleFactor = s;
   const F32 inverse = 1.0f / s;
   for (Point3F& p : mFaces.mVertexList)
      p *= inverse;
   for (PlaneF& plane : mFaces.mPlaneList)
      plane.d /= s;
   computeBounds();
}

bool ConvexBrush::getPolyList(AbstractPolyList* list)
{
   if (mFaces.mVertexList.empty() || mFaces.mPolyList.empty())
   {
      Con::errorf("ConvexBrush::getPolyList(): no verts or faces");
      return false;
   }
   const Point3F unitScale(1.0f, 1.0f, 1.0f);
   for (U32 f = 0; f < mFaces.mPolyList.size(); f++)
   {
      const OptimizedPolyList::Poly& poly = mFaces.mPolyList[f];
      if (poly.vertexCount < 3)
      {
         Con::errorf("ConvexBrush::getPolyList(): ran into a face with less than 3 verts");
         continue;
      }
      list->begin(0, f);
      for (U32 k = 0; k < poly.vertexCount; k++)
      {
         Point3F p;
         mTransform.mulP(mFaces.mVertexList[mFaces.mIndexList[poly.vertexStart + k]], &p);
         list->vertex(list->addPoint(p));
      }
      PlaneF moved;
      transformPlaneByMatrix(mTransform, unitScale, mFaces.mPlaneList[poly.plane], &moved);
      list->plane(list->addPlane(moved));
      list->end();
   }
   return true;
}

bool ConvexBrush::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   if (mStatus == Deleted) return false;

   MatrixF toBrush = mTransform;
   toBrush.affineInverse();
   Point3F s, e;
   toBrush.mulP(start, &s);
   toBrush.mulP(end, &e);
   s.set(s.x / mScale.x, s.y / mScale.y, s.z / mScale.z);
   e.set(e.x / mScale.x, e.y / mScale.y, e.z / mScale.z);

   // Fractions as numerator / denominator (denominators positive), compared
   // by cross multiplication.
   F32 enterNum = -0.01f, enterDen = 1.0f;
   F32 exitNum = 1.01f, exitDen = 1.0f;
   S32 enterPlane = -1;
   bool found = false;
   enum
   {
      NoRole,
      Entering,
      Leaving
   } lastRole = NoRole;

   for (U32 i = 0; i < mFaces.mPlaneList.size(); i++)
   {
      const PlaneF& plane = mFaces.mPlaneList[i];
      const F32 sd = plane.distToPlane(s);
      const F32 ed = plane.distToPlane(e);
      if (sd * ed > 0.0f)
      {
         if (sd > 0.0f) return false;
         continue;
      }
      const F32 num = std::fabs(sd);
      const F32 den = std::fabs(sd - ed);
      bool entering;
      if (sd > 0.0f)
         entering = true;
      else if (sd < 0.0f)
         entering = false;
      else
         entering = lastRole == Leaving;
      lastRole = entering ? Entering : Leaving;

      if (entering)
      {
         const bool pastExit = num * exitDen > exitNum * den;
         const bool pastEnter = num * enterDen > enterNum * den;
         if (pastExit && pastEnter) return false;
         if (pastEnter)
         {
            enterNum = num;
            enterDen = den;
            enterPlane = S32(i);
            found = true;
         }
      }
      else
      {
         const bool beforeExit = num * exitDen < exitNum * den;
         const bool beforeEnter = num * enterDen < enterNum * den;
         if (beforeExit && beforeEnter) return false;
         if (beforeExit)
         {
            exitNum = num;
            exitDen = den;
         }
      }
   }
   if (!found) return false;

   if (info)
   {
      info->t = enterNum / enterDen;
      const PlaneF& plane = mFaces.mPlaneList[enterPlane];
      info->normal.set(plane.x, plane.y, plane.z);
      for (const OptimizedPolyList::Poly& poly : mFaces.mPolyList)
         if (poly.plane == U32(enterPlane))
         {
            info->material = poly.material;
            break;
         }
   }
   return true;
}
