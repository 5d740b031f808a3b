/*
 * Lights a mission's interiors and terrain on the client as a chain of Sim events, each running
 * one step of processStep and posting the next one millisecond later, so the canvas is repainted
 * between steps. lightScene creates the single SceneLighting object and replaces any pass already
 * running. light() gathers the registered lights and one proxy per terrain or interior, then
 * either loads the cache and stops, or posts the first event. The steps run an engine phase, where
 * each vector light goes over the proxies whose preLight accepts it, then a pack phase, where each
 * proxy takes every static light. The cache is then saved and finish() deletes the object and
 * calls the script callback. File-scope globals hold the running pass, the callback name and the
 * progress value that scripts read.
 */
#include "lighting/sceneLighting.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simEvents.h"
#include "core/stringTable.h"
#include "game/gameConnection.h"
#include "gui/core/guiCanvas.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLightmaps.h"
#include "lighting/lightManager.h"
#include "lighting/qkDynamicLighting.h"
#include "lighting/qkLightingPack.h"
#include "platform/platformTime.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneObject.h"
#include "terrain/terrData.h"

#include <cstring>

// Vertex-lighting preference when the last pass was constructed; the cache
// reader skips light maps under it.
bool gSceneLightingVertexLightingAtStart = false;

namespace
{
// The pass now running: lightScene sets it, and finish or the destructor clears it. isLighting and
// getCurrent read it, and the next lightScene deletes it.
SceneLighting* gCurrentLighting = nullptr;
// Interned by lightScene and never cleared, so getCompletionCallback still returns the last name
// after a pass ends.
InternedString gCompletionCallback = nullptr;
// Bound to $SceneLighting::terminateLighting by the constructor and reset to false by each
// lightScene.
bool gTerminateLighting = false;
// Script-visible progress: 0 to 0.5 over the engine phase and 0.5 to 1 over the pack phase. It
// goes back to 0 when a pass is destroyed.
F32 gLightingProgress = 0.0f;
// The console variables are bound once per process, on the first construction.
bool gVariablesBound = false;

// Bits of the type mask the pass looks at.
const U32 TerrainTypeMask = 4;
const U32 InteriorTypeMask = 8;

// Carries the light index, object index and step number to processStep on the target object. Every
// step posts the next one, so this chain of events is the whole pass.
class qkSceneLightingProcessEvent : public SimEvent
{
public:
   qkSceneLightingProcessEvent(S32 lightIndex, S32 objectIndex, U32 step)
       : mLightIndex(lightIndex), mObjectIndex(objectIndex), mStep(step)
   {
   }
   void process(SimObject* object) override
   {
      // A null target ends the chain.
      if (object) static_cast<SceneLighting*>(object)->processStep(mLightIndex, mObjectIndex, mStep);
   }

private:
   S32 mLightIndex;
   S32 mObjectIndex;
   U32 mStep;
};

// The first event of a pass: it waits one more millisecond, then starts step 0 with the indices it
// was given.
class SceneLightingProcessEvent : public SimEvent
{
public:
   SceneLightingProcessEvent(S32 lightIndex, S32 objectIndex) : mLightIndex(lightIndex), mObjectIndex(objectIndex) {}
   void process(SimObject* object) override
   {
      if (object)
         Sim::postEvent(new qkSceneLightingProcessEvent(mLightIndex, mObjectIndex, 0), Sim::getCurrentTime() + 1,
                        object);
   }

private:
   S32 mLightIndex;
   S32 mObjectIndex;
};

void repaint()
{
   if (Canvas) Canvas->paint();
}

// Unsigned subtraction stays right across a wrap of the millisecond counter. For example, start
// 4294967000 and now 300 give 596 ms, or 0.596 seconds.
F32 secondsSince(U32 start)
{
   return F32(U32(Platform::getRealMilliseconds() - start)) * 0.001f;
}

void setProgress(F32 value)
{
   gLightingProgress = value;
}

// Only static point and static spot lights go through the pack phase; the engine phase takes only
// Vector lights.
bool isStaticLight(const LightInfo* light)
{
   return light->mType == LightInfo::StaticPoint || light->mType == LightInfo::StaticSpot;
}

struct CollectData
{
   Vector<SceneObject*> objects;
};

// Callback for findObjects; data is the CollectData that light() passes in.
void collectObject(SceneObject* object, void* data)
{
   static_cast<CollectData*>(data)->objects.push_back(object);
}
} // namespace

