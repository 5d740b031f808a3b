/*
 * Maintains the scene's zones and uses them to draw the scene and to scope it for the network.
 * Zone managers register ranges of zone numbers, and each zone has a list whose sentinel head
 * names its manager. Pooled references link every object into the zones that hold it, one chain
 * per zone and one per object. renderScene builds the base view state and the fog texture and
 * finds the camera's zone. traverseScene then climbs to the outermost manager, lets visible
 * candidates prepare render images and recurses through portals, after which renderSceneState
 * draws the children before their parent. scopeScene walks the same structure to report in-scope
 * ghostable objects to a connection.
 */
#include "sceneGraph/sceneGraph.h"

#include "collision/collision.h"
#include "console/console.h"
#include "core/fileStream.h"
#include "dgl/dglMatrix.h"
#include "dgl/gBitmap.h"
#include "platform/platformGL.h"
#include "sceneGraph/decalManager.h"
#include "sceneGraph/detailManager.h"
#include "sceneGraph/sceneObject.h"
#include "sceneGraph/sceneRoot.h"
#include "sceneGraph/sgUtil.h"
#include "sim/netConnection.h"

#include <cmath>
#include <cstring>

SceneGraph* gClientSceneGraph = nullptr;
SceneGraph* gServerSceneGraph = nullptr;

// One counter shared by both graphs; each traversal or scoping pass takes a new value, which
// objects compare to skip repeat visits.
U32 SceneGraph::smStateKey = 0;
bool SceneGraph::smRenderBoundingBoxes = false;

namespace
{
// Marks a free reference, and an object that manages no zones.
const U32 sNoZone = 0xFFFFFFFF;
// Room for one manager's answer to getOverlappingZones.
const U32 sZoneAnswerRoom = 1024;
const char* const sRootZoneError =
    "Error, must have one and only one zone to be a traversal root.  %s has %d";

// Container callback: data is the Vector<SceneObject*> to append to.
void collectObject(SceneObject* object, void* data)
{
   static_cast<Vector<SceneObject*>*>(data)->push_back(object);
}

void markInScope(SceneObject* object, void* data)
{
   static_cast<NetConnection*>(data)->objectInScope(object);
}

const char* objectName(const SceneObject* object)
{
   // Unnamed objects give an empty string, so the %s in errorf always has a string.
   const char* name = object->getName();
   return name ? name : "";
}

// Oriented box of the object's render placement wholly behind a plane.
bool boxBehindAny(const SceneObject* object, const PlaneF* planes, U32 count)
{
   const Box3F& box = object->getObjBox();
   const Point3F& scale = object->getScale();
   const MatrixF& toWorld = object->getRenderTransform();
   // The box is taken as a centre plus three half-axis vectors in world space. For example, a
   // 2x4x2 box with scale 1 gives half-axes of lengths 1, 2 and 1 along the render transform's
   // columns.
   Point3F centre = box.getCenter();
   centre.set(centre.x * scale.x, centre.y * scale.y, centre.z * scale.z);
   toWorld.mulP(centre);
   const Point3F a1 = toWorld.getColumn(0) * ((box.max.x - box.min.x) * 0.5f * scale.x);
   const Point3F a2 = toWorld.getColumn(1) * ((box.max.y - box.min.y) * 0.5f * scale.y);
   const Point3F a3 = toWorld.getColumn(2) * ((box.max.z - box.min.z) * 0.5f * scale.z);
   for (U32 i = 0; i < count; i++)
      if (planes[i].whichSideOfBox(centre, a1, a2, a3) == PlaneF::Back) return true;
   return false;
}

// The class registry's test: the object's class is Sky or derives from it
// (the sky class lives above this layer).
bool isSky(const SceneObject* object)
{
   // Looked up once per run. If no Sky class is registered the loop never runs, and nothing counts
   // as sky.
   static const AbstractClassRep* const sSky = AbstractClassRep::findClassRep("Sky");
   for (const AbstractClassRep* rep = object->getClassRep(); rep && sSky; rep = rep->getParentClass())
      if (rep == sSky) return true;
   return false;
}

U8 toByte(F32 value)
{
   // Non-positive values and NaN give 0, values of 255 and above give 255, and anything else
   // truncates, so 12.9 gives 12.
   if (!(value > 0.0f)) return 0;
   if (value >= 255.0f) return 255;
   return U8(value);
}
} // namespace

SceneGraph::SceneGraph(bool isClient)
    : mIsClient(isClient), mFogBitmap(nullptr), mFogDirty(true), mFogTexCoordScale(0.0f),
      mFogHeightOffset(0.0f), mFogInvHeightRange(0.0f), mZoneCount(0), mActiveZoneCount(0),
      mCameraPosition(0.0f, 0.0f, 0.0f), mFogVolumeCount(0), mFogDistance(250.0f), mVisibleDistance(500.0f),
      // Components of 128, not 0.5: the sky replaces it.
      mFogColor(128.0f, 128.0f, 128.0f, 1.0f), mCurrentSky(nullptr), mCurrentTerrain(nullptr),
      mCurrentDecalManager(nullptr), mFreeReferences(nullptr)
{
   for (FogVolume& volume : mFogVolumes)
      volume = {0.0f, 0.0f, 0.0f, 0.0f, ColorF(0.0f, 0.0f, 0.0f, 0.0f)};
   std::memset(mHaze, 0, sizeof(mHaze));
   std::memset(mDistanceRatio, 0, sizeof(mDistanceRatio));
   // Allocating and freeing one reference creates the first block and fills the free list.
   freeReference(allocReference());
}

