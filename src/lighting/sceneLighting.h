#ifndef LIGHTING_SCENELIGHTING_H
#define LIGHTING_SCENELIGHTING_H

// Scene lighting of a mission on the client: the light maps of interiors and
// terrain, read from the mission's ".ml" lighting cache or computed in small
// steps from the event queue (so a loading screen keeps drawing) and saved
// there. One pass at a time; scripts start it with lightScene and are called
// back by name at the end.

#include "console/simObject.h"
#include "core/color.h"
#include "core/tVector.h"
#include "lighting/qkLightingPack.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "platform/types.h"
#include "sceneGraph/sceneObject.h"

#include <string>
#include <vector>

class GBitmap;
class ImageBudget;
class InteriorInstance;
class LightInfo;
class ShadowVolumeBSP;
class Stream;
class TerrainBlock;

class SceneLighting : public SimObject
{
   typedef SimObject Parent;

public:
   enum Mode
   {
      ForceAlways = 1,
      ForceWritable = 2,
      LoadOnly = 4,
   };
   // First word of every cache file.
   static const U32 CacheVersion = 17;

   // ---- the cache file's records -------------------------------------------
   struct PersistInfo
   {
      struct PersistChunk
      {
         enum
         {
            MissionChunkType = 0,
            InteriorChunkType = 1,
            TerrainChunkType = 2,
         };
         U32 chunkType = 0;
         U32 chunkCRC = 0;
         // The whole file's image budget while PersistInfo::read runs; a
         // chunk read alone uses one of its stream's size.
         ImageBudget* budget = nullptr;
         virtual ~PersistChunk() {}
         virtual bool read(Stream& stream);
         virtual bool write(Stream& stream);
      };
      struct MissionChunk : PersistChunk
      {
         MissionChunk() { chunkType = MissionChunkType; }
      };
      struct TerrainChunk : PersistChunk
      {
         std::vector<U16> lightMapData; // 512 x 512 light-map values
         TerrainChunk() { chunkType = TerrainChunkType; }
         bool read(Stream& stream) override;
         bool write(Stream& stream) override;
      };
      struct InteriorChunk : PersistChunk
      {
         Vector<U32> detailLightMapCounts;
         Vector<U32> lightMapIndices;
         Vector<GBitmap*> lightMapDeltas; // owned
         bool hasAlarm = false;
         Vector<U32> detailVertexCounts;
         Vector<ColorI> normalVertexColours;
         Vector<ColorI> alarmVertexColours;
         InteriorChunk() { chunkType = InteriorChunkType; }
         ~InteriorChunk() override;
         bool read(Stream& stream) override;
         bool write(Stream& stream) override;
      };

      Vector<PersistChunk*> chunks; // owned; the mission chunk first
      ~PersistInfo();
      bool read(Stream& stream);
      bool write(Stream& stream);
   };

   // ---- lighting proxies ------------------------------------------------------
   class ObjectProxy
   {
   public:
      explicit ObjectProxy(SceneObject* object) : mObject(object) {}
      virtual ~ObjectProxy() {}
      virtual bool loadResources() { return true; }
      virtual void init() {}
      virtual bool preLight(LightInfo*) { return false; }
      virtual void light(LightInfo*) {}
      virtual void postLight(bool) {}
      virtual U32 getResourceCRC() = 0;
      // Whether setPersistInfo would take the chunk whole; changes nothing.
      virtual bool checkPersistInfo(PersistInfo::PersistChunk*) { return true; }
      virtual bool setPersistInfo(PersistInfo::PersistChunk* chunk);
      virtual bool getPersistInfo(PersistInfo::PersistChunk* chunk);
      bool calcValidation();
      SceneObject* getObject() const { return mObject; }

      SimObjectPtr<SceneObject> mObject;
      U32 mChunkCRC = 0;
   };

   class InteriorProxy;
   class TerrainProxy;

   SceneLighting();
   ~SceneLighting() override;

   // mode: bits of Mode. False when nothing steps (nothing to light, the
   // cache was loaded, or a failure); the callback has then been called
   // unless the pass could not even be set up.
   static bool lightScene(const char* callback, U32 mode);
   static bool isLighting();
   static SceneLighting* getCurrent();

   bool light(U32 mode);
   // Purges the cache and rebuilds the light-map textures; with callBack,
   // then calls the completion callback.
   void completed(bool callBack = true);
   // The end of a run: completed() without the callback, the object
   // deleted, then the callback, which may start another pass.
   void finish();
   // Runs one step of the pass.
   void processStep(S32 lightIndex, S32 objectIndex, U32 step);

   // ---- the cache -------------------------------------------------------------
   U32 getCacheNameCRC() const;
   // "<mission without .mis>_<crc>.ml" ("-raw.ml" for draft quality); false,
   // with the "Invalid filename" warning, for absolute names, ".." parts and
   // names that may not be written.
   static bool makeCacheFileName(const char* missionFile, U32 crc, bool raw, std::string& out);
   bool loadPersistInfo(const char* fileName);
   bool savePersistInfo(const char* fileName);
   // Removes caches of old versions, then the oldest (by the purge method)
   // while the caches exceed $pref::sceneLighting::cacheSize kilobytes.
   static void purgeLightingCache(const char* currentFile);
   static void getMissionInfo(PersistInfo::MissionChunk* chunk);
   static bool verifyMissionInfo(const PersistInfo::PersistChunk* chunk);

