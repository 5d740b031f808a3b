/*
 * Holds the render state of one view and draws what objects queue in it. It keeps the base frustum
 * and viewport, a frustum and viewport per zone, and fog bands worked out from the camera's height
 * and the fog volumes. Objects hand images to insertRenderImage during traversal, and those images
 * go into opaque, plane-sorted, point-sorted, first and other lists. renderCurrentImages then
 * sorts the lists, builds a BSP tree from the plane images, drops the point images into its
 * leaves, and draws opaque, first, tree and other images in that order. The state owns its queued
 * images and child states and deletes them.
 */
#include "sceneGraph/sceneState.h"

#include "dgl/dglMatrix.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneObject.h"
#include "sceneGraph/sgUtil.h"

#include <algorithm>
#include <cmath>

// ---- SceneRenderImage ---------------------------------------------------------

SceneRenderImage::SceneRenderImage()
    : object(nullptr), translucent(false), drawFirstOnTie(false), spareFlag(false), sortType(SortDefault),
      plane(0.0f, 0.0f, 1.0f, 0.0f), polyArea(0.0f), pointDist(0.0f), textureSortKey(0), link(nullptr)
{
   for (Point3F& p : poly)
      p.set(0.0f, 0.0f, 0.0f);
}

SceneRenderImage::~SceneRenderImage() {}

// ---- SceneState -----------------------------------------------------------------

namespace
{
// Deletes each owned image and empties the list; only the destructor uses it.
void deleteImages(Vector<SceneRenderImage*>& images)
{
   for (SceneRenderImage* image : images)
      delete image;
   images.clear();
}

// The object's box as an oriented box in world space: centre and half axes.
void orientedBox(const SceneObject* object, Point3F* centre, Point3F* axes)
{
   const Box3F& box = object->getObjBox();
   const Point3F& scale = object->getScale();
   const MatrixF& toWorld = object->getRenderTransform();
   // The box centre is scaled, then placed by the render transform; e.g. x from 0 to 2 at scale 3
   // gives 3 before the transform.
   Point3F c = box.getCenter();
   c.set(c.x * scale.x, c.y * scale.y, c.z * scale.z);
   toWorld.mulP(c, centre);
   const Point3F half((box.max.x - box.min.x) * 0.5f * scale.x, (box.max.y - box.min.y) * 0.5f * scale.y,
                      (box.max.z - box.min.z) * 0.5f * scale.z);
   // Half extents run along the transform's columns, so any rotation carries over and the box
   // stays oriented rather than axis-aligned.
   axes[0] = toWorld.getColumn(0) * half.x;
   axes[1] = toWorld.getColumn(1) * half.y;
   axes[2] = toWorld.getColumn(2) * half.z;
}
} // namespace

SceneState::SceneState(SceneState* parent, U32 numZones, F64 left, F64 right, F64 bottom, F64 top,
                       F64 nearPlane, F64 farPlane, const RectI& viewport, const Point3F& cameraPosition,
                       const MatrixF& modelview, F32 fogDistance, F32 visibleDistance, const ColorF& fogColor,
                       U32 numFogVolumes, const FogVolume* fogVolumes, const TextureRef& environmentTexture,
                       F32 visFactor)
    : mCameraPosition(cameraPosition), mNearPlane(nearPlane), mFarPlane(farPlane),
      mVisibleDistanceMod(visFactor), mParent(parent), mPortalObject(nullptr), mPortalIndex(0),
      mFogColor(fogColor), mFogDistance(fogDistance), mVisibleDistance(visibleDistance), mFogScale(0.0f),
      mNumFogVolumes(numFogVolumes), mFogVolumes(fogVolumes), mEnvironmentTexture(environmentTexture),
      mFlipCull(false), mTerrainOverride(false), mModelview(modelview)
{
   // Frustum sides are left, right, bottom and top at the near plane. The other zones start closed
   // with an empty frustum and viewport until a traversal opens them.
   mBaseZoneState.render = false;
   mBaseZoneState.frustum[0] = left;
   mBaseZoneState.frustum[1] = right;
   mBaseZoneState.frustum[2] = bottom;
   mBaseZoneState.frustum[3] = top;
   mBaseZoneState.viewport = viewport;
   mBaseZoneState.clipPlanesValid = false;

   mZoneStates.setSize(numZones);
   for (ZoneState& zone : mZoneStates)
   {
      zone.render = false;
      zone.clipPlanesValid = false;
      for (F64& f : zone.frustum)
         f = 0.0;
      zone.viewport.set(0, 0, 0, 0);
   }

   // The fog bands read the camera position and the fog, visible and view-factor distances, so
   // this runs after the initializer list sets them.
   setupFog(numFogVolumes, fogVolumes);

   mOpaqueImages.reserve(128);
   mPlaneImages.reserve(128);
   mPointImages.reserve(128);
   mFirstImages.reserve(32);
   mOtherImages.reserve(32);
   mTranslucentTree.reserve(64);
   // Node 0 is the root of the translucent tree and starts as a lone leaf; insertIntoTree and
   // renderTree both begin there.
   TranslucentNode leaf = {PlaneF(0.0f, 0.0f, 1.0f, 0.0f), nullptr, Leaf, Leaf, nullptr};
   mTranslucentTree.push_back(leaf);
}

