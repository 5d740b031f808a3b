// The scripted multi-mode camera: its orbit steering, its gradual moves,
// mode checks, the control packet and the references it resolves.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "game/cameras/advancedCamera.h"
#include "game/gameProcess.h"
#include "game/world/missionArea.h"
#include "sim/netConnection.h"

#include "../gameTestObjects.h"

namespace
{
// Single-precision 180/π: the getters return radians, and this turns them into degrees so they can
// be compared with the degree values in the case table.
const F32 RadToDeg = 57.295776f;
} // namespace

// Each test gets its own camera datablock and shape datablock, registered under fixed names. The
// orbit console variables are also cleared, so a value left by an earlier test cannot steer a new
// camera.
class AdvancedCameraTest : public SimTest
{
protected:
   AdvancedCameraData* mData = nullptr;
   ShapeBaseData* mShapeData = nullptr;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      mData = new AdvancedCameraData;
      ASSERT_TRUE(mData->assignId());
      ASSERT_TRUE(mData->registerObject("WatcherData"));
      mShapeData = new ShapeBaseData;
      ASSERT_TRUE(mShapeData->assignId());
      ASSERT_TRUE(mShapeData->registerObject("WatchedData"));
      // Three of these variables set the orbit directly and three are rates. updateOrbitInput
      // reads and consumes them, so leftovers would be applied to the next camera made.
      for (const char* name : {"azimuth", "declination", "zoomDistance", "Yaw", "Pitch", "Zoom"})
         Con::setVariable((std::string("$advCamera::") + name).c_str(), "");
   }

   // Game connections are deleted before the simulation teardown, and the process lists are reset
   // afterwards so that no ticking object outlives the test.
   void TearDown() override
   {
      NetConnection::clearLastError();
      deleteGameConnections();
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
   }

   // The camera is registered with the fixture's datablock and added to the root group. Tests that
   // need a fresh default camera per case delete it themselves.
   AdvancedCamera* makeCamera()
   {
      AdvancedCamera* camera = new AdvancedCamera;
      camera->setDataBlock(mData);
      EXPECT_TRUE(camera->registerObject());
      Sim::getRootGroup()->addObject(camera);
      return camera;
   }
};

TEST_F(AdvancedCameraTest, OrbitVariablesSteerWrapAndClamp)
{
   // The four float fields are the expected azimuth and declination in degrees, the zoom distance,
   // and the yaw velocity after one update.
   struct Case
   {
      const char* name;
      const char* variable;
      const char* value;
      const char* rate;
      const char* rateValue;
      F32 azimuth, declination, zoom, yawVelocity;
   };
   // One 0.1 s frame, damping 0.25: the velocity keeps a quarter.
   const Case cases[] = {
       {"yaw 90/s", nullptr, nullptr, "Yaw", "90", 99, 45, 10, 2.25f},
       {"wraps up", "azimuth", "359", "Yaw", "20", 1, 45, 10, 0.5f},
       {"wraps down", "azimuth", "1", "Yaw", "-20", 359, 45, 10, -0.5f},
       {"set past 360", "azimuth", "370", nullptr, nullptr, 370, 45, 10, 0},
       {"declination clamped", "declination", "5", nullptr, nullptr, 90, 10, 10, 0},
       {"zoom clamped", "zoomDistance", "5000", nullptr, nullptr, 90, 45, 1000, 0},
       {"zoom velocity held", nullptr, nullptr, "Zoom", "-100000", 90, 45, 1, 0},
   };
   // Every case starts from a new camera, so untouched values sit at the defaults the table shows:
   // azimuth 90, declination 45, zoom 10. Example, "yaw 90/s": 90 × 0.1 s moves 9 degrees to 99,
   // and the velocity keeps 9 × 0.25 = 2.25. Example, "wraps up": 359 + 2 = 361 wraps to 1.
   // Example, "set past 360": a directly set 370 is not wrapped.
   for (const Case& c : cases)
   {
      AdvancedCamera* camera = makeCamera();
      if (c.variable) Con::setVariable((std::string("$advCamera::") + c.variable).c_str(), c.value);
      if (c.rate) Con::setVariable((std::string("$advCamera::") + c.rate).c_str(), c.rateValue);
      // This is one 0.1 s frame. It applies any set variable and any rate, then clamps declination
      // to at least 10 and zoom to between 1 and 1000, as the table expects.
      camera->updateOrbitInput(0.1f);
      EXPECT_NEAR(camera->getAzimuth() * RadToDeg, c.azimuth, 1e-3f) << c.name;
      EXPECT_NEAR(camera->getDeclination() * RadToDeg, c.declination, 1e-3f) << c.name;
      EXPECT_NEAR(camera->getZoom(), c.zoom, 1e-3f) << c.name;
      EXPECT_NEAR(camera->getYawVelocity(), c.yawVelocity, 1e-4f) << c.name;
      // A variable that set the orbit directly reads back empty once applied, so it acts only
      // once.
      if (c.variable)
      {
         EXPECT_STREQ(Con::getVariable((std::string("$advCamera::") + c.variable).c_str()), "");
      }
      // A rate variable reads back as "0" after the frame, so the rate does not go on steering the
      // next frame.
      if (c.rate)
      {
         EXPECT_STREQ(Con::getVariable((std::string("$advCamera::") + c.rate).c_str()), "0");
      }
      camera->deleteObject();
   }
}

