// Server half of the mission-reload test: a mission of terrain, sun, water,
// shapes and volumes is saved, deleted and executed again twice while the
// client stays connected: first while the client still loads the
// ghost-always list, then once it holds its ghosts. After each reload the
// server waits for the client to hold a ghost of each object, lists them as
// "<phase> object ..." lines and sends them to the client, which lists its
// ghosts as "<phase> ghost ..." lines once they are the same (or gives up).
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
   %this.check("loading");
}

// True once the client has acknowledged a ghost of every object listed.
function allGhosted(%client)
{
   for (%i = 0; %i < MissionGroup.getCount(); %i++)
      if (%client.getGhostID(MissionGroup.getObject(%i)) == -1)
         return false;
   return %client.getGhostID(Eye) != -1;
}

// Lists the objects once the client holds their ghosts; the client lists its
// ghosts once they are the same lines (old ghosts may still be on their way
// out).
function GameConnection::check(%this, %phase)
{
   if (!allGhosted(%this))
   {
      %this.schedule(32, "check", %phase);
      return;
   }
   for (%i = 0; %i <= MissionGroup.getCount(); %i++)
   {
      %line = describe(%i < MissionGroup.getCount() ? MissionGroup.getObject(%i) : Eye);
      echo(%phase @ " object " @ %line);
      commandToClient(%this, 'Expect', %phase, %line);
   }
   commandToClient(%this, 'List', %phase);
}

function serverCmdListed(%client, %phase)
{
   if (%phase !$= "loading")
      return;
   reloadMission();
   %client.check("playing");
}

function GameConnection::onDrop(%this, %reason)
{
   echo("onDrop " @ %reason);
   schedule(300, 0, "quit");
}
