// Placed static lights over a local pair: a light takes its colour from the
// live particles of a named emitter node, and follows the shape it is
// attached to, its mount offset applied.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console/simTestFixture.h"
#include "game/fx/particleEmitter.h"
#include "game/fx/particleEmitterNode.h"
#include "game/gameProcess.h"
#include "game/shapeBase/shapeBase.h"
#include "lighting/lightManager.h"
#include "lighting/qkUniversalStaticLight.h"
#include "math/mMath.h"
#include "math/mQuat.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netConnection.h"

#include "game/gameTestObjects.h"

namespace
{
// A shape with no shape file: its mount transform is its own transform.
class MountBase : public ShapeBase
{
public:
   MountBase()
   {
      mObjectBox.min.set(-1, -1, -1);
      mObjectBox.max.set(1, 1, 1);
   }
};

class UniversalLightLinkTest : public SimTest
{
protected:
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   LightManager mManager;
   bool mOwnGraphs = false;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      ParticleStore::init();
      if (!gClientSceneGraph)
      {
         gClientSceneGraph = new SceneGraph(true);
         gServerSceneGraph = new SceneGraph(false);
         mOwnGraphs = true;
      }
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      Con::evaluate(
          "datablock ParticleData(LampBit) { lifetimeMS = 5000; windCoefficient = 0; };"
          "datablock ParticleEmitterData(LampSmoke) { particles = \"LampBit\"; ejectionPeriodMS = 10;"
          "   overrideAdvance = true; };"
          "datablock ParticleEmitterNodeData(LampNode) { timeMultiple = 1; };"
          "datablock ShapeBaseData(CarrierData) { mass = 1; };"
          "datablock qkUniversalStaticLightData(Lamp) { LightOn = true; Colour = \"0.5 0.5 0.5 1\";"
          "   Brightness = 1; MountPosition = \"1 0 2\"; };");
   }

   void TearDown() override
   {
      deleteGameConnections();
      SimGroup* root = Sim::getRootGroup();
      while (root->size())
         root->last()->deleteObject();
      gClientProcessList.reset();
      gServerProcessList.reset();
      ParticleStore::destroy();
      if (mOwnGraphs)
      {
         delete gClientSceneGraph;
         delete gServerSceneGraph;
         gClientSceneGraph = gServerSceneGraph = nullptr;
      }
      SimTest::TearDown();
   }

   template <class T> T* ghostOf(T* object)
   {
      const S32 index = mServer->getGhostIndex(object);
      return index < 0 ? nullptr : dynamic_cast<T*>(mClient->resolveGhost(index));
   }

   qkUniversalStaticLight* lamp(const char* fields)
   {
      auto* light = dynamic_cast<qkUniversalStaticLight*>(Sim::findObject(Con::evaluate(
          (std::string("return new qkUniversalStaticLight() { dataBlock = Lamp; ") + fields + " };")
              .c_str())));
      if (light) light->setScopeAlways();
      return light;
   }

   // What the client's light hands a dynamic pass.
   const LightInfo* registered(qkUniversalStaticLight* light)
   {
      while (mManager.getNumLights())
         mManager.removeLight(mManager.getLight(0));
      light->registerLights(&mManager, false);
      return mManager.getNumLights() ? mManager.getLight(0) : nullptr;
   }
};

