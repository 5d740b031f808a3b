/*
 * Reads interior sub-objects from a level's stream and implements the mirror, which the scene
 * graph treats as a transform portal. readISO picks a subclass from the stored key and lets its
 * readBody fill the fields. clone binds a copy to a placed InteriorInstance, whose transform and
 * scale the getSOTransform and getSOScale helpers supply to every later step. setupTransforms
 * builds a reflection matrix from the plane of the mirror's first surface, and prepRenderImage
 * files the portal at a point just in front of the centroid. computePortalFrustum narrows the view
 * to the mirror's outlines; openPortal stamps the mirror's pixels into the stencil and pushes
 * their depth to the far plane; closePortal blends the mirror's own textured, light-mapped
 * surfaces over those pixels and clears the stencil.
 */
#include "interior/interiorSubObject.h"

#include "console/console.h"
#include "core/stream.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLightmaps.h"
#include "platform/platformGL.h"
#include "sceneGraph/objectTypes.h"
#include "console/consoleDoc.h"

namespace
{
// Mirror surfaces closer to the camera than this show nothing.
const F32 kMirrorCameraMin = 0.005f;
// How far in front of the mirror its portal point lies.
const F32 kPortalPointOffset = 0.01f;
} // namespace

// ---- InteriorSubObject ---------------------------------------------------------------------

InteriorSubObject* InteriorSubObject::readISO(Stream& stream, bool& ok)
{
   U32 key = 0;
   // A short stream sets ok false here, before any object is made.
   ok = stream.read(&key);
   if (!ok) return nullptr;
   InteriorSubObject* object = nullptr;
   // Only the mirror key maps to a class. Any other key returns null with ok still true from the
   // key read, which tells an unknown key apart from a short stream.
   if (key == MirrorSubObjectKey)
      object = new MirrorSubObject;
   else
   {
      // The level keeps a null entry that every user skips.
      Con::errorf("Bad key in subObject stream!");
      return nullptr;
   }
   // A failed body read deletes the object, so the caller never receives a half-filled one.
   ok = object->readBody(stream);
   if (!ok)
   {
      delete object;
      return nullptr;
   }
   return object;
}

const MatrixF& InteriorSubObject::getSOTransform() const
{
   // Static so the returned reference stays valid. It serves the unowned copy read with the file.
   static const MatrixF identity(true);
   return mInteriorInstance ? mInteriorInstance->getTransform() : identity;
}

Point3F InteriorSubObject::getSOScale() const
{
   return mInteriorInstance ? mInteriorInstance->getScale() : Point3F(1, 1, 1);
}

// ---- MirrorSubObject -----------------------------------------------------------------------

ImplementConsoleClass(MirrorSubObject);
ConsoleClassDoc(MirrorSubObject, "A mirror inside a building: a run of the building's surfaces that shows "
                                 "the scene reflected. Created from the .dif file, not by scripts.");

// mReflection starts as the identity, so an owner with no usable plane draws the scene
// unreflected.
MirrorSubObject::MirrorSubObject() : mReflection(true)
{
   mTypeMask = TypeMasks::StaticObjectType;
}

bool MirrorSubObject::readBody(Stream& stream)
{
   // Fields are read in file order. The && chain stops at the first failed read and leaves the
   // later fields at their defaults.
   return stream.read(&detailLevel) && stream.read(&zone) && stream.read(&alphaLevel) &&
          stream.read(&surfaceCount) && stream.read(&surfaceStart) && stream.read(&centroid.x) &&
          stream.read(&centroid.y) && stream.read(&centroid.z);
}

InteriorSubObject* MirrorSubObject::clone(InteriorInstance* instance) const
{
   // Only the fields read from the file are copied. mReflectionReady stays false and mOutlines
   // empty, so the clone builds its own reflection on its first prepRenderImage.
   MirrorSubObject* copy = new MirrorSubObject;
   copy->detailLevel = detailLevel;
   copy->zone = zone;
   copy->alphaLevel = alphaLevel;
   copy->centroid = centroid;
   copy->surfaceCount = surfaceCount;
   copy->surfaceStart = surfaceStart;
   copy->mInteriorInstance = instance;
   return copy;
}

bool MirrorSubObject::getMirrorPlane(PlaneF* plane) const
{
   const Interior* level = mInteriorInstance ? mInteriorInstance->getDetailLevel(detailLevel) : nullptr;
   // The mirror plane is the plane of the first surface in the run.
   if (!level || surfaceStart >= level->surfaces.size()) return false;
   const Interior::Surface& surface = level->surfaces[surfaceStart];
   // The range check masks the index with PlaneIndexMask, while getPlane is given the full index.
   if ((surface.planeIndex & Interior::PlaneIndexMask) >= level->planes.size()) return false;
   *plane = level->getPlane(surface.planeIndex);
   return true;
}

