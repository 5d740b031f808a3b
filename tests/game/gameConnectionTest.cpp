// The game connection over a local pair: connect request checks, the
// control object and its packet data, the camera view and field of view,
// screen fades and the lag indicator.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "sim/connectionProtocol.h"

#include "gameTestObjects.h"

// Each test gets script callbacks that record connection events and a named ShapeBaseData for its
// shapes. TearDown puts back every global the tests change.
class GameConnectionTest : public SimTest
{
protected:
   ShapeBaseData* mData = nullptr;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      // onConnectRequest refuses a first argument of "deny" with the text that connect() then
      // returns. onConnect and onConnectionError echo their arguments, initialControlSet counts
      // calls in $controlSet, and setLagIcon appends each call's argument to $lagCalls.
      Con::evaluate(
          "function CraftedGameConnection::onConnectRequest(%this, %address, %a0)"
          "{ if (%a0 $= \"deny\") return \"Server is full, try later\"; return \"\"; }"
          "function CraftedGameConnection::onConnect(%this, %a, %b) { echo(\"onConnect \" @ %a @ %b); }"
          "function CraftedGameConnection::initialControlSet(%this) { $controlSet++; }"
          "function CraftedGameConnection::onConnectionError(%this, %text) { echo(\"error \" @ %text); }"
          "function CraftedGameConnection::setLagIcon(%this, %on) { $lagCalls = $lagCalls @ %on @ \";\"; }");
      // Console variables outlive the test that set them; these two count.
      Con::setVariable("$controlSet", "");
      Con::setVariable("$lagCalls", "");
      mData = new ShapeBaseData;
      ASSERT_TRUE(mData->assignId());
      ASSERT_TRUE(mData->registerObject("ConnectionTestShapeData"));
   }

   void TearDown() override
   {
      // Logging, lag threshold, chase queue size and server password are process-wide, so they are
      // reset before the connections go.
      ConnectionProtocol::sLogging = false;
      gLagThreshold = 0;
      GameConnection::setChaseQueueSize(0);
      Con::setVariable("$Pref::Server::Password", "");
      deleteGameConnections();
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
   }

   // connectLocal's answer; the pair is kept when it connected.
   std::string connect() { return connectLocalPair(mClient, mServer); }

   // Deletes whichever ends still exist. The pointers then test false.
   void disconnect()
   {
      if (mClient) mClient->deleteObject();
      if (mServer) mServer->deleteObject();
   }

   void exchange(int count) { exchangePackets(mServer, mClient, count); }

   TestShape* makeShape() { return makeTestShape(mData); }
};

TEST_F(GameConnectionTest, ConnectRequestChecks)
{
   struct Case
   {
      const char* name;
      CraftedRequest request;
      const char* serverPassword;
      std::string expected;
   };
   // The default request is the one accepted as it is; each case changes one field of a copy.
   CraftedRequest base;
   std::vector<Case> cases;
   cases.push_back({"accepted", base, "", ""});
   CraftedRequest request = base;
   request.game = "drovik game engine demo";
   // A game string that differs only in letter case is refused.
   cases.push_back({"game string in another case", request, "", "CHR_GAME"});
   request = base;
   request.password = "secret";
   // With a server password, a password differing only in case is refused. With none set, any
   // password is accepted.
   cases.push_back({"password in another case", request, "Secret", "CHR_PASSWORD"});
   cases.push_back({"no server password", request, "", ""});
   request = base;
   // A client whose current version is 12 is too old for this server, and one whose minimum is 14
   // is too new.
   request.current = 12;
   cases.push_back({"older client", request, "", "CHR_PROTOCOL_LESS"});
   request = base;
   request.minimum = 14;
   cases.push_back({"newer client", request, "", "CHR_PROTOCOL_GREATER"});
   request = base;
   // Sixteen arguments are accepted; a seventeenth gives CR_INVALID_ARGS.
   request.args.assign(16, "arg");
   cases.push_back({"16 arguments", request, "", ""});
   request.args.push_back("one too many");
   cases.push_back({"17 arguments", request, "", "CR_INVALID_ARGS"});
   request = base;
   request.args = {"deny"};
   cases.push_back({"script refusal", request, "", "Server is full, try later"});

   for (const Case& c : cases)
   {
      CraftedGameConnection::sRequest = c.request;
      Con::setVariable("$Pref::Server::Password", c.serverPassword);
      EXPECT_EQ(connect(), c.expected) << c.name;
      if (c.expected.empty())
      {
         ASSERT_TRUE(mServer) << c.name;
         // An accepted client's arguments all arrive. The client becomes the server connection,
         // and the server end joins the client group.
         EXPECT_EQ(mServer->getConnectArgCount(), c.request.args.size()) << c.name;
         EXPECT_EQ(GameConnection::getServerConnection(), static_cast<GameConnection*>(mClient)) << c.name;
         EXPECT_EQ(mServer->getGroup(), Sim::getClientGroup()) << c.name;
      }
      // Each case disconnects, so the next connect starts with no pair.
      disconnect();
   }

   CraftedGameConnection::sRequest = base;
   // With the accepted version set to 12, the handshake ends with CHR_PROTOCOL even though the
   // request is the default one.
   CraftedGameConnection::sAcceptVersion = 12;
   EXPECT_EQ(connect(), "CHR_PROTOCOL");
}