SceneGraph::~SceneGraph()
{
   // Objects that outlive the graph keep nothing that points into it: their
   // destructors look for what the graph still lists of them.
   for (ObjectReference* head : mZoneLists)
      for (ObjectReference* reference = head ? head->next : nullptr; reference; reference = reference->next)
      {
         // Iteration starts after the sentinel head. Each listed object loses its zone chain so it
         // never walks freed references.
         SceneObject* object = reference->object;
         object->mZoneReferences = nullptr;
         object->mZoneRefCount = 0;
         if (object->mSceneGraph == this) object->mSceneGraph = nullptr;
      }
   for (const ZoneManagerRecord& record : mZoneManagers)
   {
      // Managers are marked as managing nothing, since their zone numbers die with the graph.
      record.object->mFirstManagedZone = sNoZone;
      if (record.object->mSceneGraph == this) record.object->mSceneGraph = nullptr;
   }
   // Slots emptied by unregisterZones are null, and deleting them does nothing.
   for (ObjectReference* head : mZoneLists)
      delete head;
   // References are freed by whole block, not one by one.
   for (ObjectReference* block : mReferenceBlocks)
      delete[] block;
   // Once a texture exists it has taken the bitmap, so only a bitmap never handed over is deleted
   // here.
   if (!mFogTexture && mFogBitmap) delete mFogBitmap;
}

// ---- objects --------------------------------------------------------------------------

bool SceneGraph::addObjectToScene(SceneObject* object)
{
   const U32 mask = object->getTypeMask();
   // The most recently added terrain becomes the current one.
   if (mask & TerrainObjectType) mCurrentTerrain = object;
   // The environment bit alone is not enough; the class must also be Sky or derive from it.
   if ((mask & EnvironmentObjectType) && isSky(object)) mCurrentSky = object;
   if (mask & DecalManagerObjectType)
      if (DecalManager* decals = dynamic_cast<DecalManager*>(object)) mCurrentDecalManager = decals;
   if (mask & WaterObjectType) mWaterObjects.push_back(object);
   // The object's own onSceneAdd decides the result; the current-object pointers are already set
   // even if it fails.
   return object->onSceneAdd(this);
}

void SceneGraph::removeObjectFromScene(SceneObject* object)
{
   // An object not in any graph is ignored, and no current pointer is touched.
   if (!object->getSceneGraph()) return;
   const U32 mask = object->getTypeMask();
   // Each current pointer is cleared only if it names this object, so removing a second terrain
   // keeps the first.
   if ((mask & TerrainObjectType) && mCurrentTerrain == object) mCurrentTerrain = nullptr;
   if ((mask & EnvironmentObjectType) && mCurrentSky == object) mCurrentSky = nullptr;
   if ((mask & DecalManagerObjectType) && mCurrentDecalManager == object) mCurrentDecalManager = nullptr;
   if (mask & WaterObjectType)
   {
      for (U32 i = 0; i < mWaterObjects.size(); i++)
         if (mWaterObjects[i] == object)
         {
            // Only the first matching entry is removed.
            mWaterObjects.erase(i);
            break;
         }
   }
   object->onSceneRemove();
}

void SceneGraph::getWaterObjectList(Vector<SceneObject*>& out) const
{
   out.setSize(mWaterObjects.size());
   for (U32 i = 0; i < mWaterObjects.size(); i++)
      out[i] = mWaterObjects[i];
}

U32 SceneGraph::getLightingQualityScale() const
{
   const S32 quality = Con::getIntVariable("$pref::qkLightManager::qkLightingProfileQuality", 0);
   // Profile quality 1 gives 2, quality 2 gives 4, and any other value gives 1.
   return quality == 1 ? 2 : (quality == 2 ? 4 : 1);
}

// ---- fog settings -----------------------------------------------------------------------

void SceneGraph::setVisibleDistance(F32 distance)
{
   mVisibleDistance = distance;
   // The flag makes the next buildFogTexture rebuild its haze and ratio tables.
   mFogDirty = true;
}

void SceneGraph::setFogDistance(F32 distance)
{
   mFogDistance = distance;
   mFogDirty = true;
}

void SceneGraph::setFogVolumes(U32 count, const FogVolume* volumes)
{
   // Volumes beyond MaxFogVolumes are dropped.
   mFogVolumeCount = getMin(count, U32(MaxFogVolumes));
   for (U32 i = 0; i < mFogVolumeCount; i++)
      mFogVolumes[i] = volumes[i];
}

F32 SceneGraph::getVisibleDistanceMod()
{
   return Con::getFloatVariable("$pref::visibleDistanceMod", 1.0f);
}

// ---- zones ---------------------------------------------------------------------------------

ObjectReference* SceneGraph::allocReference()
{
   // The free list is threaded through nextForObject. An empty list gets a new block, linked in
   // order with its last entry ending the chain.
   if (!mFreeReferences)
   {
      ObjectReference* block = new ObjectReference[ReferenceBlockSize];
      mReferenceBlocks.push_back(block);
      for (U32 i = 0; i < ReferenceBlockSize; i++)
      {
         block[i].object = nullptr;
         block[i].next = block[i].prev = nullptr;
         block[i].zone = sNoZone;
         block[i].nextForObject = i + 1 < ReferenceBlockSize ? &block[i + 1] : nullptr;
      }
      mFreeReferences = block;
   }
   ObjectReference* reference = mFreeReferences;
   // Pops the front of the free list and detaches it from the chain.
   mFreeReferences = reference->nextForObject;
   reference->nextForObject = nullptr;
   return reference;
}