TEST_F(AdvancedCameraTest, ModesNeedTheirObjectsAndMovesCloseAThird)
{
   AdvancedCamera* camera = makeCamera();
   EXPECT_EQ(camera->getMode(), AdvancedCamera::ThirdPersonMode);
   // The command still returns "1" even though the mode stays third-person; the refusal only shows
   // in the printed message.
   EXPECT_STREQ(Con::executef(camera, 1, "setOrbitMode"), "1");
   EXPECT_TRUE(printed("AdvancedCamera: missing player object prior to changing mode"));
   EXPECT_EQ(camera->getMode(), AdvancedCamera::ThirdPersonMode);
   // A name that resolves to no object returns "0" and prints an error instead of clearing the
   // reference.
   EXPECT_STREQ(Con::executef(camera, 2, "setPlayerObject", "NoSuchThing"), "0");
   EXPECT_TRUE(printed("Object not found"));

   TestShape* player = makeTestShape(mShapeData);
   EXPECT_STREQ(Con::executef(camera, 2, "setPlayerObject", player->getIdString()), "1");
   Con::executef(camera, 1, "setOrbitMode");
   EXPECT_EQ(camera->getMode(), AdvancedCamera::OrbitMode);
   // Clearing the log means the next printed check can only match output from the target-mode
   // call.
   messages().clear();
   Con::executef(camera, 1, "setThirdPersonTargetMode");
   // Target mode needs both a player and a target, so having only the player leaves the camera in
   // orbit mode.
   EXPECT_TRUE(printed("AdvancedCamera: missing player and target object prior to changing mode"));
   EXPECT_EQ(camera->getMode(), AdvancedCamera::OrbitMode);

   // Each apply covers a third of the way.
   Con::executef(camera, 1, "setStaticMode");
   Con::executef(camera, 2, "setCameraPosition", "30 0 0");
   // The first apply covers a third of the way from 0 to 30, giving 10.
   EXPECT_NEAR(camera->getTransform().getPosition().x, 10.0f, 1e-4f);
   Con::executef(camera, 2, "setCameraPosition", "30 0 0");
   // The second apply starts from 10 and covers a third of the 20 left: 10 + 20/3 ≈ 16.667.
   EXPECT_NEAR(camera->getTransform().getPosition().x, 10.0f + 20.0f / 3, 1e-4f);

   // With its player gone the orbit keeps the camera where it is.
   Con::executef(camera, 1, "setOrbitMode");
   // Deleting the player also clears the camera's player reference, as the next check shows.
   player->deleteObject();
   EXPECT_EQ(camera->getPlayerObject(), nullptr);
   const Point3F before = camera->getTransform().getPosition();
   // With no player, a 0.1 s advance moves nothing and does not fall back to another mode.
   camera->advanceTime(0.1f);
   EXPECT_EQ(camera->getTransform().getPosition(), before);
   EXPECT_EQ(camera->getMode(), AdvancedCamera::OrbitMode);
}

