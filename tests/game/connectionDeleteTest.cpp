// A connection deleted by the script from inside one of its own callbacks,
// over a local pair and over UDP on 127.0.0.1 (the server in a second
// process): the program lives on and the other end sees an ordinary end.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "sim/netStringTable.h"
#include "platform/platformNet.h"
#include "platform/platformTime.h"
#include "sim/netInterface.h"

#include "../sim/udpTestPeer.h"
#include "gameTestObjects.h"

namespace
{
// Every callback notes itself in $log; a row redefines the one that deletes.
const char* const DeleteTestCallbacks =
    "function GameConnection::onConnectRequest(%this, %address) { $log = $log @ \"request;\"; return $refuse; }"
    "function GameConnection::onConnect(%this) { $log = $log @ \"connect;\"; }"
    "function GameConnection::onConnectionAccepted(%this) { $log = $log @ \"accepted;\"; }"
    "function GameConnection::initialControlSet(%this) { $log = $log @ \"control;\"; }"
    "function GameConnection::onDrop(%this, %r) { $log = $log @ \"drop:\" @ %r @ \";\"; $done = 1; }"
    "function GameConnection::onConnectionDropped(%this, %r) { $log = $log @ \"dropped:\" @ %r @ \";\"; $done = 1; }"
    "function GameConnection::onConnectionError(%this, %t) { $log = $log @ \"error:\" @ %t @ \";\"; $done = 1; }"
    "function GameConnection::onConnectionTimedOut(%this) { $log = $log @ \"timedOut;\"; $done = 1; }"
    "function GameConnection::onConnectRequestTimedOut(%this) { $log = $log @ \"requestTimedOut;\"; $done = 1; }"
    "function GameConnection::onConnectRequestRejected(%this, %r) { $log = $log @ \"rejected:\" @ %r @ \";\"; $done = 1; }"
    "function serverCmdKickMe(%client) { %client.delete(\"kicked\"); $log = $log @ \"kicked;\"; }"
    "function clientCmdLeave() { ServerConnection.delete(\"bye\"); $log = $log @ \"left;\"; $done = 1; }"
    // Run while the client reads data blocks and ghosts (and the server the
    // client's answer); quiet unless a row redefines one.
    "function onDataBlockObjectReceived(%index, %total) {}"
    "function GameConnection::onDataBlocksDone(%this, %sequence) {}"
    "function onGhostAlwaysStarted(%count) {}"
    "function onGhostAlwaysObjectReceived() {}"
    "function GameConnection::onGhostAlwaysObjectsReceived(%this) {}"
    "function ShapeBase::setControl(%this, %on) {}";

std::string deleteTestLog()
{
   return Con::getVariable("$log");
}

// One pass of a program's main loop, on a virtual clock.
void deleteTestPump(U32 stepMs)
{
   // Socket input is taken first, then the virtual clock and Sim time move together by stepMs, and
   // only then do both sides process and time-outs get checked. With stepMs of 250, a pass covers
   // five times the virtual time of a 20 ms pass.
   Net::process();
   Platform::advanceVirtualTime(stepMs);
   Sim::advanceTime(stepMs);
   GNet->processServer();
   GNet->processClient();
   GNet->checkTimeouts();
}

U16 deleteTestPort()
{
   // The result lies between 30000 and 49999: a random value of 123456 gives 123456 % 20000 =
   // 3456, so the port is 33456. Nothing here checks whether the port is free, so callers retry or
   // compare ports.
   return U16(30000 + std::random_device{}() % 20000);
}
} // namespace

class ConnectionDeleteTest : public SimTest
{
protected:
   void SetUp() override
   {
      // NetStringTable is created after the Sim is up. The three variables start empty: an empty
      // $refuse makes the default onConnectRequest return "", which is what an accepted
      // connectLocal returns. An empty $done keeps the UDP loops counting.
      SimTest::SetUp();
      NetStringTable::create();
      resetGameConnectionTestState();
      Con::setVariable("$log", "");
      Con::setVariable("$refuse", "");
      Con::setVariable("$done", "");
      Con::evaluate(DeleteTestCallbacks);
   }

