// Drawing a shape instance: the cross-fade between two details, the draw of
// one detail (image-list frames, texturing methods, objects, extra passes,
// decals, fog), the render state the meshes read, and the fog texture.

#include "shapes/tsShapeRender.h"

#include <cmath>

#include "console/console.h"
#include "dgl/dglMatrix.h"
#include "dgl/gBitmap.h"
#include "platform/platformGL.h"
#include "shapes/tsDecalMesh.h"
#include "shapes/tsLastDetail.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsMesh.h"
#include "shapes/tsMeshRender.h"
#include "shapes/tsShapeInstance.h"
#include "shapes/tsSkinMesh.h"

// Shared state for the draw in progress: the shape instance fills it in publishRenderState and
// selectTexturingMethods, and mesh drawing code reads it; the file-local alias rs names the same
// object.
TSShapeRenderState gTSRenderState;
F32 objectFade = 1.0f;
bool gTSRenderingSmall = false;

namespace
{
TSShapeRenderState& rs = gTSRenderState;

// What the fog texture holds; negative until it is first written.
F32 sFogColourWritten[3] = {-1.0f, -1.0f, -1.0f};
// Set back to -1 whenever setupFog makes a new bitmap, so the next comparison with a real amount
// differs and the alpha channel gets written.
F32 sFogAmountWritten = -1.0f;

// Texture coordinates generated for one decal draw.
Vector<Point2F> sDecalCoords;
// Fog state kept over the decals (which draw without fog).
S32 sFogMethodBeforeDecals = TSShapeRenderState::NoFog;
// tsBeginDecals saves these and tsEndDecals puts them back, so begin/end calls must pair up and
// must not nest, or the second begin overwrites the saved values.
F32 sFogAlphaBeforeDecals = 1.0f;

// Reads the console preference on every call, so changing it takes effect at the next detail draw.
bool multitextureOn()
{
   return gGLState.multitextureSupported && !Con::getBoolVariable("$pref::OpenGL::disableARBMultitexture");
}

bool combineOn()
{
   return gGLState.texEnvCombineSupported && !Con::getBoolVariable("$pref::OpenGL::disableEXTTexEnvCombine");
}


// Objects on the same node share one push of their node transform.
void makeCurrent(const MatrixF* transform)
{
   // Consecutive objects on the same node get the same pointer into nodeTransforms, so only the
   // first pushes. Any other transform pops the previous push before pushing its own. A null
   // transform leaves the object in the shape's own matrix. Callers clear rs.currentPushed before
   // a loop and call tsPopNodeTransform after it, so each push is popped exactly once.
   if (transform == rs.currentPushed) return;
   tsPopNodeTransform();
   if (!transform) return;
   glPushMatrix();
   dglMultMatrix(const_cast<MatrixF&>(*transform));
   rs.currentPushed = transform;
}

// Null for objects with a negative node index, and for every object when no transforms have been
// published.
const MatrixF* nodeTransformOf(const TSShapeInstance::ObjectInstance& object)
{
   return object.nodeIndex >= 0 && rs.nodeTransforms ? &rs.nodeTransforms[object.nodeIndex] : nullptr;
}

void pushMeshScale()
{
   // Push and pop both test rs.meshScaleOn, so the flag must not change between a pushMeshScale
   // and its popMeshScale.
   if (!rs.meshScaleOn) return;
   glPushMatrix();
   glScalef(rs.meshScale, rs.meshScale, rs.meshScale);
}

void popMeshScale()
{
   if (rs.meshScaleOn) glPopMatrix();
}

// The objects of sub-shape ss drawn under the skip switches: [start, end).
void objectRange(const TSShape& shape, S32 ss, S32& start, S32& end)
{
   // Example: first 2, five objects, first translucent 5 gives [2,7) normally, [5,7) with
   // skipOpaque, [2,5) with skipTranslucent and the empty [5,5) with both. With no translucent
   // table, every object counts as opaque. The result is clamped to [0, numObjects].
   start = end = 0;
   if (ss < 0 || ss >= shape.numSubShapes) return;
   const S32 first = shape.subShapeFirstObject[ss];
   const S32 translucent = shape.subShapeFirstTranslucentObject ? shape.subShapeFirstTranslucentObject[ss]
                                                                : first + shape.subShapeNumObjects[ss];
   start = rs.skipOpaque ? translucent : first;
   end = rs.skipTranslucent ? translucent : first + shape.subShapeNumObjects[ss];
   if (start < 0) start = 0;
   if (end > shape.numObjects) end = shape.numObjects;
}

// Ignores the skip switches; the detail-map and environment-map passes use this range.
void allObjects(const TSShape& shape, S32 ss, S32& start, S32& end)
{
   start = end = 0;
   if (ss < 0 || ss >= shape.numSubShapes) return;
   start = shape.subShapeFirstObject[ss];
   end = start + shape.subShapeNumObjects[ss];
   if (end > shape.numObjects) end = shape.numObjects;
}

// The material in slot takes the texture of the material at frame.
void showImageListFrame(TSMaterialList* list, S32 slot, S32 frame)
{
   // Both indices are bounds-checked against the list, and a frame equal to its slot needs no
   // copy.
   if (!list || slot < 0 || frame < 0 || U32(slot) >= list->size() || U32(frame) >= list->size()) return;
   if (slot == frame) return;
   list->getMaterial(U32(slot)) = list->getMaterial(U32(frame));
}

} // namespace

