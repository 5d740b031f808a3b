#ifndef TESTS_SCENEGRAPH_SCENEGLFIXTURE_H
#define TESTS_SCENEGRAPH_SCENEGLFIXTURE_H

// A scene graph fixture drawing into a kept square GL context (Mesa,
// off-screen): the camera at the origin looks along +y through a 90-degree
// frustum from 1 to 1000, with depth test, face culling and blending off and
// both buffers cleared to black. Include after platformGL.h with
// KG_GL_NO_REDIRECT defined.

#include "glTestContext.h"
#include "sceneGraphFixture.h"

#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "platform/platformWindow.h"

class SceneGLFixture : public SceneGraphFixture
{
protected:
   static const S32 c_viewSize = 64;
   GLCallTable saved;
   bool running = false;

   // Each fixture keeps a context of its own.
   explicit SceneGLFixture(const char* contextName) : mContextName(contextName) {}

   void SetUp() override
   {
      GLTestContext& gl = GLTestContext::kept(mContextName, c_viewSize, c_viewSize);
      if (!gl.open()) GTEST_SKIP() << "no GL context: " << gl.error;
      saved = gGLCall;
      gl.bind();
      if (!gGLCall.glReadPixels || !gGLCall.glBegin)
      {
         gGLCall = saved;
         GTEST_SKIP() << "GL entry points missing";
      }
      running = true;
      SceneGraphFixture::SetUp();
      Platform::setWindowSize(c_viewSize, c_viewSize);
      dglSetViewport(RectI(0, 0, c_viewSize, c_viewSize));
      gGLCall.glMatrixMode(GL_PROJECTION);
      gGLCall.glLoadIdentity();
      dglSetFrustum(-1.0, 1.0, -1.0, 1.0, 1.0, 1000.0);
      gGLCall.glMatrixMode(GL_MODELVIEW);
      gGLCall.glLoadIdentity();
      gGLCall.glDisable(GL_DEPTH_TEST);
      gGLCall.glDisable(GL_CULL_FACE);
      gGLCall.glDisable(GL_BLEND);
      gGLCall.glClearColor(0, 0, 0, 1);
      gGLCall.glClearDepth(1.0);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
   }

   void TearDown() override
   {
      if (!running) return;
      SceneGraphFixture::TearDown();
      gGLCall = saved;
   }

private:
   const char* mContextName;
};

#endif
