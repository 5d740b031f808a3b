// Server half of the idle test: a player nobody steers (it ticks with the
// null move) and an AI player with nothing to do stand on flat ground. Once
// they have settled, the client over UDP (idleClient.cs) is told where the
// server holds them and watches their ghosts.
makeTestTerrain("idle/hills", "idle/grass");
new TerrainBlock(Terrain) { terrainFile = "idle/hills.ter"; squareSize = 8; };

// The corner of the test terrain is flat at height 0.
datablock PlayerData(StandData) { shapeFile = "idle/box.dts"; };
datablock ShapeBaseData(EyeData) { cameraDefaultFov = 90; };
new Player(Still) { dataBlock = StandData; position = "20 40 0"; };
new AIPlayer(Idle) { dataBlock = StandData; position = "40 40 0"; };

setNetPort($Game::argv2);
allowConnections(true);
echo("--- server ready ---");

function GameConnection::onConnect(%this)
{
   %this.transmitDataBlocks(1);
}

// The client looks north at both from an eye of its own.
function GameConnection::onDataBlocksDone(%this, %sequence)
{
   %this.eye = new ShapeBase() { dataBlock = EyeData; position = "30 10 4"; };
   %this.setControlObject(%this.eye);
   %this.activateGhosting();
   startWatch(%this);
}

// Once the client has acknowledged both ghosts (their ids are -1 until
// then), it is told which ones to watch.
function startWatch(%client)
{
   if (%client.getGhostID(Still) < 0 || %client.getGhostID(Idle) < 0)
      return schedule(100, 0, "startWatch", %client);
   commandToClient(%client, 'Watch', %client.getGhostID(Still), Still.getPosition(), %client.getGhostID(Idle),
                   Idle.getPosition());
}

function serverCmdWatched(%client)
{
   echo("server still " @ Still.getPosition() @ " idle " @ Idle.getPosition());
   commandToClient(%client, 'Reported');
}

function GameConnection::onDrop(%this, %reason)
{
   echo("onDrop " @ %reason);
   schedule(300, 0, "quit");
}
