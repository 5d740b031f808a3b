// Particles under a real GL (Mesa, off-screen): an additive burst lights
// only the pixels around where it projects, and the draw leaves depth
// writes on.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "sceneGraph/sceneGLFixture.h"

#include "game/fx/particleEmitter.h"
#include "game/gameProcess.h"
#include "sceneGraph/sceneGraph.h"

#include <vector>

namespace
{
const S32 c_size = 64;

class ParticleDrawTest : public SceneGLFixture
{
protected:
   ParticleDrawTest() : SceneGLFixture("particleDraw") {}
   SceneGraph* savedGraph = nullptr;

   void SetUp() override
   {
      SceneGLFixture::SetUp();
      if (!running) return;
      savedGraph = gClientSceneGraph;
      gClientSceneGraph = graph;
      gClientProcessList.reset();
      ParticleStore::init();
      gParticleRandom.setSeed(1);
   }

   void TearDown() override
   {
      if (!running) return;
      gClientSceneGraph = savedGraph;
      gClientProcessList.reset();
      SceneGLFixture::TearDown();
      ParticleStore::destroy();
   }
};
} // namespace

TEST_F(ParticleDrawTest, AdditiveBurstLightsOnlyItsProjection)
{
   Con::evaluate("datablock ParticleData(WhiteBit) { lifetimeMS = 1000; sizes[0] = 1; sizes[1] = 1;"
                 "   colors[0] = \"1 1 1 1\"; colors[1] = \"1 1 1 1\"; };"
                 "datablock ParticleEmitterData(WhiteBurst) { particles = \"WhiteBit\"; };");
   ParticleEmitter* emitter = new ParticleEmitter;
   emitter->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("WhiteBurst")));
   ASSERT_TRUE(emitter->registerObject());
   // Ten units ahead and five to the right: 3.2 pixels a unit, so the
   // burst's middle projects to column 48, row 32.
   emitter->emitParticleBurst(Point3F(5, 10, 0), Point3F(0, 0, 1), 0.5f, Point3F(0, 0, 0), 20);
   emitter->advanceTime(0.01f); // colours and sizes come with the first update
   ASSERT_EQ(emitter->getSceneGraph(), graph);

   gGLCall.glDepthMask(GL_TRUE);
   gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
   graph->renderScene();
   std::vector<U8> rgba(c_size * c_size * 4);
   gGLCall.glFinish();
   gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
   gGLCall.glReadPixels(0, 0, c_size, c_size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
   S32 lit = 0;
   for (S32 y = 0; y < c_size; y++)
      for (S32 x = 0; x < c_size; x++)
      {
         const U8* p = &rgba[(y * c_size + x) * 4];
         if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
         lit++;
         EXPECT_NEAR(x, 48, 7) << y;
         EXPECT_NEAR(y, 32, 7) << x;
      }
   EXPECT_GT(lit, 10);

   GLboolean depthWrites = GL_FALSE;
   gGLCall.glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
   EXPECT_EQ(depthWrites, GL_TRUE);
   GLint blend = 1;
   gGLCall.glGetIntegerv(GL_BLEND, &blend);
   EXPECT_EQ(blend, 0);

   emitter->deleteObject();
}
