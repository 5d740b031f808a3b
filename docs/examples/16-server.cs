// Step 16: a dedicated server. A program with no window and no player of
// its own: it builds the world, listens on a UDP port and gives every client
// that connects a runner. The players are other programs
// (client/joinServer.cs), on this machine or others, with the same art
// folder:
//    KestrovaGames 16-server.cs 28000
//    KestrovaGames client/joinServer.cs 28000
// This example starts one client itself (startClient below) and quits once
// it has left; take those out to keep the server running for players.

// Read by the program once this script has run: the game's clock then
// counts whole milliseconds, and the server says it is dedicated when
// asked for its details.
$Server::Dedicated = true;
function onExit() {}

// No window, so no frames: the game runs on the real clock ($timeAdvance
// moves the game on by a step every frame, and a program without a window
// runs a frame every few milliseconds).
$timeAdvance = 0;
$pref::Net::PacketRateToClient = 32;

// ---- the world -----------------------------------------------------------
// The same as step 1's, without the window, the view and the camera. The
// clients load the terrain file and the art themselves, from their own
// folders: the server sends only names, places and fields.

if (!isFile("art/scene/hills.ter"))
   makeTestTerrain("art/scene/hills", "art/scene/grass");

new SimGroup(MissionGroup)
{
   new TerrainBlock(Terrain) { terrainFile = "art/scene/hills.ter"; squareSize = 8; };
   new Sky(Sky)
   {
      materialList = "art/scene/sky.dml";
      visibleDistance = 900;
      fogDistance = 600;
      fogColor = "0.69 0.81 0.93 1";
   };
   new Sun(MissionSun) { azimuth = 220; elevation = 45; color = "0.75 0.72 0.62 1"; ambient = "0.4 0.4 0.42 1"; };
   new InteriorInstance(House) { interiorFile = "art/scene/building.dif"; position = "-14 50 0"; rotation = "0 0 1 35"; };
};

datablock PlayerData(RunnerData)
{
   shapeFile = "art/scene/runner.dts";
   boundingBox = "1.2 1.2 2.5";
   maxForwardSpeed = 7;
   cameraMaxDist = 19.2;
   cameraMinDist = 0.2;
   cameraDefaultFov = 90;
};

// ---- the players ---------------------------------------------------------

// The first free port from the one named after the script (28000 without
// one): each taken port prints "Unable to initialize UDP - error 5".
$port = $Game::argc > 2 ? $Game::argv2 : 28000;
for ($listening = setNetPort($port); !$listening && $port < 28100; $listening = setNetPort($port))
   $port++;
allowConnections(true);

// Every client is another program: data blocks first, then its runner.
function GameConnection::onConnect(%client)
{
   %client.transmitDataBlocks(1);
}

function GameConnection::onDataBlocksDone(%client, %sequence)
{
   %client.player = new Player() { dataBlock = RunnerData; };
   MissionGroup.add(%client.player);
   %client.player.setTransform("-6 12 0 0 0 1 0.27");
   %client.setControlObject(%client.player);
   %client.setFirstPerson(false);
   %client.activateGhosting();
   %client.start = %client.player.getPosition();
   $joined++;
   watchClient(%client);
}

// Once a runner has walked 2 units, its program is told to leave
// (clientCmdLeave in client/joinServer.cs).
function watchClient(%client)
{
   if (!isObject(%client) || !isObject(%client.player))
      return;
   if (VectorDist(%client.player.getPosition(), %client.start) > 2)
   {
      $walked = 1;
      commandToClient(%client, 'Leave');
   }
   else
      schedule(100, 0, watchClient, %client);
}

// A client that leaves takes its runner with it.
function GameConnection::onDrop(%client, %reason)
{
   $leftWith = %reason;
   if (isObject(%client.player))
      %client.player.delete();
}

// ---- what this step shows ------------------------------------------------
// The client prints to the same terminal: what the server checks is printed
// once the client's program has ended. A server without a window holds no
// single-instance lock, so a client on the same machine needs no runtime
// folder of its own.

function startClient()
{
   if (!shellExecute($Game::argv0, "client/joinServer.cs " @ $port))
   {
      echo("could not start the client");
      quit();
   }
}

function onExecuteDone(%success, %exitCode)
{
   echo("--- test begins ---");
   echo("the client program ended with: " @ %exitCode);
   echo("the server listened on a UDP port: " @ $listening @ ", with a window: " @ isObject(Canvas));
   echo("clients that joined: " @ $joined @ ", its runner walked: " @ $walked);
   echo("the client left: " @ $leftWith @ ", clients now: " @ ClientGroup.getCount());
   echo("--- test ends ---");
   quit();
}

if (fileName($Game::argv1) $= "16-server.cs")
   startClient();
