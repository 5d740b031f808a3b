/*
 * Splits a shape instance into parts that are bounded, detail-selected and drawn on their own.
 * breakShape walks the node tree of sub-shape 0 and makes one part per object; addObject keeps
 * only visible objects and their shown decals, and updateBounds poses the part's detail-0 meshes.
 * A part only holds pointers into the instance's mesh and decal object arrays, so the instance
 * must outlive its parts. render publishes the instance's render state, draws the objects, then
 * runs the optional detail-map, environment-map, decal and fog passes in that order, and clears
 * the state at the end.
 */
#include "shapes/tsPartInstance.h"

#include <cstring>

#include "dgl/dglMatrix.h"
#include "platform/platformGL.h"
#include "sceneGraph/detailManager.h"
#include "shapes/tsMesh.h"
#include "shapes/tsMeshRender.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeRender.h"

TSShapePart::TSShapePart(TSShapeInstance* instance) : mInstance(instance)
{
   // Bounds, center and radius stay at zero until updateBounds runs; breakShape calls it for every
   // part it keeps.
   mBounds.min.set(0, 0, 0);
   mBounds.max.set(0, 0, 0);
   mCenter.set(0, 0, 0);
}

TSShapePart::TSShapePart(TSShapeInstance* instance, S32 objectIndex) : TSShapePart(instance)
{
   // addObject does nothing for an invisible object, so such a part holds no objects.
   addObject(objectIndex);
}

TSShapePart::~TSShapePart()
{
   // Either array may still be null; delete[] on null does nothing.
   delete[] mSizeCutoffs;
   delete[] mPolyCounts;
   // A record left with the detail manager must not name a dead part.
   if (detailRecord && detailRecord->part == this) detailRecord->part = nullptr;
   detailRecord = nullptr;
}

void TSShapePart::setSizeCutoffs(const F32* cutoffs, S32 count)
{
   // The poly-count cache is dropped along with the cutoffs because it was sized by the old detail
   // count; getPolyCount rebuilds it on its next call.
   delete[] mSizeCutoffs;
   delete[] mPolyCounts;
   mSizeCutoffs = nullptr;
   mPolyCounts = nullptr;
   mNumDetails = 0;
   // A null array or a count of 0 or less leaves the part without cutoffs, so selectCurrentDetail
   // defers to the instance again.
   if (!cutoffs || count <= 0) return;
   mSizeCutoffs = new F32[count];
   std::memcpy(mSizeCutoffs, cutoffs, sizeof(F32) * U32(count));
   mNumDetails = count;
}

void TSShapePart::breakShape(TSShapeInstance* instance, Vector<TSShapePart*>& parts)
{
   const TSShape* shape = instance ? instance->getShape() : nullptr;
   // With no instance, no sub-shape or an empty first sub-shape, parts is left unchanged.
   if (!shape || shape->numSubShapes <= 0 || shape->subShapeNumNodes[0] <= 0) return;
   // Parts already in the vector before this call are never touched; filtering and bounds work
   // only from firstNew on.
   const U32 firstNew = parts.size();

   // Depth first: a node's own objects, then its children. Parents come
   // before their children in a read shape, so the tree has no cycle; the
   // stack holds at most one entry per node.
   Vector<S32> stack;
   stack.push_back(shape->subShapeFirstNode[0]);
   while (stack.size())
   {
      const S32 node = stack.last();
      stack.pop_back();
      // A child or first-node index outside the node array is dropped instead of being walked.
      if (node < 0 || node >= shape->numNodes) continue;
      for (S32 o = shape->nodes[node].firstObject; o >= 0 && o < shape->numObjects;
           o = shape->objects[o].nextSibling)
         parts.push_back(new TSShapePart(instance, o));
      // Children go on the stack last first, so the first child is walked next.
      const U32 mark = stack.size();
      for (S32 c = shape->nodes[node].firstChild; c >= 0 && c < shape->numNodes;
           c = shape->nodes[c].nextSibling)
         stack.push_back(c);
      // Reverses only the children just pushed. Example: children 3, 5, 7 are pushed as [3, 5, 7]
      // and become [7, 5, 3], so the next pop yields 3. The loop swaps from both ends toward the
      // middle.
      for (U32 i = mark, j = stack.size(); i + 1 < j; i++, j--)
      {
         const S32 t = stack[i];
         stack[i] = stack[j - 1];
         stack[j - 1] = t;
      }
   }

   // Parts of invisible objects hold nothing: they are deleted.
   U32 kept = firstNew;
   // Compacts in place and keeps the order of the surviving parts; kept never passes i.
   for (U32 i = firstNew; i < parts.size(); i++)
   {
      if (parts[i]->mMeshObjects.size() == 0)
      {
         delete parts[i];
         continue;
      }
      parts[kept++] = parts[i];
   }
   // Drops the stale tail that compaction left behind.
   parts.setSize(kept);
   for (U32 i = firstNew; i < parts.size(); i++)
      parts[i]->updateBounds();
}