   void TearDown() override
   {
      // Connections go first, then any named connection a row left behind, then the Sim and the
      // string table. The process lists are reset last, once no object can still be on them.
      deleteGameConnections();
      for (const char* name : {"ServerConnection", "LocalClientConnection"})
         if (SimObject* object = Sim::findObject(name)) object->deleteObject();
      SimTest::TearDown();
      NetStringTable::destroy();
      gClientProcessList.reset();
      gServerProcessList.reset();
   }
};

TEST_F(ConnectionDeleteTest, LocalPairSurvivesEveryCallbackDeletingItsConnection)
{
   // A shape every client is sent first, before any other ghost.
   static const char* const DeleteTestGhostAlways =
       "new ShapeBase(DeleteTestAlways) { dataBlock = DeleteTestShapeData; };"
       "DeleteTestAlways.setScopeAlways();"
       "LocalClientConnection.activateGhosting();";
   // The shape data block gets a fixed name, because the ghost-always script in the rows refers to
   // it by name and makeTestShape is given it directly.
   ShapeBaseData* data = new ShapeBaseData;
   ASSERT_TRUE(data->assignId());
   ASSERT_TRUE(data->registerObject("DeleteTestShapeData"));

   // connectResult is what connectLocal returns. It is "" when the server accepts, or the reason
   // the deleting onConnectRequest passes to delete, as "full" in that row, whose log stays empty.
   struct Row
   {
      const char* name;
      const char* script;    // redefines the callback that deletes
      const char* afterward; // run once connected
      bool control;          // the server gives the client a control object
      bool badPacket;        // the client reads a packet naming a ghost it lacks
      const char* expected;  // $log in order
      const char* connectResult;
   };
   const Row rows[] = {
       {"serverCmd kicks the client that asked", "", "commandToServer('KickMe');", false,
        false, "request;accepted;connect;drop:kicked;kicked;", ""},
       {"clientCmd deletes ServerConnection", "",
        "commandToClient(LocalClientConnection, 'Leave');", false, false, "request;accepted;connect;left;", ""},
       {"onConnectRequest", "function GameConnection::onConnectRequest(%this) { %this.delete(\"full\"); }", "",
        false, false, "", "full"},
       {"onConnect",
        "function GameConnection::onConnect(%this) { %this.delete(\"no room\"); $log = $log @ \"connect;\"; }", "",
        false, false, "request;accepted;connect;", ""},
       {"onConnectionAccepted",
        "function GameConnection::onConnectionAccepted(%this) { %this.delete(); $log = $log @ \"accepted;\"; }",
        "", false, false, "request;accepted;", ""},
       {"initialControlSet",
        "function GameConnection::initialControlSet(%this) { %this.delete(); $log = $log @ \"control;\"; }", "",
        true, false, "request;accepted;connect;control;", ""},
       {"onConnectionError",
        "function GameConnection::onConnectionError(%this, %t) { %this.delete(); $log = $log @ \"error;\"; }",
        "", false, true, "request;accepted;connect;error;", ""},
       {"onDrop deletes again",
        "function GameConnection::onDrop(%this, %r) { %this.delete(\"again\"); $log = $log @ \"drop:\" @ %r @ \";\"; }",
        "commandToServer('KickMe');", false, false, "request;accepted;connect;drop:kicked;kicked;", ""},
       {"setControl on the control object's ghost",
        "function ShapeBase::setControl(%this, %on) { ServerConnection.delete(\"bye\"); $log = $log @ \"setControl:\" @ %on @ \";\"; }",
        "", true, false, "request;accepted;connect;setControl:1;", ""},
       {"onDataBlockObjectReceived",
        "function onDataBlockObjectReceived(%i, %n) { ServerConnection.delete(\"bye\"); $log = $log @ \"block;\"; }",
        "LocalClientConnection.transmitDataBlocks(1);", false, false, "request;accepted;connect;block;", ""},
       {"onDataBlocksDone kicks the client that loaded them",
        "function GameConnection::onDataBlocksDone(%this, %s) { %this.delete(\"loaded\"); $log = $log @ \"done;\"; }",
        "LocalClientConnection.transmitDataBlocks(1);", false, false, "request;accepted;connect;drop:loaded;done;",
        ""},
       {"onGhostAlwaysStarted",
        "function onGhostAlwaysStarted(%n) { ServerConnection.delete(\"bye\"); $log = $log @ \"started;\"; }",
        DeleteTestGhostAlways, false, false, "request;accepted;connect;started;", ""},
       {"onGhostAlwaysObjectReceived",
        "function onGhostAlwaysObjectReceived() { ServerConnection.delete(\"bye\"); $log = $log @ \"object;\"; }",
        DeleteTestGhostAlways, false, false, "request;accepted;connect;object;", ""},
       {"onGhostAlwaysObjectsReceived kicks the client that loaded them",
        "function GameConnection::onGhostAlwaysObjectsReceived(%this) { %this.delete(\"loaded\"); $log = $log @ \"objects;\"; }",
        DeleteTestGhostAlways, false, false, "request;accepted;connect;drop:loaded;objects;", ""},
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      // The default callbacks are evaluated again before each row, so a function the previous row
      // redefined is back to its noting form before this row's script replaces one.
      Con::evaluate(DeleteTestCallbacks);
      Con::evaluate(row.script);
      Con::setVariable("$log", "");
      EXPECT_STREQ(Con::evaluate("new GameConnection(ServerConnection); return ServerConnection.connectLocal();"),
                   row.connectResult);
      // SimObjectPtr clears itself when its object is deleted. After a callback deletes a
      // connection, client or server tests false and the code below skips it.
      SimObjectPtr<GameConnection> client = dynamic_cast<GameConnection*>(Sim::findObject("ServerConnection"));
      SimObjectPtr<GameConnection> server =
          dynamic_cast<GameConnection*>(Sim::findObject("LocalClientConnection"));
      // The server is given a TestShape as control object and starts ghosting. The client then
      // runs initialControlSet and the ghost's setControl, which the control rows redefine.
      if (row.control && server)
      {
         TestShape* shape = makeTestShape(data);
         server->setControlObject(shape);
         server->activateGhosting();
      }
      Con::evaluate(row.afterward);
      // The reading stream spans all 64 bytes rather than out.getPosition(). Any bits read past
      // those written come from the buffer's zero initialisation.
      if (row.badPacket && client)
      {
         // A control object the client holds no ghost of.
         U8 buffer[64] = {};
         BitStream out(buffer, sizeof(buffer));
         out.writeFlag(false);
         out.writeFlag(false);
         out.writeInt(0, 32);
         out.writeFlag(false);
         out.writeFlag(true);
         out.writeFlag(true);
         out.writeInt(4000, 12);
         BitStream in(buffer, sizeof(buffer));
         client->handlePacket(&in);
      }
      // Forty passes of 50 ms give the pair two seconds of virtual time to run every callback the
      // row sets off.
      for (int pass = 0; pass < 40; pass++)
         deleteTestPump(50);
      EXPECT_EQ(deleteTestLog(), row.expected);
      // What is left of the pair goes; no name of it stays.
      if (client) client->deleteObject();
      if (server) server->deleteObject();
      EXPECT_EQ(Sim::findObject("ServerConnection"), nullptr);
      EXPECT_EQ(Sim::findObject("LocalClientConnection"), nullptr);
      // The ghost-always shape is removed by name, so the next row that runs DeleteTestGhostAlways
      // can create it under the same name again.
      if (SimObject* always = Sim::findObject("DeleteTestAlways")) always->deleteObject();
   }
}

