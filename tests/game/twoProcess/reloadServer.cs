// Server half of the mission-reload test: a mission of terrain, sun, water,
// shapes and volumes is saved, deleted and executed again twice while the
// client stays connected: first while the client still loads the
// ghost-always list, then once it holds its ghosts. After each reload the
// client lists its ghosts and the server its objects, as "<phase> ghost ..."
// and "<phase> object ..." lines.
function giveUp()
{
   echo("server gave up");
   quit();
}
schedule(40000, 0, "giveUp");

makeTestTerrain("world/hills", "world/grass");
datablock StaticShapeData(BoxData) { shapeFile = "world/box.dts"; };
datablock TriggerData(GateData) { tickPeriodMS = 200; };
new SimGroup(MissionGroup)
{
   new TerrainBlock(Terrain) { terrainFile = "world/hills.ter"; squareSize = 8; };
   new Sun(MissionSun) { azimuth = 30; elevation = 50; color = "0.7 0.7 0.6 1"; };
   new WaterBlock(Lake) { position = "16 0 0"; scale = "48 48 5"; };
   new StaticShape(Crate) { dataBlock = BoxData; position = "10 20 30"; rotation = "0 0 1 30"; scale = "2 3 4"; };
   new Trigger(Gate) { dataBlock = GateData; position = "20 20 30"; scale = "4 5 6"; polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1"; };
   new PhysicalZone(Wind) { position = "-20 5 30"; scale = "3 3 3"; velocityMod = 2; polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1"; };
   new MissionArea(Area) { area = "-128 -128 256 256"; };
};
new StaticShape(Eye) { dataBlock = BoxData; position = "0 0 40"; };

setNetPort($Game::argv2);
allowConnections(true);
echo("--- server ready ---");

function reloadMission()
{
   MissionGroup.save("saved.mis");
   MissionGroup.delete();
   exec("saved.mis");
}

exec("reloadDescribe.cs");

function GameConnection::onConnect(%this)
{
   %this.transmitDataBlocks(1);
}

function GameConnection::onDataBlocksDone(%this, %sequence)
{
   %this.setControlObject(Eye);
   %this.activateGhosting();
   // The ghost-always list holds the objects there are now.
   reloadMission();
   %this.schedule(2000, "check", "loading");
}

function GameConnection::check(%this, %phase)
{
   for (%i = 0; %i < MissionGroup.getCount(); %i++)
      echo(%phase @ " object " @ describe(MissionGroup.getObject(%i)));
   echo(%phase @ " object " @ describe(Eye));
   commandToClient(%this, 'List', %phase);
}

function serverCmdListed(%client, %phase)
{
   if (%phase !$= "loading")
      return;
   reloadMission();
   %client.schedule(2000, "check", "playing");
}

function GameConnection::onDrop(%this, %reason)
{
   echo("onDrop " @ %reason);
   schedule(300, 0, "quit");
}
