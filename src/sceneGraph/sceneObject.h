#ifndef SCENEGRAPH_SCENEOBJECT_H
#define SCENEGRAPH_SCENEOBJECT_H

// Objects with a place in the world and the spatial index that finds them.
// A server object lives in gServerContainer, a client ghost in
// gClientContainer; queries by box, segment, poly list and radius go through
// the container, the answers through the objects' collision operations.

#include "core/tVector.h"
#include "lighting/qkObjectLighting.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mSphere.h"
#include "platform/types.h"
#include "sim/netObject.h"

class AbstractPolyList;
class BitStream;
class BSPTree;
struct BSPNode;
class ColorF;
class Convex;
class NetConnection;
class PlaneF;
class RectI;
class SceneGraph;
class SceneObject;
class SceneRenderImage;
class SceneState;
struct RayInfo;

// One entry of a container bin, the overflow bin or a zone list. The same
// record links all references of one object (nextForObject); in the free
// list nextForObject chains the free records.
struct ObjectReference
{
   SceneObject* object;
   ObjectReference* next;
   ObjectReference* prev; // the list's sentinel for the first entry
   ObjectReference* nextForObject;
   U32 zone; // zone lists only; 0xFFFFFFFF elsewhere
};

// Spatial index: a 16 x 16 grid of 64-unit bins that repeats every 1,024
// units in x and y, plus one overflow bin for objects too large for it.
class Container
{
public:
   // Intrusive link of the container's object list.
   struct Link
   {
      Link* next;
      Link* prev;
      Link() { next = prev = this; }
      void unlink();
      void linkAfter(Link* head);
   };

   enum
   {
      BinSize = 64,
      BinsPerSide = 16,
      TotalBinSize = BinSize * BinsPerSide,
      BinCount = BinsPerSide * BinsPerSide,
      ReferenceBlockSize = 4096,
   };

   typedef void (*FindCallback)(SceneObject* object, void* data);

   Container();
   ~Container();
   Container(const Container&) = delete;
   Container& operator=(const Container&) = delete;

   bool addObject(SceneObject* object);
   bool removeObject(SceneObject* object);

   void insertIntoBins(SceneObject* object);
   void removeFromBins(SceneObject* object);
   // Rebins only when the object's bin range changed.
   void checkBins(SceneObject* object);

   // Every enabled object of a matching type whose world box touches box
   // (or that has infinite bounds), each once; the matches are all found
   // before the first callback runs, and an object that leaves the container
   // during the callbacks is not reported afterwards.
   void findObjects(const Box3F& box, U32 mask, FindCallback callback, void* data);
   // Every enabled object of a matching type, head of the list first.
   void findAllObjects(U32 mask, FindCallback callback, void* data);

   // Nearest hit along start -> end: info's point and normal in world space,
   // t the fraction along the segment; info is untouched on a miss. A
   // coordinate that is not finite or lies beyond the world's +-1e10 misses.
   // The bin walk covers only the part of the segment inside the bounds of
   // the binned objects, so its cost does not grow with the ray's length.
   bool castRay(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info);
   // Bin chains the last castRay walked (the overflow bin not counted).
   U32 getLastRayBinCount() const { return mLastRayBinCount; }
   // Like castRay through every object's box (collideBox), over the whole
   // object list; normals are not moved into world space.
   bool collideBox(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info);
   // True when the list holds something afterwards.
   bool buildPolyList(const Box3F& box, U32 mask, AbstractPolyList* list);

   // Collects the objects within radius of centre, nearest world-box centre
   // first; read back through the search accessors.
   void initRadiusSearch(const Point3F& centre, F32 radius, U32 mask);
   // Id of the next live object; 0 past the end.
   U32 containerSearchNext();
   F32 containerSearchCurrDist();
   F32 containerSearchCurrRadiusDist();

   // Bin range of one axis for the world interval [min, max]; maxBin may
   // exceed 15 (bins are taken & 15). Non-finite input spans every bin.
   static void getBinRange(F32 min, F32 max, U32& minBin, U32& maxBin);

   // The chain of bin (x & 15, y & 15) starts at getBin(x, y)->next.
   const ObjectReference* getBin(U32 x, U32 y) const { return &mBins[(y & 15) * BinsPerSide + (x & 15)]; }
   const ObjectReference* getOverflowBin() const { return &mOverflowBin; }
   // Head of the object list; objects follow until getListEnd().
   const Link* getListHead() const { return &mHead; }
   const Link* getListEnd() const { return &mTail; }

