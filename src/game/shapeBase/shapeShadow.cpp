/*
 * Implements ShapeShadow. prepare sizes and fades the shadow, builds a light space whose y axis
 * runs along the light, and collects the terrain and interior polygons inside that volume as
 * depth-ordered pieces with texture coordinates. clearBuffer, selectDetail, renderToBuffer and
 * updateBitmap then draw the silhouette into a one-bit buffer and expand it into the shadow's
 * bitmap. render projects that bitmap, or the shared blob, by darkening the receivers. The blob
 * texture and receiver list live while at least one shadow does, and the bit buffer is one static
 * vector. Because these are shared, one shadow's buffer steps must finish before another shadow
 * starts its own.
 */
#include "game/shapeBase/shapeShadow.h"

#include <cmath>

#include "collision/depthSortList.h"
#include "core/shadowMask.h"
#include "dgl/dglMatrix.h"
#include "dgl/gBitmap.h"
#include "lighting/lightManager.h"
#include "lighting/qkDynamicLighting.h"
#include "lighting/qkObjectLighting.h"
#include "lighting/qkShadowTables.h"
#include "platform/platformGL.h"
#include "platform/platformTime.h"
#include "sceneGraph/sceneObject.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

namespace
{
const U32 ReceiverTypes = 4 | 8; // terrain and interiors

// Distance fade rows: threshold, fadeA (tilt), fadeB (length).
const F32 kFadeTable[4][3] = {{0, 0, 0}, {100, 0, 0}, {500, 1, 0.5f}, {1000, 1, 0.7f}};

TextureRef* sBlobTexture = nullptr;
Vector<U32> sShadowBits;
DepthSortList* sReceivers = nullptr;

// Interpolates linearly between the two rows around dist and clamps beyond the ends. For dist 300,
// rows 100 and 500 give k 0.5, so fadeA is 0.5 and fadeB is 0.25. From 1000 on, fadeA is 1 and
// fadeB is 0.7.
void lookupFade(F32 dist, F32* fadeA, F32* fadeB)
{
   if (dist <= kFadeTable[0][0])
   {
      *fadeA = kFadeTable[0][1];
      *fadeB = kFadeTable[0][2];
      return;
   }
   for (U32 i = 1; i < 4; i++)
      if (dist < kFadeTable[i][0])
      {
         const F32 k = (dist - kFadeTable[i - 1][0]) / (kFadeTable[i][0] - kFadeTable[i - 1][0]);
         *fadeA = kFadeTable[i - 1][1] + (kFadeTable[i][1] - kFadeTable[i - 1][1]) * k;
         *fadeB = kFadeTable[i - 1][2] + (kFadeTable[i][2] - kFadeTable[i - 1][2]) * k;
         return;
      }
   *fadeA = kFadeTable[3][1];
   *fadeB = kFadeTable[3][2];
}

// The caller takes ownership of the bitmap it returns.
GBitmap* makeBlobBitmap()
{
   GBitmap* bitmap = new GBitmap(ShapeShadow::BlobSize, ShapeShadow::BlobSize, false, GBitmap::Luminance);
   U8* bits = bitmap->getWritableBits();
   for (S32 row = 0; row < ShapeShadow::BlobSize; row++)
      for (S32 col = 0; col < ShapeShadow::BlobSize; col++)
         bits[row * ShapeShadow::BlobSize + col] = ShapeShadow::blobTexel(col, row);
   return bitmap;
}
} // namespace

F32 ShapeShadow::smDetailLevel = 1.0f;
S32 ShapeShadow::smMaxDetailIndex = 2;
F32 ShapeShadow::smSizeScale = 1.0f;
F32 ShapeShadow::smMinProjectedSize = 6.0f;
F32 ShapeShadow::smTiltFactor = 0.0f;
F32 ShapeShadow::smLengthFactor = 0.0f;
U32 ShapeShadow::smLiveCount = 0;