void MirrorSubObject::setupTransforms()
{
   // The flag is set before the plane lookup, so a mirror with no plane keeps the identity and is
   // not rebuilt every frame.
   mReflectionReady = true;
   mReflection.identity();
   PlaneF plane;
   if (!getMirrorPlane(&plane)) return;
   const MatrixF& toWorld = getSOTransform();
   const Point3F scale = getSOScale();

   // For a plane n·x + d = 0 with unit n, the point -d·n lies on it; plane (0,0,1,-2) gives p =
   // (0,0,2). It is then scaled and placed like any level point.
   Point3F p(plane.x * -plane.d, plane.y * -plane.d, plane.z * -plane.d);
   p.convolve(scale);
   toWorld.mulP(p);
   // The normal goes through the placement as a normal: divided by the
   // scale, turned, and made unit again, so a scaled building still
   // reflects at unit strength.
   Point3F n(plane.x, plane.y, plane.z);
   // With any zero scale component the division is skipped and the normal is only turned.
   if (scale.x != 0 && scale.y != 0 && scale.z != 0) n.set(n.x / scale.x, n.y / scale.y, n.z / scale.z);
   toWorld.mulV(n);
   n.normalize();

   const F32 a = n.x, b = n.y, c = n.z;
   // k is the placed plane's distance from the origin along n. Reflecting across n·x = k gives x'
   // = x − 2(n·x − k)n: the linear part I − 2nnᵀ below and the translation 2kn. With n = (0,0,1)
   // and k = 2, r(2,2) = −1 and the origin maps to (0,0,4).
   const F32 k = a * p.x + b * p.y + c * p.z;
   MatrixF& r = mReflection;
   r(0, 0) = 1 - 2 * a * a;
   r(0, 1) = -2 * a * b;
   r(0, 2) = -2 * a * c;
   r(1, 0) = -2 * a * b;
   r(1, 1) = 1 - 2 * b * b;
   r(1, 2) = -2 * b * c;
   r(2, 0) = -2 * a * c;
   r(2, 1) = -2 * b * c;
   r(2, 2) = 1 - 2 * c * c;
   r.setPosition(Point3F(2 * a * k, 2 * b * k, 2 * c * k));
}

void MirrorSubObject::noteTransformChange()
{
   // The reflection depends on the owner's placement, so every move rebuilds it.
   setupTransforms();
}

U32 MirrorSubObject::getSceneZone() const
{
   // Without an owner the mirror reports scene zone 0.
   if (!mInteriorInstance) return 0;
   const U32 first = mInteriorInstance->getFirstManagedZone();
   // When the owner manages scene zones, interior zone z maps to first + z − 1; first = 10 and
   // zone 3 give 12. Interior zone 0 falls through to the owner's first zone reference.
   if (first != 0xFFFFFFFFu && zone != 0) return first + zone - 1;
   const ObjectReference* ref = mInteriorInstance->getZoneReferences();
   return ref ? ref->zone : 0;
}

SceneRenderImage* MirrorSubObject::prepRenderImage(SceneState* state, const Point3F& cameraPoint)
{
   // The reflection is built lazily on the first frame after a clone.
   if (!mReflectionReady) setupTransforms();
   PlaneF plane;
   if (!getMirrorPlane(&plane)) return nullptr;
   // The test is in interior space: a camera behind the mirror, or within kMirrorCameraMin in
   // front of it, gets no image and no portal.
   if (plane.distToPlane(cameraPoint) < kMirrorCameraMin) return nullptr;

   SubObjectRenderImage* image = new SubObjectRenderImage;
   image->object = this;
   image->sortType = SceneRenderImage::SortDefault;
   image->detailLevel = detailLevel;

   // The point is moved along the plane normal before scale and placement, so it sits on the
   // mirror's front side.
   Point3F point = centroid + Point3F(plane.x, plane.y, plane.z) * kPortalPointOffset;
   point.convolve(getSOScale());
   getSOTransform().mulP(point);
   // The portal is filed in the zone the mirror is seen from, which getSceneZone works out.
   state->insertTransformPortal(this, getSceneZone(), point);
   return image;
}

void MirrorSubObject::transformPortalModelview(U32, const MatrixF& oldModelview, MatrixF* newModelview)
{
   // Old modelview times the reflection: geometry is mirrored in world space before the old view
   // applies.
   newModelview->mul(oldModelview, mReflection);
}

void MirrorSubObject::transformPortalPosition(U32, Point3F* position)
{
   mReflection.mulP(*position);
}

void MirrorSubObject::getPortalPlane(U32, PlaneF* plane)
{
   PlaneF local;
   // When no plane is found, the plane z = 0 is used, so the output is always written.
   if (!getMirrorPlane(&local)) local = PlaneF(0, 0, 1, 0);
   transformPlaneByMatrix(getSOTransform(), getSOScale(), local, plane);
}

