// Collision queries of a shape instance in its current pose: ray casts and
// poly lists against one detail's meshes, the per-object operations the
// collision convexes use, and rasterising a detail into a shadow mask.

#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "math/mathUtils.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShapeInstance.h"

namespace
{
// An object this faint is hidden: it neither collides nor casts a shadow.
const F32 kHiddenVisibility = 0.01f;
} // namespace

// ---- per-object operations

bool TSShapeInstance::MeshObjectInstance::buildPolyList(S32 od, AbstractPolyList* list, U32& surfaceKey)
{
   // Each of the four per-object operations fetches the mesh for object detail od and gives up the
   // same way when there is none or visibility is at or below kHiddenVisibility; the mesh is
   // always handed the object's current frame.
   TSMesh* mesh = getMesh(od);
   if (!mesh || visibility <= kHiddenVisibility) return false;
   return mesh->buildPolyList(frame, list, surfaceKey);
}

bool TSShapeInstance::MeshObjectInstance::getFeatures(S32 od, const MatrixF& mat, const Point3F& n,
                                                      ConvexFeature* cf, U32& surfaceKey)
{
   TSMesh* mesh = getMesh(od);
   if (!mesh || visibility <= kHiddenVisibility) return false;
   // The mesh writes into cf itself, so true only means a visible mesh was asked, not that it
   // added features.
   mesh->getFeatures(frame, mat, n, cf, surfaceKey);
   return true;
}

void TSShapeInstance::MeshObjectInstance::support(S32 od, const Point3F& v, F32* currMaxDP,
                                                  Point3F* currSupport)
{
   TSMesh* mesh = getMesh(od);
   // A missing or hidden mesh leaves currMaxDP and currSupport untouched, so the caller's running
   // maximum over objects is unaffected.
   if (!mesh || visibility <= kHiddenVisibility) return;
   mesh->support(frame, v, currMaxDP, currSupport);
}

bool TSShapeInstance::MeshObjectInstance::castRay(S32 od, const Point3F& start, const Point3F& end,
                                                  RayInfo* rayInfo)
{
   TSMesh* mesh = getMesh(od);
   if (!mesh || visibility <= kHiddenVisibility) return false;
   return mesh->castRay(frame, start, end, rayInfo);
}

// ---- instance queries

namespace
{
// The object range of a detail drawn from meshes; false for -1, an unknown
// detail or a billboard.
bool detailObjects(const TSShape* shape, S32 detail, S32& od, S32& first, S32& end)
{
   // A billboard detail has a negative subShapeNum and fails the second test. For a mesh detail
   // the range runs from the sub-shape's first object up to end, exclusive: first 4 with 3 objects
   // gives end 7.
   if (!shape || detail < 0 || detail >= shape->numDetails) return false;
   const S32 ss = shape->details[detail].subShapeNum;
   if (ss < 0 || ss >= shape->numSubShapes) return false;
   od = shape->details[detail].objectDetailNum;
   first = shape->subShapeFirstObject[ss];
   end = first + shape->subShapeNumObjects[ss];
   return true;
}
} // namespace

bool TSShapeInstance::castRay(const Point3F& a, const Point3F& b, RayInfo* rayInfo, S32 detail)
{
   S32 od, first, end;
   if (!detailObjects(mShape, detail, od, first, end)) return false;
   // The range is clamped so the loop never indexes past the instance's objects, even if the shape
   // lists more.
   if (end > S32(mMeshObjects.size())) end = S32(mMeshObjects.size());
   // Render state is published before the casts, and every return after this point clears it
   // first.
   publishRenderState(detail, 0.0f, nullptr);

   // An object without a node lies in object space, as it is drawn: it casts
   // the segment passed in and its hit normal needs no turn.
   Point3F ta = a, tb = b;
   const MatrixF* current = nullptr;
   bool haveCurrent = false;
   RayInfo best;
   // best.t starts at 1, the far end of the segment, so any hit on the segment can replace it;
   // fractions from different objects compare directly because an affine inverse keeps a point's
   // fraction along the segment.
   best.t = 1.0f;
   const MatrixF* bestMat = nullptr;
   bool found = false;

   for (S32 i = first; i < end; i++)
   {
      MeshObjectInstance& obj = mMeshObjects[i];
      if (!obj.object || obj.object->numMeshes <= od) continue;
      const MatrixF* mat = obj.nodeIndex >= 0 && obj.nodeIndex < S32(mNodeTransforms.size())
                               ? &mNodeTransforms[obj.nodeIndex]
                               : nullptr;
      // The inverse is recomputed only when the node differs from the previous object's, so
      // consecutive objects on one node reuse ta and tb.
      if (!haveCurrent || mat != current)
      {
         if (mat)
         {
            MatrixF inv = *mat;
            inv.inverse();
            inv.mulP(a, &ta);
            inv.mulP(b, &tb);
         }
         else
         {
            ta = a;
            tb = b;
         }
         current = mat;
         haveCurrent = true;
      }
      RayInfo hit;
      // Without rayInfo the caller only asks whether anything is hit, so the first hit returns at
      // once.
      if (!obj.castRay(od, ta, tb, rayInfo ? &hit : nullptr)) continue;
      if (!rayInfo)
      {
         clearRenderState();
         return true;
      }
      // Equal fractions go to the later object.
      if (hit.t <= best.t)
      {
         best = hit;
         bestMat = mat;
         found = true;
      }
   }
   clearRenderState();
   if (!found) return false;
   *rayInfo = best;
   // Only the normal is turned back by the winning node's matrix; the point is rebuilt from the
   // untransformed a and b and the fraction, so it lies on the caller's segment.
   if (bestMat) bestMat->mulV(rayInfo->normal);
   rayInfo->point = segmentPoint(a, b, rayInfo->t);
   return true;
}