U32 SceneLighting::smMissionCRC = 0;

// ---- proxies ------------------------------------------------------------------

bool SceneLighting::ObjectProxy::calcValidation()
{
   // A CRC of 0 counts as failure, and light() then drops the proxy.
   mChunkCRC = getResourceCRC();
   return mChunkCRC != 0;
}

bool SceneLighting::ObjectProxy::setPersistInfo(PersistInfo::PersistChunk* chunk)
{
   // The base proxy accepts any chunk and keeps only its CRC.
   mChunkCRC = chunk->chunkCRC;
   return true;
}

bool SceneLighting::ObjectProxy::getPersistInfo(PersistInfo::PersistChunk* chunk)
{
   chunk->chunkCRC = mChunkCRC;
   return true;
}

// ---- the object ---------------------------------------------------------------

SceneLighting::SceneLighting()
{
   // completed() compares the preference with this copy to choose how the light-map textures are
   // rebuilt.
   gSceneLightingVertexLightingAtStart = InteriorInstance::smVertexLighting;
   if (!gVariablesBound)
   {
      gVariablesBound = true;
      Con::addVariable("$SceneLighting::terminateLighting", TypeBool, &gTerminateLighting);
      Con::addVariable("$SceneLighting::lightingProgress", TypeF32, &gLightingProgress);
      qkRegisterRelightFilterVariables();
   }
}

SceneLighting::~SceneLighting()
{
   // mLitObjects holds the same pointers as mProxies, so only the entries of mProxies are deleted.
   setProgress(0.0f);
   if (gCurrentLighting == this) gCurrentLighting = nullptr;
   for (ObjectProxy* proxy : mProxies)
      delete proxy;
   mProxies.clear();
   mLitObjects.clear();
   mLights.clear();
}

bool SceneLighting::isLighting()
{
   return gCurrentLighting != nullptr;
}

SceneLighting* SceneLighting::getCurrent()
{
   return gCurrentLighting;
}

const char* SceneLighting::getCompletionCallback()
{
   return gCompletionCallback ? gCompletionCallback : "";
}

bool SceneLighting::lightScene(const char* callback, U32 mode)
{
   // Only one pass runs at a time; the running one is deleted without its callback.
   if (gCurrentLighting)
   {
      Con::errorf("SceneLighting:: forcing restart of lighting!");
      gCurrentLighting->deleteObject();
      gCurrentLighting = nullptr;
   }
   SceneLighting* lighting = new SceneLighting;
   if (!lighting->registerObject())
   {
      Con::errorf("SceneLighting:: Unable to register SceneLighting object!");
      delete lighting;
      return false;
   }
   GameConnection* connection = GameConnection::getServerConnection();
   // Without a server connection the object is already registered, so it is deleted, and false is
   // returned without calling the callback.
   if (!connection)
   {
      Con::errorf("SceneLighting:: no GameConnection");
      lighting->deleteObject();
      return false;
   }
   connection->addObject(lighting);
   setProgress(0.0f);
   gTerminateLighting = false;
   // This is set before light() runs, so isLighting is true for the whole pass and finish() can
   // clear it if light() returns false.
   gCurrentLighting = lighting;
   gCompletionCallback = gStringTable->insert(callback ? callback : "");
   smMissionCRC = connection->getMissionCRC();

   InteriorLightMapStore::releaseAllGLTextures();
   // On false (nothing to light, cache loaded, or a failure), finish() runs at once: textures are
   // rebuilt, the object is deleted and the callback is called.
   if (lighting->light(mode)) return true;
   lighting->finish();
   return false;
}