// ---- pieces shared with shape parts

void tsPopNodeTransform()
{
   // Does nothing when nothing is pushed, so it can follow any loop.
   if (!gTSRenderState.currentPushed) return;
   glPopMatrix();
   gTSRenderState.currentPushed = nullptr;
}

void tsBeginDecals()
{
   // Decals draw clockwise-front with a polygon offset of -2 so they pass the depth test over the
   // surface they lie on. Environment and detail methods are switched off, and the current
   // material is reset to NoMaterial so the first decal sets up its own.
   glEnable(GL_CULL_FACE);
   glFrontFace(GL_CW);
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_NORMAL_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glEnable(GL_POLYGON_OFFSET_FILL);
   glPolygonOffset(-2.0f, -2.0f);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
   glDepthMask(GL_TRUE);
   gTSRenderState.environmentMethod = TSShapeRenderState::NoEnvironmentMap;
   gTSRenderState.detailMethod = TSShapeRenderState::NoDetailMap;
   gTSRenderState.baseUnit = 0;
   gTSMeshState.currentMaterialIndex = TSDrawPrimitive::NoMaterial;
   sFogMethodBeforeDecals = gTSRenderState.fogMethod;
   sFogAlphaBeforeDecals = gTSMeshState.fogAlphaFactor;
   gTSRenderState.fogMethod = TSShapeRenderState::FogTwoPass;
}

// Restores what tsBeginDecals saved and sets the front face back to counter-clockwise.
void tsEndDecals()
{
   gTSRenderState.fogMethod = sFogMethodBeforeDecals;
   gTSMeshState.fogAlphaFactor = sFogAlphaBeforeDecals;
   glDisable(GL_CULL_FACE);
   glFrontFace(GL_CCW); // other renderers cull with the default winding
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_NORMAL_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisable(GL_POLYGON_OFFSET_FILL);
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
}

namespace
{
bool sLitBeforeFog = false;
} // namespace

void tsBeginFogPass()
{
   // Lighting is recorded so tsEndFogPass turns it back on only if it was on. The fog colour is
   // drawn blended with fogAmount as its alpha. currentPushed is cleared without a pop, so the
   // caller must already have popped its node transform.
   sLitBeforeFog = glIsEnabled(GL_LIGHTING) != 0;
   glDisable(GL_LIGHTING);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glEnableClientState(GL_VERTEX_ARRAY);
   glColor4f(gTSRenderState.fogColour[0], gTSRenderState.fogColour[1], gTSRenderState.fogColour[2], gTSRenderState.fogAmount);
   gTSRenderState.currentPushed = nullptr;
}

void tsEndFogPass()
{
   // Pops the last object's node transform and sets the blend function back to GL_ONE, GL_ZERO.
   tsPopNodeTransform();
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_GEN_S);
   glDisable(GL_TEXTURE_GEN_T);
   glDisable(GL_TEXTURE_2D);
   glBlendFunc(GL_ONE, GL_ZERO);
   glDisableClientState(GL_VERTEX_ARRAY);
   if (sLitBeforeFog) glEnable(GL_LIGHTING);
}

// ---- fading entry