void SceneGraph::freeReference(ObjectReference* reference)
{
   reference->object = nullptr;
   reference->next = reference->prev = nullptr;
   reference->zone = sNoZone;
   // Freed references go to the front, so the next allocation reuses them first.
   reference->nextForObject = mFreeReferences;
   mFreeReferences = reference;
}

Container* SceneGraph::getContainer() const
{
   // Picks the container matching this graph's side.
   return mIsClient ? &gClientContainer : &gServerContainer;
}

void SceneGraph::rezoneAround(SceneObject* manager)
{
   Vector<SceneObject*> found;
   // All types are accepted. Every object overlapping the manager's box is reinserted so it picks
   // up, or drops, the manager's zones.
   getContainer()->findObjects(manager->getWorldBox(), 0xFFFFFFFF, collectObject, &found);
   for (SceneObject* object : found)
      if (object != manager && object->mSceneGraph == this) insertIntoZones(object);
}

void SceneGraph::registerZones(SceneObject* manager, U32 count)
{
   // Zone numbers are never handed out again, because unregisterZones lowers only the active
   // count. A manager registering 3 zones while 5 exist gets 5, 6 and 7.
   const U32 first = mZoneCount;
   mZoneCount += count;
   mActiveZoneCount += count;
   for (U32 i = 0; i < count; i++)
   {
      // Each zone gets a sentinel head naming the manager; real references always link in after
      // it.
      ObjectReference* head = new ObjectReference;
      head->object = manager;
      head->next = head->prev = head->nextForObject = nullptr;
      head->zone = first + i;
      mZoneLists.push_back(head);
   }
   mZoneManagers.push_back({manager, first, count});
   manager->mFirstManagedZone = first;
   rezoneAround(manager);
}

void SceneGraph::unregisterZones(SceneObject* manager)
{
   U32 index = 0;
   // Linear search; a manager that never registered returns without change.
   while (index < mZoneManagers.size() && mZoneManagers[index].object != manager)
      index++;
   if (index == mZoneManagers.size()) return;
   const ZoneManagerRecord record = mZoneManagers[index];

   for (U32 zone = record.firstZone; zone < record.firstZone + record.zoneCount; zone++)
   {
      ObjectReference* head = mZoneLists[zone];
      // The slot is nulled rather than erased, so later zone numbers keep their index in
      // mZoneLists.
      mZoneLists[zone] = nullptr;
      if (!head) continue;
      ObjectReference* reference = head->next;
      while (reference)
      {
         ObjectReference* next = reference->next;
         SceneObject* object = reference->object;
         // Walks a pointer to each link of the object's own chain, so the matching reference can
         // be spliced out wherever it sits. The object's other zones are untouched.
         for (ObjectReference** link = &object->mZoneReferences; *link; link = &(*link)->nextForObject)
            if (*link == reference)
            {
               *link = reference->nextForObject;
               // The guard keeps the unsigned count from wrapping below zero.
               if (object->mZoneRefCount) object->mZoneRefCount--;
               break;
            }
         freeReference(reference);
         reference = next;
      }
      delete head;
   }

   mActiveZoneCount -= record.zoneCount;
   mZoneManagers.erase(index);
   manager->mFirstManagedZone = sNoZone;
   // A SceneRoot is not followed by rezoning. For other managers, neighbours are reinserted so
   // they fall back to the zones that remain.
   if (!dynamic_cast<SceneRoot*>(manager)) rezoneAround(manager);
}

void SceneGraph::zoneInsert(SceneObject* object)
{
   insertIntoZones(object);
   // A zone manager that moves also reinserts its neighbours, since they may now sit in different
   // zones of its own.
   if (object->mFirstManagedZone != sNoZone) rezoneAround(object);
}

void SceneGraph::insertIntoZones(SceneObject* object)
{
   // The object always starts from no zones, so reinsertion never duplicates references.
   zoneRemove(object);

   U32 zones[MaxObjectZones];
   U32 count = 0;
   bool overflow = false;
   U32 answer[sZoneAnswerRoom];
   const Box3F& box = object->getWorldBox();
   // Managers are asked from the most recently registered back to index 0, which findZone treats
   // as the root.
   for (S32 i = S32(mZoneManagers.size()) - 1; i >= 0; i--)
   {
      SceneObject* manager = mZoneManagers[i].object;
      if (manager == object) continue;
      // A SceneRoot is always asked; other managers whose box misses the object's box are skipped
      // too.
      if (!dynamic_cast<SceneRoot*>(manager))
      {
         // A manager inside the object cannot hold it.
         const Box3F& managerBox = manager->getWorldBox();
         if (!managerBox.overlaps(box) || managerBox.isContained(box)) continue;
      }
      U32 answered = 0;
      // The manager writes zone numbers into answer. A true return means the object also reaches
      // outside those zones, so earlier managers are asked as well; false ends the search.
      const bool alsoOutside = manager->getOverlappingZones(object, answer, &answered);
      // The count is clamped to the buffer size.
      answered = getMin(answered, sZoneAnswerRoom);
      for (U32 k = 0; k < answered; k++)
      {
         // Zones out of range or already unregistered are skipped.
         if (answer[k] >= mZoneLists.size() || !mZoneLists[answer[k]]) continue;
         // Once MaxObjectZones are gathered, later answers are dropped, but the zones gathered so
         // far are still linked.
         if (count == MaxObjectZones)
         {
            overflow = true;
            break;
         }
         zones[count++] = answer[k];
      }
      if (!alsoOutside) break;
   }
   if (overflow)
      Con::errorf("Zone Overflow!  Object will NOT render correctly.  Copying out as many as possible");

   object->mZoneRefCount = count;
   for (U32 i = 0; i < count; i++)
   {
      ObjectReference* head = mZoneLists[zones[i]];
      ObjectReference* reference = allocReference();
      reference->object = object;
      reference->zone = zones[i];
      // Each reference goes right after its zone's sentinel head and at the front of the object's
      // own chain.
      reference->prev = head;
      reference->next = head->next;
      if (head->next) head->next->prev = reference;
      head->next = reference;
      reference->nextForObject = object->mZoneReferences;
      object->mZoneReferences = reference;
   }
}

