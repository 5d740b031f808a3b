#ifndef GAME_SHAPEBASE_SHAPESHADOW_H
#define GAME_SHAPEBASE_SHAPESHADOW_H

// The shadow of one animated shape on the terrain and interiors below it:
// the shape's silhouette seen along the light, rasterised into a one-bit
// buffer and expanded into a small texture, is projected onto the receiving
// polygons, cut into depth-ordered pieces. Small or far shapes use a shared
// round blob texture instead. One detail level (0..1, $pref::Shadows) scales
// the feature. Main thread only.

#include "collision/clippedPolyList.h"
#include "core/color.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

class GBitmap;
class LightManager;
class SceneObject;
class TSShapeInstance;

class ShapeShadow
{
public:
   // Below this detail level every shadow is a blob.
   static constexpr F32 GenericLevel = 0.4f;
   // Below this detail level no shadow is drawn at all.
   static constexpr F32 NoShadowLevel = 0.01f;
   enum
   {
      BlobSize = 32,
   };

   ShapeShadow();
   ~ShapeShadow();
   ShapeShadow(const ShapeShadow&) = delete;
   ShapeShadow& operator=(const ShapeShadow&) = delete;

   // ---- program-wide settings --------------------------------------------------------
   // Clamps level to 0..1; a change of at least 0.001 recomputes the settings
   // and answers true.
   static bool setDetailLevel(F32 level);
   static F32 getDetailLevel() { return smDetailLevel; }
   // Whether owners draw shadows at the current level.
   static bool shadowsDrawn() { return smDetailLevel >= NoShadowLevel; }
   static S32 getMaxDetailIndex() { return smMaxDetailIndex; }
   static F32 getSizeScale() { return smSizeScale; }
   static F32 getMinProjectedSize() { return smMinProjectedSize; }
   static F32 getTiltFactor() { return smTiltFactor; }
   static F32 getLengthFactor() { return smLengthFactor; }
   // The blob texture's texel at (col, row).
   static U8 blobTexel(S32 col, S32 row);
   static U32 getLiveCount() { return smLiveCount; }
   // Opacity of the shadow being prepared: written before each prepare and
   // read by setVertexColours.
   static F32 smShadowOpacity;

   // ---- one shadow -------------------------------------------------------------------
   // radius = half the shape's bounding box, scaled per axis.
   void calcRadius(TSShapeInstance* shape, const Point3F& scale);
   // Decides whether and how the shadow draws this frame: false for none.
   // dist is the camera distance, fade the fade the caller already has.
   bool prepare(const Point3F& scale, const Point3F& centre, Point3F lightDir, F32 length, F32 dist, F32 fade,
                TSShapeInstance* shape);
   void clearBuffer();
   // maxDetail below 0 means the settings' maxDetailIndex.
   void selectDetail(TSShapeInstance* shape, S32 maxDetail = -1);
   // Rasterises shape at transform (its render transform) and scale.
   void renderToBuffer(TSShapeInstance* shape, const MatrixF& transform, const Point3F& centre,
                       const Point3F& scale);
   void updateBitmap();
   // Projects the texture onto the receiving pieces.
   void render();

   // Receiver colour (1 - fog) x 0.5 x opacity, less by a tenth per unit
   // along the light; GL clamps.
   void setVertexColours(F32 fogAmount);

   void setGeneric(bool generic) { mGeneric = generic; }
   void setReceiversCached(bool cached) { mReceiversCached = cached; }
   void setUpdateOnChangeOnly(bool on) { mUpdateOnChangeOnly = on; }
   bool needsRender() const { return mNeedsRender; }
   F32 getRadius() const { return mRadius; }
   bool isBlob() const { return mBitmap == nullptr; }
   U32 getPartitionCount() const { return mPartitions.size(); }
   const Vector<Point3F>& getPartitionPoints() const { return mPartitionPoints; }
   const MatrixF& getLightMatrix() const { return mLightMatrix; }
   const Vector<ColorF>& getPartitionColours() const { return mPartitionColours; }
   bool isGeneric() const { return mGeneric; }
   bool isReceiversCached() const { return mReceiversCached; }
   bool isUpdateOnChangeOnly() const { return mUpdateOnChangeOnly; }
   S32 getQualityLevel() const { return mQualityLevel; }
   void setQualityLevel(S32 level) { mQualityLevel = level; }

private:
   void buildLightSpace(const Point3F& centre, const Point3F& dir);
   void collectReceivers(F32 radius, F32 length);
   void releaseBitmap();

   static F32 smDetailLevel;
   static S32 smMaxDetailIndex;
   static F32 smSizeScale;
   static F32 smMinProjectedSize;
   static F32 smTiltFactor;
   static F32 smLengthFactor;
   static U32 smLiveCount;

   GBitmap* mBitmap = nullptr; // owned by mTexture once registered
   bool mOwnsBitmap = false;   // no texture manager took it
   TextureRef mTexture;
   F32 mRadius = 0.0f;
   F32 mInvLength = 1.0f;
   MatrixF mLightMatrix;
   MatrixF mInvLightMatrix;
   Vector<ClippedPolyList::Poly> mPartitions;
   Vector<Point3F> mPartitionPoints;
   Vector<Point2F> mPartitionTexCoords;
   Vector<ColorF> mPartitionColours;
   bool mGeneric = false;
   bool mUpdateOnChangeOnly = false;
   bool mReceiversCached = false;
   S32 mSize = 0;
   S32 mMode = 0;
   U32 mLastUpdate = 0;
   bool mNeedsRender = false;
   S32 mQualityLevel = 0;
   F32 mProjectedSize = 0.0f;
};

// Clamps $pref::TS::qkShadowDetailSize to 0..6, writes it back and gives the
// shadow that setting's size table.
void qkApplyShadowDetailSize(ShapeShadow& shadow);
// Re-applies the preference when it no longer matches the shadow.
ShapeShadow& qkCheckShadowDetailSize(ShapeShadow& shadow);
// The object's eased shadow direction, updated at most every 20 ms of real
// time toward the strongest one or two lights of the frame.
Point3F qkGetShadowLightDirection(LightManager* manager, SceneObject* object);

#endif