void TSShapeInstance::render(const Point3F* objectScale)
{
   // Worked case with aIn 0.2 and aOut 0.1: intra 0.4 (over 0.3) draws only this detail. Intra
   // 0.25 draws the next detail at base*(0.3-0.25)/0.2 = 0.25*base, then this one at base. Intra
   // 0.05 draws the next detail first, then this one at base*0.05/0.1 = 0.5*base.
   const S32 d = mCurrentDetail;
   if (d < 0 || !mShape || d >= mShape->numDetails) return;
   gGLState.metricsBin = 3;

   const F32 i = mCurrentIntraDetail;
   const F32 aIn = mShape->alphaIn ? mShape->alphaIn[d] : 0.0f;
   const F32 aOut = mShape->alphaOut ? mShape->alphaOut[d] : 0.0f;
   const F32 base = mAlphaAlways ? mAlphaAlwaysValue : 1.0f;
   // The next detail takes part in a fade only if it exists and has a positive size.
   const bool nextShows = d + 1 < mShape->numDetails && mShape->details[d + 1].size > 0.0f;

   if (i > aIn + aOut)
      render(d, i, objectScale);
   else if (i > aOut)
   {
      // Fading in the next detail (aIn > 0 here, since i > aOut).
      if (nextShows)
      {
         setAlphaAlways(base * (aIn + aOut - i) / aIn);
         render(d + 1, 0.0f, objectScale);
      }
      setAlphaAlways(base);
      render(d, i, objectScale);
   }
   else
   {
      // Fading out this one; a zero fade-out range leaves it whole.
      if (nextShows) render(d + 1, 0.0f, objectScale);
      setAlphaAlways(aOut > 0.0f ? base * i / aOut : base);
      render(d, i, objectScale);
      setAlphaAlways(base);
   }
   gGLState.metricsBin = 0;
}

// ---- one detail

void TSShapeInstance::render(S32 dl, F32 intraDL, const Point3F* objectScale)
{
   if (dl < 0 || !mShape || dl >= mShape->numDetails) return;
   const TSShape& shape = *mShape;
   const S32 ss = shape.details[dl].subShapeNum;
   const S32 od = shape.details[dl].objectDetailNum;

   // Morphs the vertices of this detail's drawn objects; clearRenderState on every exit below
   // undoes this and releases the node transforms.
   publishRenderState(dl, intraDL, objectScale);

   // A negative sub-shape marks a billboard detail, drawn only when translucent objects are not
   // skipped.
   if (ss < 0)
   {
      TSLastDetail* billboard =
          dl < S32(shape.billboardDetails.size()) ? shape.billboardDetails[dl] : nullptr;
      if (billboard && !rs.skipTranslucent)
         billboard->render(mAlphaAlways ? mAlphaAlwaysValue : 1.0f, rs.fogOn);
      // Nothing was morphed; this lets the override texture go now.
      clearRenderState();
      return;
   }
   if (ss >= shape.numSubShapes)
   {
      clearRenderState();
      return;
   }

   // Each image-list material copies its current frame's material into its slot before any mesh
   // reads the list.
   for (const ImageListFrame& ifl : mIflMaterialInstances)
      if (ifl.iflMaterial && ifl.frame >= 0)
         showImageListFrame(mMaterialList, ifl.iflMaterial->materialSlot,
                            ifl.iflMaterial->firstFrame + ifl.frame);

   // Must come before the meshes draw, since they read the chosen methods and texture units from
   // rs.
   selectTexturingMethods(dl, intraDL);
   TSMesh::beginMaterials();

   S32 start, end;
   objectRange(shape, ss, start, end);
   // Cleared so the first object pushes its node transform.
   rs.currentPushed = nullptr;
   for (S32 o = start; o < end; o++)
      mMeshObjects[o].render(od, mMaterialList);
   tsPopNodeTransform();
   TSMesh::endMaterials();

   // The extra passes cover every object of the sub-shape, not only the range left by the skip
   // switches.
   S32 first, last;
   allObjects(shape, ss, first, last);
   if (rs.detailMethod == TSShapeRenderState::DetailMapTwoPass)
   {
      TSMesh::beginDetailMapPass();
      for (S32 o = first; o < last; o++)
         mMeshObjects[o].renderDetailMap(od, mMaterialList);
      tsPopNodeTransform();
      TSMesh::endDetailMapPass();
   }
   if (rs.environmentMethod == TSShapeRenderState::EnvironmentMapTwoPass)
   {
      TSMesh::beginEnvironmentMapPass();
      for (S32 o = first; o < last; o++)
         mMeshObjects[o].renderEnvironmentMap(od, mMaterialList);
      tsPopNodeTransform();
      TSMesh::endEnvironmentMapPass();
   }

   // Decals are drawn only in a draw that includes translucent objects, and the loop also stops at
   // the end of mDecalObjects.
   if (smDrawDecals && !rs.skipTranslucent && shape.subShapeNumDecals && shape.subShapeNumDecals[ss] > 0)
   {
      tsBeginDecals();
      const S32 firstDecal = shape.subShapeFirstDecal[ss];
      for (S32 k = firstDecal; k < firstDecal + shape.subShapeNumDecals[ss] && k < S32(mDecalObjects.size());
           k++)
         mDecalObjects[k].render(od, mMaterialList);
      tsPopNodeTransform();
      tsEndDecals();
   }

   // The fog pass covers the same skip-filtered range as the main draw.
   if (rs.fogMethod == TSShapeRenderState::FogTwoPass)
   {
      tsBeginFogPass();
      for (S32 o = start; o < end; o++)
         mMeshObjects[o].renderFog(od, mMaterialList);
      tsEndFogPass();
   }

   TSMesh::endMaterials();
   clearRenderState();
}