void TSShapePart::addObject(S32 objectIndex)
{
   // No instance or an object index outside the instance's objects adds nothing.
   if (!mInstance || objectIndex < 0 || objectIndex >= S32(mInstance->mMeshObjects.size())) return;
   TSShapeInstance::MeshObjectInstance& obj = mInstance->mMeshObjects[objectIndex];
   // Objects under 1% visibility are left out, which leaves breakShape's part for them empty.
   if (obj.visibility < 0.01f) return;
   mMeshObjects.push_back(&obj);

   const TSShape* shape = mInstance->getShape();
   const S32 decalCount = S32(mInstance->mDecalObjects.size());
   // The decal chain is bounded by the decal count: links come from the file.
   S32 steps = 0;
   for (S32 d = shape->objects[objectIndex].firstDecal; d >= 0 && d < decalCount && steps < decalCount;
        d = shape->decals[d].nextSibling, steps++)
   {
      TSShapeInstance::DecalObjectInstance& decal = mInstance->mDecalObjects[d];
      // Decals with a negative frame are not shown and are not kept.
      if (decal.frame >= 0) mDecalObjects.push_back(&decal);
   }
}

void TSShapePart::updateBounds()
{
   // Publishing detail 0 at full intra detail fills the node transforms for the current pose; it
   // must be paired with the clearRenderState below.
   mInstance->publishRenderState(0, 1.0f, nullptr);
   // Starts inverted so the first mesh box sets both corners. With no detail-0 mesh the box stays
   // inverted, the center comes out as 0 and the radius is about 1.7e31.
   mBounds.min.set(1e31f, 1e31f, 1e31f);
   mBounds.max.set(-1e31f, -1e31f, -1e31f);
   const MatrixF identity(true);
   for (TSShapeInstance::MeshObjectInstance* obj : mMeshObjects)
   {
      // Bounds always use the finest mesh, whatever detail is current.
      TSMesh* mesh = obj->getMesh(0);
      if (!mesh) continue;
      // A node index outside the instance's transforms falls back to the identity.
      const MatrixF* mat = obj->nodeIndex >= 0 && obj->nodeIndex < S32(mInstance->mNodeTransforms.size())
                               ? &mInstance->mNodeTransforms[obj->nodeIndex]
                               : &identity;
      Box3F box;
      mesh->computeBounds(*mat, box, obj->frame);
      mBounds.min.setMin(box.min);
      mBounds.max.setMax(box.max);
   }
   mInstance->clearRenderState();
   // Example: a box from (0,0,0) to (2,2,2) gives center (1,1,1) and radius sqrt(3), about 1.732,
   // half the diagonal.
   mCenter = (mBounds.min + mBounds.max) * 0.5f;
   mRadius = (mBounds.max - mCenter).len();
}

S32 TSShapePart::selectCurrentDetail(F32 distance)
{
   // Without cutoffs the instance chooses. That also changes the instance's own current detail,
   // and the part copies both the detail and the intra detail.
   if (!mSizeCutoffs)
   {
      mInstance->selectCurrentDetail(distance);
      mCurrentDetail = mInstance->getCurrentDetail();
      mIntraDetail = mInstance->getCurrentIntraDetail();
      return mCurrentDetail;
   }
   // Pixel size comes from the whole shape's radius, not the part's, scaled by the pixel scale and
   // the global detail adjustment.
   const F32 pixels = dglProjectRadius(distance, mInstance->getShape()->radius) * dglGetPixelScale() *
                      TSShapeInstance::smDetailAdjust;
   mCurrentDetail = -1;
   // Picks the first cutoff the pixel size exceeds; mIntraDetail is left as it was. Example:
   // cutoffs {100, 40, 10} with 50 pixels give detail 1, and 5 pixels give -1, which render then
   // ignores.
   for (S32 i = 0; i < mNumDetails; i++)
      if (pixels > mSizeCutoffs[i])
      {
         mCurrentDetail = i;
         break;
      }
   return mCurrentDetail;
}

