// Placed emitter nodes over a local pair: the ghost owns the emitter and
// feeds it along the node's up axis; checks of the node data and refusals.

#include <gtest/gtest.h>

#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "game/fx/particleEmitter.h"
#include "game/fx/particleEmitterNode.h"
#include "game/gameProcess.h"
#include "math/mMath.h"
#include "math/mQuat.h"
#include "sim/netConnection.h"

#include "game/gameTestObjects.h"

namespace
{
// The pair is made inside the test. SetUp defines an emitter that ejects straight along its axis
// at 4 units/s, and a node running at half time.
class ParticleEmitterNodeTest : public SimTest
{
protected:
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      ParticleStore::init();
      Con::evaluate(
          "datablock ParticleData(NodeBit) { lifetimeMS = 2000; windCoefficient = 0; };"
          "datablock ParticleEmitterData(NodeEmitter) { particles = \"NodeBit\"; thetaMax = 0;"
          "   phiVariance = 0; overrideAdvance = true; ejectionVelocity = 4; velocityVariance = 0; };"
          "datablock ParticleEmitterNodeData(HalfSpeedNode) { timeMultiple = 0.5; };");
   }

   void TearDown() override
   {
      // Connections go before the simulation is torn down; the process lists and particle store
      // are cleared afterwards.
      deleteGameConnections();
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
      ParticleStore::destroy();
   }

   template <class T> T* ghostOf(T* object)
   {
      // A negative index means the object is not ghosted yet, which gives null.
      const S32 index = mServer->getGhostIndex(object);
      return index < 0 ? nullptr : dynamic_cast<T*>(mClient->resolveGhost(index));
   }
};

TEST_F(ParticleEmitterNodeTest, TimeMultipleIsKeptInRange)
{
   // Out-of-range multiples are reported and clamped: 0 becomes 0.01 and 250 becomes 100.
   Con::evaluate("datablock ParticleEmitterNodeData(StoppedNode) { timeMultiple = 0; };"
                 "datablock ParticleEmitterNodeData(RacingNode) { timeMultiple = 250; };");
   struct Case
   {
      const char* name;
      F32 kept;
   };
   for (const Case& c : {Case{"StoppedNode", 0.01f}, Case{"RacingNode", 100.0f}})
   {
      auto* data = dynamic_cast<ParticleEmitterNodeData*>(Sim::findObject(c.name));
      ASSERT_NE(data, nullptr) << c.name;
      EXPECT_FLOAT_EQ(data->timeMultiple, c.kept);
      EXPECT_TRUE(printed(std::string("ParticleEmitterNodeData::onAdd(") + c.name +
                          "): timeMultiple must be between 0.01 and 100"));
   }
}

TEST_F(ParticleEmitterNodeTest, GhostFeedsItsEmitterAlongItsUpAxis)
{
   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   Con::evaluate("new ParticleEmitterNode(Chimney) { dataBlock = HalfSpeedNode; emitter = NodeEmitter; };");
   auto* node = dynamic_cast<ParticleEmitterNode*>(Sim::findObject("Chimney"));
   ASSERT_NE(node, nullptr);
   // The server node holds no emitter; only its ghost creates one.
   EXPECT_EQ(node->getEmitter(), nullptr);
   EXPECT_NE(node->getTypeMask() & 0x2, 0u);
   // Up turned onto +y.
   MatrixF transform;
   transform.set(AngAxisF(Point3F(1, 0, 0), M_PI_F / 2));
   // Rotating 90° about x takes the node's up (+z) onto +y, so ejection should head along +y from
   // (5, 6, 7).
   transform.setPosition(Point3F(5, 6, 7));
   node->setWorldTransform(transform);
   node->setScopeAlways();

   mServer->activateGhosting();
   // Enough exchanges for the ghost to arrive and add itself.
   exchangePackets(mServer, mClient, 8);
   ParticleEmitterNode* ghost = ghostOf(node);
   ASSERT_NE(ghost, nullptr);
   SimObjectPtr<ParticleEmitter> emitter = ghost->getEmitter();
   ASSERT_TRUE(emitter);
   EXPECT_EQ(emitter->getEmitterData(), node->getEmitterDataBlock());

   const U32 clock = emitter->getInternalClock();
   // At timeMultiple 0.5, 32 ms of node time moves the emitter clock 16 ms.
   ghost->advanceTime(0.032f);
   EXPECT_EQ(emitter->getInternalClock() - clock, 16u);

   // 0.2 s of node time is 100 ms on the emitter.
   ghost->advanceTime(0.2f);
   ASSERT_GE(emitter->getParticleCount(), 1u);
   const Particle* p = emitter->getParticles();
   EXPECT_NEAR(p->orientDir.x, 0.0f, 1e-5f);
   EXPECT_NEAR(p->orientDir.y, 1.0f, 1e-5f);
   EXPECT_NEAR(p->orientDir.z, 0.0f, 1e-5f);
   EXPECT_NEAR(p->vel.y, 4.0f, 1e-4f);
   // It settled the 84 ms owed from the first frame, so it moved for the
   // other 16 ms of the 100 from where the node stands.
   EXPECT_NEAR((p->pos - p->vel * 0.016f - Point3F(5, 6, 7)).len(), 0.0f, 1e-4f);

   // The server node goes: the ghost hands its emitter over, which runs out.
   node->deleteObject();
   // The ghost goes, but the emitter it handed over stays alive while its particle lives. 2100 ms
   // passes the 2000 ms lifetime, and the 32 ms tick after that deletes it.
   exchangePackets(mServer, mClient, 4);
   EXPECT_TRUE(emitter);
   gClientProcessList.advanceClientTime(2100);
   gClientProcessList.advanceClientTime(32);
   EXPECT_FALSE(emitter);
}

TEST_F(ParticleEmitterNodeTest, NodeWithoutEmitterIsRefusedOnBothSides)
{
   // A node with no emitter is refused on add, so the new object never exists.
   Con::evaluate("$node = new ParticleEmitterNode() { dataBlock = HalfSpeedNode; };");
   EXPECT_STREQ(Con::evaluate("return isObject($node);"), "0");

   // A ghost whose emitter id resolves to nothing.
   ParticleEmitterNode* ghost = new ParticleEmitterNode;
   // Marked as a ghost so that onAdd checks the unpacked emitter id as the client would.
   ghost->setNetFlags(NetObject::GhostFlag);
   ghost->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("HalfSpeedNode")));
   U8 buffer[256] = {};
   BitStream out(buffer, sizeof(buffer));
   // A hand-made update: three cleared flags, a 16-float identity transform, unit scale, then a
   // set flag with emitter id 1000 in 10 bits. That id names no emitter data.
   out.writeFlag(false);
   out.writeFlag(false);
   out.writeFlag(false);
   MatrixF identity(true);
   for (S32 i = 0; i < 16; i++)
      out.write(identity[i]);
   for (S32 i = 0; i < 3; i++)
      out.write(1.0f);
   out.writeFlag(true);
   out.writeInt(1000, 10);
   BitStream in(buffer, sizeof(buffer));
   // No connection is passed; the update is read from the crafted stream alone.
   ghost->unpackUpdate(nullptr, &in);
   EXPECT_FALSE(ghost->registerObject());
   EXPECT_TRUE(
       printed("ParticleEmitterNode::onAdd: Invalid packet, bad datablockId(mEmitterDatablock): 1003"));
   // Registration failed, so a plain delete is used.
   delete ghost;
}
} // namespace
