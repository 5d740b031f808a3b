/*
 * Carries each scene object's lighting options to clients and turns them into light-manager lights
 * around the drawing of one object. On the server, pack rebuilds lightList from the ';'-separated
 * lightGroupName into ghost indices, then writes the flags and up to MaxSentLights indices; unpack
 * reads them back in the same order. Before an object is drawn, qkInstallObjectLights or
 * qkInstallStaticShapeLights fills the shared qkObjectAmbientLight, gQkCurrentObject,
 * gQkZoneFilter and gAssignedLights, then installs GL lights for the object's sphere. The matching
 * uninstall must run before the next object is lit, because all of that state is process-wide.
 */
#include "lighting/qkObjectLighting.h"

#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "lighting/lightManager.h"
#include "lighting/qkDynamicLighting.h"
#include "lighting/qkUniversalStaticLight.h"
#include "sceneGraph/sceneObject.h"
#include "sim/netConnection.h"

#include <cstring>
#include <string>

// One light reused for every object. addObjectAmbientLight refills it, and both uninstall
// functions remove it from the manager again.
LightInfo qkObjectAmbientLight;

namespace
{
// A light-map colour summing to no more than this is black.
const F32 MinAmbientColourSum = 0.01f;
// $TypeMasks bits of the zone managers that take no zone filter.
const U32 TerrainObjectTypeMask = 4;
const U32 InteriorObjectTypeMask = 8;

// Static lights installed for the object being lit.
Vector<qkUniversalStaticLight*> gAssignedLights;

// Clamps a brightness to 0..1; for example, 1.3 becomes 1 and -0.2 becomes 0.
F32 clamp01(F32 v)
{
   return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The light-map colour below as an ambient light in the sun's direction.
void addObjectAmbientLight(LightManager* manager, const ColorF& c)
{
   // gQkDynamicDTSShadingDiffuseAmount splits c between the directional and ambient parts. With a
   // = 0.6 and c = (0.5, 0.5, 0.5), the light gets colour 0.3 and ambient 0.2 per channel; the two
   // parts always sum to c.
   const F32 a = gQkDynamicDTSShadingDiffuseAmount;
   LightInfo& light = qkObjectAmbientLight;
   light.mType = LightInfo::Ambient;
   light.mDirection = manager->getSunDirection();
   light.mColour.set(c.red * a, c.green * a, c.blue * a, 1.0f);
   light.mAmbient.set(c.red * (1.0f - a), c.green * (1.0f - a), c.blue * (1.0f - a), 1.0f);
   manager->addLight(&light);
}

// Takes the ghost index of a qkUniversalStaticLight and ignores any other object. An index of -1
// means this connection has no ghost of the light, so the light is skipped.
void addLightsOf(SimObject* object, NetConnection* connection, Vector<S32>& list)
{
   qkUniversalStaticLight* light = dynamic_cast<qkUniversalStaticLight*>(object);
   if (!light) return;
   const S32 index = connection->getGhostIndex(light);
   if (index != -1) list.push_back(index);
}
} // namespace

// Light-map and sun lighting start on and every other switch off. Custom ambient is opaque black,
// the shadow direction points straight down, and with no light group the light list stays empty.
qkLightingSettings::qkLightingSettings()
    : receiveLMLighting(true), receiveSunLight(true), useAdaptiveSelfIllumination(false),
      useCustomAmbientLighting(false), customAmbientSelfIllumination(false), disableDynamicShadows(false),
      disableDynamicShadowMove(false), disableDynamicShadowAnimate(false),
      customAmbientLighting(0.0f, 0.0f, 0.0f, 1.0f), lightGroupName(nullptr), shadowDirectionTime(0),
      shadowDirection(0.0f, 0.0f, -1.0f)
{
}

// Clears first, so a missing connection or group name leaves the list empty. A group contributes
// only its direct members, because addLightsOf accepts lights and nothing else. A light named
// twice is listed twice.
void qkLightingSettings::rebuildLightList(NetConnection* connection)
{
   lightList.clear();
   if (!connection || !lightGroupName || !lightGroupName[0]) return;
   const std::string names = lightGroupName;
   size_t start = 0;
   // The <= reads the last piece, after the final ';' or when there is none; "A;;B;" yields A and
   // B, and start then passes the end, which stops the loop.
   while (start <= names.size())
   {
      size_t end = names.find(';', start);
      if (end == std::string::npos) end = names.size();
      const std::string name = names.substr(start, end - start);
      start = end + 1;
      if (name.empty()) continue;
      SimObject* object = Sim::findObject(name.c_str());
      if (!object) continue;
      if (SimGroup* group = dynamic_cast<SimGroup*>(object))
      {
         for (SimObject* member : *group)
            addLightsOf(member, connection, lightList);
      }
      else
         addLightsOf(object, connection, lightList);
   }
}

// Writes only a false flag unless bit is set in mask. The field order must match unpack exactly. A
// non-ghost object rebuilds its list against the connection being written to. The count is capped
// at MaxSentLights, and any indices past the cap are dropped.
void qkLightingSettings::pack(BitStream* stream, U32 mask, U32 bit, SceneObject* object,
                              NetConnection* connection)
{
   if (!stream->writeFlag((mask & bit) != 0)) return;
   stream->writeFlag(receiveSunLight);
   stream->writeFlag(useAdaptiveSelfIllumination);
   stream->writeFlag(useCustomAmbientLighting);
   stream->writeFlag(customAmbientSelfIllumination);
   stream->writeColorI(customAmbientLighting.toColorI());
   stream->writeFlag(receiveLMLighting);
   stream->writeFlag(disableDynamicShadows);
   stream->writeFlag(disableDynamicShadowMove);
   stream->writeFlag(disableDynamicShadowAnimate);

   if (object && !object->isGhost()) rebuildLightList(connection);
   const U32 count = lightList.size() < MaxSentLights ? lightList.size() : U32(MaxSentLights);
   stream->writeInt(S32(count), LightCountBits);
   for (U32 i = 0; i < count; i++)
      stream->writeInt(lightList[i], LightIndexBits);
}

// When the first flag is false, every field keeps its value. Otherwise every field is overwritten,
// and lightList is replaced rather than appended to.
void qkLightingSettings::unpack(SceneObject*, BitStream* stream)
{
   if (!stream->readFlag()) return;
   receiveSunLight = stream->readFlag();
   useAdaptiveSelfIllumination = stream->readFlag();
   useCustomAmbientLighting = stream->readFlag();
   customAmbientSelfIllumination = stream->readFlag();
   ColorI colour(0, 0, 0, 255);
   stream->readColorI(&colour);
   customAmbientLighting = colour.toColorF();
   receiveLMLighting = stream->readFlag();
   disableDynamicShadows = stream->readFlag();
   disableDynamicShadowMove = stream->readFlag();
   disableDynamicShadowAnimate = stream->readFlag();

   // 3 bits cannot exceed MaxSentLights; 12-bit indices are checked when
   // they are resolved.
   const U32 count = U32(stream->readInt(LightCountBits));
   lightList.clear();
   for (U32 i = 0; i < count; i++)
      lightList.push_back(stream->readInt(LightIndexBits));
}

// Each field's offset reaches into SceneObject's mLightingSettings member. The endGroup call after
// the last field closes the Lighting group.
void qkInitLightingFields()
{
   ConsoleObject::addGroup("Lighting", "How the lighting pack lights the shape.");
   ConsoleObject::addField("receiveSunLight", TypeBool,
                           Offset(mLightingSettings.receiveSunLight, SceneObject), 1, nullptr,
                           "The sun lights the shape; false lights it with the light-map colour of the "
                           "ground below as ambient light instead.");
   ConsoleObject::addField("receiveLMLighting", TypeBool,
                           Offset(mLightingSettings.receiveLMLighting, SceneObject), 1, nullptr,
                           "Take the light-map colour of the ground or floor below into the shape's "
                           "lighting; false treats it as black.");
   ConsoleObject::addField(
       "useAdaptiveSelfIllumination", TypeBool,
       Offset(mLightingSettings.useAdaptiveSelfIllumination, SceneObject), 1, nullptr,
       "Self-illuminated surfaces glow with the shape's ambient colour instead of full white.");
   ConsoleObject::addField("useCustomAmbientLighting", TypeBool,
                           Offset(mLightingSettings.useCustomAmbientLighting, SceneObject), 1, nullptr,
                           "Light the shape with customAmbientLighting as its ambient light instead of the "
                           "light-map colour below it.");
   ConsoleObject::addField(
       "customAmbientSelfIllumination", TypeBool,
       Offset(mLightingSettings.customAmbientSelfIllumination, SceneObject), 1, nullptr,
       "Use customAmbientLighting only for adaptive self-illumination, leaving the ambient light as it is.");
   ConsoleObject::addField("customAmbientLighting", TypeColorF,
                           Offset(mLightingSettings.customAmbientLighting, SceneObject), 1, nullptr,
                           "The ambient colour used when useCustomAmbientLighting is true.");
   ConsoleObject::addField(
       "lightGroupName", TypeString, Offset(mLightingSettings.lightGroupName, SceneObject), 1, nullptr,
       "Names of static lights, or of groups of them, that also light this shape, separated by \";\"; "
       "only the first 7 lights found are sent. The copies of an fxShapeReplicator are lit by the lights "
       "found for it.");
   ConsoleObject::addField("disableDynamicShadows", TypeBool,
                           Offset(mLightingSettings.disableDynamicShadows, SceneObject), 1, nullptr,
                           "The shape casts no dynamic shadow. Only StaticShape and other ShapeBase objects cast one: on "
                           "TSStatic and fxShapeReplicator it is stored and sent, not acted on.");
   ConsoleObject::addField("disableDynamicShadowMove", TypeBool,
                           Offset(mLightingSettings.disableDynamicShadowMove, SceneObject), 1, nullptr,
                           "Keep the surfaces the shadow falls on from the first frame instead of finding "
                           "them again as the shape moves; for shapes that do not move. Acted on by ShapeBase objects "
                           "only.");
   ConsoleObject::addField("disableDynamicShadowAnimate", TypeBool,
                           Offset(mLightingSettings.disableDynamicShadowAnimate, SceneObject), 1, nullptr,
                           "Redraw the shadow only when something changes instead of every frame; for shapes "
                           "that do not animate. Acted on by ShapeBase objects only.");
   ConsoleObject::endGroup("Lighting");
}

void qkSetStaticObjectMask(SceneObject* object)
{
   object->mTypeMask |= QkStaticObjectTypeMask;
}

// Returns the first connection in the list that leads to a server, or null when none does.
NetConnection* qkGetServerConnection()
{
   for (NetConnection* walk = NetConnection::getConnectionList(); walk; walk = walk->getNext())
      if (walk->isConnectionToServer()) return walk;
   return nullptr;
}

// Always resets the filter first, so off or a null object leaves it inactive with both zones at
// -2. Other objects keep their first two zone references: an object in zones 0 and 5 gives {0, 5},
// and one in zone 3 alone gives {3, -2}.
void qkSetLightingZones(SceneObject* object, bool on)
{
   gQkZoneFilter.active = false;
   gQkZoneFilter.zone[0] = gQkZoneFilter.zone[1] = -2;
   if (!on || !object) return;
   // Interiors and terrain manage zones of their own.
   const U32 zoneManagers = InteriorObjectTypeMask | TerrainObjectTypeMask;
   if (object->getTypeMask() & zoneManagers) return;
   gQkZoneFilter.active = true;
   U32 i = 0;
   for (const ObjectReference* walk = object->getZoneReferences(); walk && i < 2; walk = walk->nextForObject)
      gQkZoneFilter.zone[i++] = S32(walk->zone);
}

// An object counts as outdoors only when it is in exactly one zone and that zone is 0; vector
// lighting also needs gQkDynamicDTSVectorLighting. The zone filter is in place before
// installGLLights runs.
void qkInstallObjectLights(SceneObject* object)
{
   LightManager* manager = qkGetLightManager();
   if (!manager) return;
   const ObjectReference* zones = object->getZoneReferences();
   const bool outdoors = object->getNumCurrZones() == 1 && zones && zones->zone == 0;
   const bool vectorLighting = gQkDynamicDTSVectorLighting && outdoors;
   gQkCurrentObject.receiveSunLight = vectorLighting;

   ColorF c;
   if (object->getLightMapColorBelow(&c))
   {
      // Vector lighting takes the mean channel as brightness: (0.6, 0.9, 1.2) gives 0.9, while
      // (0.9, 1.2, 1.5) gives 1.2, which is clamped to 1. Otherwise the colour below becomes the
      // ambient light and the sun is kept out. When no colour is found below, neither happens.
      if (vectorLighting)
         manager->setLightMapBrightness(clamp01((c.red + c.green + c.blue) / 3.0f));
      else
      {
         addObjectAmbientLight(manager, c);
         manager->setAllowSunInstall(false);
      }
   }
   qkSetLightingZones(object, true);
   manager->installGLLights(object->getWorldSphere());
}

// Removes the shared ambient light whichever branch the install took. The zone filter is reset
// even when there is no light manager.
void qkUninstallObjectLights(SceneObject* object)
{
   LightManager* manager = qkGetLightManager();
   if (manager)
   {
      manager->removeLight(&qkObjectAmbientLight);
      manager->uninstallGLLights();
   }
   qkSetLightingZones(object, false);
}

void qkInstallStaticShapeLights(qkLightingSettings& settings, SceneObject* object)
{
   LightManager* manager = qkGetLightManager();
   if (!manager) return;
   gQkCurrentObject.receiveSunLight = settings.receiveSunLight;
   gQkCurrentObject.useAdaptiveSelfIllumination = settings.useAdaptiveSelfIllumination;
   gQkCurrentObject.useCustomAmbientLighting = settings.useCustomAmbientLighting;
   gQkCurrentObject.customAmbientSelfIllumination = settings.customAmbientSelfIllumination;

   ColorF c;
   if (object->getLightMapColorBelow(&c))
   {
      // The custom colour replaces the colour below only when a colour below was found. A custom
      // ambient, or receiveSunLight off, keeps the sun out. An ambient light is added only above
      // MinAmbientColourSum, so (0.003, 0.003, 0.003), summing to 0.009, leaves the shape with
      // neither sun nor added ambient.
      const bool customAmbient = settings.useCustomAmbientLighting && !settings.customAmbientSelfIllumination;
      if (customAmbient) c = settings.customAmbientLighting;
      if (!settings.receiveSunLight || customAmbient)
      {
         if (c.red + c.green + c.blue > MinAmbientColourSum) addObjectAmbientLight(manager, c);
         manager->setAllowSunInstall(false);
      }
      else
         manager->setLightMapBrightness(1.0f);
   }

   // Resolves each received ghost index through the server connection. An index is skipped when it
   // resolves to nothing, to another class, or to a light that is not assignable. Each light kept
   // is marked mAssignedToObject and remembered, so the uninstall can clear the mark and remove
   // the light.
   gAssignedLights.clear();
   if (NetConnection* connection = qkGetServerConnection())
   {
      for (U32 i = 0; i < settings.lightList.size(); i++)
      {
         qkUniversalStaticLight* light =
             dynamic_cast<qkUniversalStaticLight*>(connection->resolveGhost(settings.lightList[i]));
         if (!light || !light->isAssignableStaticLight()) continue;
         gAssignedLights.push_back(light);
         light->getLightInfo()->mAssignedToObject = true;
         manager->addLight(light->getLightInfo());
      }
   }

   // Set whether or not a colour was found below; it is black when custom ambient is off.
   if (settings.useCustomAmbientLighting)
      qkCurrentAmbientColour = settings.customAmbientLighting;
   else
      qkCurrentAmbientColour.set(0.0f, 0.0f, 0.0f, 1.0f);

   qkSetLightingZones(object, true);
   manager->installGLLights(object->getWorldSphere());
}

// Clears the assignment marks and removes the lights only when a manager exists. The list, the
// four current-object flags and the zone filter are reset in any case.
void qkUninstallStaticShapeLights(SceneObject* object)
{
   LightManager* manager = qkGetLightManager();
   if (manager)
   {
      manager->removeLight(&qkObjectAmbientLight);
      for (U32 i = 0; i < gAssignedLights.size(); i++)
      {
         gAssignedLights[i]->getLightInfo()->mAssignedToObject = false;
         manager->removeLight(gAssignedLights[i]->getLightInfo());
      }
      manager->uninstallGLLights();
   }
   gAssignedLights.clear();
   gQkCurrentObject = {false, false, false, false};
   qkSetLightingZones(object, false);
}
