// The decal projector: the server drops along the projector's z axis onto
// terrain, its update carries the drop point, and a client ghost lays and
// replaces its one decal (update records through a bit stream).

#include <gtest/gtest.h>

#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "sceneGraph/decalManager.h"
#include "sceneGraph/decalProjector.h"
#include "sceneGraph/sceneTestBox.h"

namespace
{
class GhostProjector : public qkDecalProjector
{
public:
   void makeGhost() { mNetFlags |= GhostFlag; }
};

// Pointing down from 5 units above (x, 0): z axis (0, 0, -1).
MatrixF downFrom(F32 x)
{
   MatrixF m(true);
   m.setColumn(1, Point3F(0, -1, 0));
   m.setColumn(2, Point3F(0, 0, -1));
   m.setPosition(Point3F(x, 0, 5));
   return m;
}

class DecalProjectorTest : public SimTest
{
protected:
   void SetUp() override
   {
      SimTest::SetUp();
      mSavedManager = gDecalManager;
      gDecalManager = &mManager;
      mData = new DecalData;
      mData->textureName = gStringTable->insert("projectorMark");
      ASSERT_TRUE(mData->assignId());
      ASSERT_TRUE(mData->registerObject("ProjectorTestDecal"));
      // Terrain from x = -1 to 5, its top at z = 0.
      mGround = new SceneTestBox;
      mGround->setTypeMask(4);
      MatrixF at(true);
      at.setPosition(Point3F(2, 0, -1));
      mGround->setWorldTransform(at);
      mGround->setObjectScale(Point3F(3, 3, 1));
      ASSERT_TRUE(mGround->registerObject());
      Sim::getRootGroup()->addObject(mGround);
   }

   void TearDown() override
   {
      delete mGhost;
      SimTest::TearDown();
      gDecalManager = mSavedManager;
   }

   // One update from the server object to the ghost.
   void sendUpdate()
   {
      U8 buffer[512] = {};
      BitStream out(buffer, sizeof(buffer));
      mServer->packUpdate(nullptr, 0xFFFFFFFF, &out);
      BitStream in(buffer, S32(out.getPosition()));
      mGhost->unpackUpdate(nullptr, &in);
      ASSERT_TRUE(in.isValid());
   }

   Point3F decalCentre(U32 i) const
   {
      const DecalInstance* d = mManager.getDecal(i);
      return (d->corners[0] + d->corners[2]) * 0.5f;
   }

   DecalManager mManager;
   DecalManager* mSavedManager = nullptr;
   DecalData* mData = nullptr;
   SceneTestBox* mGround = nullptr;
   qkDecalProjector* mServer = nullptr;
   GhostProjector* mGhost = nullptr;
};
} // namespace

TEST_F(DecalProjectorTest, ClientsFollowAMovedProjector)
{
   mServer = new qkDecalProjector;
   mServer->setDataBlock(mData);
   ASSERT_TRUE(mServer->registerObject());
   Sim::getRootGroup()->addObject(mServer);
   mServer->setWorldTransform(downFrom(0));
   EXPECT_TRUE(mServer->hasDecal());
   EXPECT_NEAR(mServer->getDropPoint().z, 0.0f, 1e-5f);
   EXPECT_NEAR(mServer->getDropNormal().z, 1.0f, 1e-5f);
   // The server keeps the point only: no decal of its own.
   EXPECT_EQ(mManager.getDecalCount(), 0u);

   mGhost = new GhostProjector;
   mGhost->makeGhost();
   sendUpdate();
   ASSERT_EQ(mManager.getDecalCount(), 1u);
   EXPECT_EQ(mManager.getDecal(0)->owner, mGhost);
   EXPECT_NEAR(decalCentre(0).x, 0.0f, 1e-5f);
   EXPECT_NEAR(decalCentre(0).z, 0.008f, 1e-5f);

   // Moved: the server drops again and the client's decal is replaced.
   mServer->setWorldTransform(downFrom(3));
   sendUpdate();
   ASSERT_EQ(mManager.getDecalCount(), 1u);
   EXPECT_NEAR(decalCentre(0).x, 3.0f, 1e-5f);

   // Moved off the terrain: no drop, and the client's decal goes.
   messages().clear();
   mServer->setWorldTransform(downFrom(50));
   EXPECT_FALSE(mServer->hasDecal());
   EXPECT_TRUE(printed("Error in _qkDropDecal: no drop object found."));
   sendUpdate();
   EXPECT_EQ(mManager.getDecalCount(), 0u);
}

TEST_F(DecalProjectorTest, FirstUpdateDropsAProjectorPlacedBeforeTheGround)
{
   mGround->deleteObject();
   mServer = new qkDecalProjector;
   mServer->setDataBlock(mData);
   mServer->setWorldTransform(downFrom(1));
   ASSERT_TRUE(mServer->registerObject());
   Sim::getRootGroup()->addObject(mServer);
   EXPECT_FALSE(mServer->hasDecal());

   SceneTestBox* ground = new SceneTestBox;
   ground->setTypeMask(8); // an interior this time
   ASSERT_TRUE(ground->registerObject());
   Sim::getRootGroup()->addObject(ground);
   mGhost = new GhostProjector;
   mGhost->makeGhost();
   sendUpdate();
   EXPECT_TRUE(mServer->hasDecal());
   ASSERT_EQ(mManager.getDecalCount(), 1u);
   EXPECT_NEAR(decalCentre(0).z, 1.008f, 1e-5f);
}