bool SceneLighting::light(U32 mode)
{
   if (!gClientSceneGraph) return false;
   LightManager* manager = gClientSceneGraph->getLightManager();
   // With true, lights register as for light maps, so static lights give their unanimated values.
   manager->registerLights(true);
   manager->getLights(mLights);
   if (mLights.empty()) return false;

   CollectData found;
   // A box of plus or minus 1e9 on each axis gathers every terrain and interior in the client
   // container.
   Box3F everything(Point3F(-1e9f, -1e9f, -1e9f), Point3F(1e9f, 1e9f, 1e9f));
   gClientContainer.findObjects(everything, TerrainTypeMask | InteriorTypeMask, collectObject, &found);
   for (SceneObject* object : found.objects)
   {
      ObjectProxy* proxy = nullptr;
      if (dynamic_cast<InteriorInstance*>(object))
         proxy = createInteriorProxy(object);
      else if (dynamic_cast<TerrainBlock*>(object))
         proxy = new TerrainProxy(object);
      // Objects of neither class get no proxy and are skipped.
      if (!proxy) continue;
      if (!proxy->calcValidation())
      {
         Con::errorf("Failed to calculate validation info for object.  Skipped.");
         delete proxy;
         continue;
      }
      if (!proxy->loadResources())
      {
         Con::errorf("Failed to load resources for object.  Skipped.");
         delete proxy;
         continue;
      }
      mProxies.push_back(proxy);
   }
   if (mProxies.empty()) return false;

   // A nonzero gQkLightingProfileQuality selects the raw cache name.
   if (!makeCacheFileName(Con::getVariable("$Client::MissionFile"), getCacheNameCRC(), gQkLightingProfileQuality != 0,
                          mFileName))
      return false;

   // With neither force bit, a loaded cache ends the pass with false. LoadOnly then forbids
   // lighting when the load failed.
   if (!(mode & (ForceAlways | ForceWritable)))
   {
      if (loadPersistInfo(mFileName.c_str()))
      {
         Con::printf(" Successfully loaded mission lighting file: '%s'", mFileName.c_str());
         return false;
      }
      if (mode & LoadOnly)
      {
         Con::errorf("Failed to load mission lighting!");
         return false;
      }
   }
   // ForceAlways skips the writability check. Plain and ForceWritable modes light only when the
   // cache could then be saved.
   if (!(mode & ForceAlways) && !isCacheWritable(mFileName.c_str()))
   {
      Con::errorf("SceneLighting::Light: Failed to light mission.  File '%s' cannot be written to.",
                  mFileName.c_str());
      return false;
   }
   // Every proxy is initialised before the first event, and interior proxies are initialised again
   // at step 0.
   for (ObjectProxy* proxy : mProxies)
      proxy->init();
   Sim::postEvent(new SceneLightingProcessEvent(0, -1), Sim::getCurrentTime() + 1, this);
   return true;
}

void SceneLighting::postStep(S32 lightIndex, S32 objectIndex, U32 step)
{
   Sim::postEvent(new qkSceneLightingProcessEvent(lightIndex, objectIndex, step), Sim::getCurrentTime() + 1, this);
}

void SceneLighting::updateEngineProgress(S32 lightIndex, S32 objectIndex)
{
   // The total uses the current mLitObjects, which step 7 rebuilds for each vector light. For
   // example, 4 objects and 2 lights give a total of 8; light 1, object 2 gives done 6 and
   // progress 6/16 = 0.375.
   const U32 total = mLitObjects.size() * mLights.size();
   if (!total) return;
   U32 done = mLitObjects.size() * U32(lightIndex) + U32(objectIndex);
   if (done > total) done = total;
   setProgress(F32(done) / (2.0f * F32(total)));
}