// ---- render state

void TSShapeInstance::publishRenderState(S32 dl, F32 intraDL, const Point3F* objectScale)
{
   // Copies the instance's per-draw settings into the shared state, including the node transforms
   // that skin meshes read. Morph buffers are sized from the shape even for an out-of-range
   // detail. Only objects in the skip-filtered range are morphed, which matches what
   // clearRenderState restores.
   rs.detail = dl;
   rs.intraDetail = intraDL;
   rs.objectScale = objectScale;
   rs.alwaysAlpha = mAlphaAlways;
   rs.alwaysAlphaValue = mAlphaAlways ? mAlphaAlwaysValue : 1.0f;
   rs.meshScaleOn = mMeshScaleOn;
   rs.meshScale = mMeshScale;
   rs.overrideTexture = mOverrideTexture;
   rs.overrideTextureOn = mOverrideTextureOn;
   rs.nodeTransforms = mNodeTransforms.address();
   TSSkinMesh::smNodeTransforms = rs.nodeTransforms;
   if (!mShape) return;
   tsSizeMorphBuffers(mShape->mMergeBufferSize);
   if (dl < 0 || dl >= mShape->numDetails) return;
   const S32 ss = mShape->details[dl].subShapeNum;
   const S32 od = mShape->details[dl].objectDetailNum;
   S32 start, end;
   objectRange(*mShape, ss, start, end);
   for (S32 o = start; o < end; o++)
      morphVertices(mMeshObjects[o].getMesh(od));
}

void TSShapeInstance::clearRenderState()
{
   // Uses rs.detail from the last publishRenderState, so it must run before another detail is
   // published.
   rs.nodeTransforms = nullptr;
   TSSkinMesh::smNodeTransforms = nullptr;
   rs.overrideTexture = TextureRef();
   const S32 dl = rs.detail;
   if (!mShape || dl < 0 || dl >= mShape->numDetails) return;
   const S32 ss = mShape->details[dl].subShapeNum;
   const S32 od = mShape->details[dl].objectDetailNum;
   S32 start, end;
   objectRange(*mShape, ss, start, end);
   // Backwards, so meshes sharing arrays get their first saved values last.
   for (S32 o = end - 1; o >= start; o--)
      restoreMorphedVertices(mMeshObjects[o].getMesh(od));
}