   // Shared by both containers; each findObjects and castRay takes a new key.
   static U32 smCurrentQueryKey;

private:
   ObjectReference* allocReference();
   void freeReference(ObjectReference* reference);
   void addReferenceBlock();
   void insertWithRange(SceneObject* object, U32 minX, U32 maxX, U32 minY, U32 maxY);
   // Whether the object's references are grid bins (not the overflow bin).
   static bool isInGrid(const SceneObject* object);
   void growGridBounds(const Box3F& box);
   // The grid bounds again from every binned object, after removals.
   void refreshGridBounds();
   // castRay's answer once every object is asked: moves the hit's normal
   // into world space.
   static bool finishRay(F32 currentT, RayInfo* info);
   void clearSearchList();
   // A hit through the object's castRay, in object space with scale removed.
   bool castRayOnObject(SceneObject* object, const Point3F& start, const Point3F& end, F32& currentT,
                        RayInfo* info);

   Link mHead;
   Link mTail;
   ObjectReference* mFreeReferences;
   Vector<ObjectReference*> mReferenceBlocks;
   ObjectReference mBins[BinCount];
   ObjectReference mOverflowBin;
   // Holds the world box of every object in the grid bins (empty: min >
   // max); it only grows until a removal marks it stale.
   Box3F mGridBounds;
   bool mGridBoundsStale;
   U32 mLastRayBinCount;

   Vector<SimObjectPtr<SceneObject>*> mSearchList;
   S32 mSearchIndex;
   Point3F mSearchCentre;
};

// Base of every object placed in the world: transform, scale, object and
// world bounds, the render transform clients interpolate, and its place in
// one container and one scene graph.
class SceneObject : public NetObject, public Container::Link
{
   typedef NetObject Parent;
   friend class Container;
   friend class SceneGraph;
   friend void qkInitLightingFields();
   friend void qkSetStaticObjectMask(SceneObject* object);

public:
   enum
   {
      ScaleMask = BIT(0),
   };

   SceneObject();
   ~SceneObject() override;

   DeclareConsoleClass(SceneObject);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void inspectPostApply() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;

