/*
 * Keeps the frame's list of lights and programs the fixed-function GL lights from it.
 * registerLights empties the list and asks each owner in the light set to call addLight. Renderers
 * then bracket each object with installGLLights and uninstallGLLights: these score and sort the
 * list, enable the best lights up to mMaxGLLights, and afterwards undo the GL state and the
 * per-object settings. mLightsInstalled ties that pair together, and registerLights,
 * setMaxGLLights and resetGLState each uninstall first when it is set. getBestLights and getLights
 * hand the list to other code.
 */
#include "lighting/lightManager.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "lighting/qkDynamicLighting.h"
#include "lighting/qkLightingModels.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"

#include <algorithm>
#include "console/consoleDoc.h"

// Shared by every manager; the constructor binds it to the console preference.
S32 LightManager::smMaxHardwareLights = 8;

LightInfo::LightInfo()
    : mType(Point), mPosition(0.0f, 0.0f, 0.0f), mDirection(0.0f, 0.0f, -1.0f),
      mColour(0.0f, 0.0f, 0.0f, 1.0f), mAmbient(0.0f, 0.0f, 0.0f, 1.0f), mRadius(0.0f), mSpotAngle(90.0f),
      mAssignedToObject(false), mCastsShadows(true), mDiffuseRestrictZone(false), mAmbientRestrictZone(false),
      mLocalAmbientAmount(0.0f), mSmoothSpotLight(false), mDoubleSidedAmbient(false),
      mColourFromEmitter(false), mLightingModelName(nullptr), mUseNormals(true), mScore(0)
{
   mZone[0] = mZone[1] = -1;
}

// mMaxGLLights stays 0 until setMaxGLLights runs, reached through the first registerLights. Until
// then installGLLights enables no GL light.
LightManager::LightManager()
    : mMaxGLLights(0), mGLLightCount(0), mLightsInstalled(false), mGLReady(false), mAllowSunInstall(true),
      mLightMapBrightness(1.0f), mAmbient(0.0f, 0.0f, 0.0f, 1.0f), mSunLight(nullptr)
{
   qkRegisterPreferences();
   Con::addVariable("$pref::OpenGL::maxHardwareLights", TypeS32, &smMaxHardwareLights);
}

void LightManager::registerLights(bool lightingScene)
{
   if (!mGLReady)
   {
      // The flag must be set before resetGLState, which returns at once while mGLReady is false.
      mGLReady = true;
      resetGLState();
   }
   if (mLightsInstalled)
   {
      Con::warnf("LightManager::registerLights: lights are already installed.");
      // A missed uninstall is reported and undone, so the GL light numbers start again from 0.
      uninstallGLLights();
   }
   mLights.clear();
   // The sun goes with the list: its owner may be gone by the next frame.
   mSunLight = nullptr;

   SimSet* lightSet = Sim::getLightSet();
   if (!lightSet) return;
   // Copied first: an owner may leave the set while it registers.
   Vector<SimObject*> owners;
   for (SimObject* owner : *lightSet)
      owners.push_back(owner);
   for (SimObject* owner : owners)
      owner->registerLights(this, lightingScene);
}

// Duplicates are not checked: the same light added twice is listed twice.
void LightManager::addLight(LightInfo* light)
{
   mLights.push_back(light);
   if (light->mType == LightInfo::Vector) mSunLight = light;
}

void LightManager::removeLight(LightInfo* light)
{
   for (U32 i = 0; i < mLights.size(); i++)
   {
      if (mLights[i] == light)
      {
         mLights[i] = mLights.last();
         mLights.pop_back();
         break;
      }
   }
   // The sun is cleared even when the light was not in the list.
   if (mSunLight == light) mSunLight = nullptr;
}

void LightManager::sortByScore()
{
   // Stable, so equal scores keep the registration order.
   std::stable_sort(mLights.begin(), mLights.end(),
                    [](const LightInfo* a, const LightInfo* b) { return a->mScore > b->mScore; });
}

U32 LightManager::installGLLights(const Box3F& box)
{
   // The sphere around the box centre has half the diagonal as its radius: a box from 0 to 2 on
   // each axis gives centre (1, 1, 1) and radius √3.
   Point3F centre = (box.min + box.max) * 0.5f;
   SphereF sphere(centre, (box.max - centre).len());
   return installGLLights(sphere);
}

