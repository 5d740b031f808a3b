#ifndef INTERIOR_INTERIORSUBOBJECT_H
#define INTERIOR_INTERIORSUBOBJECT_H

// Sub-objects of an interior level, stored after its light tables as a key
// and a body. Only mirrors (key 1) exist. The copy read with the file has no
// owner; every placed building clones its own, bound to it.

#include "core/tVector.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"
#include "sceneGraph/sceneObject.h"
#include "sceneGraph/sceneState.h"
#include "sceneGraph/sgUtil.h"

class Stream;
class InteriorInstance;

class InteriorSubObject : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum
   {
      MirrorSubObjectKey = 1,
   };
   virtual U32 getSubObjectKey() const = 0;

   // Reads one key and its body. Null, after "Bad key in subObject stream!"
   // for an unknown key; ok is false only when the stream ran short.
   static InteriorSubObject* readISO(Stream& stream, bool& ok);

   using Parent::prepRenderImage;
   // The camera point is in interior space; the owner files the image.
   virtual SceneRenderImage* prepRenderImage(SceneState* state, const Point3F& cameraPoint) = 0;
   // False: level 0's sub-object serves every level.
   virtual bool renderDetailDependent() const = 0;
   // The interior zone the sub-object lies in, 0 for none.
   virtual U32 getZone() const = 0;
   virtual void noteTransformChange() {}
   virtual InteriorSubObject* clone(InteriorInstance* instance) const = 0;

   InteriorInstance* getInstance() const { return mInteriorInstance; }
   // The owner's placement; the identity and unit scale without one.
   const MatrixF& getSOTransform() const;
   Point3F getSOScale() const;

protected:
   virtual bool readBody(Stream& stream) = 0;

   InteriorInstance* mInteriorInstance = nullptr;
};

// What a sub-object files with the scene; the drawing happens in its
// portal's open and close steps.
class SubObjectRenderImage : public SceneRenderImage
{
public:
   U32 detailLevel = 0;
};

class MirrorSubObject : public InteriorSubObject
{
   typedef InteriorSubObject Parent;

public:
   U32 detailLevel = 0;
   U32 zone = 0;
   F32 alphaLevel = 1.0f;
   U32 surfaceCount = 0; // the mirror's run of the level's surfaces
   U32 surfaceStart = 0;
   Point3F centroid = Point3F(0, 0, 0);

   MirrorSubObject();
   DeclareConsoleClass(MirrorSubObject);

   U32 getSubObjectKey() const override { return MirrorSubObjectKey; }
   SceneRenderImage* prepRenderImage(SceneState* state, const Point3F& cameraPoint) override;
   bool renderDetailDependent() const override { return true; }
   U32 getZone() const override { return zone; }
   void noteTransformChange() override;
   InteriorSubObject* clone(InteriorInstance* instance) const override;

   void transformPortalModelview(U32 portalIndex, const MatrixF& oldModelview,
                                 MatrixF* newModelview) override;
   void transformPortalPosition(U32 portalIndex, Point3F* position) override;
   bool computePortalFrustum(U32 portalIndex, const F64* oldFrustum, F64 nearPlane, F64 farPlane,
                             const RectI& oldViewport, F64* newFrustum, RectI* newViewport,
                             bool flipCull) override;
   void openPortal(U32 portalIndex, SceneState* state, SceneState* parentState) override;
   void closePortal(U32 portalIndex, SceneState* state, SceneState* parentState) override;
   void getPortalPlane(U32 portalIndex, PlaneF* plane) override;

   // The mirror plane in interior space; false when the level or surface
   // is missing.
   bool getMirrorPlane(PlaneF* plane) const;
   void setupTransforms();
   bool isReflectionReady() const { return mReflectionReady; }
   const MatrixF& getReflection() const { return mReflection; }
   // The scene zone the mirror is seen from.
   U32 getSceneZone() const;

protected:
   bool readBody(Stream& stream) override;

private:
   // Model-view times the owner's placement, for the mirror's own drawing.
   void pushPlacement() const;

   bool mReflectionReady = false;
   MatrixF mReflection;
   Vector<SGUtil::PortalPolygon> mOutlines; // kept between frames
};

#endif