SceneState::~SceneState()
{
   // Child states and every queued image are deleted here; the fog volume array is only pointed
   // at.
   for (SceneState* child : mChildStates)
      delete child;
   deleteImages(mOpaqueImages);
   deleteImages(mPlaneImages);
   deleteImages(mPointImages);
   deleteImages(mFirstImages);
   deleteImages(mOtherImages);
}

void SceneState::setupFog(U32 numFogVolumes, const FogVolume* volumes)
{
   // Haze spans fog to visible distance, and mFogScale is the inverse of that span: e.g. fog 100
   // and visible 500 give 1/400. Equal distances would divide by zero, so 1000 is used then.
   mFogScale = mVisibleDistance != mFogDistance ? 1.0f / (mVisibleDistance - mFogDistance) : 1000.0f;
   if (!volumes) numFogVolumes = 0;
   const F32 z = mCameraPosition.z;

   // Above the camera, upwards from the first volume not wholly below it.
   U32 i = 0;
   // Volumes are walked in array order as rising heights. Those with a top at or below the camera
   // are skipped.
   while (i < numFogVolumes && !(z < volumes[i].maxHeight))
      i++;
   F32 prev = z;
   for (; i < numFogVolumes; i++)
   {
      const FogVolume& v = volumes[i];
      // A gap below the next volume becomes a clear band with factor 0. E.g. camera at 10 and
      // volume 30..50 give a clear band of 20 and a fog band of 20. With the camera at 40 in that
      // volume, only a fog band of 10 is added.
      if (prev < v.minHeight)
      {
         mPositiveFogBands.push_back({false, v.minHeight - prev, 0.0f, v.color});
         prev = v.minHeight;
      }
      mPositiveFogBands.push_back(
          {true, v.maxHeight - prev, v.percentage / (mVisibleDistanceMod * v.visibleDistance), v.color});
      prev = v.maxHeight;
   }

   // Below the camera, downwards from the last volume not wholly above it.
   S32 k = S32(numFogVolumes) - 1;
   // Mirrors the upward pass: it starts from the last volume whose bottom lies below the camera
   // and measures depths downward.
   while (k >= 0 && !(z > volumes[k].minHeight))
      k--;
   prev = z;
   for (; k >= 0; k--)
   {
      const FogVolume& v = volumes[k];
      if (prev > v.maxHeight)
      {
         mNegativeFogBands.push_back({false, prev - v.maxHeight, 0.0f, v.color});
         prev = v.maxHeight;
      }
      mNegativeFogBands.push_back(
          {true, prev - v.minHeight, v.percentage / (mVisibleDistanceMod * v.visibleDistance), v.color});
      prev = v.minHeight;
   }
}

void SceneState::insertRenderImage(SceneRenderImage* image)
{
   // Opaque images ignore sortType here; it only orders them later.
   if (!image->translucent)
      mOpaqueImages.push_back(image);
   else if (image->sortType == SceneRenderImage::SortByPlane)
      mPlaneImages.push_back(image);
   else if (image->sortType == SceneRenderImage::SortByPoint)
      mPointImages.push_back(image);
   else if (image->sortType == SceneRenderImage::SortBeforeSorted)
      mFirstImages.push_back(image);
   else
      mOtherImages.push_back(image);
}

void SceneState::insertTransformPortal(SceneObject* object, U32 zone, const Point3F& point)
{
   mPortalRequests.push_back({object, 0, zone, point, true});
}