TEST_F(GameConnectionTest, ScriptConnectArgumentsAndCallbacks)
{
   const char* result =
       Con::evaluate("$c = new GameConnection();"
                     "$c.setConnectArgs(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, \"last\");"
                     "return $c.connectLocal();");
   EXPECT_STREQ(result, "");
   GameConnection* server = dynamic_cast<GameConnection*>(NetConnection::getLocalClientConnection());
   ASSERT_NE(server, nullptr);
   EXPECT_EQ(server->getConnectArgCount(), 15u);
   // Arguments are counted from zero, so the fifteenth is index 14.
   EXPECT_STREQ(server->getConnectArg(14), "last");
   EXPECT_TRUE(printed("Connection established " + std::string(Con::getVariable("$c"))));
   EXPECT_STREQ(Con::evaluate("return $c.getServerConnection();"), Con::getVariable("$c"));

   // The server's delete with a reason reaches onDrop.
   Con::evaluate("function GameConnection::onDrop(%this, %reason) { echo(\"dropped: \" @ %reason); }");
   // Calling delete with a reason passes "kicked" on to onDrop.
   Con::executef(server, 2, "delete", "kicked");
   EXPECT_TRUE(printed("dropped: kicked"));
   Con::evaluate("$c.delete();");
   // A connection with no server connection returns -1 and prints the error.
   EXPECT_STREQ(
       Con::evaluate("$d = new GameConnection(); $r = $d.getServerConnection(); $d.delete(); return $r;"),
       "-1");
   EXPECT_TRUE(printed("GameConnection::getServerConnection - no connection available."));
}

TEST_F(GameConnectionTest, PasswordNeverReachesTheConsole)
{
   ConnectionProtocol::sLogging = true;
   Con::setVariable("$Pref::Server::Password", "hunter2secret");
   CraftedGameConnection::sRequest.password = "hunter2secret";
   ASSERT_EQ(connect(), "");
   exchange(3);
   disconnect();
   CraftedGameConnection::sRequest.password = "wrongsecret";
   EXPECT_EQ(connect(), "CHR_PASSWORD");
   bool logged = false;
   for (const CapturedMessage& message : messages())
   {
      // At least one "Recv " line must be captured, so the absence of "secret" cannot come from
      // nothing having been logged.
      logged = logged || message.text.rfind("Recv ", 0) == 0;
      EXPECT_EQ(message.text.find("secret"), std::string::npos) << message.text;
   }
   EXPECT_TRUE(logged);
}

TEST_F(GameConnectionTest, ControlObjectStateFlashesAndFov)
{
   ASSERT_EQ(connect(), "");
   TestShape* shape = makeShape();
   shape->state = 7;
   shape->whiteOut = 1.5f;
   shape->damageFlash = 0.5f;

   // A data block id is refused with "0"; the shape's id is accepted with "1".
   EXPECT_STREQ(Con::executef(mServer, 2, "setControlObject", mData->getIdString()), "0");
   EXPECT_STREQ(Con::executef(mServer, 2, "setControlObject", shape->getIdString()), "1");
   EXPECT_EQ(shape->getControllingClient(), static_cast<GameConnection*>(mServer));
   mServer->activateGhosting();
   // Eight rounds bring the ghost with its state, the white-out and the damage flash. The flash is
   // compared within 0.01.
   exchange(8);

   ShapeBase* ghost = mClient->getControlObject();
   ASSERT_NE(ghost, nullptr);
   EXPECT_TRUE(ghost->isGhost());
   EXPECT_EQ(static_cast<TestShape*>(ghost)->state, 7u);
   EXPECT_EQ(Con::getIntVariable("$controlSet", 0), 1);
   EXPECT_EQ(mClient->getWhiteOut(), 1.5f);
   EXPECT_NEAR(mClient->getDamageFlash(), 0.5f, 0.01f);
   // The client's checksum matches now: no more full updates.
   const U32 reads = static_cast<TestShape*>(ghost)->packetReads;
   exchange(3);
   EXPECT_EQ(static_cast<TestShape*>(ghost)->packetReads, reads);
   // The checksum the server last received equals the shape's state, 7.
   EXPECT_EQ(mServer->getLastControlChecksum(), 7u);

   // Field-of-view requests are held to 1..179.
   for (const std::pair<F32, F32>& c : {std::make_pair(0.0f, 1.0f), std::make_pair(200.0f, 179.0f)})
   {
      mClient->setRawCameraFov(c.first);
      exchange(1);
      EXPECT_EQ(shape->getCameraFov(), c.second) << c.first;
   }
   // onConnectionError echoes "error ...", so no message may contain it.
   for (const CapturedMessage& message : messages())
      EXPECT_EQ(message.text.find("error"), std::string::npos) << message.text;
}

