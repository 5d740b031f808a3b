#ifndef LIGHTING_LIGHTMANAGER_H
#define LIGHTING_LIGHTMANAGER_H

// The lights of a frame. Light owners (members of the "LightSet" set) hand
// their LightInfo records to the manager from registerLights; renderers have
// it program the fixed-function GL lights around one object at a time.

#include "core/color.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mPoint.h"
#include "math/mSphere.h"
#include "platform/types.h"

// One light, embedded in the object that gives it; the manager only keeps
// pointers, so the owner must outlive the frame's list.
class LightInfo
{
public:
   enum Type
   {
      Point = 0,
      Spot = 1,
      Vector = 2, // directional: the sun
      Ambient = 3,
      StaticPoint = 4, // static lights also light light maps
      StaticSpot = 5,
   };

   LightInfo();

   Type mType;
   Point3F mPosition;
   Point3F mDirection; // the way the light travels
   ColorF mColour;
   ColorF mAmbient;
   F32 mRadius;
   F32 mSpotAngle;         // full cone, degrees
   bool mAssignedToObject; // a static light assigned to the object being lit
   bool mCastsShadows;
   bool mDiffuseRestrictZone;
   bool mAmbientRestrictZone;
   S32 mZone[2]; // -1: none
   F32 mLocalAmbientAmount;
   bool mSmoothSpotLight;
   bool mDoubleSidedAmbient;
   bool mColourFromEmitter;
   InternedString mLightingModelName; // null: the default model
   bool mUseNormals;
   S32 mScore; // 0: not used
};

class LightManager
{
public:
   // At most this many lights come back from getBestLights.
   enum
   {
      MaxBestLights = 64
   };

   LightManager();
   LightManager(const LightManager&) = delete;
   LightManager& operator=(const LightManager&) = delete;

   // Empties the list and asks every member of "LightSet" for its lights;
   // lightingScene is true only for the scene lighting pass.
   void registerLights(bool lightingScene);
   // A Vector light becomes the sun (the last one added wins).
   void addLight(LightInfo* light);
   // First occurrence; the last entry moves into its place.
   void removeLight(LightInfo* light);

   // Scores the lights for the bounds and enables the best in GL; the
   // number of GL lights enabled. Pair each with uninstallGLLights.
   U32 installGLLights(const Box3F& box);
   U32 installGLLights(const SphereF& sphere);
   void uninstallGLLights();

   // The preference clamped to 0..GL_MAX_LIGHTS.
   void setMaxGLLights();
   // The preference as it stands.
   U32 getMaxGLLights() const;
   // Material colours and the light limit back to their start; after a
   // display-device change and from resetLighting.
   void resetGLState();

   // (0, 0, -1) without a sun this frame.
   Point3F getSunDirection() const;
   // Appends up to MaxBestLights lights of non-zero simple score, strongest
   // first (vector and ambient lights lead); the caller empties out.
   void getBestLights(Vector<LightInfo*>& out);
   // out becomes a copy of the frame's list.
   void getLights(Vector<LightInfo*>& out) const;
   // Simple score: 100..200 for vector and ambient lights, 1 for the rest.
   static void scoreLight(LightInfo* light);

   U32 getNumLights() const { return mLights.size(); }
   LightInfo* getLight(U32 index) const { return mLights[index]; }
   LightInfo* getSunLight() const { return mSunLight; }
   U32 getMaxGLLightCount() const { return mMaxGLLights; }
   U32 getGLLightCount() const { return mGLLightCount; }
   bool areLightsInstalled() const { return mLightsInstalled; }

   bool isSunInstallAllowed() const { return mAllowSunInstall; }
   void setAllowSunInstall(bool allow) { mAllowSunInstall = allow; }
   // Brightness of the light-map colour below the object being lit.
   F32 getLightMapBrightness() const { return mLightMapBrightness; }
   void setLightMapBrightness(F32 brightness) { mLightMapBrightness = brightness; }
   // Added to the GL light-model ambient while lights are installed.
   const ColorF& getAmbient() const { return mAmbient; }
   void setAmbient(const ColorF& ambient) { mAmbient = ambient; }

   // $pref::OpenGL::maxHardwareLights.
   static S32 smMaxHardwareLights;

private:
   void sortByScore();

   Vector<LightInfo*> mLights;
   U32 mMaxGLLights;
   U32 mGLLightCount;
   bool mLightsInstalled;
   bool mGLReady;
   bool mAllowSunInstall;
   F32 mLightMapBrightness;
   ColorF mAmbient;
   LightInfo* mSunLight;
};

#endif