void SceneState::setPortal(SceneObject* object, U32 index)
{
   // While a portal is set, renderCurrentImages clips its drawing by that portal's plane.
   mPortalObject = object;
   mPortalIndex = index;
}

void SceneState::setupClipPlanes(ZoneState& zone)
{
   // Frustum values lie at the near plane, and far/near moves them to the far plane, with y
   // forward and z up. E.g. near 0.1, far 1000 and left -0.05 give -500.
   const F32 ratio = F32(mFarPlane / mNearPlane);
   const F32 farY = F32(mFarPlane);
   Point3F leftTop(F32(zone.frustum[0]) * ratio, farY, F32(zone.frustum[3]) * ratio);
   Point3F leftBottom(F32(zone.frustum[0]) * ratio, farY, F32(zone.frustum[2]) * ratio);
   Point3F rightTop(F32(zone.frustum[1]) * ratio, farY, F32(zone.frustum[3]) * ratio);
   Point3F rightBottom(F32(zone.frustum[1]) * ratio, farY, F32(zone.frustum[2]) * ratio);
   // The corners are in camera space; the inverse modelview takes them to world space, where
   // planes through the camera are built.
   MatrixF toWorld = mModelview;
   toWorld.fullInverse();
   toWorld.mulP(leftTop);
   toWorld.mulP(leftBottom);
   toWorld.mulP(rightTop);
   toWorld.mulP(rightBottom);
   SGUtil::planesFromCorners(zone.clipPlanes, mCameraPosition, leftTop, leftBottom, rightTop, rightBottom);
   // Planes are built lazily, on the first isObjectRendered call that reaches this zone.
   zone.clipPlanesValid = true;
}

bool SceneState::isObjectRendered(const SceneObject* object)
{
   // An object counts as rendered when any of its zones is open and its oriented box is not wholly
   // behind any of that zone's five clip planes.
   for (const ObjectReference* ref = object->getZoneReferences(); ref; ref = ref->nextForObject)
   {
      // Zone references beyond this state's zone count are skipped.
      if (ref->zone >= mZoneStates.size()) continue;
      ZoneState& zone = mZoneStates[ref->zone];
      if (!zone.render) continue;
      if (!zone.clipPlanesValid) setupClipPlanes(zone);
      // Infinite bounds pass once one zone is open, without any box test.
      if (object->isGlobalBounds()) return true;
      Point3F centre, axes[3];
      orientedBox(object, &centre, axes);
      bool outside = false;
      // The test is conservative: a box outside only near a frustum corner, behind no single
      // plane, still passes.
      for (U32 p = 0; p < 5 && !outside; p++)
         outside = zone.clipPlanes[p].whichSideOfBox(centre, axes[0], axes[1], axes[2]) == PlaneF::Back;
      if (!outside) return true;
   }
   return false;
}

void SceneState::loadProjection(const F64* frustum, const RectI& viewport)
{
   // Sets the frustum at this state's near and far planes, keeping ortho mode, and leaves the
   // matrix mode on modelview.
   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   dglSetFrustum(frustum[0], frustum[1], frustum[2], frustum[3], mNearPlane, mFarPlane, dglIsOrtho());
   glMatrixMode(GL_MODELVIEW);
   dglSetViewport(viewport);
}

void SceneState::setupBaseProjection()
{
   loadProjection(mBaseZoneState.frustum, mBaseZoneState.viewport);
}

void SceneState::setupZoneProjection(U32 zone)
{
   if (zone >= mZoneStates.size()) return;
   loadProjection(mZoneStates[zone].frustum, mZoneStates[zone].viewport);
}