   // ---- shared occluder builders ---------------------------------------------
   static bool isStaticShape(SceneObject* object);
   static void addShapeToBSP(SceneObject* shape, ShadowVolumeBSP* bsp, const LightInfo* light);
   // The squares whose grid boxes reach the region in front of the planes
   // (only the first eight count).
   static bool findShadowedSquares(TerrainProxy* terrain, const Vector<PlaneF>& planes, Vector<U16>& squares);
   static bool markShapeShadow(TerrainProxy* terrain, SceneObject* shape, const LightInfo* light);
   static bool markInteriorShadow(TerrainProxy* terrain, InteriorProxy* interior);
   // detail -1: the lowest level, casting shadows only.
   static void addInteriorToBSP(ShadowVolumeBSP* bsp, InteriorProxy* interior, const LightInfo* light, S32 detail);
   // The shadow of an object box along a vector light: at most three faces
   // turned towards it go into bsp (copies kept in polys), with the side
   // planes that find terrain squares and, when wanted, the planes of the
   // faces opposite them.
   static void buildBoxShadow(const Box3F& box, const MatrixF& transform, const Point3F& scale,
                              const LightInfo* light, ShadowVolumeBSP* bsp, Vector<void*>& polys,
                              Vector<PlaneF>* oppositePlanes, Vector<PlaneF>& testPlanes);

   const Vector<ObjectProxy*>& getProxies() const { return mProxies; }
   const Vector<ObjectProxy*>& getLitObjects() const { return mLitObjects; }
   const char* getFileName() const { return mFileName.c_str(); }

   static const char* getCompletionCallback();
   // Mission CRC copied at the start; tests set it.
   static U32 smMissionCRC;

   // Whether the cache may be replaced: a replacement opens beside it and is
   // discarded, and an existing file must be writable.
   static bool isCacheWritable(const char* fileName);

private:
   static ObjectProxy* createInteriorProxy(SceneObject* object);
   void updateEngineProgress(S32 lightIndex, S32 objectIndex);
   void updatePackProgress(S32 lightIndex, S32 objectIndex);
   void postStep(S32 lightIndex, S32 objectIndex, U32 step);
   void printObjectLine(const char* indent, U32 index);

   U32 mObjectStartTime = 0;
   U32 mStartTime = 0;
   Vector<ObjectProxy*> mProxies;
   Vector<ObjectProxy*> mLitObjects;
   Vector<LightInfo*> mLights;
   std::string mFileName;
};

// Lights a placed interior: the sun with the shadows of other interiors, the
// terrain and static shapes in the engine pass; the static lights through
// the lighting pack.
class SceneLighting::InteriorProxy : public SceneLighting::ObjectProxy
{
public:
   explicit InteriorProxy(SceneObject* object);
   ~InteriorProxy() override;
   bool loadResources() override;
   void init() override;
   bool preLight(LightInfo* light) override;
   void light(LightInfo* light) override;
   void postLight(bool lastLight) override;
   U32 getResourceCRC() override;
   bool checkPersistInfo(PersistInfo::PersistChunk* chunk) override;
   bool setPersistInfo(PersistInfo::PersistChunk* chunk) override;
   bool getPersistInfo(PersistInfo::PersistChunk* chunk) override;

   InteriorInstance* getInstance() const;

private:
   // Checks the chunk against the instance; with apply, also copies it in
   // (only called once the check passed).
   bool useChunk(PersistInfo::PersistChunk* chunk, bool apply);

public:

   qkInteriorLighting mPackLighting;
   ShadowVolumeBSP* mBoxShadowBSP = nullptr;
   Vector<void*> mBoxShadowPolys; // ShadowVolumeBSP::SVPoly copies
   Vector<PlaneF> mOppositeBoxPlanes;
   Vector<PlaneF> mTerrainTestPlanes;
};

// Lights a terrain block: a vector-light layer (sun, terrain self-shadow,
// shadows of interiors and static shapes) and a static-light layer, summed
// into the light map after the last light of a pass.
class SceneLighting::TerrainProxy : public SceneLighting::ObjectProxy
{
public:
   explicit TerrainProxy(SceneObject* object);
   ~TerrainProxy() override;
   bool loadResources() override { return true; }
   void init() override;
   bool preLight(LightInfo* light) override;
   void light(LightInfo* light) override;
   void postLight(bool lastLight) override;
   U32 getResourceCRC() override;
   bool checkPersistInfo(PersistInfo::PersistChunk* chunk) override;
   bool setPersistInfo(PersistInfo::PersistChunk* chunk) override;
   bool getPersistInfo(PersistInfo::PersistChunk* chunk) override;

   TerrainBlock* getTerrain() const;
   bool isMarked(U32 square) const { return (mShadowMask[square >> 3] >> (square & 7)) & 1; }
   void mark(U32 square) { mShadowMask[square >> 3] |= U8(1 << (square & 7)); }
   void clearMask() { std::fill(mShadowMask.begin(), mShadowMask.end(), U8(0)); }

   // Terrain lighting record: these four, in order.
   std::vector<ColorF> mStaticColours;
   Vector<LightInfo*> mStaticLights;
   ShadowVolumeBSP* mShadowBSP = nullptr;
   std::vector<ColorF> mVectorColours;
   std::vector<U8> mShadowMask; // bit x + 256 y per square

private:
   void lightVector(const LightInfo* light);
};


#endif
