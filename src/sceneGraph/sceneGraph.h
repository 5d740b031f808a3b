#ifndef SCENEGRAPH_SCENEGRAPH_H
#define SCENEGRAPH_SCENEGRAPH_H

// The scene manager of one side: the client graph draws the scene each
// frame, the server graph decides what each client may see. It keeps the
// zones (zone 0 is the outdoors of the scene root; interiors own their
// rooms) with the objects inside each, the current terrain, sky and decal
// manager, the water objects and the fog setup of the sky.

#include "core/color.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "lighting/lightManager.h"
#include "math/mPoint.h"
#include "platform/types.h"
#include "sceneGraph/sceneState.h"

class Container;
class DecalManager;
class GBitmap;
class NetConnection;
class SceneObject;
struct ObjectReference;

// What the scene graph asks of its current terrain (the object with the
// terrain type bit): the terrain block provides it.
class SceneTerrainQuery
{
public:
   virtual ~SceneTerrainQuery() {}
   // Height at (x, y) in the terrain's object space; false off the terrain.
   virtual bool getSceneHeight(const Point2F& position, F32* height) = 0;
   // Lowest and highest height points in world units.
   virtual void getSceneHeightRange(F32* lowest, F32* highest) = 0;
};

// What the scene graph asks of its current sky: the sky provides it.
class SceneSkyQuery
{
public:
   virtual ~SceneSkyQuery() {}
   // The texture environment-mapped surfaces reflect; empty without one.
   virtual TextureRef getSceneEnvironmentMap() = 0;
};

class SceneGraph
{
public:
   enum
   {
      MaxFogVolumes = 3,
      MaxObjectZones = 128,
      FogTextureSize = 64,
      ReferenceBlockSize = 4096,
      // $TypeMasks bits the graph looks at.
      EnvironmentObjectType = 2,
      TerrainObjectType = 4,
      WaterObjectType = 0x10,
      DecalManagerObjectType = 0x200,
      PlayerObjectType = 0x4000,
   };

   struct ZoneManagerRecord
   {
      SceneObject* object;
      U32 firstZone;
      U32 zoneCount;
   };

   typedef void (*ScopeCallback)(SceneObject* object, void* data);

   explicit SceneGraph(bool isClient);
   ~SceneGraph();
   SceneGraph(const SceneGraph&) = delete;
   SceneGraph& operator=(const SceneGraph&) = delete;

   // Notes the current terrain, sky and decal manager and the water
   // objects, then hands the object its onSceneAdd.
   bool addObjectToScene(SceneObject* object);
   void removeObjectFromScene(SceneObject* object);

   // ---- zones -------------------------------------------------------------------
   // Hands count new zone numbers to the manager (never reused) and re-zones
   // the objects around it.
   void registerZones(SceneObject* manager, U32 count);
   void unregisterZones(SceneObject* manager);
   // Puts the object into the zones of the managers it overlaps (at most 128).
   void zoneInsert(SceneObject* object);
   void zoneRemove(SceneObject* object);
   // The innermost manager and zone containing p.
   void findZone(const Point3F& p, SceneObject*& manager, U32& zone);

   U32 getZoneCount() const { return mZoneCount; }
   U32 getActiveZoneCount() const { return mActiveZoneCount; }
   const Vector<ZoneManagerRecord>& getZoneManagers() const { return mZoneManagers; }
   // The manager's head reference of zone followed by the zone's objects
   // (through next); null for a zone that was given back.
   ObjectReference* getZoneList(U32 zone) const
   {
      return zone < mZoneLists.size() ? mZoneLists[zone] : nullptr;
   }

   // ---- fog and distances ------------------------------------------------------
   void setFogColor(const ColorF& color) { mFogColor = color; }
   void setVisibleDistance(F32 distance);
   void setFogDistance(F32 distance);
   // Keeps at most three volumes.
   void setFogVolumes(U32 count, const FogVolume* volumes);
   const ColorF& getFogColor() const { return mFogColor; }
   F32 getVisibleDistance() const { return mVisibleDistance; }
   F32 getFogDistance() const { return mFogDistance; }
   U32 getFogVolumeCount() const { return mFogVolumeCount; }
   const FogVolume* getFogVolumes() const { return mFogVolumes; }
   // Clamped to [0.5, 1] and written back by every renderScene.
   static F32 getVisibleDistanceMod();

