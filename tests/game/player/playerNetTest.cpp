// Players on clients: the ghost update and its warps, the exact packet data
// of the controlling client and its prediction over the local pair, the
// landing shake, and forged updates.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/bitStream.h"
#include "game/fx/cameraFXMgr.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "game/moveManager.h"
#include "playerTestFixture.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netConnection.h"

#include "../gameTestObjects.h"

// Any error left on the connection is cleared on setup and teardown, because several tests expect
// it to be empty after a read and an earlier packet error must not show up in a later test.
class PlayerNetTest : public PlayerTest
{
protected:
   void SetUp() override
   {
      PlayerTest::SetUp();
      Player::consoleInit();
      NetConnection::clearLastError();
   }

   void TearDown() override
   {
      NetConnection::clearLastError();
      PlayerTest::TearDown();
   }

   // A client copy, registered like a ghost the connection made.
   Player* makeGhost(const Point3F& at)
   {
      Player* player = new Player;
      // The ghost flag goes on before registerObject so the object registers as a client-side
      // copy, the way a connection makes one.
      player->setNetFlags(NetObject::GhostFlag);
      player->setDataBlock(mData);
      MatrixF mat(true);
      mat.setPosition(at);
      player->setWorldTransform(mat);
      EXPECT_TRUE(player->registerObject());
      Sim::getRootGroup()->addObject(player);
      return player;
   }

   // One ghost update of the server player's bits into the client player.
   static void send(Player* server, Player* client, U32 mask, NetConnection* connection = nullptr)
   {
      // The reading stream is sized to the bits actually written, so the client reads exactly what
      // the server packed and no more.
      U8 buffer[1024];
      BitStream out(buffer, sizeof(buffer));
      // With the default null connection the update is packed for no particular client; the pair
      // tests pass mServer to pack it for the connection that controls the player.
      server->packUpdate(connection, mask, &out);
      BitStream in(buffer, out.getPosition());
      client->unpackUpdate(connection, &in);
   }
};

TEST_F(PlayerNetTest, SpeedsTravelInThirtySecondsUpToTheCap)
{
   Player* server = makePlayer(Point3F(40, 40, mGround + 50));
   Player* client = makeGhost(Point3F(40, 40, mGround + 50));
   struct Case
   {
      F32 sent, received;
   };
   // Speeds arrive as whole thirty-seconds of a unit: 12.5 is 400 of them and arrives exact, 0.019
   // is 0.608 of one and arrives as 0, and 300 is held to 8191 of them, about 255.97.
   const Case cases[] = {{300.0f, 8191.0f / 32.0f}, {12.5f, 12.5f}, {0.019f, 0.0f}};
   for (const Case& c : cases)
   {
      server->setVelocity(Point3F(0, c.sent, 0));
      // With NoWarpMask the client takes the sent position outright, so its height must stay where
      // both players started rather than drift during a warp.
      send(server, client, Player::MoveStateMask | ShapeBase::NoWarpMask);
      EXPECT_NEAR(client->getVelocity().len(), c.received, 1e-3f) << c.sent;
      EXPECT_NEAR(client->getTransformPosition().z, mGround + 50, 0.01f);
   }
}

TEST_F(PlayerNetTest, PacketDataCarriesTheChargeValueInSixBits)
{
   Player* server = makePlayer(Point3F(40, 40, mGround));
   // The client starts somewhere else, so an equal position afterwards can only have come from the
   // packet.
   Player* client = makeGhost(Point3F(0, 0, mGround));
   // A value of 70 does not fit in six bits, and the client gets 70 − 64 = 6.
   server->setChargeValue(70);
   server->startPowerupCooldown();
   server->setVelocity(Point3F(1, 2, 3));
   U8 buffer[256];
   BitStream out(buffer, sizeof(buffer));
   server->writePacketData(nullptr, &out);
   BitStream in(buffer, out.getPosition());
   client->readPacketData(nullptr, &in);
   EXPECT_EQ(client->getChargeValue(), 6);
   EXPECT_EQ(client->getTransformPosition(), server->getTransformPosition());
   EXPECT_EQ(client->getVelocity(), Point3F(1, 2, 3));
   // A freshly started cool-down is full, so it must arrive as exactly 1.0.
   EXPECT_FLOAT_EQ(client->getPowerupCooldown(), 1.0f);
   EXPECT_STREQ(NetConnection::getLastError(), "");
}