TEST_F(AdvancedCameraTest, CoincidentPointsKeepTheLastOrientation)
{
   AdvancedCamera* camera = makeCamera();
   TestShape* player = makeTestShape(mShapeData);
   TestShape* target = makeTestShape(mShapeData);
   camera->setPlayerObject(player);
   camera->setTargetObject(target);
   // A zero look-at offset makes the look-at point the player's own position, so the later
   // position request coincides with it.
   Con::executef(camera, 2, "setLookAtOffset", "0 0 0");

   // Looking from the look-at point itself.
   Con::executef(camera, 1, "setTrackMode");
   // The whole transform is kept so that all 16 entries can be compared exactly; any
   // re-orientation, even a tiny one, would fail.
   const MatrixF before = camera->getTransform();
   Con::executef(camera, 2, "setCameraPosition", "0 0 0");
   for (U32 i = 0; i < 16; i++)
      EXPECT_EQ(camera->getTransform().m[i], before.m[i]) << i;

   // A target standing on the player.
   Con::executef(camera, 1, "setThirdPersonTargetMode");
   // The player-to-target direction here has zero length. The test only requires that every matrix
   // entry stays finite.
   camera->advanceTime(0.1f);
   for (U32 i = 0; i < 16; i++)
      EXPECT_TRUE(std::isfinite(camera->getTransform().m[i])) << i;
}

// The first packet carries the changed look-at offset and zoom range. Writing it clears the
// camera's change marks, so a second write of the same camera carries neither.
TEST_F(AdvancedCameraTest, ChangedOffsetsAreSentOnce)
{
   AdvancedCamera* camera = makeCamera();
   GameConnection* connection = new GameConnection;
   ASSERT_TRUE(connection->registerObject());
   Sim::getRootGroup()->addObject(connection);
   Con::executef(camera, 2, "setLookAtOffset", "1 2 3");
   Con::executef(camera, 2, "setOrbitMinMaxZoom", "2 50");
   // The getter formats each component with six decimals.
   EXPECT_STREQ(Con::executef(camera, 1, "getLookAtOffset"), "1.000000 2.000000 3.000000");

   // The copy is an unregistered camera and is used only as the reading side of the packet.
   AdvancedCamera copy;
   for (int round = 0; round < 2; round++)
   {
      U8 bytes[512] = {};
      BitStream out(bytes, sizeof(bytes));
      camera->writePacketData(connection, &out);
      BitStream in(bytes, sizeof(bytes));
      // The copy's fields are zeroed before each read, so a value that appears afterwards can only
      // have come from this round's stream.
      copy.mLookAtOffset.set(0, 0, 0);
      copy.mOrbitMinMaxZoom.set(0, 0);
      copy.readPacketData(connection, &in);
      const bool sent = round == 0;
      EXPECT_EQ(copy.mLookAtOffset == Point3F(1, 2, 3), sent) << round;
      EXPECT_EQ(copy.mOrbitMinMaxZoom.y == 50.0f, sent) << round;
      // Reading an offset does not leave the copy marked as changed; otherwise it would send the
      // offset back.
      EXPECT_FALSE(copy.mLookAtOffsetDirty);
      EXPECT_EQ(copy.getMode(), AdvancedCamera::ThirdPersonMode);
   }
}