TEST_F(GameConnectionTest, ControlObjectReachesTheClientWhateverItsChecksum)
{
   ASSERT_EQ(connect(), "");
   // State 0: the same checksum a client without a control object sends.
   TestShape* eye = makeShape();
   TestShape* other = makeShape();
   mServer->setControlObject(eye);
   mServer->activateGhosting();
   exchange(8);
   auto* ghost = static_cast<TestShape*>(mClient->getControlObject());
   ASSERT_NE(ghost, nullptr);
   EXPECT_EQ(ghost->getServerObject(), eye);
   EXPECT_EQ(ghost->packetReads, 1u);
   // The default scope query sees the client's ghosts in this process too:
   // still one ghost per server object.
   exchange(30);
   // Two ghosts and two objects in the client's group: one for each server shape.
   EXPECT_EQ(mClient->getGhostsActive(), 2u);
   EXPECT_EQ(mClient->size(), 2u);
   // The client holds the current state: nothing is sent again.
   EXPECT_EQ(ghost->packetReads, 1u);

   struct Case
   {
      const char* name;
      TestShape* next;
      U32 state;
      bool loseFirst; // the packet carrying the new index is lost
   };
   const Case cases[] = {
       {"switch, equal checksums", other, 0, false},
       {"back, packet lost", eye, 0, true},
       {"switch, new state", other, 9, false},
   };
   for (const Case& c : cases)
   {
      c.next->state = c.state;
      mServer->setControlObject(c.next);
      // The server holds for one round, so the packet carrying the switch is lost before the four
      // rounds that must recover it.
      if (c.loseFirst)
      {
         mServer->hold = true;
         exchange(1);
         mServer->hold = false;
      }
      exchange(4);
      auto* now = static_cast<TestShape*>(mClient->getControlObject());
      ASSERT_NE(now, nullptr) << c.name;
      EXPECT_EQ(now->getServerObject(), c.next) << c.name;
      EXPECT_EQ(now->state, c.state) << c.name;
      const U32 reads = now->packetReads;
      // Once the client has the current state, no further reads happen.
      exchange(5);
      EXPECT_EQ(now->packetReads, reads) << c.name;
   }
   EXPECT_EQ(mClient->getGhostsActive(), 2u);
}

TEST_F(GameConnectionTest, GhostIndexWithoutGhostEndsTheConnection)
{
   // The control object's section, then the camera object's.
   for (bool camera : {false, true})
   {
      ASSERT_EQ(connect(), "");
      mServer->activateGhosting();
      exchange(3);
      messages().clear();
      U8 buffer[64] = {};
      BitStream out(buffer, sizeof(buffer));
      out.writeFlag(false); // rates
      out.writeFlag(false);
      out.writeInt(0, 32);  // first move not run
      out.writeFlag(false); // no flash
      if (camera)
         out.writeFlag(false); // no control object
      else
      {
         out.writeFlag(true); // control object...
         out.writeFlag(true); // ...with full data
         // 4000 is written as a ghost index that no ghost has.
         out.writeInt(4000, 12);
      }
      // Both passes end with the camera object's flag and index 4001.
      out.writeFlag(true);
      out.writeInt(4001, 12);
      BitStream in(buffer, sizeof(buffer));
      mClient->handlePacket(&in);
      // The error is printed twice: once by the connection and once through onConnectionError.
      EXPECT_TRUE(printed("Connection error: Invalid packet..")) << camera;
      EXPECT_TRUE(printed("error Invalid packet.")) << camera;
      // The connection still exists right after the error; it is gone only once sim time advances.
      EXPECT_TRUE(mClient) << camera;
      Sim::advanceTime(1);
      EXPECT_FALSE(mClient) << camera;
      if (mServer) mServer->deleteObject();
   }
}