TEST_F(PlayerNetTest, PacketDataWithoutFiniteMotionIsRefusedWhole)
{
   Player* server = makePlayer(Point3F(40, 40, mGround));
   Player* client = makeGhost(Point3F(1, 2, mGround));
   const F32 nan = std::nanf("");
   const F32 inf = INFINITY;
   // Each case puts a single non-finite component into the velocity the server writes.
   const struct
   {
      const char* name;
      Point3F velocity;
   } cases[] = {{"NaN", Point3F(nan, 0, 0)}, {"infinity", Point3F(0, 0, -inf)}};
   for (const auto& c : cases)
   {
      server->setVelocity(c.velocity);
      U8 buffer[256];
      BitStream out(buffer, sizeof(buffer));
      server->writePacketData(nullptr, &out);
      BitStream in(buffer, out.getPosition());
      // The error is cleared right before the read, so anything set afterwards belongs to this
      // read.
      NetConnection::clearLastError();
      client->readPacketData(nullptr, &in);
      // The stream reads the number as 0 and is no longer valid: the
      // connection drops the packet as malformed.
      EXPECT_FALSE(in.isValid()) << c.name;
      // All three components are zero, not only the bad one, because the motion is refused as a
      // whole.
      EXPECT_EQ(client->getVelocity(), Point3F(0, 0, 0)) << c.name;
      // One tick on what is left stays finite.
      client->processTick(nullptr);
      EXPECT_TRUE(std::isfinite(client->getTransformPosition().len())) << c.name;
   }
   NetConnection::clearLastError();
}

TEST_F(PlayerNetTest, LongCorrectionsWarpOverThreeTicksAndShortOnesSnap)
{
   const Point3F start(40, 40, mGround + 50);
   Player* server = makePlayer(start);
   Player* client = makeGhost(start);
   server->setVelocity(Point3F(1, 0, 0));
   // A first no-warp update gives the client the same spot and the server's speed of 1 unit/s,
   // which the corrections below are measured against.
   send(server, client, Player::MoveStateMask | ShapeBase::NoWarpMask);

   // 0.32 at 1 unit/s from both speeds is 10 ticks: spread over 3.
   server->setPosition(start + Point3F(0.32f, 0, 0), Point3F(0, 0, 0));
   send(server, client, Player::MoveStateMask);
   // Ten ticks exceeds the cap of 3 that $Player::maxWarpTicks has by default, so the correction
   // is spread as 0.32 / 3 ≈ 0.107 per tick.
   EXPECT_EQ(client->getInterpolation().warpTicks, 3);
   EXPECT_NEAR(client->getInterpolation().warpPosStep.x, 0.32f / 3, 1e-3f);
   for (int i = 0; i < 3; i++)
      client->processTick(nullptr);
   // After the three steps the client stands at the corrected spot and has no warp left.
   EXPECT_NEAR(client->getTransformPosition().x, start.x + 0.32f, 0.01f);
   EXPECT_EQ(client->getInterpolation().warpTicks, 0);

   // 0.0128 is 0.4 ticks: the player snaps and what is drawn stays put.
   client->processTick(nullptr);
   // One more tick and a half-tick interpolation record where the player is drawn before the small
   // correction arrives.
   client->interpolateTick(0.5f);
   const Point3F drawn = client->getRenderPosition();
   // The offset is taken from the client's own position so the correction is exactly 0.0128, which
   // is 0.4 ticks at 0.032 per tick, under the 0.5 of $Player::minWarpTicks.
   server->setPosition(client->getTransformPosition() + Point3F(0.0128f, 0, 0), Point3F(0, 0, 0));
   send(server, client, Player::MoveStateMask);
   EXPECT_EQ(client->getInterpolation().warpTicks, 0);
   EXPECT_NEAR(client->getTransformPosition().x, server->getTransformPosition().x, 0.01f);
   // Drawn at the same interpolation point, the player has not moved, even though its simulated
   // position snapped.
   client->interpolateTick(0.5f);
   EXPECT_NEAR(client->getRenderPosition().x, drawn.x, 1e-3f);
}