// The client here, the server in a forked process; both pump on virtual time
// until their script sets $done (and a little after, so that last packets
// go). The server's exit status is 0 when its $log matched.
class UdpConnectionDeleteTest : public ConnectionDeleteTest
{
protected:
   // mGame is created in SetUp and deleted in TearDown. mPort is the client's own port, the last
   // one tried.
   PacketGame* mGame = nullptr;
   U16 mPort = 0;

   void SetUp() override
   {
      ConnectionDeleteTest::SetUp();
      // The bind address has to be set before Net::init so that the ports opened afterwards listen
      // on the loopback address.
      Con::setVariable("Pref::Net::BindAddress", "127.0.0.1");
      ASSERT_TRUE(Net::init());
      bool open = false;
      // Up to ten random ports are tried, since a port may already be taken. mPort keeps whichever
      // one opened, or the tenth failure.
      for (int attempt = 0; attempt < 10 && !open; attempt++)
         open = Net::openPort(mPort = deleteTestPort());
      ASSERT_TRUE(open);
      mGame = new PacketGame;
      GNet->setAllowsConnections(true);
   }

   void TearDown() override
   {
      // The base teardown runs while the network is still up, then the game object goes and the
      // network shuts down. Connections are left allowed for the next test.
      ConnectionDeleteTest::TearDown();
      delete mGame;
      Net::shutdown();
      GNet->setAllowsConnections(true);
   }

