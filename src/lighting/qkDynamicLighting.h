#ifndef LIGHTING_QKDYNAMICLIGHTING_H
#define LIGHTING_QKDYNAMICLIGHTING_H

// Dynamic lighting of the lighting pack: its preferences, the state of the
// object being lit, light scoring for the GL light slots, dynamic lights on
// interior surfaces and the texture-combiner set-ups of the renderers.

#include "core/color.h"
#include "core/tVector.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mSphere.h"
#include "platform/types.h"

class Interior;
class LightInfo;
class LightManager;

// ---- preferences (bound by qkRegisterPreferences) -----------------------------------
extern bool gQkDynamicDTSVectorLighting;      // $pref::OpenGL::qkDynamicDTSVectorLighting
extern S32 gQkShadowDetailSize;               // $pref::TS::qkShadowDetailSize
extern bool gQkDynamicParticleSystemLighting; // $pref::OpenGL::qkDynamicParticleSystemLighting
extern F32 gQkDynamicDTSShadingDiffuseAmount; // $pref::OpenGL::qkDynamicDTSShadingDiffuseAmount
extern bool gQkMultiDynamicDTSShadows;        // $pref::TS::qkMultiDynamicDTSShadows
extern S32 gQkLightingProfileQuality;         // $pref::qkLightManager::qkLightingProfileQuality
extern bool gQkLightingProfileAllowShadows;   // $pref::qkLightManager::qkLightingProfileAllowShadows
extern bool gQkUndergroundWater;              // $pref::Terrain::qkUndergroundWater
extern bool gQkDetailMaps;                    // $pref::Interior::qkDetailMaps

// Clears the current object's flags and binds the preferences.
void qkRegisterPreferences();

// ---- state of the object being lit ----------------------------------------------------
struct qkCurrentObjectLighting
{
   bool receiveSunLight;
   bool useAdaptiveSelfIllumination;
   bool useCustomAmbientLighting;
   bool customAmbientSelfIllumination;
};
extern qkCurrentObjectLighting gQkCurrentObject;

// Self-illumination and particle colour; set by the sun's and ambient
// lights' GL set-up unless the object brings its own ambient.
extern ColorF qkCurrentAmbientColour;

// While active, lights that restrict their diffuse light to their zones
// light only objects in one of those zones; -2 marks an unset zone.
struct qkLightingZoneFilter
{
   bool active;
   S32 zone[2];
};
extern qkLightingZoneFilter gQkZoneFilter;

// The client scene graph's light manager, or null.
LightManager* qkGetLightManager();

// ---- scoring ----------------------------------------------------------------------------
// Writes the light's score for an object with bounds sphere; 0: not used.
void qkScoreLight(LightInfo* light, const SphereF& sphere);
// The manager's lights in order while their score is above 0, at most
// the GL light count.
void qkCollectScoredLights(Vector<LightInfo*>& out, LightManager* manager);

// ---- dynamic light on interior surfaces -------------------------------------------------
// Adds one light to the listed surfaces of an interior detail through the
// falloff texture; scale and worldToObject are the instance's.
void qkLightInteriorSurfaces(const Point3F& scale, const MatrixF& worldToObject, const Interior* detail,
                             const LightInfo* light, const U32* surfaces, U32 count);

// ---- combiner and colour set-ups --------------------------------------------------------
// Material flag of self-illuminating materials.
enum
{
   QkSelfIlluminatingFlag = 0x20
};
void qkSetupModulate2xAlpha();
void qkResetSelfIllumCombiner();
// alpha: the mesh's current alpha; lightingOn: the mesh renderer's lighting.
void qkSetupSelfIllumColour(U32 materialFlags, F32 alpha, bool lightingOn);
void qkResetRgbScale();
void qkSetupModulate2x();
void qkSetupTerrainBlend();
void qkSetupParticleColour(const ColorF& colour);

#endif