TEST_F(GameConnectionTest, ChaseCameraTrailsAndFirstPersonBlends)
{
   GameConnection* connection = new GameConnection;
   ASSERT_TRUE(connection->registerObject());
   Sim::getRootGroup()->addObject(connection);
   TestShape* shape = makeShape();
   connection->setControlObject(shape);
   MatrixF view;

   // Setting a size returns true when it changes the size and false when it is already that size.
   EXPECT_TRUE(GameConnection::setChaseQueueSize(8));
   EXPECT_FALSE(GameConnection::setChaseQueueSize(8));
   // The script form also reports no change for the same size.
   EXPECT_STREQ(Con::executef(connection, 2, "chaseCam", "8"), "0");
   connection->setFirstPerson(false);
   for (U32 frame = 0; frame < 20; frame++)
   {
      ASSERT_TRUE(connection->getControlCameraTransform(0.1f, &view));
      // For the first eight frames the view x stays at 0, then it trails by seven: frame 8 gives 1
      // and frame 19 gives 12.
      const F32 expected = frame < 8 ? 0.0f : F32(frame - 7);
      EXPECT_EQ(view.getPosition().x, expected) << frame;
   }
   // A negative size turns smoothing off, as 0 does.
   EXPECT_FALSE(GameConnection::setChaseQueueSize(-4));
   ASSERT_TRUE(connection->getControlCameraTransform(0.1f, &view));
   // Without smoothing the view jumps straight to x = 20.
   EXPECT_EQ(view.getPosition().x, 20.0f);

   // The view stays third person until the blend has come back to 0.
   EXPECT_FALSE(connection->isFirstPerson());
   connection->setFirstPerson(true);
   // Switching to first person is not immediate. It takes effect after two 0.05 steps, not after
   // one.
   EXPECT_FALSE(connection->isFirstPerson());
   connection->getControlCameraTransform(0.05f, &view);
   EXPECT_FALSE(connection->isFirstPerson());
   connection->getControlCameraTransform(0.05f, &view);
   EXPECT_TRUE(connection->isFirstPerson());

   EXPECT_TRUE(connection->getControlCameraTransform(0, &view));
   connection->setControlObject(nullptr);
   // Without a control object, neither the camera transform nor the field of view is available.
   EXPECT_FALSE(connection->getControlCameraTransform(0, &view));
   F32 fov = 0;
   EXPECT_FALSE(connection->getControlCameraFov(&fov));
}

TEST_F(GameConnectionTest, BlackOutFadesAndLagIsFlaggedOnce)
{
   ASSERT_EQ(connect(), "");
   // Over a 1000 ms fade, 500 ms gives 0.5, and 1100 ms stops at 1.0. Fading back, 250 ms gives
   // 0.75.
   mClient->setBlackOut(true, 1000);
   Sim::advanceTime(500);
   EXPECT_FLOAT_EQ(mClient->getBlackOut(), 0.5f);
   Sim::advanceTime(600);
   EXPECT_FLOAT_EQ(mClient->getBlackOut(), 1.0f);
   mClient->setBlackOut(false, 1000);
   Sim::advanceTime(250);
   EXPECT_FLOAT_EQ(mClient->getBlackOut(), 0.75f);
   // A duration of 0 sets the level at once.
   mClient->setBlackOut(true, 0);
   EXPECT_FLOAT_EQ(mClient->getBlackOut(), 1.0f);
   mClient->setBlackOut(false, 0);
   EXPECT_FLOAT_EQ(mClient->getBlackOut(), 0.0f);

   Con::evaluate("$Pref::Net::LagThreshold = 500;");
   exchange(2);
   // Right after an exchange no lag is flagged. 600 ms without packets is past the 500 threshold,
   // and a second detectLag does not call setLagIcon again.
   mClient->detectLag();
   Sim::advanceTime(600);
   mClient->detectLag();
   mClient->detectLag();
   EXPECT_STREQ(Con::getVariable("$lagCalls"), "true;");
   exchange(2);
   // The next exchange clears the flag, and setLagIcon is called once with false.
   mClient->detectLag();
   mClient->detectLag();
   EXPECT_STREQ(Con::getVariable("$lagCalls"), "true;false;");
}