void SceneGraph::zoneRemove(SceneObject* object)
{
   ObjectReference* reference = object->mZoneReferences;
   while (reference)
   {
      ObjectReference* next = reference->nextForObject;
      // prev is normally a head or another reference; both neighbours are patched so the zone list
      // stays linked.
      if (reference->prev) reference->prev->next = reference->next;
      if (reference->next) reference->next->prev = reference->prev;
      freeReference(reference);
      reference = next;
   }
   object->mZoneReferences = nullptr;
   object->mZoneRefCount = 0;
}

void SceneGraph::findZone(const Point3F& p, SceneObject*& manager, U32& zone)
{
   zone = 0;
   // The search starts in zone 0 of the manager at index 0, or with no manager when none is
   // registered.
   manager = mZoneManagers.empty() ? nullptr : mZoneManagers[0].object;
   // Each step goes one manager deeper, so more steps than managers mean a
   // cycle between managers.
   for (U32 steps = 0; steps <= mZoneManagers.size(); steps++)
   {
      bool changed = false;
      for (U32 i = 1; i < mZoneManagers.size(); i++)
      {
         SceneObject* candidate = mZoneManagers[i].object;
         const ObjectReference* own = candidate->mZoneReferences;
         // A candidate is considered only when its first zone reference is the zone found so far,
         // meaning it sits inside that zone.
         if (!own || own->zone != zone) continue;
         // getPointZone returns 0 when the point lies in none of the candidate's zones.
         const U32 inner = candidate->getPointZone(p);
         if (inner != 0)
         {
            zone = inner;
            manager = candidate;
            changed = true;
            break;
         }
      }
      if (!changed) return;
   }
}

// ---- frames -----------------------------------------------------------------------------

void SceneGraph::renderScene(U32 typeMask)
{
   // The preference is clamped to [0.5, 1] and written back, so 2 becomes 1 and 0.3 becomes 0.5.
   const F32 visFactor = getMin(getMax(getVisibleDistanceMod(), 0.5f), 1.0f);
   Con::setFloatVariable("$pref::visibleDistanceMod", visFactor);

   MatrixF modelview;
   dglGetModelview(modelview);
   MatrixF cameraToWorld = modelview;
   // The camera position is the translation of the inverted modelview.
   cameraToWorld.fullInverse();
   mCameraPosition = cameraToWorld.getPosition();

   F64 left, right, bottom, top, nearPlane, farPlane;
   dglGetFrustum(left, right, bottom, top, nearPlane, farPlane);
   RectI viewport;
   dglGetViewport(viewport);

   TextureRef environment;
   if (SceneSkyQuery* sky = dynamic_cast<SceneSkyQuery*>(mCurrentSky))
      environment = sky->getSceneEnvironmentMap();

   const F32 visibleDistance = mVisibleDistance * visFactor;
   // The base state's far distance, fog distance and visible distance are all scaled by the same
   // factor.
   SceneState* base =
       new SceneState(nullptr, mZoneCount, left, right, bottom, top, nearPlane, visibleDistance, viewport,
                      mCameraPosition, modelview, mFogDistance * visFactor, visibleDistance, mFogColor,
                      mFogVolumeCount, mFogVolumes, environment, visFactor);

   // $specialFog selects the banded fog variant.
   buildFogTexture(base, Con::getBoolVariable("$specialFog", false));

   SceneObject* root = nullptr;
   U32 zone = 0;
   // With no managers, root stays null; nothing is traversed, but the empty base state still
   // renders.
   findZone(mCameraPosition, root, zone);

   // The detail frame brackets only the traversal. Records stamped during it survive endFrame, so
   // renderSceneState draws with those choices.
   if (gDetailManager) gDetailManager->beginFrame();
   if (root) traverseScene(base, root, zone, 1, typeMask);
   if (gDetailManager) gDetailManager->endFrame();

   mLightManager.registerLights(false);
   renderSceneState(base);
   delete base;
}

