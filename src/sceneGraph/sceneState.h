#ifndef SCENEGRAPH_SCENESTATE_H
#define SCENEGRAPH_SCENESTATE_H

// One view of the scene for one frame (the camera's, or one seen through a
// portal): camera, frustum, viewport, fog, a state per zone, and the render
// images objects hand in during the traversal, drawn sorted afterwards.

#include "core/color.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"

class SceneObject;

// A fog layer of the sky; volumes come in ascending height order.
struct FogVolume
{
   F32 visibleDistance;
   F32 minHeight;
   F32 maxHeight;
   F32 percentage;
   ColorF color;
};

// An object's request to be drawn this frame; the state that receives it
// owns it.
class SceneRenderImage
{
public:
   enum SortType
   {
      SortDefault = 2,
      SortByPoint = 3,     // translucent, ordered by poly[0]
      SortByPlane = 4,     // translucent, ordered by the quad in poly
      SortBeforeSorted = 6 // translucent, drawn before the sorted ones
   };

   SceneRenderImage();
   virtual ~SceneRenderImage();

   SceneObject* object;
   bool translucent;
   bool drawFirstOnTie; // wins ties among point-sorted images
   bool spareFlag;      // the object's own
   U32 sortType;
   PlaneF plane;
   Point3F poly[4];
   F32 polyArea; // larger planes split the translucent tree first
   F32 pointDist;
   S32 textureSortKey;
   SceneRenderImage* link; // next image of a translucent tree leaf
};

class SceneState
{
   friend class SceneGraph;

public:
   struct ZoneState
   {
      bool render;
      F64 frustum[4]; // left, right, bottom, top at the near distance
      RectI viewport;
      bool clipPlanesValid;
      PlaneF clipPlanes[5]; // left, top, right, bottom, far
   };

   // Indices are 32-bit: straddling planes can split the tree past 65,535
   // nodes.
   struct TranslucentNode
   {
      PlaneF plane;
      SceneRenderImage* imageList;
      U32 front; // Leaf for a leaf
      U32 back;
      SceneRenderImage* planeImage;
   };
   static const U32 Leaf = 0xFFFFFFFF;

   struct FogBand
   {
      bool isFog;
      F32 depth;  // vertical thickness
      F32 factor; // fog per unit of path inside the band
      ColorF color;
   };

   struct PortalRequest
   {
      SceneObject* object;
      U32 portalIndex;
      U32 zone;      // zone whose frustum sees the portal
      Point3F point; // beyond the portal: finds the start zone
      bool flip;
   };

   // Distances are already scaled by visFactor.
   SceneState(SceneState* parent, U32 numZones, F64 left, F64 right, F64 bottom, F64 top, F64 nearPlane,
              F64 farPlane, const RectI& viewport, const Point3F& cameraPosition, const MatrixF& modelview,
              F32 fogDistance, F32 visibleDistance, const ColorF& fogColor, U32 numFogVolumes,
              const FogVolume* fogVolumes, const TextureRef& environmentTexture, F32 visFactor);
   ~SceneState();
   SceneState(const SceneState&) = delete;
   SceneState& operator=(const SceneState&) = delete;

   // Takes the image.
   void insertRenderImage(SceneRenderImage* image);
   // Mirrors: traverse the view through the object's portal 0.
   void insertTransformPortal(SceneObject* object, U32 zone, const Point3F& point);
   void setPortal(SceneObject* object, U32 index);

   // In a rendered zone and not wholly outside that zone's frustum.
   bool isObjectRendered(const SceneObject* object);

   void setupBaseProjection();
   void setupZoneProjection(U32 zone);
   // The union of the rendered zones the object is in.
   void setupObjectProjection(const SceneObject* object);

   // Fraction of haze at distance d: 0 up to the fog distance, 1 past the
   // visible distance.
   F32 getHaze(F32 distance) const;
   // Fog of the volumes along a path of length distance rising dz (point
   // height minus camera height); may exceed 1.
   F32 getFog(F32 distance, F32 dz) const;
   // The same walk, one entry per fog band crossed: colour with the band's
   // amount in alpha. Returns the entries written (at most capacity).
   U32 getFogs(F32 distance, F32 dz, ColorF* out, U32 capacity) const;
   F32 getHazeAndFog(F32 distance, F32 dz) const;
   // Whether a box top..bottom at distance d is not wholly fogged.
   bool isBoxFogVisible(F32 distance, F32 top, F32 bottom) const;