bool TSShapeInstance::buildPolyList(AbstractPolyList* list, S32 detail)
{
   S32 od, first, end;
   if (!list || !detailObjects(mShape, detail, od, first, end)) return false;
   if (end > S32(mMeshObjects.size())) end = S32(mMeshObjects.size());

   MatrixF t0;
   Point3F s0;
   // The list's own transform and scale are saved here and put back before returning, so the list
   // leaves as it came.
   list->getTransform(&t0, &s0);
   publishRenderState(detail, 0.0f, nullptr);
   MatrixF scaled = t0;
   scaled.scale(s0);

   bool added = false;
   // One surfaceKey is passed by reference through every object's call, so whatever a mesh
   // advances carries into the next.
   U32 surfaceKey = 0;
   const MatrixF* current = nullptr;
   bool haveCurrent = false;
   for (S32 i = first; i < end; i++)
   {
      MeshObjectInstance& obj = mMeshObjects[i];
      if (!obj.object || obj.object->numMeshes <= od) continue;
      const MatrixF* mat = obj.nodeIndex >= 0 && obj.nodeIndex < S32(mNodeTransforms.size())
                               ? &mNodeTransforms[obj.nodeIndex]
                               : nullptr;
      if (!haveCurrent || mat != current)
      {
         // Without a node the object's polygons are in object space.
         if (mat)
         {
            MatrixF m;
            // The list transform with its scale applied, followed by the node transform, maps
            // node-space polygons into place; unit scale is passed because the scale is already in
            // the matrix.
            m.mul(scaled, *mat);
            list->setTransform(m, Point3F(1.0f, 1.0f, 1.0f));
         }
         else
            list->setTransform(t0, s0);
         current = mat;
         haveCurrent = true;
      }
      // The |= records whether any object succeeded while still visiting every object after the
      // first success.
      added |= obj.buildPolyList(od, list, surfaceKey);
   }
   list->setTransform(t0, s0);
   clearRenderState();
   return added;
}

void TSShapeInstance::renderShadow(S32 detail, const MatrixF& mat, S32 dim, U32* bits)
{
   S32 od, first, end;
   if (!bits || !detailObjects(mShape, detail, od, first, end)) return;
   if (end > S32(mMeshObjects.size())) end = S32(mMeshObjects.size());
   publishRenderState(detail, 0.0f, nullptr);
   // Each visible mesh is drawn into bits with mat followed by its node transform, or mat alone
   // for an object without a node, as in the ray and poly list paths.
   for (S32 i = first; i < end; i++)
   {
      MeshObjectInstance& obj = mMeshObjects[i];
      TSMesh* mesh = obj.getMesh(od);
      if (!mesh || obj.visibility <= kHiddenVisibility) continue;
      if (obj.nodeIndex >= 0 && obj.nodeIndex < S32(mNodeTransforms.size()))
      {
         MatrixF m;
         m.mul(mat, mNodeTransforms[obj.nodeIndex]);
         mesh->renderShadow(obj.frame, m, dim, bits, mMaterialList);
      }
      else
         mesh->renderShadow(obj.frame, mat, dim, bits, mMaterialList);
   }
   clearRenderState();
}
