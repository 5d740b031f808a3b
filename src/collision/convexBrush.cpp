#include "collision/convexBrush.h"

#include "collision/collision.h"
#include "console/console.h"
#include "platform/platformString.h"
#include "math/mathUtils.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace
{
// An edge is concave when a corner of its first face lies further than this
// in front of the second face's plane.
const F32 ConvexTolerance = 0.005f;

const char* ShortPlanesText = "This brush only has %d planes which is insufficent to create a convex volume. "
                              "Possibly a badly formatted .map?";
const char* BadFacesText =
    "There are bad faces on this brush. This is most likely caused by a flat or non-volumetric brush.";
const char* MissingFacesText =
    "There are missing faces on this brush. This is caused by having concave edges in the brush.";
const char* ConcaveEdgesText = "Found some concave edges on this brush.";
const char* TooManyFacesText = "This brush has %d faces; a brush may have at most %d.";
// A face starts as a square this far from its centre on each axis: far
// beyond any level, so a side of it left after the cuts means an open brush.
const F64 SquareHalfSize = 1e6;
// A corner within this of a cutting plane lies on it.
const F64 ClipTolerance = 1e-4;

// Merges corners within the poly list's weld tolerance (0.01 on each axis)
// through a grid of cells twice that size.
class VertexWelder
{
public:
   explicit VertexWelder(Vector<Point3F>& points) : mPoints(points) {}
   U32 add(const Point3F& p)
   {
      const S64 cx = cell(p.x), cy = cell(p.y), cz = cell(p.z);
      for (S64 x = cx - 1; x <= cx + 1; x++)
         for (S64 y = cy - 1; y <= cy + 1; y++)
            for (S64 z = cz - 1; z <= cz + 1; z++)
            {
               const auto range = mCells.equal_range(key(x, y, z));
               for (auto it = range.first; it != range.second; ++it)
               {
                  const Point3F& q = mPoints[it->second];
                  if (std::fabs(q.x - p.x) < Weld && std::fabs(q.y - p.y) < Weld && std::fabs(q.z - p.z) < Weld)
                     return it->second;
               }
            }
      mPoints.push_back(p);
      mCells.emplace(key(cx, cy, cz), mPoints.size() - 1);
      return mPoints.size() - 1;
   }

private:
   static constexpr F32 Weld = 0.01f;
   static S64 cell(F32 v) { return S64(std::floor(F64(v) / (2.0 * Weld))); }
   static U64 key(S64 x, S64 y, S64 z)
   {
      return (U64(x) * 0x9E3779B97F4A7C15ull) ^ (U64(y) * 0xC2B2AE3D27D4EB4Full) ^ (U64(z) * 0x165667B19E3779F9ull);
   }
   Vector<Point3F>& mPoints;
   std::unordered_multimap<U64, U32> mCells;
};

struct Triple
{
   F64 x, y, z;
};

Triple cross(const Triple& a, const Triple& b)
{
   return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

F64 dot(const Triple& a, const Triple& b)
{
   return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The common point of three planes by Cramer's rule; false when they do
// not meet in one point.
bool intersectPlanes(const PlaneF& a, const PlaneF& b, const PlaneF& c, Point3F* out)
{
   const Triple na = {a.x, a.y, a.z};
   const Triple nb = {b.x, b.y, b.z};
   const Triple nc = {c.x, c.y, c.z};
   const Triple bc = cross(nb, nc);
   const F64 det = dot(na, bc);
   if (std::fabs(det) < 1e-7) return false;
   const Triple ca = cross(nc, na);
   const Triple ab = cross(na, nb);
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
   // Faces beyond the limit are only counted: the brush is refused whole.
   if (++mFacesGiven > MaxFaces) return;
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

   if (mFacesGiven > MaxFaces)
   {
      char message[256];
      dSprintf(message, sizeof(message), TooManyFacesText, S32(mFacesGiven), S32(MaxFaces));
      setStatus(TooManyFaces, message);
      return false;
   }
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

   // Each face is a large square on its plane cut down by every other
   // plane: the work grows with the square of the face count, and a convex
   // solid comes out convex by construction. An edge left from the square
   // means the planes do not close the solid.
   Vector<PlaneF> planes;
   planes.setSize(faceCount);
   for (U32 f = 0; f < faceCount; f++)
      planes[f] = mFaces.mPlaneList[mFaces.mPolyList[f].plane];
   // Working lists keep their storage from face to face.
   std::vector<std::vector<Corner>> polygons(faceCount);
   std::vector<Corner> scratch;
   std::vector<F64> distances;
   for (U32 f = 0; f < faceCount; f++)
      if (!clipFace(planes, f, polygons[f], scratch, distances))
      {
         setStatus(BadFaces, BadFacesText);
         return false;
      }

   // Corners of neighbouring faces meet within the weld tolerance.
   mFaces.mVertexList.clear();
   mFaces.mIndexList.clear();
   VertexWelder welder(mFaces.mVertexList);
   for (U32 f = 0; f < faceCount; f++)
   {
      OptimizedPolyList::Poly& poly = mFaces.mPolyList[f];
      poly.vertexStart = mFaces.mIndexList.size();
      for (const Corner& corner : polygons[f])
      {
         const U32 index = welder.add(Point3F(F32(corner.x), F32(corner.y), F32(corner.z)));
         if (mFaces.mIndexList.size() > poly.vertexStart && mFaces.mIndexList.last() == index) continue;
         mFaces.mIndexList.push_back(index);
      }
      while (mFaces.mIndexList.size() > poly.vertexStart + 1 &&
             mFaces.mIndexList.last() == mFaces.mIndexList[poly.vertexStart])
         mFaces.mIndexList.pop_back();
      poly.vertexCount = mFaces.mIndexList.size() - poly.vertexStart;
      if (poly.vertexCount < 3)
      {
         setStatus(BadFaces, BadFacesText);
         return false;
      }
   }

   Vector<OptimizedPolyList::Edge>& edges = mFaces.mEdgeList;
   edges.clear();
   std::unordered_map<U64, U32> edgeIndex;
   for (U32 f = 0; f < faceCount; f++)
   {
      const OptimizedPolyList::Poly& poly = mFaces.mPolyList[f];
      for (U32 k = 0; k < poly.vertexCount; k++)
      {
         const U32 a = mFaces.mIndexList[poly.vertexStart + k];
         const U32 b = mFaces.mIndexList[poly.vertexStart + (k + 1) % poly.vertexCount];
         const U32 lo = a < b ? a : b;
         const U32 hi = a < b ? b : a;
         const auto found = edgeIndex.emplace((U64(lo) << 32) | hi, edges.size());
         if (found.second)
         {
            OptimizedPolyList::Edge edge;
            edge.type = OptimizedPolyList::NotTested;
            edge.vertexes[0] = lo;
            edge.vertexes[1] = hi;
            edge.faces[0] = -1;
            edge.faces[1] = -1;
            edges.push_back(edge);
         }
         OptimizedPolyList::Edge& edge = edges[found.first->second];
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
   // An edge is concave only when some corner of its first face lies in
   // front of the second face's plane.
   for (OptimizedPolyList::Edge& edge : edges)
   {
      const OptimizedPolyList::Poly& poly = mFaces.mPolyList[edge.faces[0]];
      const PlaneF& other = planes[edge.faces[1]];
      edge.type = OptimizedPolyList::Convex;
      for (U32 k = 0; k < poly.vertexCount; k++)
         if (other.distToPlane(mFaces.mVertexList[mFaces.mIndexList[poly.vertexStart + k]]) > ConvexTolerance)
            edge.type = OptimizedPolyList::Concave;
      if (edge.type == OptimizedPolyList::Concave) setStatus(Concave, ConcaveEdgesText);
   }
   if (mStatus == Concave) return false;

   computeBounds();
   mStatus = Good;
   return true;
}

bool ConvexBrush::clipFace(const Vector<PlaneF>& planes, U32 face, std::vector<Corner>& polygon,
                           std::vector<Corner>& clipped, std::vector<F64>& distances)
{
   const PlaneF& plane = planes[face];
   const Triple n = {plane.x, plane.y, plane.z};
   // Axes u, v with u x v = n; the square runs clockwise seen from the front.
   const Triple helper = std::fabs(n.x) < 0.6 ? Triple{1, 0, 0} : Triple{0, 1, 0};
   Triple u = cross(helper, n);
   const F64 ul = std::sqrt(dot(u, u));
   u = {u.x / ul, u.y / ul, u.z / ul};
   const Triple v = cross(n, u);
   const F64 nl = dot(n, n);
   const Triple c = {-plane.d * n.x / nl, -plane.d * n.y / nl, -plane.d * n.z / nl};
   const F64 h = SquareHalfSize;
   const F64 signs[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
   polygon.clear();
   for (const auto& sign : signs)
      polygon.push_back({c.x + h * (sign[0] * u.x + sign[1] * v.x), c.y + h * (sign[0] * u.y + sign[1] * v.y),
                         c.z + h * (sign[0] * u.z + sign[1] * v.z), -1});

   for (U32 p = 0; p < planes.size(); p++)
   {
      if (p == face) continue;
      const PlaneF& cut = planes[p];
      auto distance = [&](const Corner& k) { return cut.x * k.x + cut.y * k.y + cut.z * k.z + F64(cut.d); };
      distances.resize(polygon.size());
      bool anyOut = false;
      for (U32 i = 0; i < polygon.size(); i++)
      {
         distances[i] = distance(polygon[i]);
         anyOut = anyOut || distances[i] > ClipTolerance;
      }
      if (!anyOut) continue;
      clipped.clear();
      for (U32 i = 0; i < polygon.size(); i++)
      {
         const U32 j = (i + 1) % polygon.size();
         const Corner& a = polygon[i];
         const Corner& b = polygon[j];
         const F64 da = distances[i];
         const F64 db = distances[j];
         const bool aIn = da <= ClipTolerance;
         const bool bIn = db <= ClipTolerance;
         if (aIn) clipped.push_back(a);
         if (aIn == bIn) continue;
         if (aIn && da >= -ClipTolerance)
         {
            // a lies on the cut: the edge from it now runs along the cut.
            clipped.back().edgePlane = S32(p);
            continue;
         }
         if (bIn && db >= -ClipTolerance) continue;
         Corner x = crossing(planes, face, a, b, da, db, p);
         // Leaving, the new edge runs along the cut; entering, it is the
         // rest of the edge from a.
         x.edgePlane = aIn ? S32(p) : a.edgePlane;
         clipped.push_back(x);
      }
      polygon.swap(clipped);
      if (polygon.size() < 3) return false;
   }
   for (const Corner& k : polygon)
      if (k.edgePlane < 0) return false;
   return true;
}

ConvexBrush::Corner ConvexBrush::crossing(const Vector<PlaneF>& planes, U32 face, const Corner& a, const Corner& b,
                                          F64 da, F64 db, U32 cut)
{
   // A corner of three planes comes from the same sum whichever face finds
   // it, so the faces around it agree on it exactly.
   if (a.edgePlane >= 0)
   {
      U32 ids[3] = {face, U32(a.edgePlane), cut};
      std::sort(ids, ids + 3);
      Point3F point;
      if (intersectPlanes(planes[ids[0]], planes[ids[1]], planes[ids[2]], &point))
         return {point.x, point.y, point.z, -1};
   }
   const F64 t = da / (da - db);
   return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, -1};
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
   // In double: over huge coordinates the float products overflow.
   F64 enterNum = -0.01, enterDen = 1.0;
   F64 exitNum = 1.01, exitDen = 1.0;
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
      const F64 sd = planeDistance(plane, s);
      const F64 ed = planeDistance(plane, e);
      if (sd * ed > 0.0)
      {
         if (sd > 0.0) return false;
         continue;
      }
      const F64 num = std::fabs(sd);
      const F64 den = std::fabs(sd - ed);
      bool entering;
      if (sd > 0.0)
         entering = true;
      else if (sd < 0.0)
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
      info->t = F32(enterNum / enterDen);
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