TEST_F(UniversalLightLinkTest, ColourComesFromTheLiveParticlesOfTheNamedNode)
{
   Con::evaluate("new ParticleEmitterNode(Brazier) { dataBlock = LampNode; emitter = LampSmoke; };"
                 "new ScriptObject(NotANode);");
   auto* node = dynamic_cast<ParticleEmitterNode*>(Sim::findObject("Brazier"));
   ASSERT_NE(node, nullptr);
   node->setScopeAlways();
   qkUniversalStaticLight* fed = lamp("ParticleEmitterName = \"Brazier\"; ParticleColorAttenuation = 0.5;");
   qkUniversalStaticLight* unfed = lamp("ParticleEmitterName = \"NotANode\";");
   ASSERT_NE(fed, nullptr);
   ASSERT_NE(unfed, nullptr);
   mServer->activateGhosting();
   exchangePackets(mServer, mClient, 8);
   ParticleEmitterNode* nodeGhost = ghostOf(node);
   qkUniversalStaticLight* fedGhost = ghostOf(fed);
   qkUniversalStaticLight* unfedGhost = ghostOf(unfed);
   ASSERT_TRUE(nodeGhost && fedGhost && unfedGhost);
   ASSERT_TRUE(nodeGhost->getEmitter());

   // Two live particles averaging (0.2, 0.4, 0.6), at half strength.
   nodeGhost->advanceTime(0.1f);
   ParticleEmitter* emitter = nodeGhost->getEmitter();
   ASSERT_GE(emitter->getParticleCount(), 2u);
   U32 i = 0;
   for (Particle* p = emitter->getParticles(); p; p = p->nextInList, i++)
      p->color = i % 2 ? ColorF(0.1f, 0.3f, 0.5f, 1) : ColorF(0.3f, 0.5f, 0.7f, 1);
   if (i % 2) emitter->getParticles()->color = ColorF(0.2f, 0.4f, 0.6f, 1); // an odd count: one on the mean
   const LightInfo* light = registered(fedGhost);
   ASSERT_NE(light, nullptr);
   EXPECT_TRUE(light->mColourFromEmitter);
   EXPECT_NEAR(light->mColour.red, 0.1f, 1e-5f);
   EXPECT_NEAR(light->mColour.green, 0.2f, 1e-5f);
   EXPECT_NEAR(light->mColour.blue, 0.3f, 1e-5f);

   // A name that is no emitter node: the light's own colour.
   light = registered(unfedGhost);
   ASSERT_NE(light, nullptr);
   EXPECT_FALSE(light->mColourFromEmitter);
   EXPECT_FLOAT_EQ(light->mColour.red, 0.5f);
}

TEST_F(UniversalLightLinkTest, AttachedLightFollowsTheMountTimesTheOffset)
{
   MountBase* carrier = new MountBase;
   carrier->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("CarrierData")));
   // A quarter turn about z at (10, 20, 30): the offset's x turns onto y.
   MatrixF at;
   at.set(AngAxisF(Point3F(0, 0, 1), M_PI_F / 2));
   at.setPosition(Point3F(10, 20, 30));
   carrier->setWorldTransform(at);
   ASSERT_TRUE(carrier->registerObject("Carrier"));
   Sim::getRootGroup()->addObject(carrier);
   carrier->setScopeAlways();
   qkUniversalStaticLight* light = lamp("");
   ASSERT_NE(light, nullptr);
   mServer->activateGhosting();
   exchangePackets(mServer, mClient, 8);

   // Attached once both are on the client: the next tick sends it.
   Con::evaluate((std::to_string(light->getId()) + ".attachToObject(Carrier);").c_str());
   light->processTick(nullptr);
   exchangePackets(mServer, mClient, 4);
   qkUniversalStaticLight* ghost = ghostOf(light);
   ASSERT_NE(ghost, nullptr);
   ShapeBase* carrierGhost = ghostOf<ShapeBase>(carrier);
   ASSERT_NE(carrierGhost, nullptr);
   EXPECT_EQ(ghost->getAttachedObject(), carrierGhost);
   // The bare shape sends no transform of its own: place its ghost as a
   // moving shape's update would.
   carrierGhost->setWorldTransform(at);
   const LightInfo* info = registered(ghost);
   ASSERT_NE(info, nullptr);
   // The offset (1, 0, 2) turned with the shape, then moved with it.
   Point3F expected(1, 0, 2);
   at.mulP(expected);
   ASSERT_NEAR(std::fabs(expected.y - 20.0f), 1.0f, 1e-4f);
   EXPECT_NEAR((info->mPosition - expected).len(), 0.0f, 1e-3f);
}
} // namespace