void SceneState::setupObjectProjection(const SceneObject* object)
{
   // Starting inverted lets the first open zone set each side. Left and bottom take the minimum,
   // right and top the maximum, which gives the union of the open zones' frustums.
   F64 frustum[4] = {1e10, -1e10, 1e10, -1e10};
   RectI viewport;
   bool first = true;
   for (const ObjectReference* ref = object->getZoneReferences(); ref; ref = ref->nextForObject)
   {
      if (ref->zone >= mZoneStates.size() || !mZoneStates[ref->zone].render) continue;
      const ZoneState& zone = mZoneStates[ref->zone];
      frustum[0] = getMin(frustum[0], zone.frustum[0]);
      frustum[1] = getMax(frustum[1], zone.frustum[1]);
      frustum[2] = getMin(frustum[2], zone.frustum[2]);
      frustum[3] = getMax(frustum[3], zone.frustum[3]);
      if (first)
         viewport = zone.viewport;
      else
      {
         // Viewports are joined into the smallest rectangle around both: (0,0,100,100) and
         // (50,20,100,100) give (0,0,150,120).
         const S32 x0 = getMin(viewport.point.x, zone.viewport.point.x);
         const S32 y0 = getMin(viewport.point.y, zone.viewport.point.y);
         const S32 x1 =
             getMax(viewport.point.x + viewport.extent.x, zone.viewport.point.x + zone.viewport.extent.x);
         const S32 y1 =
             getMax(viewport.point.y + viewport.extent.y, zone.viewport.point.y + zone.viewport.extent.y);
         viewport.set(x0, y0, x1 - x0, y1 - y0);
      }
      first = false;
   }
   // Callers only ask for objects isObjectRendered accepted.
   if (first) return;
   loadProjection(frustum, viewport);
}

F32 SceneState::getHaze(F32 distance) const
{
   // Between the two distances haze is 1 - t*t, with t running from -1 to 0, so it rises fast and
   // then levels off. E.g. fog 100, visible 500 and distance 300 give t -0.5 and haze 0.75.
   if (distance <= mFogDistance) return 0.0f;
   if (distance > mVisibleDistance) return 1.0f;
   const F32 t = (distance - mFogDistance) * mFogScale - 1.0f;
   return 1.0f - t * t;
}

F32 SceneState::getFog(F32 distance, F32 dz) const
{
   // The sight line's height change dz picks the bands on its side of the camera. Each band takes
   // the share of distance that matches its share of height: with distance 100, dz 50 and a first
   // band 10 deep, that band takes 20, leaving 80 and dz 40. Past the last band nothing more is
   // added.
   const Vector<FogBand>* bands = &mPositiveFogBands;
   if (dz < 0.0f)
   {
      bands = &mNegativeFogBands;
      dz = -dz;
   }
   F32 sum = 0.0f;
   for (const FogBand& band : *bands)
   {
      // The ray ends inside this band, so all remaining distance counts here; dz 0 always stops at
      // the first band.
      if (dz < band.depth)
      {
         if (band.isFog) sum += distance * band.factor;
         break;
      }
      const F32 part = distance * (band.depth / dz);
      if (band.isFog) sum += part * band.factor;
      distance -= part;
      dz -= band.depth;
   }
   return sum;
}

// Makes the same walk as getFog but writes one colour per fog band crossed, with the band's fog
// amount as alpha. Bands past capacity are dropped, and the count written is returned.
U32 SceneState::getFogs(F32 distance, F32 dz, ColorF* out, U32 capacity) const
{
   const Vector<FogBand>* bands = &mPositiveFogBands;
   if (dz < 0.0f)
   {
      bands = &mNegativeFogBands;
      dz = -dz;
   }
   U32 count = 0;
   for (const FogBand& band : *bands)
   {
      if (dz < band.depth)
      {
         if (band.isFog && count < capacity)
            out[count++] = ColorF(band.color.red, band.color.green, band.color.blue, distance * band.factor);
         break;
      }
      const F32 part = distance * (band.depth / dz);
      if (band.isFog && count < capacity)
         out[count++] = ColorF(band.color.red, band.color.green, band.color.blue, part * band.factor);
      distance -= part;
      dz -= band.depth;
   }
   return count;
}

F32 SceneState::getHazeAndFog(F32 distance, F32 dz) const
{
   // Past the visible distance the result is fully fogged; otherwise haze and band fog add and
   // clamp at 1.
   if (distance > mVisibleDistance) return 1.0f;
   return getMin(getHaze(distance) + getFog(distance, dz), 1.0f);
}