void SceneGraph::buildFogTexture(SceneState* state, bool special)
{
   if (!mFogTexture)
   {
      // The bitmap is made once, as a square RGBA image, and then reused every frame.
      if (!mFogBitmap) mFogBitmap = new GBitmap(FogTextureSize, FogTextureSize, false, GBitmap::RGBA);
      // The texture takes the bitmap; without a texture manager it stays here.
      if (TextureObject* texture = TextureManager::registerKeptTexture(nullptr, mFogBitmap, true))
      {
         mFogTexture = texture;
         mFogTextureAlias = mFogTexture;
      }
   }

   SceneTerrainQuery* terrain = dynamic_cast<SceneTerrainQuery*>(mCurrentTerrain);
   // Without a terrain the texture and fog parameters keep their previous values.
   if (!terrain) return;

   F32 lowest = 0.0f, highest = 0.0f;
   terrain->getSceneHeightRange(&lowest, &highest);
   // Normal fog covers at least 5 units of height; the special variant uses the terrain's raw
   // range.
   const F32 heightRange = special ? highest - lowest : getMax(highest - lowest, 5.0f);
   const F32 heightStep = heightRange / F32(FogTextureSize);
   // Row j stands for height lowest + heightStep * (j + 0.5), and mFogInvHeightRange maps heights
   // to the texture's rows.
   mFogHeightOffset = lowest;
   mFogInvHeightRange = 1.0f / heightRange;

   const F32 V = mVisibleDistance * state->getVisibleDistanceMod();
   // Texture coordinate along a row is distance divided by the scaled visible distance V.
   mFogTexCoordScale = 1.0f / V;
   // Column i stands for distance d_i; column 0 is the farthest.
   F32 columnDistance[FogTextureSize + 1];
   // Worked example: with V = 640, d_0 = 640 - 5 = 635 and d_1 = 625, so neighbouring columns are
   // V/64 = 10 units apart.
   for (U32 i = 0; i <= FogTextureSize; i++)
      columnDistance[i] = V - V / 128.0f - F32(i) * V / 64.0f;
   // Haze and ratios depend only on column distance, so they are cached until a fog setting
   // changes.
   if (mFogDirty)
   {
      for (U32 i = 0; i < FogTextureSize; i++)
      {
         mHaze[i] = state->getHaze(columnDistance[i]);
         // Each ratio is the next column's distance over this one's. Multiplying by it carries the
         // farthest column's fog down the row, treating fog as proportional to distance.
         mDistanceRatio[i] = columnDistance[i + 1] / columnDistance[i];
      }
      mFogDirty = false;
   }

   const F32 camZ = state->getCameraPosition().z;
   // Fog colour components become bytes with rounding, so 0.5 gives 128; negative components give
   // 0.
   const U8 fogR = U8(U32(getMax(mFogColor.red, 0.0f) * 255.0f + 0.5f));
   const U8 fogG = U8(U32(getMax(mFogColor.green, 0.0f) * 255.0f + 0.5f));
   const U8 fogB = U8(U32(getMax(mFogColor.blue, 0.0f) * 255.0f + 0.5f));
   for (U32 j = 0; j < FogTextureSize; j++)
   {
      // The row's centre height relative to the camera.
      const F32 dz = mFogHeightOffset + heightStep * (F32(j) + 0.5f) - camZ;
      U8* row = mFogBitmap->getAddress(0, S32(j));
      if (!special)
      {
         // Fog is evaluated once per row, at the farthest column, and then scaled column by
         // column.
         F32 fog = state->getFog(columnDistance[0], dz);
         for (U32 i = 0; i < FogTextureSize; i++)
         {
            const F32 alpha = (mHaze[i] + fog) * 255.0f;
            row[i * 4 + 0] = fogR;
            row[i * 4 + 1] = fogG;
            row[i * 4 + 2] = fogB;
            // Haze plus fog is clamped to opaque.
            row[i * 4 + 3] = alpha >= 255.0f ? 255 : toByte(alpha);
            fog *= mDistanceRatio[i];
         }
         continue;
      }

      ColorF bands[2];
      // Up to two fog bands at this height; the count picks which mix below is used.
      const U32 bandCount = state->getFogs(columnDistance[0], dz, bands, 2);
      F32 a1 = bandCount > 0 ? bands[0].alpha : 0.0f;
      F32 a2 = bandCount > 1 ? bands[1].alpha : 0.0f;
      for (U32 i = 0; i < FogTextureSize; i++)
      {
         F32 r, g, b, alpha;
         if (bandCount == 0)
         {
            r = mFogColor.red, g = mFogColor.green, b = mFogColor.blue;
            alpha = mHaze[i];
         }
         else if (bandCount == 1)
         {
            // Each layer gets at most what is left of full opacity. For example, with a = 0.7 and
            // haze 0.5, h becomes 0.3 and alpha ends at 1.0.
            const F32 a = getMin(a1, 1.0f);
            const F32 h = getMin(mHaze[i], 1.0f - a);
            r = h * mFogColor.red + a * bands[0].red;
            g = h * mFogColor.green + a * bands[0].green;
            b = h * mFogColor.blue + a * bands[0].blue;
            alpha = h + a;
         }
         else
         {
            // Same rule with two bands: the first band, then the second, then haze, each capped by
            // what remains.
            const F32 first = getMin(a1, 1.0f);
            const F32 second = getMin(a2, 1.0f - first);
            const F32 h = getMin(mHaze[i], 1.0f - first - second);
            r = second * bands[1].red + first * bands[0].red + h * mFogColor.red;
            g = second * bands[1].green + first * bands[0].green + h * mFogColor.green;
            b = second * bands[1].blue + first * bands[0].blue + h * mFogColor.blue;
            alpha = h + first + second;
         }
         row[i * 4 + 0] = toByte(r * 255.0f);
         row[i * 4 + 1] = toByte(g * 255.0f);
         row[i * 4 + 2] = toByte(b * 255.0f);
         row[i * 4 + 3] = toByte(alpha * 255.0f);
         // Band alphas fall off column by column like the normal fog.
         a1 *= mDistanceRatio[i];
         a2 *= mDistanceRatio[i];
      }
   }

   // The texture is refreshed so the rewritten bitmap reaches the texture.
   if (mFogTexture) mFogTexture.refresh();

   // A picture of the special variant, once a run, to check its bands by eye.
   static bool sWroteSpecial = false;
   if (special && !sWroteSpecial)
   {
      sWroteSpecial = true;
      FileStream stream;
      // A failed open only logs. The flag is already set, so it is not retried.
      if (stream.open("fogTextureTest.png", FileStream::AccessWrite))
         mFogBitmap->writePNG(stream);
      else
         Con::errorf("SceneGraph::buildFogTexture - cannot open 'fogTextureTest.png' for write.");
   }
}