TEST_F(PlayerNetTest, AGhostFirstSeenInMidAnimationStartsThere)
{
   Player* server = makePlayer(Point3F(40, 40, mGround));
   server->processTick(&NullMove);
   // After 16 ticks of "wave" the thread must lie strictly between 0.3 and 0.7, so the check at
   // the end tests a start mid-way rather than at either end.
   ASSERT_TRUE(server->setActionThread("wave", false, true));
   for (int i = 0; i < 16; i++)
      server->processTick(&NullMove);
   const F32 pos = server->getShapeInstance()->getPos(server->getActionAnimation().thread);
   ASSERT_GT(pos, 0.3f);
   ASSERT_LT(pos, 0.7f);

   // The client gets no data block and is not registered before the update, so it must build
   // everything from this first update, as a new ghost does.
   Player* client = new Player;
   client->setNetFlags(NetObject::GhostFlag);
   // Every mask bit except name and skin is sent, as in a first update.
   send(server, client, ~U32(ShapeBase::NameMask | ShapeBase::SkinMask));
   ASSERT_TRUE(client->registerObject());
   Sim::getRootGroup()->addObject(client);
   EXPECT_EQ(client->getAction(), server->getAction());
   // The client's thread must be within 2/63 of the server's position.
   EXPECT_NEAR(client->getShapeInstance()->getPos(client->getActionAnimation().thread), pos, 2.0f / 63);
}

TEST_F(PlayerNetTest, ScriptActionsTravelAndTableActionsArePickedByEachClient)
{
   Player* server = makePlayer(Point3F(40, 40, mGround));
   Player* client = makeGhost(Point3F(40, 40, mGround));
   Move run = NullMove;
   run.y = 1;
   // Six ticks of running put the server in RunForwardAnim, which is an action picked from the
   // data block's table.
   for (int i = 0; i < 6; i++)
      server->processTick(&run);
   ASSERT_EQ(server->getAction(), U32(PlayerData::RunForwardAnim));
   send(server, client, Player::ActionMask);
   EXPECT_EQ(client->getAction(), U32(PlayerData::NullAnimation)) << "a table action is not sent";

   // This is a named script action with holding at the end and first person both on, and the
   // client must carry both.
   ASSERT_TRUE(server->setActionThread("wave", true, true));
   send(server, client, Player::ActionMask);
   EXPECT_EQ(client->getAction(), server->getAction());
   EXPECT_TRUE(client->getActionAnimation().holdAtEnd);
   EXPECT_TRUE(client->getActionAnimation().firstPerson);

   // Ended on the server: the client jumps to the end.
   for (int i = 0; i < 40; i++)
      server->processTick(&NullMove);
   // After 40 idle ticks the wave has ended on the server, and an arm thread is started so that
   // the same update carries it.
   ASSERT_TRUE(server->getActionAnimation().atEnd);
   ASSERT_TRUE(server->setArmThread("wave"));
   send(server, client, Player::ActionMask);
   // A client sent an action that has already ended jumps straight to position 1.0 instead of
   // playing it.
   EXPECT_FLOAT_EQ(client->getShapeInstance()->getPos(client->getActionAnimation().thread), 1.0f);
   EXPECT_EQ(client->getArmAction(), server->getArmAction());
}

