#ifndef TESTS_TERRAIN_TERRAINGLFIXTURE_H
#define TESTS_TERRAIN_TERRAINGLFIXTURE_H

// A terrain fixture that draws into a kept GL context (Mesa, off-screen) with
// two texture units: the GL table and state are saved and put back, a
// texture manager takes uploads and a client scene graph holds a root. Tests
// skip without a context. Include after platformGL.h with KG_GL_NO_REDIRECT
// defined.

#include "glTestContext.h"
#include "terrainTestFixture.h"

#include "dgl/gTexManager.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"

class TerrainGLTest : public TerrainTest
{
protected:
   GLCallTable mSavedGL;
   GLState mSavedState;
   // Set once the context is bound; SetUp of a derived fixture returns
   // while it is false (the test was skipped).
   bool mRunning = false;
   SceneRoot* mRoot = nullptr;

   TerrainGLTest(const char* contextName, S32 width, S32 height)
      : mContextName(contextName), mWidth(width), mHeight(height)
   {
   }

   void SetUp() override
   {
      TerrainTest::SetUp();
      GLTestContext& gl = GLTestContext::kept(mContextName, mWidth, mHeight);
      if (!gl.open()) GTEST_SKIP() << "no GL context: " << gl.error;
      mSavedGL = gGLCall;
      mSavedState = gGLState;
      gl.bind();
      gl.bindMultitexture();
      if (!gGLCall.glReadPixels || !gGLCall.glActiveTextureARB || !gGLCall.glClientActiveTextureARB)
      {
         gGLCall = mSavedGL;
         GTEST_SKIP() << "GL entry points missing";
      }
      mRunning = true;
      gGLState.multitextureSupported = true;
      Platform::setWindowSize(mWidth, mHeight);
      TextureManager::create();
      TextureManager::setUploadsAllowed(true);
      gClientSceneGraph = new SceneGraph(true);
      mRoot = new SceneRoot;
      gClientSceneGraph->addObjectToScene(mRoot);
   }

   // Deletes what the test added, before the scene and the textures go.
   virtual void releaseScene() {}

   void TearDown() override
   {
      if (mRunning)
      {
         releaseScene();
         gClientSceneGraph->removeObjectFromScene(mRoot);
         delete mRoot;
         delete gClientSceneGraph;
         gClientSceneGraph = nullptr;
         TextureManager::preDestroy();
         TextureManager::destroy();
         gGLCall = mSavedGL;
         gGLState = mSavedState;
      }
      TerrainTest::TearDown();
   }

private:
   const char* mContextName;
   S32 mWidth;
   S32 mHeight;
};

#endif