   // ---- virtual operations, in slot order --------------------------------
   // Collision is on while the disable count is 0; the pair nests.
   virtual void disableCollision();
   virtual void enableCollision();
   virtual bool isDisplacable() const;
   virtual Point3F getMomentum() const;
   virtual void setMomentum(const Point3F& momentum);
   virtual F32 getMass() const;
   virtual bool displaceObject(const Point3F& displacement);
   virtual void setWorldTransform(const MatrixF& transform);
   virtual void setObjectScale(const Point3F& scale);
   virtual void setRenderTransform(const MatrixF& transform);
   // Adds the object's convexes near box to the working list of convex.
   virtual void buildConvex(const Box3F& box, Convex* convex);
   // Feeds the polygons near box/sphere; true when any were added.
   virtual bool buildPolyList(AbstractPolyList* polyList, const Box3F& box, const SphereF& sphere);
   // Null: the object has no collision BSP.
   virtual BSPNode* buildCollisionBSP(BSPTree* tree, const Box3F& box, const SphereF& sphere);
   // start and end in object space with the scale removed; answers t and an
   // object-space normal (the container moves it into world space).
   virtual bool castRay(const Point3F& start, const Point3F& end, RayInfo* info);
   // Segment against the object box, in the same space as castRay; the face
   // normal comes back turned by the object's rotation.
   virtual bool collideBox(const Point3F& start, const Point3F& end, RayInfo* info);
   virtual Point3F getVelocity() const;
   virtual void setVelocity(const Point3F& velocity);
   // Zone managers only: the base versions are fatal.
   virtual bool getOverlappingZones(SceneObject* object, U32* zones, U32* numZones);
   virtual U32 getPointZone(const Point3F& p);
   virtual bool scopeObject(const Point3F& rootPosition, F32 rootDistance, bool* zoneScopeState);
   virtual void renderObject(SceneState* state, SceneRenderImage* image);
   virtual bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState);
   virtual bool onSceneAdd(SceneGraph* graph);
   virtual void onSceneRemove();
   virtual void onScaleChanged();
   // Portals only: the base versions are fatal.
   virtual void transformPortalModelview(U32 portalIndex, const MatrixF& oldModelview, MatrixF* newModelview);
   virtual void transformPortalPosition(U32 portalIndex, Point3F* position);
   virtual bool computePortalFrustum(U32 portalIndex, const F64* oldFrustum, F64 nearPlane, F64 farPlane,
                                     const RectI& oldViewport, F64* newFrustum, RectI* newViewport,
                                     bool flipCull);
   virtual void openPortal(U32 portalIndex, SceneState* state, SceneState* parentState);
   virtual void closePortal(U32 portalIndex, SceneState* state, SceneState* parentState);
   virtual void getPortalPlane(U32 portalIndex, PlaneF* plane);
   // The GL lights around the object's drawing (the lighting pack's
   // per-object install and its pairing removal).
   virtual void installLights();
   virtual void uninstallLights();
   // The baked colour of the interior surface or terrain below the object,
   // sampled again after a move and eased toward; always true.
   virtual bool getLightMapColorBelow(ColorF* color);

   // ---- placement -----------------------------------------------------------
   // Into the client (ghost) or server container and scene graph.
   void addToScene();
   void removeFromScene();
   // World box and sphere from the object box, scale and transform.
   void resetWorldBox();
   void setPosition(const Point3F& position);
   // Object box of +-1e10: every query meets the object.
   void setInfiniteBounds();

   const MatrixF& getTransform() const { return mObjectToWorld; }
   const MatrixF& getWorldTransform() const { return mWorldToObject; }
   const MatrixF& getRenderTransform() const { return mRenderObjectToWorld; }
   const MatrixF& getRenderWorldTransform() const { return mRenderWorldToObject; }
   Point3F getTransformPosition() const { return mObjectToWorld.getPosition(); }
   Point3F getRenderPosition() const { return mRenderObjectToWorld.getPosition(); }
   const Point3F& getScale() const { return mObjectScale; }
   const Box3F& getObjBox() const { return mObjectBox; }
   void setObjBox(const Box3F& box) { mObjectBox = box; }
   const Box3F& getWorldBox() const { return mWorldBox; }
   const SphereF& getWorldSphere() const { return mWorldSphere; }
   const Box3F& getRenderWorldBox() const { return mRenderWorldBox; }
   const SphereF& getRenderWorldSphere() const { return mRenderWorldSphere; }
   bool isGlobalBounds() const { return mInfiniteBounds; }
   bool isCollisionEnabled() const { return mCollisionDisableCount == 0; }
   U32 getCollisionDisableCount() const { return mCollisionDisableCount; }

   Container* getContainer() const { return mContainer; }
   SceneGraph* getSceneGraph() const { return mSceneGraph; }
   const ObjectReference* getBinReferences() const { return mBinReferences; }
   ObjectReference* getZoneReferences() const { return mZoneReferences; }
   U32 getNumCurrZones() const { return mZoneRefCount; }
   U32 getFirstManagedZone() const { return mFirstManagedZone; }

   U32 getQueryKey() const { return mQueryKey; }
   S32 getTraversalState() const { return mTraversalState; }
   void setTraversalState(S32 state) { mTraversalState = state; }
   SceneState* getLastSceneState() const { return mLastSceneState; }
   U32 getLastSceneStateKey() const { return mLastSceneStateKey; }
   qkLightingSettings& getLightingSettings() { return mLightingSettings; }
   qkAmbientSample& getAmbientSample() { return mAmbientSample; }
   void setLastSceneState(SceneState* state, U32 key)
   {
      mLastSceneState = state;
      mLastSceneStateKey = key;
   }

protected:
   Container* mContainer;
   MatrixF mObjectToWorld;
   MatrixF mWorldToObject; // affine inverse of mObjectToWorld
   Point3F mObjectScale;
   Box3F mObjectBox; // unscaled
   Box3F mWorldBox;
   SphereF mWorldSphere;
   MatrixF mRenderObjectToWorld;
   MatrixF mRenderWorldToObject;
   Box3F mRenderWorldBox;
   SphereF mRenderWorldSphere;

   ObjectReference* mZoneReferences;
   ObjectReference* mBinReferences;            // chain through nextForObject
   U32 mBinMinX, mBinMaxX, mBinMinY, mBinMaxY; // range at the last insertion
   U32 mQueryKey;
   U32 mCollisionDisableCount;
   bool mInfiniteBounds;

   SceneGraph* mSceneGraph;
   U32 mFirstManagedZone;
   U32 mZoneRefCount;
   S32 mTraversalState; // 0 pending, 1 working, 2 done
   SceneState* mLastSceneState;
   U32 mLastSceneStateKey;
   qkLightingSettings mLightingSettings;
   qkAmbientSample mAmbientSample;

private:
   // Box and sphere of objectBox x scale placed by transform.
   void computeWorldBounds(const MatrixF& transform, Box3F* box, SphereF* sphere) const;
};

extern Container gClientContainer;
extern Container gServerContainer;

#endif