// A level of 0.5 gives maxDetailIndex 2, sizeScale 0.75, minProjectedSize 7, tiltFactor 0.425 and
// lengthFactor 0.25. Shadows already alive pick these values up on their next prepare.
bool ShapeShadow::setDetailLevel(F32 level)
{
   if (!(level > 0)) level = 0; // NaN too
   if (level > 1) level = 1;
   if (std::fabs(level - smDetailLevel) < 0.001f) return false;
   smDetailLevel = level;
   smMaxDetailIndex = level <= 0.49f ? 3 : 2;
   smSizeScale = (level + 1) * 0.5f;
   smMinProjectedSize = level > 0.7f   ? 6.0f
                        : level > 0.4f ? 7.0f
                        : level > 0.3f ? 8.0f
                        : level > 0.2f ? 9.0f
                                       : 10.0f;
   smTiltFactor = (1 - level) * 0.85f;
   smLengthFactor = (1 - level) * 0.5f;
   return true;
}

// A disc of radius 16 texels centred on (16, 16) that fades linearly in squared distance. The
// centre is 180, and (24, 16) gives r 0.25 and 135. Texels with r above 0.99 are 0.
U8 ShapeShadow::blobTexel(S32 col, S32 row)
{
   const F32 x = F32(col - 16);
   const F32 y = F32(row - 16);
   const F32 r = (x * x + y * y) / 256.0f;
   if (r > 0.99f) return 0;
   return U8(180.0f * (1.0f - r));
}

ShapeShadow::ShapeShadow() : mLightMatrix(true), mInvLightMatrix(true)
{
   // The first shadow creates the shared blob texture and receiver list. The destructor frees them
   // when the last shadow goes.
   if (smLiveCount++ == 0)
   {
      // The texture takes the bitmap, also when no texture manager runs.
      sBlobTexture = new TextureRef(nullptr, makeBlobBitmap(), KeptBitmapTexture, true);
      sReceivers = new DepthSortList;
   }
   qkApplyShadowDetailSize(*this);
}

ShapeShadow::~ShapeShadow()
{
   releaseBitmap();
   if (--smLiveCount == 0)
   {
      delete sBlobTexture;
      sBlobTexture = nullptr;
      delete sReceivers;
      sReceivers = nullptr;
   }
}

void ShapeShadow::releaseBitmap()
{
   // A registered bitmap belongs to its texture.
   mTexture = static_cast<TextureObject*>(nullptr);
   // The bitmap is deleted only when no texture took it. Otherwise dropping mTexture is the only
   // release done here.
   if (mOwnsBitmap) delete mBitmap;
   mBitmap = nullptr;
   mOwnsBitmap = false;
}

// The half-diagonal of the scaled bounds. Bounds of 2 x 2 x 4 at scale 1 give extent (1, 1, 2) and
// a radius of about 2.45.
void ShapeShadow::calcRadius(TSShapeInstance* shape, const Point3F& scale)
{
   const Box3F& b = shape->getShape()->bounds;
   Point3F extent = (b.max - b.min) * 0.5f;
   extent.convolve(scale);
   mRadius = extent.len();
}

// dir must be unit length, which prepare guarantees. When dir is nearly vertical, crossing it with
// +z would give a near-zero x, so +x is used as the reference instead. The columns x, y and z are
// orthonormal, and the origin sits at centre.
void ShapeShadow::buildLightSpace(const Point3F& centre, const Point3F& dir)
{
   const Point3F y = dir;
   const Point3F ref = std::fabs(y.z) < 0.999f ? Point3F(0, 0, 1) : Point3F(1, 0, 0);
   Point3F x = mCross(y, ref);
   x.normalize();
   const Point3F z = mCross(x, y);
   mLightMatrix.identity();
   mLightMatrix.setColumn(0, x);
   mLightMatrix.setColumn(1, y);
   mLightMatrix.setColumn(2, z);
   mLightMatrix.setColumn(3, centre);
   mInvLightMatrix = mLightMatrix;
   mInvLightMatrix.inverse();
}