bool SceneState::bandsVisible(const Vector<FogBand>& bands, F32 d, F32 haze, F32 nearDist, F32 farDist) const
{
   // With no bands on that side the box counts as visible, whatever the haze.
   if (bands.empty()) return true;
   const FogBand& b0 = bands[0];
   const FogBand* last = &b0;
   if (b0.isFog)
   {
      if (nearDist < b0.depth)
      {
         if (haze + d * b0.factor < 1.0f) return true;
      }
      else if (farDist < b0.depth)
         return false;
   }
   else
   {
      // The box begins inside the clear first band, so it can be seen; the second band is tested
      // only beyond it.
      if (nearDist < b0.depth) return true;
      if (bands.size() < 2) return true;
      const FogBand& b1 = bands[1];
      const F32 s = b0.depth + b1.depth;
      if (nearDist <= s)
      {
         if (d * (b1.factor / nearDist * (nearDist - b0.depth)) + haze < 1.0f) return true;
      }
      else if (farDist < s)
         return false;
      last = &b1;
   }
   // After the first one or two bands, the slanted path through the last band considered decides,
   // or haze alone when farDist is not positive.
   if (farDist <= 0.0f) return haze < 1.0f;
   return haze + std::sqrt(d * d + farDist * farDist - nearDist * nearDist) * (last->depth / farDist) *
                     last->factor <
          1.0f;
}

bool SceneState::isBoxFogVisible(F32 d, F32 top, F32 bottom) const
{
   const F32 haze = getHaze(d);
   const F32 c = mCameraPosition.z;
   // The camera's height against the box decides the side. Above the box the downward bands are
   // used, with near c - top and far c - bottom, and below it the upward bands.
   if (c > top) return bandsVisible(mNegativeFogBands, d, haze, c - top, c - bottom);
   if (c < bottom) return bandsVisible(mPositiveFogBands, d, haze, bottom - c, top - c);

   // The camera is within the box's height range.
   if (mPositiveFogBands.empty() || mNegativeFogBands.empty()) return true;
   const FogBand& up = mPositiveFogBands[0];
   if (!up.isFog || haze + d * up.factor < 1.0f) return true;
   const F32 above = top - c;
   if (above > up.depth && haze + std::sqrt(above * above + d * d) * (up.depth / above) * up.factor < 1.0f)
      return true;
   const FogBand& down = mNegativeFogBands[0];
   const F32 below = c - bottom;
   if (below < down.depth) return false;
   return haze + std::sqrt(d * d + below * below) * (down.depth / below) * down.factor < 1.0f;
}

void SceneState::setImageRefPoint(const SceneObject* object, SceneRenderImage* image) const
{
   const Point3F& scale = object->getScale();
   Point3F p;
   // The camera is taken into unscaled object space, clamped to the object box, and placed back in
   // world space. E.g. object-space x 10 at scale 2 gives 5, which clamps to 1 and scales back to
   // 2.
   object->getRenderWorldTransform().mulP(mCameraPosition, &p);
   p.set(p.x / scale.x, p.y / scale.y, p.z / scale.z);
   p = object->getObjBox().closestPoint(p);
   p.set(p.x * scale.x, p.y * scale.y, p.z * scale.z);
   object->getRenderTransform().mulP(p, &image->poly[0]);
}

// ---- drawing ----------------------------------------------------------------------

void SceneState::insertIntoTree(SceneRenderImage* image, U32 index, bool own)
{
   for (;;)
   {
      // A leaf reached here becomes a node split by the image's plane, with two new leaves
      // appended. It keeps the image only when this side owns it.
      if (mTranslucentTree[index].front == Leaf)
      {
         const U32 base = mTranslucentTree.size();
         // The array grows 16 at a time by itself; straddling planes can
         // add thousands of nodes.
         if (base + 2 > mTranslucentTree.capacity())
            mTranslucentTree.reserve(mTranslucentTree.capacity() * 2);
         // The node is fetched only after the reserve, since reserving can move the array; base
         // and base+1 become its children.
         TranslucentNode& node = mTranslucentTree[index];
         node.plane = image->plane;
         node.front = base;
         node.back = base + 1;
         node.planeImage = own ? image : nullptr;
         const TranslucentNode leaf = {PlaneF(0.0f, 0.0f, 1.0f, 0.0f), nullptr, Leaf, Leaf, nullptr};
         mTranslucentTree.push_back(leaf);
         mTranslucentTree.push_back(leaf);
         return;
      }
      const TranslucentNode& node = mTranslucentTree[index];
      // The image's points are counted on or in front of the node plane. All in front or all
      // behind descends one child. A straddling image goes down both sides, and the side with the
      // larger signed sum owns it, while the other side only splits by its plane.
      U32 front = 0;
      F32 sum = 0.0f;
      for (const Point3F& p : image->poly)
      {
         const F32 dist = node.plane.distToPlane(p);
         sum += dist;
         if (dist >= 0.0f) front++;
      }
      const U32 frontChild = node.front, backChild = node.back;
      if (front == 4)
      {
         index = frontChild;
         own = true;
      }
      else if (front == 0)
      {
         index = backChild;
         own = true;
      }
      else
      {
         const bool frontOwns = sum >= 0.0f;
         insertIntoTree(image, frontChild, frontOwns);
         index = backChild;
         own = !frontOwns;
      }
   }
}