U32 LightManager::installGLLights(const SphereF& sphere)
{
   for (U32 i = 0; i < mLights.size(); i++)
   {
      LightInfo* light = mLights[i];
      if (!mAllowSunInstall && light->mType == LightInfo::Vector)
         light->mScore = 0;
      else
         qkScoreLight(light, sphere);
   }
   mLightsInstalled = true;
   sortByScore();

   U32 installed = 0;
   // The list is sorted highest score first, so the loop stops at the limit or the first unused
   // light. GL light numbers continue from mGLLightCount, which only uninstallGLLights resets to
   // 0.
   for (U32 i = 0; i < mLights.size() && i < mMaxGLLights; i++)
   {
      LightInfo* light = mLights[i];
      if (light->mScore == 0) break;
      qkLightingModel* model = qkLightingModelManager::getLightingModel(light->mLightingModelName);
      model->setState(light);
      GLenum glLight = GL_LIGHT0 + mGLLightCount++;
      glEnable(glLight);
      model->lightingGL(S32(glLight));
      model->resetState();
      installed++;
   }

   // The ambient and GL_LIGHTING are set even when no light was enabled.
   GLfloat ambient[4] = {mAmbient.red, mAmbient.green, mAmbient.blue, mAmbient.alpha};
   glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
   glEnable(GL_LIGHTING);
   return installed;
}

void LightManager::uninstallGLLights()
{
   if (!mLightsInstalled)
   {
      Con::errorf("LightManager::uninstallGLLights: no lights installed!");
      return;
   }
   // Ambient, light-map brightness and the sun permission return to their defaults, so callers set
   // them again for each object before installing.
   mLightsInstalled = false;
   static const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
   glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
   mAmbient.set(0.0f, 0.0f, 0.0f, 1.0f);
   mLightMapBrightness = 1.0f;
   mAllowSunInstall = true;

   glDisable(GL_LIGHTING);
   for (U32 i = 0; i < mGLLightCount; i++)
      glDisable(GL_LIGHT0 + i);
   mGLLightCount = 0;
}

void LightManager::setMaxGLLights()
{
   GLint hardware = 0;
   glGetIntegerv(GL_MAX_LIGHTS, &hardware);
   // Hardware 8 with a preference of 12 prints the error and uses 8; a preference of -3 gives 0.
   if (hardware < 0) hardware = 0;
   S32 wanted = smMaxHardwareLights;
   if (wanted > hardware)
   {
      Con::errorf("LightManager::setMaxGLLights: too many lights.");
      wanted = hardware;
   }
   // A negative preference means no GL lights, not a huge unsigned count.
   if (wanted < 0) wanted = 0;
   mMaxGLLights = U32(wanted);
   // Lights installed under the old limit are taken down.
   if (mLightsInstalled) uninstallGLLights();
}

U32 LightManager::getMaxGLLights() const
{
   // Unlike getMaxGLLightCount, this is the unclamped preference, cast to unsigned.
   return U32(smMaxHardwareLights);
}

void LightManager::resetGLState()
{
   // Does nothing before registerLights has first readied GL.
   if (!mGLReady) return;
   if (mLightsInstalled) uninstallGLLights();
   static const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
   static const GLfloat diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
   glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
   glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
   setMaxGLLights();
}

Point3F LightManager::getSunDirection() const
{
   if (mSunLight) return mSunLight->mDirection;
   return Point3F(0.0f, 0.0f, -1.0f);
}

void LightManager::scoreLight(LightInfo* light)
{
   if (light->mType == LightInfo::Vector || light->mType == LightInfo::Ambient)
   {
      const ColorF& c = light->mColour;
      const ColorF& a = light->mAmbient;
      // White light with no ambient gives 0.346 + 0.588 + 0.07 = 1.004. That is clamped to 1, for
      // a score of 200; a colour of 0.5 grey gives 150. Directional and ambient lights thus always
      // score at least 100, so they outrank every other light's 1.
      F32 intensity = 0.346f * (c.red + a.red) + 0.588f * (c.green + a.green) + 0.07f * (c.blue + a.blue);
      if (intensity <= 0.0f)
         intensity = 0.0f;
      else if (intensity > 1.0f)
         intensity = 1.0f;
      light->mScore = 100 + S32(100.0f * intensity);
   }
   else
      light->mScore = 1;
}

// Overwrites any scores installGLLights gave and sorts the list in place, so indices from getLight
// change afterwards.
void LightManager::getBestLights(Vector<LightInfo*>& out)
{
   for (U32 i = 0; i < mLights.size(); i++)
      scoreLight(mLights[i]);
   sortByScore();
   U32 taken = 0;
   for (U32 i = 0; i < mLights.size() && taken < MaxBestLights; i++)
   {
      if (mLights[i]->mScore == 0) continue;
      out.push_back(mLights[i]);
      taken++;
   }
}

void LightManager::getLights(Vector<LightInfo*>& out) const
{
   out.clear();
   for (U32 i = 0; i < mLights.size(); i++)
      out.push_back(mLights[i]);
}

// Fails with an error when there is no client scene graph or it has no light manager.
ConsoleFunction(resetLighting, void, 1, 1, "Resets GL lighting.")
{
   LightManager* manager = gClientSceneGraph ? gClientSceneGraph->getLightManager() : nullptr;
   if (!manager)
   {
      Con::errorf("LightManager::cResetLighting: no client scenegraph!");
      return;
   }
   manager->resetGLState();
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$pref::OpenGL::maxHardwareLights",
    "Most OpenGL lights used at once for the dynamic lights on shapes, at most what the card offers "
    "(more prints an error and takes that); 8 by default.");