void TSShapeInstance::selectTexturingMethods(S32 dl, F32 intraDL)
{
   // With skins turned into objects, the environment map stops at half the smallest visible detail
   // index.
   const S32 bound =
       mShape && mShape->mSkinsAreObjects ? mShape->smallestVisibleDL / 2 : mMaxEnvironmentMapDL;
   const bool wantEnvironment =
       dl <= bound && mEnvironmentMapOn && mEnvironmentMap && mEnvironmentMapAlpha > 0.01f;
   const bool wantDetail = dl <= mMaxDetailMapDL;
   const bool wantFog = rs.fogOn;

   // Example: at the last detail that has a detail map and intra 0.3, alpha is 0.6; past intra
   // 0.5, or at any lower detail, it is 1.
   rs.detailMapAlpha = (dl < mMaxDetailMapDL || intraDL > 0.5f) ? 1.0f : 2.0f * intraDL;
   rs.environmentMapAlpha = mEnvironmentMapAlpha * ((dl < bound || intraDL > 0.5f) ? 1.0f : 2.0f * intraDL);
   rs.environmentMapGLName = wantEnvironment ? mEnvironmentMap.getGLName() : 0;
   rs.baseUnit = 0;
   rs.environmentUnit = 1;
   rs.detailUnit = 1;
   rs.fogUnit = 1;

   // Without multitexture there is no environment map, and detail and fog can only take extra
   // passes.
   if (!multitextureOn())
   {
      rs.environmentMethod = TSShapeRenderState::NoEnvironmentMap;
      rs.detailMethod = wantDetail && mAllowTwoPassDetailMap ? TSShapeRenderState::DetailMapTwoPass
                                                             : TSShapeRenderState::NoDetailMap;
      rs.fogMethod = wantFog ? TSShapeRenderState::FogTwoPass : TSShapeRenderState::NoFog;
   }
   else if (!combineOn())
   {
      rs.environmentMethod = wantEnvironment && mAllowTwoPassEnvironmentMap
                                 ? TSShapeRenderState::EnvironmentMapTwoPass
                                 : TSShapeRenderState::NoEnvironmentMap;
      rs.detailMethod = wantDetail && mAllowTwoPassDetailMap ? TSShapeRenderState::DetailMapTwoPass
                                                             : TSShapeRenderState::NoDetailMap;
      rs.fogMethod = wantFog ? TSShapeRenderState::FogTwoPass : TSShapeRenderState::NoFog;
   }
   else
   {
      // Units are handed out from unit 1 up. Example with 4 units and an environment map not taken
      // from base alpha: it uses three units, so next becomes 4. A detail map at alpha 1 would
      // need 5 units, so it falls back to two passes if allowed, and fog, also needing 5, falls
      // back to two passes.
      const S32 units = gGLState.maxTextureUnits;
      S32 next = 1; // unit 0 holds the base texture
      if (wantEnvironment && mEnvironmentMapFromBaseAlpha)
      {
         rs.environmentMethod = TSShapeRenderState::EnvironmentMapOneUnit;
         next = 2;
      }
      else if (wantEnvironment && units >= 4)
      {
         rs.environmentMethod = TSShapeRenderState::EnvironmentMapThreeUnits;
         next = 4;
      }
      else if (wantEnvironment && mAllowTwoPassEnvironmentMap)
         rs.environmentMethod = TSShapeRenderState::EnvironmentMapTwoPass;
      else
         rs.environmentMethod = TSShapeRenderState::NoEnvironmentMap;

      rs.detailMethod = TSShapeRenderState::NoDetailMap;
      if (wantDetail)
      {
         // An alpha between 0.9 and 0.99 fits neither of these cases and goes straight to the
         // two-pass choice.
         if (rs.detailMapAlpha > 0.99f && units >= next + 1)
         {
            rs.detailMethod = TSShapeRenderState::DetailMapOneUnit;
            rs.detailUnit = next++;
         }
         else if (rs.detailMapAlpha <= 0.9f && units >= next + 2)
         {
            // Here the detail map takes unit 0 and the base texture moves to unit 1, so the
            // environment unit moves up by one.
            rs.detailMethod = TSShapeRenderState::DetailMapTwoUnits;
            rs.detailUnit = 0;
            rs.baseUnit = 1;
            rs.environmentUnit += 1;
            next += 2;
         }
         else if (mAllowTwoPassDetailMap)
            rs.detailMethod = TSShapeRenderState::DetailMapTwoPass;
      }

      rs.fogMethod = TSShapeRenderState::NoFog;
      if (wantFog)
      {
         // Fog gets a unit only when the environment map is not drawn in an extra pass.
         if (units >= next + 1 && rs.environmentMethod != TSShapeRenderState::EnvironmentMapTwoPass)
         {
            rs.fogMethod = TSShapeRenderState::FogOneUnit;
            rs.fogUnit = next;
         }
         else
            rs.fogMethod = TSShapeRenderState::FogTwoPass;
      }
   }
   // Without an environment map its alpha is set to 1, whatever the fade computed.
   if (rs.environmentMethod == TSShapeRenderState::NoEnvironmentMap) rs.environmentMapAlpha = 1.0f;
}