   // Returns the server process's exit status (-1 when it had to be killed).
   int run(const std::string& serverScript, const std::string& serverExpected, const std::string& clientScript,
           U32 stepMs)
   {
      // The server's port is drawn again until it differs from mPort, because the parent already
      // holds mPort.
      U16 serverPort = deleteTestPort();
      while (serverPort == mPort)
         serverPort = deleteTestPort();
      // The child says on a pipe when it listens.
      int ready[2];
      // -2 marks a pipe or fork failure. It is kept apart from the -1 of a killed or signalled
      // child and from the child's own exit codes 0, 2 and 3.
      if (pipe(ready) != 0) return -2;
      // Buffered output is flushed before fork, so that text waiting in a buffer is not written
      // once by each process.
      std::fflush(nullptr);
      const pid_t child = fork();
      if (child < 0) return -2;
      if (child == 0)
      {
         close(ready[0]);
         // The console knows its main thread by a lock the parent's thread
         // holds; in this copy the console and Sim start afresh.
         Sim::shutdown();
         NetStringTable::destroy();
         Con::shutdown();
         Con::init();
         Sim::init();
         NetStringTable::create();
         resetGameConnectionTestState();
         Con::evaluate(DeleteTestCallbacks);
         PacketGame game;
         // Exit code 2 means the port did not open or the byte could not be written. In either
         // case the parent reads end-of-file instead of the byte and returns this status.
         if (!Net::openPort(serverPort)) _exit(2);
         GNet->setAllowsConnections(true);
         Con::evaluate(serverScript.c_str());
         // The byte is written only after the port is open and the server script is evaluated. The
         // parent therefore connects only once the server's callbacks are in place.
         const char byte = 1;
         if (write(ready[1], &byte, 1) != 1) _exit(2);
         close(ready[1]);
         // after stays -1 until $done is seen, then counts down so last packets go. If $done is
         // set at pass 100, after becomes 20 and drops to 19 that same pass, and reaches 0 at pass
         // 119. The loop stops there, or after 3000 passes.
         int after = -1;
         for (int pass = 0; pass < 3000 && after != 0; pass++)
         {
            deleteTestPump(stepMs);
            Platform::sleep(1);
            if (after < 0 && Con::getBoolVariable("$done")) after = 20;
            if (after > 0) after--;
         }
         // The status is 0 only when the server's whole $log equals the expected string; otherwise
         // the log goes to stderr and the status is 3. _exit ends the copy without running the
         // parent's exit handlers.
         const bool ok = deleteTestLog() == serverExpected;
         if (!ok) std::fprintf(stderr, "server log: \"%s\"\n", deleteTestLog().c_str());
         std::fflush(nullptr);
         _exit(ok ? 0 : 3);
      }
      // The parent closes its write end, so a child that exits without writing makes read return 0
      // instead of blocking.
      close(ready[1]);
      char byte = 0;
      const bool listening = read(ready[0], &byte, 1) == 1;
      close(ready[0]);
      if (!listening)
      {
         int status = 0;
         waitpid(child, &status, 0);
         return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      // The client script runs before the connection is made, so that its redefined callbacks are
      // already in place when the first packets arrive.
      Con::evaluate(clientScript.c_str());
      Con::evaluatef("new GameConnection(ServerConnection); ServerConnection.connect(\"127.0.0.1:%d\");",
                     serverPort);
      int status = -1;
      bool exited = false;
      int after = -1;
      // The loop runs until the child has exited and the client's own countdown after $done has
      // ended, or for at most 4000 passes. waitpid with WNOHANG polls the child without blocking.
      for (int pass = 0; pass < 4000 && !(exited && after == 0); pass++)
      {
         deleteTestPump(stepMs);
         Platform::sleep(1);
         if (after < 0 && Con::getBoolVariable("$done")) after = 20;
         if (after > 0) after--;
         if (!exited && waitpid(child, &status, WNOHANG) == child) exited = true;
      }
      // A server still running after 4000 passes is killed and reaped so that no process outlives
      // the test. It is reported as -1.
      if (!exited)
      {
         kill(child, SIGKILL);
         waitpid(child, &status, 0);
         return -1;
      }
      // A child that exited returns its exit code; one ended by a signal gives -1.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
   }
};

// A server that sends its data blocks to every client, and one that then
// ghosts a shape every client is sent first.
#define ServerLoads                                                                                                   \
   "datablock ShapeBaseData(AlwaysData) { cameraDefaultFov = 90; };"                                                   \
   "function GameConnection::onConnect(%this) { $log = $log @ \"connect;\"; %this.transmitDataBlocks(1); }"
// ServerGhosts extends ServerLoads by string-literal joining. Its onDataBlocksDone starts
// ghosting, so the ghost-always shape is sent only after the data blocks, and "done;" comes before
// the drop in the server logs.
#define ServerGhosts                                                                                                  \
   ServerLoads "new ShapeBase(Always) { dataBlock = AlwaysData; }; Always.setScopeAlways();"                           \
               "function GameConnection::onDataBlocksDone(%this, %s) { %this.activateGhosting(); $log = $log @ \"done;\"; }"

TEST_F(UdpConnectionDeleteTest, EveryCallbackDeletingItsConnectionEndsItOrdinarily)
{
   struct Row
   {
      const char* name;
      const char* serverScript;
      const char* serverExpected;
      const char* clientScript;
      const char* clientExpected;
      U32 stepMs; // long for the rows that wait for a time-out
   };
   const Row rows[] = {
       {"serverCmd kicks the client that asked", "", "request;connect;drop:kicked;kicked;",
        "function GameConnection::onConnectionAccepted(%this) { commandToServer('KickMe'); }", "dropped:kicked;",
        20},
       {"clientCmd deletes ServerConnection",
        "function GameConnection::onConnect(%this) { commandToClient(%this, 'Leave'); }", "request;drop:bye;", "",
        "accepted;left;", 20},
       {"onConnectRequest",
        "function GameConnection::onConnectRequest(%this) { %this.delete(\"full\"); $done = 1; }", "", "",
        "rejected:full;", 20},
       {"onConnect",
        "function GameConnection::onConnect(%this) { %this.delete(\"no room\"); $done = 1; }", "request;", "",
        "rejected:no room;", 20},
       {"onConnectionAccepted", "", "request;connect;drop:changed my mind;",
        "function GameConnection::onConnectionAccepted(%this) { %this.delete(\"changed my mind\"); $done = 1; }",
        "", 20},
       {"onConnectionDropped", "", "request;connect;drop:kicked;kicked;",
        "function GameConnection::onConnectionAccepted(%this) { commandToServer('KickMe'); }"
        "function GameConnection::onConnectionDropped(%this, %r) { %this.delete(); $log = $log @ \"dropped:\" @ %r @ \";\"; $done = 1; }",
        "dropped:kicked;", 20},
       {"onConnectRequestRejected",
        "function GameConnection::onConnectRequest(%this) { $log = $log @ \"request;\"; $done = 1; return \"full\"; }",
        "request;",
        "function GameConnection::onConnectRequestRejected(%this, %r) { %this.delete(); $log = $log @ \"rejected:\" @ %r @ \";\"; $done = 1; }",
        "rejected:full;", 20},
       {"onConnectRequestTimedOut", "allowConnections(false); $done = 1;", "",
        "function GameConnection::onConnectRequestTimedOut(%this) { %this.delete(); $log = $log @ \"requestTimedOut;\"; $done = 1; }",
        "requestTimedOut;", 250},
       {"onConnectionTimedOut", "function GameConnection::onConnect(%this) { $log = $log @ \"connect;\"; $done = 1; }",
        "request;connect;",
        "function GameConnection::onConnectionTimedOut(%this) { %this.delete(); $log = $log @ \"timedOut;\"; $done = 1; }",
        "accepted;timedOut;", 250},
       {"onDrop deletes again",
        "function GameConnection::onDrop(%this, %r) { %this.delete(\"again\"); $log = $log @ \"drop:\" @ %r @ \";\"; $done = 1; }",
        "request;connect;drop:kicked;kicked;",
        "function GameConnection::onConnectionAccepted(%this) { commandToServer('KickMe'); }", "dropped:kicked;",
        20},
       {"onDataBlockObjectReceived", ServerLoads, "request;connect;drop:bye;",
        "function onDataBlockObjectReceived(%i, %n) { ServerConnection.delete(\"bye\"); $log = $log @ \"block;\"; $done = 1; }",
        "accepted;block;", 20},
       {"onDataBlocksDone kicks the client that loaded them",
        ServerLoads "function GameConnection::onDataBlocksDone(%this, %s) { %this.delete(\"loaded\"); $log = $log @ \"done;\"; }",
        "request;connect;drop:loaded;done;", "", "accepted;dropped:loaded;", 20},
       {"onGhostAlwaysStarted", ServerGhosts, "request;connect;done;drop:bye;",
        "function onGhostAlwaysStarted(%n) { ServerConnection.delete(\"bye\"); $log = $log @ \"started;\"; $done = 1; }",
        "accepted;started;", 20},
       {"onGhostAlwaysObjectReceived", ServerGhosts, "request;connect;done;drop:bye;",
        "function onGhostAlwaysObjectReceived() { ServerConnection.delete(\"bye\"); $log = $log @ \"object;\"; $done = 1; }",
        "accepted;object;", 20},
       {"onGhostAlwaysObjectsReceived kicks the client that loaded them",
        ServerGhosts "function GameConnection::onGhostAlwaysObjectsReceived(%this) { %this.delete(\"loaded\"); $log = $log @ \"objects;\"; }",
        "request;connect;done;drop:loaded;objects;", "", "accepted;dropped:loaded;", 20},
       {"setControl on the control object's ghost",
        ServerGhosts "function GameConnection::onDataBlocksDone(%this, %s) { %this.setControlObject(Always); %this.activateGhosting(); $log = $log @ \"done;\"; }",
        "request;connect;done;drop:bye;",
        "function ShapeBase::setControl(%this, %on) { ServerConnection.delete(\"bye\"); $log = $log @ \"setControl:\" @ %on @ \";\"; $done = 1; }",
        "accepted;setControl:1;", 20},
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      // Each row starts from the default callbacks and empty variables. The child copies them at
      // fork and then evaluates the defaults again itself.
      Con::evaluate(DeleteTestCallbacks);
      Con::setVariable("$log", "");
      Con::setVariable("$refuse", "");
      Con::setVariable("$done", "");
      // A 0 means the server process exited by itself with a log that matched serverExpected.
      // Setup failures, mismatches and kills give another value.
      EXPECT_EQ(run(row.serverScript, row.serverExpected, row.clientScript, row.stepMs), 0);
      EXPECT_EQ(deleteTestLog(), row.clientExpected);
      // ServerConnection must be gone. If it is not, it is deleted anyway, so that the next row
      // can create one under that name.
      EXPECT_EQ(Sim::findObject("ServerConnection"), nullptr);
      if (SimObject* left = Sim::findObject("ServerConnection")) left->deleteObject();
   }
}

#undef ServerLoads
#undef ServerGhosts