bool SceneGraph::isTerrainOccluded(SceneState* state, SceneObject* object)
{
   SceneObject* terrainObject = mCurrentTerrain;
   SceneTerrainQuery* terrain = dynamic_cast<SceneTerrainQuery*>(terrainObject);
   // With no terrain, nothing is ever occluded.
   if (!terrain) return false;
   const MatrixF& toTerrain = terrainObject->getWorldTransform();
   Point3F c;
   // c is the camera in the terrain's space; the object corners below are measured from it.
   toTerrain.mulP(state->getCameraPosition(), &c);
   F32 height;
   // A camera below the terrain surface at its own spot never treats objects as occluded.
   if (terrain->getSceneHeight(Point2F(c.x, c.y), &height) && c.z < height) return false;

   const Box3F& objectBox = object->getObjBox();
   // Objects whose object box is over 85 units wide in both x and y are never culled this way.
   if (getMin(objectBox.max.x - objectBox.min.x, objectBox.max.y - objectBox.min.y) > 85.0f) return false;

   const Box3F& box = object->getWorldBox();
   // The four top corners of the world box, later made relative to the camera.
   Point3F corners[4] = {Point3F(box.min.x, box.min.y, box.max.z), Point3F(box.min.x, box.max.y, box.max.z),
                         Point3F(box.max.x, box.min.y, box.max.z), Point3F(box.max.x, box.max.y, box.max.z)};
   for (Point3F& corner : corners)
   {
      toTerrain.mulP(corner);
      corner -= c;
   }
   const Point3F& dA = corners[0];
   const Point3F& dB = corners[1];
   const Point3F& dC = corners[2];
   const Point3F& dD = corners[3];

   static const F32 fractions[3] = {0.75f, 0.5f, 0.25f};
   // For each fraction, points that far along the camera's rays to corners A, D, B and C are
   // tested. If the A–D segment hits terrain, the A point is not below the surface, or the B–C
   // segment hits, that fraction proves nothing. Otherwise a hit from the camera to the B–C
   // midpoint occludes the object.
   for (F32 f : fractions)
   {
      RayInfo info;
      const Point3F p = c + dA * f;
      if (terrainObject->castRay(p, c + dD * f, &info)) continue;
      if (!terrain->getSceneHeight(Point2F(p.x, p.y), &height) || !(p.z < height)) continue;
      const Point3F p2 = c + dB * f;
      const Point3F q2 = c + dC * f;
      if (terrainObject->castRay(p2, q2, &info)) continue;
      if (terrainObject->castRay(c, (p2 + q2) * 0.5f, &info)) return true;
   }
   return false;
}

void SceneGraph::visitObject(SceneState* state, SceneObject* object, U32 key)
{
   // An object in no zone is marked visited and never prepared, so it is not drawn.
   if (object->mZoneRefCount == 0)
   {
      object->mTraversalState = 2;
      return;
   }
   // State 1 marks a visit in progress, so the recursion through managers does not loop back into
   // this object.
   object->mTraversalState = 1;
   bool outdoorsOnly = true;
   for (ObjectReference* reference = object->mZoneReferences; reference; reference = reference->nextForObject)
   {
      // Only objects whose every reference is zone 0 get the terrain test below.
      if (reference->zone != 0) outdoorsOnly = false;
      ObjectReference* head = getZoneList(reference->zone);
      // The manager of each of the object's zones is prepared first, before the objects it
      // contains.
      if (head && head->object->mTraversalState == 0) visitObject(state, head->object, key);
   }
   object->mTraversalState = 2;

   // Objects with global bounds or a world box reaching below x = -100000 skip terrain occlusion.
   if (mCurrentTerrain && object->getWorldBox().min.x > -100000.0f && !object->isGlobalBounds() &&
       outdoorsOnly && isTerrainOccluded(state, object))
      return;
   // sNoZone with false means the object only queues images and does not change the base zone
   // state.
   object->prepRenderImage(state, key, sNoZone, false);
}