// ---- fog

void TSShapeInstance::setupFog(F32 fogAmount, const ColorF& fogColour)
{
   // 1/64: fog too faint to show.
   rs.fogOn = fogAmount > 1.0f / 64.0f;

   GBitmap* bitmap = smFogTextureHandle ? smFogTextureHandle->getBitmap() : nullptr;
   bool made = false;
   if (!bitmap)
   {
      // An 8 by 8 texture of one colour. The written values are forgotten so that colour, and
      // alpha if used, are filled in below.
      bitmap = new GBitmap(8, 8, false, GBitmap::RGBA);
      U8* bits = bitmap->getWritableBits();
      for (U32 k = 0; k < 8 * 8 * 4; k++)
         bits[k] = 0;
      made = true;
      sFogColourWritten[0] = sFogColourWritten[1] = sFogColourWritten[2] = -1.0f;
      sFogAmountWritten = -1.0f;
   }

   bool changed = false;
   U8* texels = bitmap->getWritableBits();
   const F32 colour[3] = {fogColour.red, fogColour.green, fogColour.blue};
   // Example: a red component of 0.5 becomes U8(127.5) = 127 in every texel.
   if (colour[0] != sFogColourWritten[0] || colour[1] != sFogColourWritten[1] ||
       colour[2] != sFogColourWritten[2])
   {
      for (U32 k = 0; k < 64; k++)
         for (U32 c = 0; c < 3; c++)
            texels[k * 4 + c] = U8(colour[c] * 255.0f);
      changed = true;
   }
   // Alpha is written only when smFogTexture is set; otherwise the channel keeps its earlier
   // bytes.
   if (smFogTexture && fogAmount != sFogAmountWritten)
   {
      for (U32 k = 0; k < 64; k++)
         texels[k * 4 + 3] = U8(fogAmount * 255.0f);
      sFogAmountWritten = fogAmount;
      changed = true;
   }

   // The new bitmap is handed to the texture manager. If registration fails, the bitmap is freed
   // and the written colour is not recorded, so the next call makes a fresh bitmap and tries
   // again.
   if (made)
   {
      TextureObject* entry = TextureManager::registerKeptTexture("fog_texture", bitmap, true);
      if (entry)
      {
         delete smFogTextureHandle;
         smFogTextureHandle = new TextureRef(entry);
      }
      else
      {
         // No texture manager: nothing to draw it with.
         delete bitmap;
         rs.fogColour[0] = colour[0];
         rs.fogColour[1] = colour[1];
         rs.fogColour[2] = colour[2];
         rs.fogAmount = fogAmount;
         return;
      }
   }
   else if (changed)
      smFogTextureHandle->refresh();

   for (U32 c = 0; c < 3; c++)
      sFogColourWritten[c] = rs.fogColour[c] = colour[c];
   rs.fogAmount = fogAmount;
}

// ---- object draws

void TSShapeInstance::MeshObjectInstance::render(S32 od, TSMaterialList* materials)
{
   // Visibility at or under 0.01 skips the object; over 0.99 draws it whole; anything between
   // draws it faded.
   if (visibility <= 0.01f) return;
   TSMesh* mesh = getMesh(od);
   if (!mesh) return;
   makeCurrent(nodeTransformOf(*this));
   if (visibility > 0.99f)
   {
      pushMeshScale();
      mesh->render(frame, matFrame, materials);
      popMeshScale();
   }
   else
   {
      TSMesh::setFade(visibility);
      mesh->render(frame, matFrame, materials);
      TSMesh::clearFade();
   }
}

void TSShapeInstance::MeshObjectInstance::renderEnvironmentMap(S32 od, TSMaterialList* materials)
{
   if (visibility <= 0.01f) return;
   TSMesh* mesh = getMesh(od);
   if (!mesh) return;
   makeCurrent(nodeTransformOf(*this));
   pushMeshScale();
   TSMesh::drawEnvironmentMap(mesh, frame, materials);
   popMeshScale();
}

void TSShapeInstance::MeshObjectInstance::renderDetailMap(S32 od, TSMaterialList* materials)
{
   if (visibility <= 0.01f) return;
   TSMesh* mesh = getMesh(od);
   if (!mesh || !(mesh->meshType & 0x40000000u)) return;
   makeCurrent(nodeTransformOf(*this));
   pushMeshScale();
   TSMesh::drawDetailMap(mesh, frame, matFrame, materials);
   popMeshScale();
}