void ShapeShadow::collectReceivers(F32 r, F32 length)
{
   DepthSortList& list = *sReceivers;
   list.clear();
   // The list clips and sorts in light space, within a box 2r wide, length deep and 2r high.
   list.set(Point3F(2 * r, length, 2 * r), mInvLightMatrix);

   // The volume's box in world space.
   Box3F box(Point3F(-r, 0, -r), Point3F(r, length, r));
   // Turns the light-space box into the world-space bounds that the container query needs.
   mLightMatrix.mul(box);
   gClientContainer.buildPolyList(box, ReceiverTypes, &list);

   mPartitions.clear();
   mPartitionPoints.clear();
   const Point3F corners[4] = {{-r, 0, -r}, {-r, 0, r}, {r, 0, r}, {r, 0, -r}};
   // Cuts the receivers against the square the shadow covers on the y = 0 plane of light space.
   list.depthPartition(corners, mPartitions, mPartitionPoints);

   mPartitionTexCoords.setSize(mPartitionPoints.size());
   mPartitionColours.setSize(mPartitionPoints.size());
   for (U32 i = 0; i < mPartitionPoints.size(); i++)
   {
      const Point3F& p = mPartitionPoints[i];
      // Maps light-space x and z from -r..r onto 0..1; a point at x = r/2 gets u 0.75. Colours are
      // only sized here and are filled by setVertexColours.
      mPartitionTexCoords[i].set((p.x / r + 1) * 0.5f, (p.z / r + 1) * 0.5f);
   }
}

bool ShapeShadow::prepare(const Point3F& scale, const Point3F& centre, Point3F lightDir, F32 length, F32 dist,
                          F32 fade, TSShapeInstance* shape)
{
   // The quality level must match the preference before qkShadowDetailRowFor reads it.
   qkCheckShadowDetailSize(*this);

   F32 maxScale = scale.x;
   if (scale.y > maxScale) maxScale = scale.y;
   if (scale.z > maxScale) maxScale = scale.z;
   if (!(maxScale > 0) || !(mRadius > 0)) return false;
   // Dividing the distance by the largest scale stands in for scaling the radius, which gives the
   // projected radius in pixels.
   const F32 p = dglProjectRadius(dist / maxScale, mRadius) * dglGetPixelScale();
   mProjectedSize = p;
   F32 minimum = smMinProjectedSize;
   if (shape && shape->getShape() && shape->getShape()->smallestVisibleSize > minimum)
      minimum = shape->getShape()->smallestVisibleSize;
   const F32 size = p * smSizeScale;
   if (size < minimum || !(size > 0)) return false;

   // Fade out as the shadow shrinks towards the minimum.
   const F32 ratio = minimum / size;
   // ratio is at most 1 here. A size twice the minimum or more adds no fade, and 1.25 times the
   // minimum gives ratio 0.8 and sizeFade 0.6. The stronger of this and the caller's fade wins,
   // and near the minimum the shadow is dropped.
   const F32 sizeFade = ratio <= 0.5f ? 0.0f : (ratio - 0.5f) * 2.0f;
   if (sizeFade > fade)
   {
      if (sizeFade >= 0.99f) return false;
      fade = sizeFade;
   }

   F32 fadeA, fadeB;
   // Cached receivers are looked up at distance 0, so a rebuild after an empty cache gets no tilt
   // or shortening from distance.
   lookupFade(mReceiversCached ? 0.0f : dist, &fadeA, &fadeB);
   const qkShadowDetailRow& row = qkShadowDetailRowFor(mQualityLevel, p);
   const bool blob = mGeneric || row.generic;

   if (!(mReceiversCached && !mPartitions.empty()))
   {
      // Far shadows lean towards straight down and grow shorter.
      const F32 t = (1 - smTiltFactor) * (1 - fadeA);
      // Pulls z toward -1. With tiltFactor 0 and fadeA 0.5, t is 0.5 and a z of -0.5 becomes -0.75
      // before normalising.
      if (t < 0.99f) lightDir.z = t * lightDir.z - (1 - t);
      if (lightDir.lenSquared() == 0) lightDir.set(0, 0, -1);
      lightDir.normalize();
      const F32 L = (1 - smLengthFactor) * (1 - fadeB) * length;
      const F32 r = blob ? mRadius * 0.4f : mRadius;
      buildLightSpace(centre, lightDir);
      collectReceivers(r, L);
      // Clamped so that a length below 1 cannot give an inverse above 1.
      mInvLength = 1.0f / (L > 1 ? L : 1);
   }
   // Runs even with cached receivers, so fog and opacity changes reach the vertex colours every
   // frame.
   setVertexColours(fade);

   if (mPartitions.empty()) return false;
   mNeedsRender = false;
   if (blob)
   {
      releaseBitmap();
      // With mSize 0, renderToBuffer returns at once and render falls back to the blob texture.
      mSize = 0;
      return true;
   }
   const U32 now = Platform::getVirtualMilliseconds();
   const bool changed = !mBitmap || S32(row.bitmapSize) != mSize || S32(row.bitmapMode) != mMode;
   // Unsigned subtraction keeps the interval check right across a timer wrap. A change of mode
   // alone only forces a redraw, while a change of size also reallocates below.
   if (changed || (!mUpdateOnChangeOnly && now - mLastUpdate >= row.refreshInterval))
   {
      mNeedsRender = true;
      mLastUpdate = now;
      mMode = S32(row.bitmapMode);
   }
   if (!mBitmap || S32(row.bitmapSize) != mSize)
   {
      releaseBitmap();
      mSize = S32(row.bitmapSize);
      mBitmap = new GBitmap(U32(mSize), U32(mSize), false, GBitmap::Luminance);
      // Kept without mips: only level 0 is redrawn, so mips made from the
      // blank bitmap would show stale texels wherever the shadow is
      // minified (far away, or seen at a grazing angle). A texture takes
      // the bitmap; without a texture manager the shadow keeps it, as it
      // still draws into it.
      if (TextureManager::isCreated()) mTexture = TextureRef(nullptr, mBitmap, KeptBitmapTexture, true);
      // When a texture was made, it owns the bitmap and releaseBitmap must not delete it.
      mOwnsBitmap = mTexture.isNull();
   }
   return true;
}

