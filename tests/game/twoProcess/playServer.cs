// Server half of the play test, with a client of its own in this process:
// each client gets a hero and an advanced camera that follows it as its
// control object; once both clients are in, a shot fired three units over
// the ground explodes in its first tick, before any client has its ghost.
// Both clients then report what they see (playCheck.cs).
exec("playCheck.cs");
$side = "local";

makeTestTerrain("play/hills", "play/grass");
new TerrainBlock(Terrain) { terrainFile = "play/hills.ter"; squareSize = 8; };
new MissionArea(MissionArea) { area = "0 0 512 512"; };

datablock ExplosionData(Boom) { lifetimeMS = 20000; };
datablock ProjectileData(Shot) { explosion = Boom; };
datablock ShapeBaseData(HeroData) { cameraDefaultFov = 90; };
datablock AdvancedCameraData(WatchData) { category = "cameras"; };
datablock MissionMarkerData(MarkData) { category = "markers"; };
new MissionMarker(Gate) { dataBlock = MarkData; position = "100 100 0"; link1 = "Tower"; };
new MissionMarker(Tower) { dataBlock = MarkData; position = "200 100 0"; link1 = "Gate"; };

function Shot::onExplode(%data, %shot, %position, %fade)
{
   echo("server explode");
}

setNetPort($Game::argv2);
allowConnections(true);
echo("--- server ready ---");

$ready = 0;
$checked = 0;

function GameConnection::onConnect(%this)
{
   %this.transmitDataBlocks(1);
}

function GameConnection::onDataBlocksDone(%this, %sequence)
{
   %this.hero = new ShapeBase() { dataBlock = HeroData; position = "150 150 " @ getTerrainHeight("150 150"); };
   %this.camera = new AdvancedCamera() { dataBlock = WatchData; };
   %this.camera.setPlayerObject(%this.hero);
   %this.setControlObject(%this.camera);
   %this.activateGhosting();
   $ready++;
   echo("client ready " @ $ready);
}

// The shot waits until both clients hold their ghost-always objects: a
// client still loading them (a slow machine) would never see its ghost.
$ghosting = 0;
function GameConnection::onGhostAlwaysObjectsReceived(%this)
{
   $ghosting++;
   if ($ghosting == 2)
      schedule(1000, 0, "fire");
}

function fire()
{
   %ground = getTerrainHeight("120 120");
   %shot = new Projectile() { dataBlock = Shot; initialPosition = "120 120 " @ (%ground + 3);
                              initialVelocity = "0 0 -200"; };
   %shot.setScopeAlways();
   schedule(1500, 0, "askClients");
}

// Once every client has acknowledged the ghosts it is asked about (their
// ids are -1 until then), however long that takes.
function askClients()
{
   for (%i = 0; %i < ClientGroup.getCount(); %i++)
   {
      %client = ClientGroup.getObject(%i);
      if (%client.getGhostID(%client.camera) < 0 || %client.getGhostID(Gate) < 0 || %client.getGhostID(Tower) < 0)
         return schedule(100, 0, "askClients");
   }
   for (%i = 0; %i < ClientGroup.getCount(); %i++)
   {
      %client = ClientGroup.getObject(%i);
      commandToClient(%client, 'Check', %client.getGhostID(%client.camera), %client.getGhostID(Gate),
                      %client.getGhostID(Tower));
   }
}

function serverCmdChecked(%client)
{
   $checked++;
   if ($checked == 2)
      schedule(1500, 0, "quit");
}

function GameConnection::onDrop(%this, %reason)
{
   echo("onDrop " @ %reason);
   schedule(300, 0, "quit");
}

function GameConnection::onConnectionError(%this, %text)
{
   echo("connection error " @ %text);
}

// The client in this process.
new GameConnection(ServerConnection);
echo("local connect " @ ServerConnection.connectLocal());