void SceneGraph::traverseScene(SceneState* state, SceneObject* root, U32 startZone, U32 depth, U32 typeMask)
{
   const U32 key = ++smStateKey;
   // The climb's prepRenderImage calls are allowed to change the base zone state; it is restored
   // once the outermost manager is reached.
   const SceneState::ZoneState savedBase = state->mBaseZoneState;

   SceneObject* current = root;
   U32 zone = startZone;
   // Each step moves to the manager holding current's zone. The climb stops when prepRenderImage
   // returns false, when no zone list exists, or after more steps than managers.
   for (U32 steps = 0; steps <= mZoneManagers.size() && current->prepRenderImage(state, key, zone, true);
        steps++)
   {
      // A root with other than one zone is reported, and its first reference is still followed.
      if (current->mZoneRefCount != 1)
         Con::errorf(sRootZoneError, objectName(current), S32(current->mZoneRefCount));
      const ObjectReference* own = current->mZoneReferences;
      ObjectReference* head = own ? getZoneList(own->zone) : nullptr;
      if (!head) break;
      zone = own->zone;
      current = head->object;
   }
   state->mBaseZoneState = savedBase;

   // The view volume out to the far plane, in world space.
   const SceneState::ZoneState& base = state->mBaseZoneState;
   // Far corners are the near-plane frustum scaled by far/near; with near 0.1, far 500 and left
   // -0.1, the far left edge is at -500.
   const F64 ratio = state->mFarPlane / state->mNearPlane;
   const F32 farY = F32(state->mFarPlane);
   Point3F leftTop(F32(base.frustum[0] * ratio), farY, F32(base.frustum[3] * ratio));
   Point3F leftBottom(F32(base.frustum[0] * ratio), farY, F32(base.frustum[2] * ratio));
   Point3F rightTop(F32(base.frustum[1] * ratio), farY, F32(base.frustum[3] * ratio));
   Point3F rightBottom(F32(base.frustum[1] * ratio), farY, F32(base.frustum[2] * ratio));
   MatrixF cameraToWorld = state->mModelview;
   cameraToWorld.fullInverse();
   cameraToWorld.mulP(leftTop);
   cameraToWorld.mulP(leftBottom);
   cameraToWorld.mulP(rightTop);
   cameraToWorld.mulP(rightBottom);
   const Point3F& camera = state->mCameraPosition;
   PlaneF planes[5];
   // Five planes built from the camera and the four far corners bound the view volume.
   SGUtil::planesFromCorners(planes, camera, leftTop, leftBottom, rightTop, rightBottom);

   Box3F searchBox(camera, camera);
   for (const Point3F* p : {&leftTop, &leftBottom, &rightTop, &rightBottom})
   {
      searchBox.min.setMin(*p);
      searchBox.max.setMax(*p);
   }
   const Box3F& rootBox = current->getWorldBox();
   // The search box is clipped to the outermost manager's box and then padded by 5 units on every
   // side.
   searchBox.min.setMax(rootBox.min);
   searchBox.max.setMin(rootBox.max);
   searchBox.min -= Point3F(5.0f, 5.0f, 5.0f);
   searchBox.max += Point3F(5.0f, 5.0f, 5.0f);
   const F32 visibleDistance = mVisibleDistance * state->mVisibleDistanceMod;
   const F32 visibleSquared = visibleDistance * visibleDistance;

   Vector<SceneObject*> found;
   // Candidates always come from the client container, whichever side this graph belongs to.
   gClientContainer.findObjects(searchBox, typeMask, collectObject, &found);
   Vector<SceneObject*> candidates;
   candidates.reserve(found.size());
   for (SceneObject* object : found)
   {
      // Objects with global bounds bypass the distance, fog and frustum tests.
      if (!object->isGlobalBounds())
      {
         const Box3F& box = object->getWorldBox();
         const F32 distSquared = (box.closestPoint(camera) - camera).lenSquared();
         // An object exactly at the visible distance is dropped.
         if (!(distSquared < visibleSquared)) continue;
         if (!state->isBoxFogVisible(std::sqrt(distSquared), box.max.z, box.min.z)) continue;
         if (boxBehindAny(object, planes, 5)) continue;
      }
      candidates.push_back(object);
   }

   // Traversal marks are reset for candidates before any visit, so each candidate is prepared at
   // most once.
   for (SceneObject* object : candidates)
      object->mTraversalState = 0;
   for (SceneObject* object : candidates)
      if (object->mTraversalState == 0) visitObject(state, object, key);

   // The root call has depth 1, so portals are followed through at most three nested levels.
   if (depth >= 4) return;
   for (U32 i = 0; i < state->mPortalRequests.size(); i++)
   {
      const SceneState::PortalRequest request = state->mPortalRequests[i];
      // Requests naming a zone beyond this state's zone count are skipped.
      if (request.zone >= state->getNumZones()) continue;
      Point3F position = camera;
      request.object->transformPortalPosition(request.portalIndex, &position);
      MatrixF oldModelview, newModelview;
      dglGetModelview(oldModelview);
      request.object->transformPortalModelview(request.portalIndex, oldModelview, &newModelview);

      const SceneState::ZoneState& seenFrom = state->mZoneStates[request.zone];
      F64 frustum[4];
      RectI viewport;
      // A portal whose frustum cannot be computed from the zone that sees it adds no child state.
      if (!request.object->computePortalFrustum(request.portalIndex, seenFrom.frustum, state->mNearPlane,
                                                state->mFarPlane, seenFrom.viewport, frustum, &viewport,
                                                state->mFlipCull))
         continue;

      SceneState* child = new SceneState(
          state, mZoneCount, frustum[0], frustum[1], frustum[2], frustum[3], state->mNearPlane,
          state->mFarPlane, viewport, position, newModelview, mFogDistance, mVisibleDistance, mFogColor,
          mFogVolumeCount, mFogVolumes, state->mEnvironmentTexture, state->mVisibleDistanceMod);
      // Each mirroring portal toggles the cull flip, so two nested mirrors restore normal culling.
      child->mFlipCull = request.flip != state->mFlipCull;
      child->setPortal(request.object, request.portalIndex);

      // The child is traversed with the portal's modelview loaded; the previous matrix is restored
      // afterwards.
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      dglLoadMatrix(newModelview);
      SceneObject* startManager = nullptr;
      U32 start = 0;
      // The child's start zone is found at the request's point, not at the transformed camera
      // position.
      findZone(request.point, startManager, start);
      if (startManager) traverseScene(child, startManager, start, depth + 1, typeMask);
      glMatrixMode(GL_MODELVIEW);
      glPopMatrix();
      // Kept so renderSceneState draws the child before this state.
      state->mChildStates.push_back(child);
   }
}