void ShapeShadow::clearBuffer()
{
   // One bit per pixel, 32 pixels per word: mSize 64 gives 4096 bits, or 128 words. The buffer
   // only grows and is shared by every shadow.
   const U32 words = U32(mSize * mSize) / 32;
   if (sShadowBits.size() < words) sShadowBits.setSize(words);
   for (U32 i = 0; i < words; i++)
      sShadowBits[i] = 0;
}

void ShapeShadow::selectDetail(TSShapeInstance* shape, S32 maxDetail)
{
   if (maxDetail < 0) maxDetail = smMaxDetailIndex;
   const S32 detail = shape->selectCurrentDetail2(mProjectedSize);
   // The coarsest detail that is drawn: collision and line-of-sight details
   // (negative sizes) follow the visible ones and are hulls, not the figure.
   const TSShape* data = shape->getShape();
   S32 bound = 0;
   // bound is the index of the last detail whose size is not negative.
   while (bound + 1 < data->numDetails && data->details[bound + 1].size >= 0.0f)
      bound++;
   // Moves a selected detail below index maxDetail to maxDetail, but never past bound. For sizes
   // 100, 50, 20, -1, -1 bound is 2, so with maxDetail 3 detail 0 becomes 2.
   if (detail >= 0 && detail < maxDetail)
      shape->setCurrentDetail(maxDetail < bound ? maxDetail : bound, 1.0f);
}