TEST_F(AdvancedCameraTest, AGhostThatIsNoGameObjectIsRefused)
{
   // A local client/server pair is set up so that the mission area gets a real ghost index on the
   // client.
   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   Con::evaluate("new MissionArea(MissionArea) { flightCeiling = 300; };");
   MissionArea* area = dynamic_cast<MissionArea*>(Sim::findObject("MissionArea"));
   ASSERT_NE(area, nullptr);
   mServer->activateGhosting();
   exchangePackets(mServer, mClient, 8);
   const S32 index = mServer->getGhostIndex(area);
   ASSERT_GE(index, 0);
   ASSERT_NE(mClient->resolveGhost(index), nullptr);

   // A control packet whose player reference names the mission area's ghost.
   AdvancedCamera* camera = makeCamera();
   U8 bytes[512] = {};
   BitStream out(bytes, sizeof(bytes));
   camera->writePacketData(mServer, &out);
   // This steps back over the last two bits the camera wrote. They are rewritten as a present
   // reference (flag, then the ghost index in 12 bits) followed by an absent one.
   out.setCurPos(U32(out.getCurPos() - 2));
   out.writeFlag(true);
   out.writeInt(index, 12);
   out.writeFlag(false);

   AdvancedCamera copy;
   TestShape* held = makeTestShape(mShapeData);
   // The copy is given a player first, so the test can show that a refused reference clears it
   // instead of leaving the old one in place.
   copy.setPlayerObject(held);
   NetConnection::clearLastError();
   BitStream in(bytes, sizeof(bytes));
   copy.readPacketData(mClient, &in);
   // The ghost resolves, but it is not a game object, so the reference is dropped and the
   // connection records an error.
   EXPECT_EQ(copy.getPlayerObject(), nullptr);
   EXPECT_STRNE(NetConnection::getLastError(), "");
   held->deleteObject();
}

// A camera that follows a player is ghosted with it, so a client whose
// control object (or camera object) it is holds its copy.
TEST_F(AdvancedCameraTest, AFollowingCameraReachesItsClient)
{
   const struct
   {
      const char* name;
      bool asControl;
   } cases[] = {{"control object", true}, {"camera object", false}};
   for (const auto& c : cases)
   {
      // Each case builds a new connection pair, because the end of the loop deletes the
      // connections.
      ASSERT_EQ(connectLocalPair(mClient, mServer), "") << c.name;
      TestShape* hero = makeTestShape(mShapeData);
      AdvancedCamera* camera = makeCamera();
      ASSERT_STREQ(Con::executef(camera, 2, "setPlayerObject", hero->getIdString()), "1");
      if (c.asControl)
         mServer->setControlObject(camera);
      else
         mServer->setCameraObject(camera);
      mServer->activateGhosting();
      exchangePackets(mServer, mClient, 8);
      const S32 index = mServer->getGhostIndex(camera);
      ASSERT_GE(index, 0) << c.name << ": the camera is ghosted";
      AdvancedCamera* copy = dynamic_cast<AdvancedCamera*>(mClient->resolveGhost(index));
      ASSERT_NE(copy, nullptr) << c.name;
      // The followed player is ghosted too, since the camera's player reference has to resolve on
      // the client.
      EXPECT_GE(mServer->getGhostIndex(hero), 0) << c.name;
      if (c.asControl)
      {
         EXPECT_EQ(mClient->getControlObject(), copy) << c.name;
         // On the client, the copy's player is the hero's own ghost, found through the server's
         // ghost index for the hero.
         EXPECT_EQ(copy->getPlayerObject(), mClient->resolveGhost(mServer->getGhostIndex(hero))) << c.name;
      }
      else
         EXPECT_EQ(mClient->getCameraObject(), copy) << c.name;
      // The connections go first, so the camera and hero are not deleted while still ghosted or
      // held as control or camera objects.
      deleteGameConnections();
      camera->deleteObject();
      hero->deleteObject();
   }
}
