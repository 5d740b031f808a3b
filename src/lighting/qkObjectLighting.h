#ifndef LIGHTING_QKOBJECTLIGHTING_H
#define LIGHTING_QKOBJECTLIGHTING_H

// Per-object lighting settings of the lighting pack and the light install
// around one object's drawing. Static shapes expose the settings as the
// "Lighting" field group and send them to their ghosts.

#include "console/simObject.h"
#include "core/color.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "math/mPoint.h"
#include "platform/types.h"

class BitStream;
class LightInfo;
class NetConnection;
class SceneObject;
class ShapeShadow;

// Type-mask bit of static geometry that casts light-map shadows.
enum
{
   QkStaticObjectTypeMask = 0x80000000
};

class qkLightingSettings
{
public:
   enum
   {
      MaxSentLights = 7, // the count goes in 3 bits
      LightCountBits = 3,
      LightIndexBits = 12, // ghost indices
   };

   struct LightShadow
   {
      LightInfo* light;
      ShapeShadow* shadow; // owned by the object
   };

   qkLightingSettings();

   // Writes a flag for (mask & bit) and, when set, the settings and up to
   // MaxSentLights ghost indices; a server object first rebuilds its light
   // list for connection from lightGroupName.
   void pack(BitStream* stream, U32 mask, U32 bit, SceneObject* object, NetConnection* connection);
   void unpack(SceneObject* object, BitStream* stream);
   // The ghost indices on connection of the static lights named by
   // lightGroupName (names or SimGroups, separated by ";").
   void rebuildLightList(NetConnection* connection);

   bool receiveLMLighting;
   bool receiveSunLight;
   bool useAdaptiveSelfIllumination;
   bool useCustomAmbientLighting;
   bool customAmbientSelfIllumination;
   bool disableDynamicShadows;
   bool disableDynamicShadowMove;
   bool disableDynamicShadowAnimate;
   ColorF customAmbientLighting;
   InternedString lightGroupName; // server side only
   Vector<S32> lightList;         // ghost indices of the assigned static lights
   Vector<LightShadow> shadows;
   U32 shadowDirectionTime; // ticks
   Point3F shadowDirection;
};

// The light-map colour below an object: the last sample and the colour
// eased toward it.
struct qkAmbientSample
{
   enum
   {
      SourceInterior = 0,
      SourceTerrain = 1,
   };
   bool sampleValid = false;
   bool sampleDirty = false; // moved since the last sample
   ColorF sampleColor{0.5f, 0.5f, 0.5f, 1.0f};
   ColorF sampleAlarmColor{0.5f, 0.5f, 0.5f, 1.0f};
   SimObjectPtr<SceneObject> sampleInterior; // set below an interior with alarm lighting
   bool hasLastColor = false;
   ColorF lastColor{0.5f, 0.5f, 0.5f, 1.0f};
   U32 lastColorTime = 0; // virtual ms
   U32 sampleSource = SourceInterior;
};

// SceneObject's getLightMapColorBelow: samples again when the object moved,
// then eases at most 0.002 per channel and millisecond toward the sample.
bool qkLightMapColorBelow(SceneObject* object, qkAmbientSample& sample, ColorF* out);

// The "Lighting" field group; called from a static-shape class's
// initPersistFields.
void qkInitLightingFields();
// Marks static geometry as a light-map shadow caster.
void qkSetStaticObjectMask(SceneObject* object);

// SceneObject's installLights / uninstallLights.
void qkInstallObjectLights(SceneObject* object);
void qkUninstallObjectLights(SceneObject* object);
// installLights / uninstallLights of the static-shape classes.
void qkInstallStaticShapeLights(qkLightingSettings& settings, SceneObject* object);
void qkUninstallStaticShapeLights(SceneObject* object);
// Zone filter for scoring: the object's first two zones while on.
void qkSetLightingZones(SceneObject* object, bool on);

// The light filled in for the object being lit from the light-map colour
// below it.
extern LightInfo qkObjectAmbientLight;

// The client's connection to its server, on which assigned lights' ghost
// indices resolve; null when not connected.
NetConnection* qkGetServerConnection();

#endif