TEST_F(PlayerNetTest, ForgedUpdatesAreHeldToTheTables)
{
   Player* server = makePlayer(Point3F(40, 40, mGround));
   Player* client = makeGhost(Point3F(40, 40, mGround));
   // One tick gives the client its own action, which the forged update must leave alone.
   client->processTick(nullptr);
   const U32 before = client->getAction();

   // The shape's part as sent, then an action and an arm action past the
   // table's end (9 bits reach 511) and jetpack type 7.
   U8 buffer[512];
   BitStream craft(buffer, sizeof(buffer));
   // Calling the ShapeBase version with an empty mask packs only the base part; everything after
   // it is written by hand in the order the player's update is read.
   server->ShapeBase::packUpdate(nullptr, 0, &craft);
   craft.writeFlag(false); // impact
   craft.writeFlag(true);  // action
   // Both 509 and the arm's 300 fit in ActionAnimBits but lie past the end of the action table.
   craft.writeInt(509, PlayerData::ActionAnimBits);
   craft.writeFlag(false);
   craft.writeFlag(false);
   craft.writeFlag(false);
   craft.writeFlag(false);
   craft.writeFlag(true); // arm
   craft.writeInt(300, PlayerData::ActionAnimBits);
   craft.writeFlag(true); // product state
   craft.writeFlag(true);
   craft.write(S32(7));
   craft.write(0.5f);
   craft.write(S32(10));
   craft.write(S32(10));
   craft.writeFlag(false);
   craft.writeFlag(false); // not the controlling client
   craft.writeFlag(false); // no move block
   craft.writeUnitFloat(0.5f, 5);
   messages().clear();
   BitStream in(buffer, craft.getPosition());
   client->unpackUpdate(nullptr, &in);
   // Both out-of-range values are reported by name and refused.
   EXPECT_TRUE(printed("Player::setActionThread(509): Player action out of range"));
   EXPECT_TRUE(printed("Player::setArmThread(300): Player action out of range"));
   EXPECT_EQ(client->getAction(), before);
   // The jetpack type of 7 ends up as 1.
   EXPECT_EQ(client->getJetpackType(), 1);
   EXPECT_TRUE(client->isJetpackEnabled());
   EXPECT_FLOAT_EQ(client->getArtStatus(), 0.5f);
   // The refusals are logged but raise no packet error.
   EXPECT_STREQ(NetConnection::getLastError(), "");
}

// ---- over the local pair ---------------------------------------------------------------

class PlayerPairTest : public PlayerNetTest
{
protected:
   // These are the two ends of a connection pair made within one process, and they are filled in
   // by connectWith.
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   // The global camera-effects manager from before the test is kept here and put back in TearDown.
   CameraFXManager* mSavedFX = nullptr;

   void SetUp() override
   {
      PlayerNetTest::SetUp();
      resetGameConnectionTestState();
      mSavedFX = camFXMgr;
      // A fresh manager starts each test with no effects, so the shake counts below see only this
      // test's landings.
      camFXMgr = new CameraFXManager;
   }

   void TearDown() override
   {
      // The test's manager is deleted before the saved one is restored.
      delete camFXMgr;
      camFXMgr = mSavedFX;
      // The forward action and trigger counts are globals the prediction test sets; zeroing them
      // keeps later tests from sending those moves.
      MoveManager::mForwardAction = 0;
      for (S32 i = 0; i < Move::MaxTriggerKeys; i++)
         MoveManager::mTriggerCount[i] = MoveManager::mPrevTriggerCount[i] = 0;
      deleteGameConnections();
      PlayerNetTest::TearDown();
      gClientProcessList.reset();
   }

   // The server's player as the client's control object; its ghost.
   Player* connectWith(Player* player)
   {
      // connectLocalPair returns error text, empty on success; if it leaves mServer empty there is
      // nothing to control and null is returned.
      EXPECT_EQ(connectLocalPair(mClient, mServer), "");
      if (!mServer) return nullptr;
      mServer->setControlObject(player);
      mServer->activateGhosting();
      // Eight rounds of packets let the player's ghost reach the client and become its control
      // object; the cast gives null if that object is not a Player.
      exchangePackets(mServer, mClient, 8);
      return dynamic_cast<Player*>(mClient->getControlObject());
   }
};