   const TextureRef& getFogTexture() const { return mFogTexture; }
   F32 getFogTexCoordScale() const { return mFogTexCoordScale; }
   F32 getFogHeightOffset() const { return mFogHeightOffset; }
   F32 getFogInvHeightRange() const { return mFogInvHeightRange; }
   const Point3F& getCameraPosition() const { return mCameraPosition; }

   // ---- current objects ----------------------------------------------------------
   SceneObject* getCurrentTerrain() const { return mCurrentTerrain; }
   SceneObject* getCurrentSky() const { return mCurrentSky; }
   DecalManager* getCurrentDecalManager() const { return mCurrentDecalManager; }
   void getWaterObjectList(Vector<SceneObject*>& out) const;

   LightManager* getLightManager() { return &mLightManager; }
   // 2 or 4 for the lighting pack's quality preference 1 or 2, else 1.
   U32 getLightingQualityScale() const;

   bool isClient() const { return mIsClient; }

   // ---- frames ---------------------------------------------------------------------
   // Draws the scene seen through the current GL modelview, frustum and
   // viewport: objects of the type mask only.
   void renderScene(U32 typeMask = 0xFFFFFFFF);
   // Lets objects hand in render images, zone managers before the objects in
   // their zones; portals get child states up to three levels deep.
   void traverseScene(SceneState* state, SceneObject* root, U32 startZone, U32 depth, U32 typeMask);
   // Draws a state tree, children first.
   void renderSceneState(SceneState* state);

   // Marks in the connection's scope what a camera at position sees
   // (server graph).
   void scopeScene(const Point3F& position, F32 visibleDistance, NetConnection* connection);
   // The same walk, reporting each object in scope to the callback.
   void scopeScene(const Point3F& position, F32 visibleDistance, ScopeCallback callback, void* data);

   // Shared by the render traversal and the scope walk.
   static U32 smStateKey;
   // Debug switch: objects outline their object and world boxes.
   static bool smRenderBoundingBoxes;

private:
   ObjectReference* allocReference();
   void freeReference(ObjectReference* reference);
   // Re-zones the objects of this graph whose world box touches box.
   void rezoneAround(SceneObject* manager);
   // zoneInsert without re-zoning around a manager.
   void insertIntoZones(SceneObject* object);
   void buildFogTexture(SceneState* state, bool special);
   bool isTerrainOccluded(SceneState* state, SceneObject* object);
   void visitObject(SceneState* state, SceneObject* object, U32 key);
   Container* getContainer() const;

   bool mIsClient;
   TextureRef mFogTexture;
   TextureRef mFogTextureAlias;
   GBitmap* mFogBitmap; // owned here only while no texture holds it
   bool mFogDirty;
   F32 mFogTexCoordScale;
   F32 mFogHeightOffset;
   F32 mFogInvHeightRange;
   // Per fog texture column: haze and the distance ratio to the next
   // column, recomputed when a distance changes.
   F32 mHaze[FogTextureSize];
   F32 mDistanceRatio[FogTextureSize];
   U32 mZoneCount;
   U32 mActiveZoneCount;
   Point3F mCameraPosition;
   U32 mFogVolumeCount;
   FogVolume mFogVolumes[MaxFogVolumes];
   F32 mFogDistance;
   F32 mVisibleDistance;
   ColorF mFogColor;
   LightManager mLightManager;
   SceneObject* mCurrentSky;
   SceneObject* mCurrentTerrain;
   DecalManager* mCurrentDecalManager;
   Vector<SceneObject*> mWaterObjects;
   ObjectReference* mFreeReferences;
   Vector<ObjectReference*> mReferenceBlocks;
   Vector<ZoneManagerRecord> mZoneManagers;
   Vector<ObjectReference*> mZoneLists;
};

// Built at start-up and deleted at shutdown by the main routine.
extern SceneGraph* gClientSceneGraph;
extern SceneGraph* gServerSceneGraph;

#endif