void SceneGraph::renderSceneState(SceneState* state)
{
   // Children are drawn depth first, before this state's own images.
   for (SceneState* child : state->mChildStates)
   {
      // A portal draws through a projection and viewport of its own; this
      // state's images that set none (a shape's text) need this state's back.
      GLfloat projection[16];
      glGetFloatv(GL_PROJECTION_MATRIX, projection);
      RectI viewport;
      dglGetViewport(viewport);
      renderSceneState(child);
      GLint mode = GL_MODELVIEW;
      glGetIntegerv(GL_MATRIX_MODE, &mode);
      glMatrixMode(GL_PROJECTION);
      glLoadMatrixf(projection);
      glMatrixMode(GLenum(mode));
      dglSetViewport(viewport);
   }
   // The root state draws its images directly, without any portal bracket.
   if (!state->mParent)
   {
      state->renderCurrentImages();
      return;
   }
   // Each child's images are drawn between openPortal and closePortal of its portal, with
   // front-face culling while mirrored.
   state->mPortalObject->openPortal(state->mPortalIndex, state, state->mParent);
   if (state->mFlipCull) glCullFace(GL_FRONT);
   state->renderCurrentImages();
   if (state->mFlipCull) glCullFace(GL_BACK);
   state->mPortalObject->closePortal(state->mPortalIndex, state, state->mParent);
}

// ---- scoping ---------------------------------------------------------------------------------

void SceneGraph::scopeScene(const Point3F& position, F32 visibleDistance, NetConnection* connection)
{
   // The connection is the data, and markInScope marks each reported object in scope.
   scopeScene(position, visibleDistance, markInScope, connection);
}

void SceneGraph::scopeScene(const Point3F& position, F32 visibleDistance, ScopeCallback callback, void* data)
{
   SceneObject* root = nullptr;
   U32 zone = 0;
   findZone(position, root, zone);
   if (!root) return;
   // One flag per zone, with at least one element so the allocation is never empty.
   bool* flags = new bool[getMax(mZoneCount, 1u)];
   for (U32 i = 0; i < mZoneCount; i++)
      flags[i] = false;
   const U32 key = ++smStateKey;

   // ScopeAlways objects are left out, and so are objects that are not ghostable.
   auto scopeable = [](const SceneObject* object)
   { return object->isGhostable() && !(object->getNetFlags() & NetObject::ScopeAlways); };

   SceneObject* current = root;
   // The same climb as traverseScene. Each manager on the path is reported, stamped with the key,
   // and flags its visible zones; a false from scopeObject stops the climb.
   for (U32 steps = 0; steps <= mZoneManagers.size(); steps++)
   {
      if (scopeable(current)) callback(current, data);
      // Only the key changes; the last scene state is kept.
      current->setLastSceneState(current->getLastSceneState(), key);
      if (!current->scopeObject(position, visibleDistance, flags)) break;
      if (current->mZoneRefCount != 1)
         Con::errorf(sRootZoneError, objectName(current), S32(current->mZoneRefCount));
      const ObjectReference* own = current->mZoneReferences;
      ObjectReference* head = own ? getZoneList(own->zone) : nullptr;
      if (!head) break;
      current = head->object;
   }

   // Managers not on the path scope too when their own first zone was flagged, which lets them
   // flag their own inner zones.
   for (U32 i = 1; i < mZoneManagers.size(); i++)
   {
      SceneObject* manager = mZoneManagers[i].object;
      const ObjectReference* own = manager->mZoneReferences;
      if (manager->getLastSceneStateKey() != key && own && own->zone < mZoneCount && flags[own->zone])
         manager->scopeObject(position, visibleDistance, flags);
   }

   const F32 visibleSquared = visibleDistance * visibleDistance;
   for (U32 z = 0; z < mZoneCount; z++)
   {
      // Objects in every flagged zone are checked; the key stamp keeps an object in several zones
      // from being reported twice.
      if (!flags[z] || !mZoneLists[z]) continue;
      for (ObjectReference* reference = mZoneLists[z]->next; reference; reference = reference->next)
      {
         SceneObject* object = reference->object;
         if (object->getLastSceneStateKey() == key) continue;
         object->setLastSceneState(object->getLastSceneState(), key);
         if (!scopeable(object)) continue;
         // Players are always in scope within a flagged zone.
         bool inScope = (object->getTypeMask() & PlayerObjectType) != 0;
         if (!inScope)
         {
            const SphereF& sphere = object->getWorldSphere();
            const F32 distSquared = (position - sphere.center).lenSquared();
            // An object counts when its sphere's edge comes within the visible distance. With
            // distance 100, a centre 105 away and radius 10, 95 < 100 puts it in scope.
            inScope =
                distSquared < visibleSquared || std::sqrt(distSquared) - sphere.radius < visibleDistance;
         }
         if (inScope) callback(object, data);
      }
   }
   delete[] flags;
}