TEST_F(PlayerPairTest, TheControllingClientPredictsExactly)
{
   Player* player = makePlayer(Point3F(40, 40, mGround));
   Player* ghost = connectWith(player);
   ASSERT_NE(ghost, nullptr);
   ASSERT_TRUE(ghost->isGhost());
   EXPECT_EQ(ghost->getTransformPosition(), player->getTransformPosition());

   // Forward is held for all 60 ticks.
   MoveManager::mForwardAction = 1;
   for (int tick = 0; tick < 60; tick++)
   {
      // Trigger 2's count is 0 before tick 20, 1 at it and 2 after; the test expects a jump from
      // it.
      MoveManager::mTriggerCount[2] = tick == 20 ? 1 : (tick > 20 ? 2 : 0);
      // The client runs the move itself, the server runs it when it arrives:
      // both agree before the server says anything about it.
      gClientProcessList.advanceClientTime(32);
      exchangePackets(mServer, mClient, 1);
      gServerProcessList.advanceServerTime(32);
      const Point3F s = player->getTransformPosition();
      const Point3F c = ghost->getTransformPosition();
      // The ASSERT stops at the first tick where client and server diverge.
      ASSERT_NEAR((s - c).len(), 0.0f, 1e-4f) << tick;
      // The packet-data checksums must match as well, so agreement covers more than position.
      EXPECT_EQ(ghost->getPacketDataChecksum(mClient), player->getPacketDataChecksum(mServer)) << tick;
      // Only this second exchange brings the server's own answer for the tick back to the client.
      exchangePackets(mServer, mClient, 1);
   }
   // The player started at y 40, so it must have run more than 5 units.
   EXPECT_GT(player->getTransformPosition().y, 45.0f) << "it ran";
   EXPECT_GT(player->getJumpDelayTicks(), 0) << "it jumped";

   // The controlling client's ghost update stops before the move block.
   Player* other = makeGhost(Point3F(0, 0, mGround));
   // Packed for mServer, the connection that controls the player, a move-state update leaves the
   // other copy where it is.
   send(player, other, Player::MoveStateMask, mServer);
   EXPECT_EQ(other->getTransformPosition(), Point3F(0, 0, mGround));
   // With InitialUpdateMask added, the position does arrive, to within 0.02.
   send(player, other, Player::MoveStateMask | ShapeBase::NoWarpMask | ShapeBase::InitialUpdateMask, mServer);
   EXPECT_NEAR((other->getTransformPosition() - player->getTransformPosition()).len(), 0.0f, 0.02f);
}

TEST_F(PlayerPairTest, HardLandingsShakeTheControllingClientUntilDeath)
{
   struct Case
   {
      F32 minImpactSpeed;
      F32 amplitude;
   };
   // Landing at 30 with groundImpactMinSpeed 10 and amplitude 20.
   const Case cases[] = {{25.0f, 20.0f * 20.0f / 25.0f}, {0.0f, 20.0f}};
   Player* player = makePlayer(Point3F(40, 40, mGround));
   Player* ghost = connectWith(player);
   ASSERT_NE(ghost, nullptr);
   for (const Case& c : cases)
   {
      // The manager is cleared for each case so each landing's shake is counted on its own.
      camFXMgr->clear();
      mData->minImpactSpeed = c.minImpactSpeed;
      MatrixF at(true);
      at.setPosition(Point3F(40, 40, mGround + 0.5f));
      ghost->setWorldTransform(at);
      // The speed is 30 − 0.64 because gravity adds 0.64 during the tick, making the impact speed
      // 30.
      ghost->setVelocity(Point3F(0, 0, -(30 - 0.64f)));
      ghost->processTick(&NullMove);
      ASSERT_EQ(camFXMgr->getCount(), 1u) << c.minImpactSpeed;
      const CameraShake* shake = static_cast<const CameraShake*>(camFXMgr->getFX(0));
      EXPECT_NEAR(shake->getStartAmplitude().x, c.amplitude, 1e-3f);
      EXPECT_NEAR(shake->getStartAmplitude().z, c.amplitude, 1e-3f);
      EXPECT_FLOAT_EQ(shake->getDuration(), 1.0f);
   }
   // Shortly after the landing the one-second shake is still running.
   ghost->advanceTime(0.01f);
   EXPECT_EQ(camFXMgr->getCount(), 1u);
   // Disabling the player clears the shake on its next advance.
   ghost->setDamageState(ShapeBase::Disabled);
   ghost->advanceTime(0.01f);
   EXPECT_EQ(camFXMgr->getCount(), 0u) << "death clears the shakes";

   // The server's own player shakes nothing.
   MatrixF at(true);
   at.setPosition(Point3F(40, 40, mGround + 0.5f));
   player->setWorldTransform(at);
   player->setVelocity(Point3F(0, 0, -(30 - 0.64f)));
   // The server's player is landed the same way, but the manager stays empty.
   player->processTick(&NullMove);
   EXPECT_EQ(camFXMgr->getCount(), 0u);
}

