// The game the quitting tests empty a group of: a terrain, a player that
// has landed on it, and a client that controls the player over a local
// connection. Once both copies of the player stand on the ground, the
// server tells the client, whose command runs play() after every message
// sent before it; the player's block says when it goes and what it still
// finds.
$timeAdvance = 100;
makeTestTerrain("world/hills", "world/grass");
datablock PlayerData(RunnerData) { shapeFile = "world/box.dts"; };
// Made before the mission, so a quit that deletes in the tree's order
// (highest id first) deletes it after the player.
new ScriptObject(Referee);
new SimGroup(MissionGroup)
{
   new TerrainBlock(Terrain) { terrainFile = "world/hills.ter"; squareSize = 8; };
   new Player(Runner) { dataBlock = RunnerData; position = "0 0 3"; };
};

function onGhostAlwaysStarted(%count) {}
function onGhostAlwaysObjectReceived() {}
function onExit() {}
function GameConnection::onConnect(%client)
{
   %client.setControlObject(Runner);
   %client.activateGhosting();
}

function RunnerData::onRemove(%data, %player)
{
   echo("quit: " @ %player.getName() @ " goes with its block " @ %data.getName() @ ", controlled by its client " @
        (LocalClientConnection.getControlObject() == %player) @ ", on the terrain " @ isObject(Terrain) @
        ", watched by " @ Referee.getName());
}

// The client's copy of the player, or 0.
function runnerGhost()
{
   %index = LocalClientConnection.getGhostID(Runner);
   return %index < 0 ? 0 : ServerConnection.resolveGhostID(%index);
}

function landed(%object)
{
   return isObject(%object) && getWord(%object.getPosition(), 2) < 0.1 && getWord(%object.getVelocity(), 2) == 0;
}

// Packets go by the real clock: wait for the landing up to 200 real seconds
// (a run under memcheck is slow).
function waitForLanding(%start)
{
   if (!(landed(Runner) && landed(runnerGhost())) && getRealTime() - %start < 200000)
      return schedule(50, 0, waitForLanding, %start);
   commandToClient(LocalClientConnection, 'Landed', landed(Runner), landed(runnerGhost()));
}

function clientCmdLanded(%server, %client)
{
   echo("landed: server " @ %server @ ", client " @ %client);
   play();
}

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
waitForLanding(getRealTime());