S32 TSShapePart::getPolyCount(S32 detail)
{
   // The counts are computed once and cached until setSizeCutoffs clears them.
   if (!mPolyCounts)
   {
      if (!mSizeCutoffs)
      {
         // Without cutoffs the detail count is the shape's smallest visible detail plus one, or 0
         // when that index is -1.
         const S32 smallest = mInstance->getShape()->smallestVisibleDL;
         mNumDetails = smallest >= 0 ? smallest + 1 : 0;
      }
      // At least one element, so a shape with no details still gets a non-null array and is not
      // recounted.
      mPolyCounts = new S32[mNumDetails > 0 ? mNumDetails : 1];
      for (S32 k = 0; k < mNumDetails; k++)
      {
         mPolyCounts[k] = 0;
         for (TSShapeInstance::MeshObjectInstance* obj : mMeshObjects)
            if (TSMesh* mesh = obj->getMesh(k)) mPolyCounts[k] += mesh->getNumPolys();
      }
   }
   if (detail < 0 || detail >= mNumDetails) return 0;
   return mPolyCounts[detail];
}

// ---- drawing

namespace
{
// Short name for the process-wide render state that publishRenderState and selectTexturingMethods
// fill in.
TSShapeRenderState& rs = gTSRenderState;
} // namespace

void TSShapePart::render(S32 od)
{
   // A negative detail, as selectCurrentDetail returns below the last cutoff, draws nothing.
   if (od < 0 || !mInstance) return;
   TSMaterialList* materials = mInstance->getMaterialList();
   // The part's detail is an object detail; the node transforms and
   // switches are those of the instance's first detail.
   mInstance->publishRenderState(0, mIntraDetail, nullptr);
   // Sets the detail, environment and fog methods that choose the extra passes below.
   mInstance->selectTexturingMethods(od, mIntraDetail);
   TSMesh::beginMaterials();
   // Clears the record of the pushed node transform so the first object pushes its own; each
   // tsPopNodeTransform after a loop pops the last one pushed.
   rs.currentPushed = nullptr;
   for (TSShapeInstance::MeshObjectInstance* obj : mMeshObjects)
      obj->render(od, materials);
   tsPopNodeTransform();
   TSMesh::endMaterials();

   // The extra passes run only when selectTexturingMethods chose two-pass methods, and each
   // repeats the objects over the first pass.
   if (rs.detailMethod == TSShapeRenderState::DetailMapTwoPass)
   {
      TSMesh::beginDetailMapPass();
      for (TSShapeInstance::MeshObjectInstance* obj : mMeshObjects)
         obj->renderDetailMap(od, materials);
      tsPopNodeTransform();
      TSMesh::endDetailMapPass();
   }
   if (rs.environmentMethod == TSShapeRenderState::EnvironmentMapTwoPass)
   {
      TSMesh::beginEnvironmentMapPass();
      for (TSShapeInstance::MeshObjectInstance* obj : mMeshObjects)
         obj->renderEnvironmentMap(od, materials);
      tsPopNodeTransform();
      TSMesh::endEnvironmentMapPass();
   }

   // Decals are drawn only when the part has some, decals are globally on, and translucent drawing
   // is not being skipped.
   if (mDecalObjects.size() && TSShapeInstance::smDrawDecals && !rs.skipTranslucent)
   {
      tsBeginDecals();
      for (TSShapeInstance::DecalObjectInstance* decal : mDecalObjects)
         decal->render(od, materials);
      tsPopNodeTransform();
      tsEndDecals();
   }

   if (rs.fogMethod == TSShapeRenderState::FogTwoPass)
   {
      tsBeginFogPass();
      for (TSShapeInstance::MeshObjectInstance* obj : mMeshObjects)
         obj->renderFog(od, materials);
      tsEndFogPass();
   }
   // Pairs with the publishRenderState at the top; every path that passes the first check reaches
   // it.
   mInstance->clearRenderState();
}