bool MirrorSubObject::computePortalFrustum(U32, const F64* oldFrustum, F64 nearPlane, F64 farPlane,
                                           const RectI& oldViewport, F64* newFrustum, RectI* newViewport,
                                           bool flipCull)
{
   const Interior* level = mInteriorInstance ? mInteriorInstance->getDetailLevel(detailLevel) : nullptr;
   if (!level) return false;
   // mOutlines is a member, so its storage is reused between frames; it is rebuilt on every call.
   mOutlines.clear();
   Vector<U32> outline;
   // Surfaces past the end of the level's list are skipped instead of read.
   for (U32 i = 0; i < surfaceCount && surfaceStart + i < level->surfaces.size(); i++)
   {
      outline.clear();
      level->getSurfaceOutline(surfaceStart + i, outline);
      SGUtil::PortalPolygon polygon;
      polygon.numPoints = 0;
      // Outline points beyond MaxPortalPoints and indices past the point list are dropped; the
      // polygon keeps those that fit.
      for (U32 index : outline)
         if (polygon.numPoints < SGUtil::MaxPortalPoints && index < level->points.size())
            polygon.points[polygon.numPoints++] = level->points[index].point;
      mOutlines.push_back(polygon);
   }
   // With no outlines there is nothing to fit the frustum to, and the portal is refused.
   if (mOutlines.empty()) return false;
   MatrixF modelview;
   dglGetModelview(modelview);
   MatrixF placed;
   // modelview × placement × scale maps level-space outline points into eye space.
   placed.mul(modelview, getSOTransform());
   placed.scale(getSOScale());
   return SGUtil::fitFrustumToWindings(oldFrustum, oldViewport, mOutlines.address(), mOutlines.size(), placed,
                                       newFrustum, newViewport, flipCull, nearPlane, farPlane);
}

void MirrorSubObject::pushPlacement() const
{
   glMatrixMode(GL_MODELVIEW);
   // The matching glPopMatrix is at the end of openPortal and closePortal.
   glPushMatrix();
   MatrixF placed = getSOTransform();
   dglMultMatrix(placed);
   const Point3F scale = getSOScale();
   glScalef(scale.x, scale.y, scale.z);
}

void MirrorSubObject::openPortal(U32, SceneState* state, SceneState*)
{
   const Interior* level = mInteriorInstance ? mInteriorInstance->getDetailLevel(detailLevel) : nullptr;
   if (!level || level->points.empty()) return;
   // The zone's projection is set before drawing, so the stencil marks land where the zone sees
   // the mirror.
   state->setupZoneProjection(getSceneZone());
   pushPlacement();

   glClearStencil(0);
   glStencilMask(~0u);
   // Stencil is cleared to 0 over the whole buffer with every bit writable; only the mirror's
   // pixels become 1 below.
   glClear(GL_STENCIL_BUFFER_BIT);
   glEnable(GL_STENCIL_TEST);
   glEnableClientState(GL_VERTEX_ARRAY);
   // The stride skips each PaddedPoint's padding, so the level's point array feeds GL directly and
   // windings index into it.
   glVertexPointer(3, GL_FLOAT, sizeof(Interior::PaddedPoint), level->points.address());

   auto drawSurfaces = [&]()
   {
      for (U32 i = 0; i < surfaceCount && surfaceStart + i < level->surfaces.size(); i++)
      {
         const Interior::Surface& s = level->surfaces[surfaceStart + i];
         // A surface whose winding run would read past the windings array is skipped.
         if (s.windingStart + s.windingCount > level->windings.size()) continue;
         glDrawElements(GL_TRIANGLE_STRIP, s.windingCount, GL_UNSIGNED_INT, &level->windings[s.windingStart]);
      }
   };
   // The mirror's pixels get stencil 1.
   glStencilFunc(GL_ALWAYS, 1, ~0u);
   // REPLACE writes the reference 1 wherever a mirror fragment passes the depth test.
   glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
   drawSurfaces();

   // Push the depth behind the mirror back to the far plane.
   glDepthRange(1, 1);
   // With ALWAYS and depth range (1,1), every mirror pixel gets far-plane depth, even over nearer
   // depth. Colour writes are off and the stencil limits this to pixels marked 1.
   glDepthFunc(GL_ALWAYS);
   glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
   glStencilFunc(GL_EQUAL, 1, ~0u);
   glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
   drawSurfaces();

   glDepthFunc(GL_LESS);
   glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
   glDepthRange(0, 1);
   glDisableClientState(GL_VERTEX_ARRAY);
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   // The draw state is reset after the matrix pop.
   dglSetCanonicalState();
}

