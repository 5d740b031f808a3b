#ifndef TESTS_LIGHTING_LIGHTINGTESTFIXTURE_H
#define TESTS_LIGHTING_LIGHTINGTESTFIXTURE_H

// A started console and Sim, a client scene graph with its light manager,
// and the GL table bound to a hidden Mesa window (the tests read GL light
// and texture-environment state and pixels back). Skips without GL.

#ifndef KG_GL_NO_REDIRECT
#define KG_GL_NO_REDIRECT
#endif
#include "platform/platformGL.h"

#include "glTestContext.h"

#include "console/simTestFixture.h"

#include "console/simSet.h"
#include "lighting/lightManager.h"
#include "lighting/qkDynamicLighting.h"
#include "sceneGraph/sceneGraph.h"

#include <SDL.h>

#include <vector>

// A light-giving object: joins "LightSet" and hands its light to the manager.
class TestLightOwner : public SimObject
{
public:
   LightInfo light;
   bool dynamicOnly = false; // gives nothing to the scene lighting pass

   void registerLights(LightManager* manager, bool lightingScene) override
   {
      if (dynamicOnly && lightingScene) return;
      manager->addLight(&light);
   }
};

class LightingGLTest : public SimTest
{
public:
   enum
   {
      Size = 32
   };

protected:
   GLCallTable mSavedGL;
   bool mRunning = false;
   LightManager* manager = nullptr;
   SimGroup* mOwned = nullptr; // deletes the test's objects with itself

   void SetUp() override
   {
      SimTest::SetUp();
      GLTestContext& gl = GLTestContext::kept("lighting", Size, Size);
      if (!gl.open()) GTEST_SKIP() << "no GL context: " << gl.error;
      mSavedGL = gGLCall;
      gl.bind();
      gGLCall.glActiveTextureARB =
          reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(SDL_GL_GetProcAddress("glActiveTextureARB"));
      gGLCall.glMultiTexCoord2fARB =
          reinterpret_cast<PFNGLMULTITEXCOORD2FARBPROC>(SDL_GL_GetProcAddress("glMultiTexCoord2fARB"));
      if (!gGLCall.glReadPixels || !gGLCall.glGetLightfv || !gGLCall.glActiveTextureARB)
      {
         gGLCall = mSavedGL;
         GTEST_SKIP() << "GL entry points missing";
      }
      mRunning = true;
      resetGL();
      LightManager::smMaxHardwareLights = 8;
      gQkDynamicDTSVectorLighting = false;
      gQkDynamicDTSShadingDiffuseAmount = 0.3f;
      mOwned = new SimGroup;
      mOwned->registerObject();
      gClientSceneGraph = new SceneGraph(true);
      manager = gClientSceneGraph->getLightManager();
   }

   void TearDown() override
   {
      if (mRunning)
      {
         mOwned->deleteObject();
         delete gClientSceneGraph;
         gClientSceneGraph = nullptr;
         gGLCall = mSavedGL;
      }
      SimTest::TearDown();
   }

   // Identity matrices (GL light positions are taken through the
   // modelview), every light off, both texture units plain.
   static void resetGL()
   {
      gGLCall.glMatrixMode(GL_PROJECTION);
      gGLCall.glLoadIdentity();
      gGLCall.glMatrixMode(GL_MODELVIEW);
      gGLCall.glLoadIdentity();
      gGLCall.glDisable(GL_LIGHTING);
      for (GLenum i = 0; i < 8; i++)
         gGLCall.glDisable(GL_LIGHT0 + i);
      // Every unit: the detail maps draw on units 2 and 3 and an earlier
      // test may have left them on.
      GLint units = 2;
      gGLCall.glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
      const auto clientActive = reinterpret_cast<PFNGLCLIENTACTIVETEXTUREARBPROC>(
          SDL_GL_GetProcAddress("glClientActiveTextureARB"));
      for (GLenum unit = GL_TEXTURE0_ARB + GLenum(units > 2 ? units : 2); unit-- > GL_TEXTURE0_ARB;)
      {
         gGLCall.glActiveTextureARB(unit);
         if (clientActive)
         {
            clientActive(unit);
            gGLCall.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
         }
         gGLCall.glDisable(GL_TEXTURE_2D);
         gGLCall.glDisable(GL_TEXTURE_GEN_S);
         gGLCall.glDisable(GL_TEXTURE_GEN_T);
         gGLCall.glBindTexture(GL_TEXTURE_2D, 0);
         gGLCall.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
         gGLCall.glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
         gGLCall.glMatrixMode(GL_TEXTURE);
         gGLCall.glLoadIdentity();
      }
      gGLCall.glMatrixMode(GL_MODELVIEW);
      gGLCall.glDisable(GL_BLEND);
      gGLCall.glDisable(GL_DEPTH_TEST);
      gGLCall.glDisable(GL_CULL_FACE);
      gGLCall.glDisable(GL_ALPHA_TEST);
      gGLCall.glDisable(GL_FOG);
      gGLCall.glDisable(GL_COLOR_MATERIAL);
      gGLCall.glDisable(GL_SCISSOR_TEST);
      gGLCall.glDisable(GL_STENCIL_TEST);
      gGLCall.glDisableClientState(GL_COLOR_ARRAY);
      gGLCall.glDisableClientState(GL_NORMAL_ARRAY);
      gGLCall.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      gGLCall.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      gGLCall.glDepthMask(GL_TRUE);
      gGLCall.glViewport(0, 0, Size, Size);
      gGLCall.glClearColor(0, 0, 0, 0);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
   }

   // A registered owner in "LightSet" with a point light of colour c.
   TestLightOwner* addOwner(LightInfo::Type type, const ColorF& colour)
   {
      TestLightOwner* owner = new TestLightOwner;
      owner->light.mType = type;
      owner->light.mColour = colour;
      owner->registerObject();
      mOwned->addObject(owner);
      Sim::getLightSet()->addObject(owner);
      return owner;
   }

   static std::vector<GLenum> enabledLights()
   {
      std::vector<GLenum> on;
      for (GLenum i = 0; i < 8; i++)
         if (gGLCall.glIsEnabled(GL_LIGHT0 + i)) on.push_back(GL_LIGHT0 + i);
      return on;
   }

   static std::vector<F32> lightParam(GLenum light, GLenum param, U32 count)
   {
      std::vector<F32> values(count, -99.0f);
      gGLCall.glGetLightfv(light, param, values.data());
      return values;
   }

   static S32 texEnv(GLenum param)
   {
      GLint value = -1;
      gGLCall.glGetTexEnviv(GL_TEXTURE_ENV, param, &value);
      return value;
   }

   // RGBA of the pixel (x, y), GL's bottom-up rows.
   static std::vector<S32> pixel(S32 x, S32 y)
   {
      U8 rgba[4] = {};
      gGLCall.glFinish();
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      return {rgba[0], rgba[1], rgba[2], rgba[3]};
   }
};

#endif