void ShapeShadow::renderToBuffer(TSShapeInstance* shape, const MatrixF& transform, const Point3F& centre,
                                 const Point3F& scale)
{
   if (!mSize || mRadius <= 0) return;
   // Light space, then buffer pixels with the centre in the middle.
   MatrixF toLight = mInvLightMatrix;
   // Only the rotation is kept, so c is the centre expressed along the light axes.
   toLight.setColumn(3, Point3F(0, 0, 0));
   Point3F c;
   toLight.mulP(centre, &c);
   // k pixels per unit make the shadow's diameter of 2 x mRadius span the buffer: mSize 64 and
   // radius 4 give k = 8. The offset puts the centre at mSize/2 in x and z.
   const F32 k = F32(mSize) / (2 * mRadius);
   MatrixF pixels(true);
   pixels.scale(Point3F(k, k, k));
   pixels.setColumn(3, Point3F(F32(mSize) / 2 - c.x * k, 0, F32(mSize) / 2 - c.z * k));
   MatrixF objectToLight;
   objectToLight.mul(toLight, transform);
   MatrixF mat;
   mat.mul(pixels, objectToLight);
   mat.scale(scale);
   shape->animate();
   // Writes into the shared bits, so clearBuffer must come first for this shadow.
   shape->renderShadow(shape->getCurrentDetail(), mat, mSize, sShadowBits.address());
}

void ShapeShadow::updateBitmap()
{
   if (!mBitmap) return;
   if (mMode == 1)
      blurShadowMask(sShadowBits.address(), U32(mSize), mBitmap->getWritableBits());
   else
      expandShadowMask(U32(mSize), sShadowBits.address(), mBitmap->getWritableBits());
   // Uploads the new texels when a texture owns the bitmap.
   if (!mTexture.isNull()) mTexture.refresh();
}

void ShapeShadow::render()
{
   if (mPartitions.empty()) return;
   const TextureRef& texture = mBitmap ? mTexture : *sBlobTexture;
   const bool lighting = glIsEnabled(GL_LIGHTING);
   glDisable(GL_LIGHTING);
   glPushMatrix();
   // The partition points are in light space.
   dglMultMatrix(mLightMatrix);

   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, texture.getGLName());
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnable(GL_BLEND);
   // GL_MODULATE makes the source the texel times the vertex colour. The receiver is multiplied by
   // one minus that, so a black texel leaves it unchanged.
   glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR); // darkens what is below
   // The shadow does not write depth, and the polygon offset pulls it toward the camera so it does
   // not fight the receiver's depth.
   glDepthMask(GL_FALSE);
   glEnable(GL_POLYGON_OFFSET_FILL);
   glPolygonOffset(-2, -2);

   for (const ClippedPolyList::Poly& poly : mPartitions)
   {
      if (poly.vertexStart + poly.vertexCount > mPartitionPoints.size()) continue;
      glBegin(GL_POLYGON);
      for (U32 i = poly.vertexStart; i < poly.vertexStart + poly.vertexCount; i++)
      {
         const ColorF& c = mPartitionColours[i];
         glColor4f(c.red, c.green, c.blue, c.alpha);
         glTexCoord2f(mPartitionTexCoords[i].x, mPartitionTexCoords[i].y);
         const Point3F& p = mPartitionPoints[i];
         glVertex3f(p.x, p.y, p.z);
      }
      glEnd();
   }

   glDisable(GL_POLYGON_OFFSET_FILL);
   glDepthMask(GL_TRUE);
   glDisable(GL_BLEND);
   // Only GL_LIGHTING is restored to its prior state; the other states are reset to fixed values.
   glBlendFunc(GL_ONE, GL_ZERO);
   glDisable(GL_TEXTURE_2D);
   glColor4f(1, 1, 1, 1);
   glPopMatrix();
   if (lighting) glEnable(GL_LIGHTING);
}

// ---- colours, size preference and direction ---------------------------------------------

F32 ShapeShadow::smShadowOpacity = 1.0f;

void ShapeShadow::setVertexColours(F32 fogAmount)
{
   const F32 k = (1.0f - fogAmount) * 0.5f;
   mPartitionColours.setSize(mPartitionPoints.size());
   for (U32 i = 0; i < mPartitionPoints.size(); i++)
   {
      // With no fog and opacity 1, a point 2 units along the light gets 0.5 x 0.8 = 0.4 in all
      // four channels.
      const F32 c = k * smShadowOpacity * (1.0f - 0.1f * mPartitionPoints[i].y);
      mPartitionColours[i].set(c, c, c, c);
   }
}