void SceneLighting::updatePackProgress(S32 lightIndex, S32 objectIndex)
{
   // Progress counts object by object. For example, 3 lights and 2 objects give a total of 6;
   // object 1, light 2 gives done 5 and progress 5/12 + 0.5, about 0.917.
   const U32 total = mLights.size() * mLitObjects.size();
   if (!total) return;
   U32 done = mLights.size() * U32(objectIndex) + U32(lightIndex);
   if (done > total) done = total;
   setProgress(F32(done) / (2.0f * F32(total)) + 0.5f);
}

void SceneLighting::printObjectLine(const char* indent, U32 index)
{
   // index is zero-based and printed one-based; interiors that have a file name show it.
   InteriorInstance* interior = dynamic_cast<InteriorInstance*>(mLitObjects[index]->getObject());
   if (interior && interior->getInteriorFile() && interior->getInteriorFile()[0])
      Con::printf("%sLighting interior object %d of %d (%s)...", indent, index + 1, mLitObjects.size(),
                  interior->getInteriorFile());
   else
      Con::printf("%sLighting object %d of %d...", indent, index + 1, mLitObjects.size());
}

void SceneLighting::processStep(S32 lightIndex, S32 objectIndex, U32 step)
{
   const S32 lightCount = S32(mLights.size());
   // The steps run in the order 0, 6, then 7, 9 and 8 for each vector light, then 2, then 3, 5 and
   // 4 for each object, then 1. Each case posts its successor and returns.
   switch (step)
   {
   case 0:
      Con::printf("%s", "");
      Con::printf("//-----------------------------------------------");
      Con::printf("%s", qkLightingPackTitle());
      Con::printf("%s", "");
      Con::printf("Starting scene lighting...");
      mStartTime = Platform::getRealMilliseconds();
      for (ObjectProxy* proxy : mProxies)
      {
         if (!proxy->getObject())
         {
            Con::errorf("   SceneLighting:: missing sceneobject on light start");
            continue;
         }
         if (dynamic_cast<InteriorInstance*>(proxy->getObject())) proxy->init();
      }
      repaint();
      postStep(0, 0, 6);
      return;
   case 6:
      Con::printf("  Starting Drovik based scene lighting...");
      repaint();
      postStep(0, 0, 7);
      return;
   case 7:
      // Past the last light, step 8 takes its closing branch and ends the engine phase.
      if (lightIndex >= lightCount)
      {
         postStep(lightIndex, 0, 8);
         return;
      }
      // Each light that is not a vector light is stepped over with its own event.
      if (mLights[lightIndex]->mType != LightInfo::Vector)
      {
         postStep(lightIndex + 1, 0, 7);
         return;
      }
      Con::printf("    Lighting with light #%d (Drovik vector light)...", lightIndex + 1);
      // For each vector light, mLitObjects holds only the proxies whose preLight accepts that
      // light.
      mLitObjects.clear();
      for (ObjectProxy* proxy : mProxies)
      {
         if (!proxy->getObject())
         {
            Con::errorf("      SceneLighting:: missing sceneobject on light start");
            continue;
         }
         if (proxy->preLight(mLights[lightIndex])) mLitObjects.push_back(proxy);
      }
      repaint();
      postStep(lightIndex, 0, 9);
      return;
   case 9:
      // Lights one object per event; when the objects run out, step 8 follows.
      if (lightIndex < lightCount && objectIndex < S32(mLitObjects.size()))
      {
         printObjectLine("      ", U32(objectIndex));
         repaint();
         const U32 start = Platform::getRealMilliseconds();
         mLitObjects[objectIndex]->light(mLights[lightIndex]);
         updateEngineProgress(lightIndex, objectIndex);
         Con::printf("      Object lighting complete (%3.3f seconds)", secondsSince(start));
         repaint();
         postStep(lightIndex, objectIndex + 1, 9);
      }
      else
         postStep(lightIndex, 0, 8);
      return;
   case 8:
      if (lightIndex < lightCount)
      {
         // lastLight is true only when this vector light is the last entry of mLights.
         const bool lastLight = lightIndex + 1 == lightCount;
         for (ObjectProxy* proxy : mLitObjects)
            proxy->postLight(lastLight);
         repaint();
         postStep(lightIndex + 1, 0, 7);
         return;
      }
      // When there are lights and lit objects, done equals the total, so progress is exactly 0.5.
      updateEngineProgress(lightCount, S32(mLitObjects.size()));
      Con::printf("  Drovik based scene lighting complete (%3.3f seconds)", secondsSince(mStartTime));
      repaint();
      postStep(0, 0, 2);
      return;
   case 2:
   {
      Con::printf("  Starting %s scene lighting...", qkLightingPackTitle());
      mLitObjects.clear();
      for (ObjectProxy* proxy : mProxies)
      {
         if (!proxy->getObject())
         {
            Con::errorf("   SceneLighting:: missing sceneobject on light start");
            continue;
         }
         // The pack phase takes every proxy whose object still exists, without a preLight filter.
         mLitObjects.push_back(proxy);
      }
      qkLightingStats& stats = qkGetLightingStats();
      // The stats are reset for each pass; here only the object count is set.
      stats = qkLightingStats();
      stats.interiorObjectCount = mLitObjects.size();
      repaint();
      postStep(0, 0, 3);
      return;
   }
   case 3:
      if (objectIndex < S32(mLitObjects.size()))
      {
         printObjectLine("    ", U32(objectIndex));
         for (LightInfo* light : mLights)
            if (isStaticLight(light)) mLitObjects[objectIndex]->preLight(light);
         mObjectStartTime = Platform::getRealMilliseconds();
         repaint();
         // The light index starts again at 0 for each object.
         postStep(0, objectIndex, 5);
      }
      else
         postStep(0, objectIndex, 4);
      return;
   case 5:
   {
      if (lightIndex >= lightCount || objectIndex >= S32(mLitObjects.size()))
      {
         postStep(0, objectIndex, 4);
         return;
      }
      const U32 sliceStart = Platform::getRealMilliseconds();
      // Each event works for about 500 ms of real time at most. The first light always runs,
      // because the time check comes right after sliceStart. Lights that are not static are passed
      // over but still advance the progress.
      while (lightIndex < lightCount && U32(Platform::getRealMilliseconds() - sliceStart) < 500)
      {
         if (isStaticLight(mLights[lightIndex])) mLitObjects[objectIndex]->light(mLights[lightIndex]);
         updatePackProgress(lightIndex, objectIndex);
         lightIndex++;
      }
      repaint();
      // When lightIndex reaches the light count, the entry check of this step sends the pass to
      // step 4.
      postStep(lightIndex, objectIndex, 5);
      return;
   }
   case 4:
      if (objectIndex < S32(mLitObjects.size()))
      {
         Con::printf("    Object lighting complete (%3.3f seconds)", secondsSince(mObjectStartTime));
         // Each object gets postLight(true) once, after all static lights.
         mLitObjects[objectIndex]->postLight(true);
         repaint();
         postStep(0, objectIndex + 1, 3);
         return;
      }
      else
      {
         // done equals the total here, so progress reaches 1.
         updatePackProgress(lightCount, S32(mLitObjects.size()));
         Con::printf("  %s scene lighting complete (%3.3f seconds)", qkLightingPackTitle(),
                     secondsSince(mStartTime));
         const qkLightingStats& stats = qkGetLightingStats();
         Con::printf("%s", "");
         Con::printf("  Lighting Pack lighting system stats:");
         Con::printf("    Interior Lexel Count:                %d", stats.interiorLexelCount);
         Con::printf("    Interior Lexel Time:                 %f", stats.interiorLexelTime);
         Con::printf("    Interior Object Count:               %d", stats.interiorObjectCount);
         Con::printf("    Interior Object Included Count:      %d", stats.interiorObjectIncludedCount);
         Con::printf("    Interior Object Illumination Count:  %d", stats.interiorObjectIlluminationCount);
         Con::printf("    Interior Surface Included Count:     %d", stats.interiorSurfaceIncludedCount);
         Con::printf("    Interior Surface Illumination Count: %d", stats.interiorSurfaceIlluminationCount);
         Con::printf("    Interior Surface Illuminated Count:  %d", stats.interiorSurfaceIlluminatedCount);
         Con::printf("    Interior Occluder Count:             %d", stats.interiorOccluderCount);
         Con::printf("    Terrain Lexel Count:                 %d", stats.terrainLexelCount);
         Con::printf("    Terrain Lexel Time:                  %f", stats.terrainLexelTime);
         repaint();
         postStep(0, 0, 1);
      }
      return;
   case 1:
      // Cache saving is on when the preference is unset.
      if (Con::getBoolVariable("$pref::sceneLighting::cacheLighting", true))
      {
         if (savePersistInfo(mFileName.c_str()))
            Con::printf("Successfully saved mission lighting file: '%s'", mFileName.c_str());
         else
            Con::errorf("SceneLighting::light: unable to persist lighting!");
      }
      Con::printf("Scene lighting complete (%3.3f seconds)", secondsSince(mStartTime));
      Con::printf("//-----------------------------------------------");
      Con::printf("%s", "");
      repaint();
      finish();
      return;
   default:
      return;
   }
}