   // poly[0] = the point of the object's box nearest the camera.
   void setImageRefPoint(const SceneObject* object, SceneRenderImage* image) const;

   void renderCurrentImages();

   // ---- the view ------------------------------------------------------------
   const Point3F& getCameraPosition() const { return mCameraPosition; }
   F64 getNearPlane() const { return mNearPlane; }
   F64 getFarPlane() const { return mFarPlane; }
   // For an object that must draw past the view distance (restore after).
   void setFarPlane(F64 farPlane) { mFarPlane = farPlane; }
   const MatrixF& getModelview() const { return mModelview; }
   F32 getFogDistance() const { return mFogDistance; }
   F32 getVisibleDistance() const { return mVisibleDistance; }
   F32 getFogScale() const { return mFogScale; }
   F32 getVisibleDistanceMod() const { return mVisibleDistanceMod; }
   const ColorF& getFogColor() const { return mFogColor; }
   const TextureRef& getEnvironmentTexture() const { return mEnvironmentTexture; }
   SceneState* getParent() const { return mParent; }
   SceneObject* getPortalObject() const { return mPortalObject; }
   U32 getPortalIndex() const { return mPortalIndex; }
   bool getFlipCull() const { return mFlipCull; }
   void setFlipCull(bool flip) { mFlipCull = flip; }
   // Set by a building seen from inside that shows the terrain: the terrain
   // then draws through the base view, not only its zones' openings.
   bool getTerrainOverride() const { return mTerrainOverride; }
   void setTerrainOverride(bool on) { mTerrainOverride = on; }

   ZoneState& getBaseZoneState() { return mBaseZoneState; }
   U32 getNumZones() const { return mZoneStates.size(); }
   ZoneState& getZoneState(U32 zone) { return mZoneStates[zone]; }
   const Vector<FogBand>& getPositiveFogBands() const { return mPositiveFogBands; }
   const Vector<FogBand>& getNegativeFogBands() const { return mNegativeFogBands; }
   const Vector<PortalRequest>& getPortalRequests() const { return mPortalRequests; }
   const Vector<SceneState*>& getChildStates() const { return mChildStates; }
   U32 getTranslucentNodeCount() const { return mTranslucentTree.size(); }

private:
   void setupFog(U32 numFogVolumes, const FogVolume* fogVolumes);
   void setupClipPlanes(ZoneState& zone);
   void loadProjection(const F64* frustum, const RectI& viewport);
   void insertIntoTree(SceneRenderImage* image, U32 node, bool own);
   void renderTree(U32 node);
   bool bandsVisible(const Vector<FogBand>& bands, F32 d, F32 haze, F32 nearDist, F32 farDist) const;

   Vector<TranslucentNode> mTranslucentTree;
   Vector<ZoneState> mZoneStates;
   Vector<SceneRenderImage*> mOpaqueImages;
   Vector<SceneRenderImage*> mPlaneImages;
   Vector<SceneRenderImage*> mPointImages;
   Vector<SceneRenderImage*> mFirstImages;
   Vector<SceneRenderImage*> mOtherImages;
   Vector<SceneState*> mChildStates;
   Vector<PortalRequest> mPortalRequests;
   Vector<FogBand> mPositiveFogBands;
   Vector<FogBand> mNegativeFogBands;
   ZoneState mBaseZoneState;
   Point3F mCameraPosition;
   F64 mNearPlane;
   F64 mFarPlane;
   F32 mVisibleDistanceMod;
   SceneState* mParent;
   SceneObject* mPortalObject;
   U32 mPortalIndex;
   ColorF mFogColor;
   F32 mFogDistance;
   F32 mVisibleDistance;
   F32 mFogScale;
   U32 mNumFogVolumes;
   const FogVolume* mFogVolumes;
   TextureRef mEnvironmentTexture;
   bool mFlipCull;
   bool mTerrainOverride;
   MatrixF mModelview;
};

#endif