void TSShapeInstance::MeshObjectInstance::renderFog(S32 od, TSMaterialList* materials)
{
   if (visibility <= 0.01f) return;
   TSMesh* mesh = getMesh(od);
   if (!mesh) return;
   makeCurrent(nodeTransformOf(*this));
   pushMeshScale();
   TSMesh::drawFog(mesh, frame, materials);
   popMeshScale();
}

// ---- decals

void TSShapeInstance::DecalObjectInstance::render(S32 od, TSMaterialList* materials)
{
   // The decal is skipped when its target object is hidden or its mesh, frame or target data are
   // out of range, since its indices address one frame of the target's vertices.
   if (!targetObject || targetObject->visibility <= 0.01f || !decal || !meshList) return;
   if (od < 0 || od >= decal->numMeshes || frame < 0) return;
   TSMesh* slot = meshList[od];
   if (!slot || slot->getMeshType() != TSMesh::DecalMeshType) return;
   TSDecalMesh& mesh = *static_cast<TSDecalMesh*>(slot);
   TSMesh* target = mesh.targetMesh;
   const S32 f = frame;
   if (!target || f >= mesh.startPrimitive.size() || f >= mesh.texgenS.size() || f >= mesh.texgenT.size())
      return;
   const S32 vpf = target->vertsPerFrame;
   // Example: target frame 2 with 100 vertices per frame uses vertices 200 to 299, so both verts
   // and norms need at least 300 entries.
   const S64 v0 = S64(targetObject->frame) * vpf;
   if (vpf < 1 || targetObject->frame < 0 || v0 + vpf > target->verts.size() ||
       v0 + vpf > target->norms.size())
      return;
   // The decal's indices address the target's frame.
   for (S32 k = 0; k < mesh.indices.size(); k++)
      if (mesh.indices[k] >= vpf) return;

   makeCurrent(nodeTransformOf(*this));
   pushMeshScale();
   const bool turned = target->faceCamera();

   const Point3F* verts = target->verts.address + v0;
   const Point4F& s = mesh.texgenS[f];
   const Point4F& t = mesh.texgenT[f];
   // Only the entries the indices name are computed; each coordinate is the vertex dotted with the
   // frame's plane, plus its w term.
   sDecalCoords.setSize(U32(vpf));
   for (S32 k = 0; k < mesh.indices.size(); k++)
   {
      const Point3F& v = verts[mesh.indices[k]];
      sDecalCoords[mesh.indices[k]].set(s.x * v.x + s.y * v.y + s.z * v.z + s.w,
                                        t.x * v.x + t.y * v.y + t.z * v.z + t.w);
   }
   glVertexPointer(3, GL_FLOAT, 0, verts);
   glNormalPointer(GL_FLOAT, 0, target->norms.address + v0);
   glTexCoordPointer(2, GL_FLOAT, 0, sDecalCoords.address());
   const U32 material = U32(mesh.materialIndex);
   // tsBeginDecals reset the current material, so the first decal always sets up its own.
   if (material != gTSMeshState.currentMaterialIndex) TSMesh::setupMaterial(material, materials);

   // Frame f's primitives run from its start entry to the next frame's start, or to the end of the
   // list for the last frame.
   const S32 firstPrim = mesh.startPrimitive[f];
   const S32 endPrim =
       f + 1 < mesh.startPrimitive.size() ? mesh.startPrimitive[f + 1] : mesh.primitives.size();
   for (S32 p = firstPrim < 0 ? 0 : firstPrim; p < endPrim && p < mesh.primitives.size(); p++)
   {
      const TSDrawPrimitive& prim = mesh.primitives[p];
      if (prim.start < 0 || prim.numElements <= 0 || S32(prim.start) + prim.numElements > mesh.indices.size())
         continue;
      // The top two bits of matIndex are added to GL_TRIANGLES, so 0, 1 and 2 select triangles,
      // strips and fans.
      const GLenum mode = GLenum((prim.matIndex >> 30) + GL_TRIANGLES);
      glDrawElements(mode, prim.numElements, GL_UNSIGNED_SHORT, mesh.indices.address + prim.start);
   }
   // A true result from faceCamera is matched by one glPopMatrix here, before the mesh scale is
   // popped.
   if (turned) glPopMatrix();
   popMeshScale();
}