void SceneLighting::finish()
{
   // The callback may start the next pass (which would delete this one):
   // this pass is gone before it runs.
   const std::string callback = getCompletionCallback();
   completed(false);
   if (gCurrentLighting == this) gCurrentLighting = nullptr;
   deleteObject();
   if (!callback.empty()) Con::executeFunctionf(1, callback.c_str());
}

void SceneLighting::completed(bool callBack)
{
   purgeLightingCache(mFileName.c_str());
   // If the vertex-lighting preference changed during the pass, the textures are left as they are.
   // Otherwise, vertex lighting releases the light-map textures, while light-map mode reloads them
   // and drops unkept bitmaps.
   if (InteriorInstance::smVertexLighting == gSceneLightingVertexLightingAtStart)
   {
      if (gSceneLightingVertexLightingAtStart)
         InteriorLightMapStore::releaseAllTextures();
      else
      {
         InteriorLightMapStore::reloadAllTextures();
         InteriorLightMapStore::dropUnkeptBitmaps();
      }
   }
   // With callBack, the callback runs while this object still exists; finish() passes false and
   // calls the callback only after the deletion.
   if (callBack && gCompletionCallback && gCompletionCallback[0]) Con::executeFunctionf(1, gCompletionCallback);
}

bool SceneLighting::isStaticShape(SceneObject* object)
{
   // Compared by class name, so the lighting needs nothing of the game objects.
   if (!object) return false;
   const char* name = object->getClassName();
   return name && (!strcmp(name, "TSStatic") || !strcmp(name, "StaticShape"));
}

ConsoleFunction(lightScene, bool, 1, 3,
                "(script_function completeCallback=NULL, string mode=\"\")Relight the scene.\n\nIf mode is "
                "\"forceAlways\", the lightmaps will be regenerated regardless of whether lighting cache files "
                "can be written to. If mode is \"forceWritable\", then the lightmaps will be regenerated only if "
                "the lighting cache files can be written.")
{
   // argv[0] is the function name, so argv[1] is the callback and argv[2] the mode. A missing or
   // unrecognised mode gives 0: load the cache, or else light only if the cache can be saved.
   const char* callback = argc > 1 ? argv[1] : "";
   U32 mode = 0;
   if (argc > 2)
   {
      if (!strcasecmp(argv[2], "forceAlways"))
         mode = SceneLighting::ForceAlways;
      else if (!strcasecmp(argv[2], "forceWritable"))
         mode = SceneLighting::ForceWritable;
   }
   return SceneLighting::lightScene(callback, mode);
}