void SceneState::renderTree(U32 index)
{
   const TranslucentNode node = mTranslucentTree[index];
   if (node.front == Leaf)
   {
      Vector<SceneRenderImage*> images;
      for (SceneRenderImage* image = node.imageList; image; image = image->link)
      {
         // Leaf images draw farthest first by squared distance from poly[0] to the camera; on a
         // tie, drawFirstOnTie images go first.
         image->pointDist = (image->poly[0] - mCameraPosition).lenSquared();
         images.push_back(image);
      }
      std::sort(images.begin(), images.end(),
                [](const SceneRenderImage* a, const SceneRenderImage* b)
                {
                   if (a->pointDist != b->pointDist) return a->pointDist > b->pointDist;
                   return a->drawFirstOnTie && !b->drawFirstOnTie;
                });
      for (SceneRenderImage* image : images)
         image->object->renderObject(this, image);
      return;
   }
   // Back to front: the side away from the camera draws first, then the node's plane image, then
   // the camera's side.
   const bool cameraInFront = node.plane.distToPlane(mCameraPosition) >= 0.0f;
   renderTree(cameraInFront ? node.back : node.front);
   if (node.planeImage) node.planeImage->object->renderObject(this, node.planeImage);
   renderTree(cameraInFront ? node.front : node.back);
}

void SceneState::renderCurrentImages()
{
   // Opaque images group by sortType, then by texture key, so images sharing a key draw one after
   // another.
   std::sort(mOpaqueImages.begin(), mOpaqueImages.end(),
             [](const SceneRenderImage* a, const SceneRenderImage* b)
             {
                if (a->sortType != b->sortType) return a->sortType < b->sortType;
                return a->textureSortKey < b->textureSortKey;
             });
   std::sort(mPointImages.begin(), mPointImages.end(),
             [](const SceneRenderImage* a, const SceneRenderImage* b)
             { return a->textureSortKey < b->textureSortKey; });
   // Largest plane images go in first, so the biggest polygons split the tree nearest its root.
   std::sort(mPlaneImages.begin(), mPlaneImages.end(),
             [](const SceneRenderImage* a, const SceneRenderImage* b) { return a->polyArea > b->polyArea; });

   for (SceneRenderImage* image : mPlaneImages)
      insertIntoTree(image, 0, true);
   // Point images never split the tree; their reference point only picks the leaf whose list they
   // join.
   for (SceneRenderImage* image : mPointImages)
   {
      U32 index = 0;
      while (mTranslucentTree[index].front != Leaf)
      {
         const TranslucentNode& node = mTranslucentTree[index];
         index = node.plane.distToPlane(image->poly[0]) >= 0.0f ? node.front : node.back;
      }
      image->link = mTranslucentTree[index].imageList;
      mTranslucentTree[index].imageList = image;
   }

   // The clip plane is flipped when mFlipCull is set. It is specified before mModelview is loaded,
   // so GL takes it in the modelview current at this call.
   if (mPortalObject)
   {
      PlaneF plane;
      mPortalObject->getPortalPlane(mPortalIndex, &plane);
      if (mFlipCull) plane = PlaneF(-plane.x, -plane.y, -plane.z, -plane.d);
      const GLdouble equation[4] = {plane.x, plane.y, plane.z, plane.d};
      glClipPlane(GL_CLIP_PLANE0, equation);
      glEnable(GL_CLIP_PLANE0);
   }

   glMatrixMode(GL_MODELVIEW);
   // The caller's modelview is saved and restored around all drawing.
   glPushMatrix();
   dglLoadMatrix(mModelview);

   for (SceneRenderImage* image : mOpaqueImages)
      image->object->renderObject(this, image);
   for (SceneRenderImage* image : mFirstImages)
      image->object->renderObject(this, image);
   renderTree(0);
   for (SceneRenderImage* image : mOtherImages)
      image->object->renderObject(this, image);

   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   if (mPortalObject) glDisable(GL_CLIP_PLANE0);
}