TEST_F(PlayerPairTest, AControlIndexNamingThePlayerItselfIsAPacketError)
{
   Player* player = makePlayer(Point3F(40, 40, mGround));
   Player* ghost = connectWith(player);
   ASSERT_NE(ghost, nullptr);
   // This is the server's ghost index for the player itself, which the forged packet will name as
   // the player's control object.
   const S32 index = mServer->getGhostIndex(player);
   ASSERT_NE(index, -1);

   U8 buffer[256];
   BitStream craft(buffer, sizeof(buffer));
   // The base packet data comes through ShapeBase; the player's part follows by hand with zero
   // fields, MoveState, no position and zero velocity.
   ghost->ShapeBase::writePacketData(mClient, &craft);
   craft.writeInt(0, 6);
   craft.writeInt(Player::MoveState, Player::NumStateBits);
   craft.writeFlag(false);
   craft.writeFlag(false);
   craft.writeFlag(false); // no position
   craft.write(0.0f);
   craft.write(0.0f);
   craft.write(0.0f);
   // The set flag announces a control object, and the index that follows is the player's own.
   craft.writeFlag(true);
   craft.writeInt(index, NetConnection::GhostIdBitSize);
   // What recursion would read next: the same again.
   for (int i = 0; i < 4; i++)
      craft.writeInt(0, 32);
   BitStream in(buffer, craft.getPosition());
   ghost->readPacketData(mClient, &in);
   // A packet error is set and no control object is taken, so the self-reference is refused rather
   // than followed.
   EXPECT_STRNE(NetConnection::getLastError(), "");
   EXPECT_EQ(ghost->getControlObject(), nullptr);
}

TEST_F(PlayerPairTest, AControlledObjectTravelsInsideThePlayersPacketData)
{
   Player* player = makePlayer(Point3F(40, 40, mGround));
   Player* vehicle = makePlayer(Point3F(60, 40, mGround));
   Player* ghost = connectWith(player);
   ASSERT_NE(ghost, nullptr);
   // On the server the player now controls a second player, standing in for a vehicle.
   player->setControlObject(vehicle);
   vehicle->setChargeValue(5);
   // Four rounds carry the link and the vehicle's state to the client inside the player's packet
   // data.
   exchangePackets(mServer, mClient, 4);
   ASSERT_NE(ghost->getControlObject(), nullptr);
   Player* vehicleGhost = dynamic_cast<Player*>(ghost->getControlObject());
   ASSERT_NE(vehicleGhost, nullptr);
   EXPECT_TRUE(vehicleGhost->isGhost());
   EXPECT_EQ(vehicleGhost->getChargeValue(), 5);
   EXPECT_EQ(vehicleGhost->getTransformPosition(), vehicle->getTransformPosition());
   // The checksums must still agree with the nested object included.
   EXPECT_EQ(ghost->getPacketDataChecksum(mClient), player->getPacketDataChecksum(mServer));
   EXPECT_STREQ(NetConnection::getLastError(), "");

   // Clearing the link on the server removes it on the client after four more rounds.
   player->setControlObject(nullptr);
   exchangePackets(mServer, mClient, 4);
   EXPECT_EQ(ghost->getControlObject(), nullptr);
}