void MirrorSubObject::closePortal(U32, SceneState*, SceneState*)
{
   const Interior* level = mInteriorInstance ? mInteriorInstance->getDetailLevel(detailLevel) : nullptr;
   if (!level || level->points.empty())
   {
      // With no level or no points nothing is drawn, but the stencil test is still turned off.
      glDisable(GL_STENCIL_TEST);
      return;
   }
   pushPlacement();
   glEnableClientState(GL_VERTEX_ARRAY);
   glVertexPointer(3, GL_FLOAT, sizeof(Interior::PaddedPoint), level->points.address());
   glStencilFunc(GL_EQUAL, 1, ~0u);
   // Drawing passes only where the stencil is 1, and ZERO resets each drawn pixel to 0.
   glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);

   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   MaterialList* materials = mInteriorInstance->getMaterialList(detailLevel);
   // The owner's material list comes first; the level's own list is the fallback.
   if (!materials) materials = level->materialList;
   // Alarm light maps are used only when the owner is in alarm and the level has them.
   const Vector<U8>& mapIndices = mInteriorInstance->inAlarmState() && level->hasAlarmLightMaps
                                      ? level->alarmLightMapIndices
                                      : level->normalLightMapIndices;
   const S32 slot = mInteriorInstance->getLightMapSlot();
   // A negative light-map slot falls back to item 0.
   const U32 item = slot < 0 ? 0 : U32(slot);
   // The vertex alpha is the file's alphaLevel. Blending with it lets the reflected image show
   // through the mirror's own surface.
   glColor4f(1, 1, 1, alphaLevel);
   for (U32 i = 0; i < surfaceCount && surfaceStart + i < level->surfaces.size(); i++)
   {
      const U32 index = surfaceStart + i;
      const Interior::Surface& s = level->surfaces[index];
      if (s.windingStart + s.windingCount > level->windings.size()) continue;
      // Unit 0: the base texture through the surface's texture planes.
      glActiveTextureARB(GL_TEXTURE0_ARB);
      U32 base = 0;
      // A texture index outside the material list binds texture 0.
      if (materials && s.textureIndex < materials->size())
         base = materials->getMaterial(s.textureIndex).getGLName();
      glBindTexture(GL_TEXTURE_2D, base);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      // Object-linear generation takes texture coordinates from the surface's planes in level
      // space, so the windings need no texture arrays.
      if (s.texMappingIndex < level->texMappings.size())
      {
         const Interior::TexMapping& t = level->texMappings[s.texMappingIndex];
         const GLfloat planeS[4] = {t.planeS.x, t.planeS.y, t.planeS.z, t.planeS.d};
         const GLfloat planeT[4] = {t.planeT.x, t.planeT.y, t.planeT.z, t.planeT.d};
         glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
         glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
         glTexGenfv(GL_S, GL_OBJECT_PLANE, planeS);
         glTexGenfv(GL_T, GL_OBJECT_PLANE, planeT);
         glEnable(GL_TEXTURE_GEN_S);
         glEnable(GL_TEXTURE_GEN_T);
      }
      // Unit 1: the building's light map, modulated.
      glActiveTextureARB(GL_TEXTURE1_ARB);
      U32 map = 0;
      // A store key of −1, a missing index or a failed lookup leaves light map 0 bound.
      if (level->lightMapStoreKey != -1 && index < mapIndices.size())
         if (TextureObject* texture =
                 InteriorLightMapStore::getLightMap(U32(level->lightMapStoreKey), mapIndices[index], item))
            map = texture->texGLName;
      glBindTexture(GL_TEXTURE_2D, map);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      if (index < level->lightMapMappings.size())
      {
         // Light-map planes are indexed by surface index, not by texMappingIndex.
         const Interior::TexMapping& t = level->lightMapMappings[index];
         const GLfloat planeS[4] = {t.planeS.x, t.planeS.y, t.planeS.z, t.planeS.d};
         const GLfloat planeT[4] = {t.planeT.x, t.planeT.y, t.planeT.z, t.planeT.d};
         glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
         glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
         glTexGenfv(GL_S, GL_OBJECT_PLANE, planeS);
         glTexGenfv(GL_T, GL_OBJECT_PLANE, planeT);
         glEnable(GL_TEXTURE_GEN_S);
         glEnable(GL_TEXTURE_GEN_T);
      }
      glDrawElements(GL_TRIANGLE_STRIP, s.windingCount, GL_UNSIGNED_INT, &level->windings[s.windingStart]);
   }

   glDisableClientState(GL_VERTEX_ARRAY);
   // Both units are reset, unit 0 last, so unit 0 is active afterwards.
   for (GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE0_ARB})
   {
      glActiveTextureARB(unit);
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
      glDisable(GL_TEXTURE_2D);
   }
   glDisable(GL_BLEND);
   // The depth function is left as LEQUAL.
   glDepthFunc(GL_LEQUAL);
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glDisable(GL_STENCIL_TEST);
}