void qkApplyShadowDetailSize(ShapeShadow& shadow)
{
   shadow.setQualityLevel(qkClampShadowDetailSize());
}

ShapeShadow& qkCheckShadowDetailSize(ShapeShadow& shadow)
{
   if (shadow.getQualityLevel() != gQkShadowDetailSize) qkApplyShadowDetailSize(shadow);
   return shadow;
}

namespace
{
Point3F normaliseSafe(Point3F v)
{
   const F32 length = v.len();
   // A zero vector yields +z rather than a division by zero.
   if (length == 0.0f) return Point3F(0.0f, 0.0f, 1.0f);
   return v / length;
}

U32 shadowZone(SceneObject* object)
{
   const ObjectReference* ref = object->getZoneReferences();
   // Objects without zone references count as zone 0.
   return ref ? ref->zone : 0;
}

Point3F lightDirectionFor(const LightInfo* light, SceneObject* object, U32 zone)
{
   // Vector and ambient lights give their direction in zone 0 and straight down in any other zone.
   // Other lights point from the light to the object.
   if (light->mType == LightInfo::Vector || light->mType == LightInfo::Ambient)
      return zone != 0 ? Point3F(0.0f, 0.0f, -1.0f) : light->mDirection;
   return normaliseSafe(object->getTransform().getPosition() - light->mPosition);
}
} // namespace

Point3F qkGetShadowLightDirection(LightManager* manager, SceneObject* object)
{
   qkLightingSettings& settings = object->getLightingSettings();
   const U32 now = Platform::getRealMilliseconds();
   // Unsigned subtraction keeps the 20 ms cache right across a timer wrap.
   if (U32(now - settings.shadowDirectionTime) < 20) return settings.shadowDirection;
   settings.shadowDirectionTime = now;

   Point3F target(0.0f, 0.0f, -1.0f);
   const U32 zone = shadowZone(object);
   if (gQkMultiDynamicDTSShadows)
   {
      // In this mode only the sun steers the shadow, and only in zone 0; elsewhere the target
      // stays straight down.
      if (zone == 0 && manager) target = manager->getSunDirection();
   }
   else if (manager)
   {
      Vector<LightInfo*> lights;
      manager->getLights(lights);
      U32 w1 = 0, w2 = 0;
      LightInfo* l1 = nullptr;
      LightInfo* l2 = nullptr;
      for (LightInfo* light : lights)
      {
         F32 f = 1.0f;
         if (light->mType == LightInfo::Vector || light->mType == LightInfo::Ambient)
            f = 1.0f / 6.0f;
         else if (light->mType == LightInfo::StaticPoint || light->mType == LightInfo::StaticSpot)
            f = 0.25f;
         // The score is weighted by 1/6 for vector and ambient lights, 1/4 for static point and
         // spot lights, and 1 for all others. Only positive weights can be chosen, and on equal
         // weights the earlier light keeps its place.
         const U32 w = U32(S32(F32(light->mScore) * f));
         if (w > w1)
         {
            w2 = w1;
            l2 = l1;
            w1 = w;
            l1 = light;
         }
         else if (w > w2)
         {
            w2 = w;
            l2 = light;
         }
      }
      if (l1 && l2)
      {
         // Blends the two directions by their share of the total weight: 300 and 100 give 0.75 and
         // 0.25.
         const F32 v = F32(w1) / F32(w1 + w2);
         target = lightDirectionFor(l1, object, zone) * v + lightDirectionFor(l2, object, zone) * (1.0f - v);
      }
      else if (l1)
         target = lightDirectionFor(l1, object, zone);
   }

   // Each update moves a fifth of the way to the target, so sudden light changes turn the shadow
   // gradually.
   settings.shadowDirection += (target - settings.shadowDirection) * 0.2f;
   settings.shadowDirection = normaliseSafe(settings.shadowDirection);
   return settings.shadowDirection;
}
