// A mission saved and executed again in a local game: the client's ghosts
// of every kind of mission object come back of the same class, at the same
// place and with the same data block.
$pref::Net::PacketRateToClient = 32;
$pref::Net::PacketSize = 450;

makeTestTerrain("world/hills", "world/grass");
datablock StaticShapeData(BoxData) { shapeFile = "world/box.dts"; };
datablock ItemData(BoxItem) { shapeFile = "world/box.dts"; };
datablock PlayerData(BoxPlayer) { shapeFile = "world/box.dts"; };
datablock TriggerData(GateData) { tickPeriodMS = 200; };
datablock MissionMarkerData(SpotData) { shapeFile = "world/box.dts"; };
datablock ParticleData(Puff) { textureName = "world/grass"; lifetimeMS = 500; };
datablock ParticleEmitterData(PuffEmitter) { particles = "Puff"; ejectionPeriodMS = 100; };
datablock ParticleEmitterNodeData(PuffNode) { timeMultiple = 1; };
datablock fxLightData(LampData) { Radius = 10; Brightness = 2; };
datablock CameraData(EyeData) { category = "Eyes"; };

new SimGroup(MissionGroup)
{
   new TerrainBlock(Terrain) { terrainFile = "world/hills.ter"; squareSize = 8; };
   new Sky(MissionSky) { materialList = "world/sky.dml"; visibleDistance = 900; fogDistance = 500; };
   new Sun(MissionSun) { azimuth = 30; elevation = 50; color = "0.7 0.7 0.6 1"; };
   new WaterBlock(Lake) { position = "10 0 0"; scale = "40 40 5"; surfaceTexture = "world/water"; };
   new StaticShape(Crate) { dataBlock = BoxData; position = "10 20 30"; rotation = "0 0 1 30"; scale = "2 3 4"; };
   new Item(Pickup) { dataBlock = BoxItem; position = "-5 12 31"; rotation = "1 0 0 90"; static = true; };
   new Player(Runner) { dataBlock = BoxPlayer; position = "3 -7 33"; rotation = "0 0 1 90"; };
   new Trigger(Gate) { dataBlock = GateData; position = "20 20 30"; scale = "4 5 6"; polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1"; };
   new PhysicalZone(Wind) { position = "-20 5 30"; scale = "3 3 3"; velocityMod = 2; polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1"; };
   new SpawnSphere(Spot) { dataBlock = SpotData; position = "6 6 32"; radius = 7; };
   new SimGroup(Route)
   {
      new Path(Track)
      {
         new Marker(Knot0) { position = "0 30 35"; seqNum = 0; msToNext = 900; };
         new Marker(Knot1) { position = "30 30 35"; seqNum = 1; msToNext = 700; };
      };
   };
   new ParticleEmitterNode(Smoke) { dataBlock = PuffNode; emitter = PuffEmitter; position = "-10 -10 31"; velocity = 2; };
   new fxLight(Lamp) { dataBlock = LampData; position = "0 -20 36"; };
   new fxFoliageReplicator(Grass) { position = "15 -15 30"; FoliageFile = "world/grass.png"; FoliageCount = 5; OuterRadiusX = 8; OuterRadiusY = 6; };
   new AudioEmitter(Hum) { position = "-15 15 31"; volume = 0.5; is3D = true; };
};
// The eye stays outside the mission: the connection keeps it.
new Camera(Eye) { dataBlock = EyeData; position = "0 0 60"; };

function GameConnection::onConnect(%client)
{
   %client.setControlObject(Eye);
   %client.activateGhosting();
}

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
echo("--- test begins ---");

// The client's view of one mission object: its ghost's class, place and
// data block, or the server object's own place when it has no ghost.
function describe(%name)
{
   if (strstr(" " @ $serverOnly @ " ", " " @ %name @ " ") >= 0)
      return %name @ ": no ghost, " @ %name.getClassName() @ " at " @ %name.getTransform();
   %index = LocalClientConnection.getGhostID(%name);
   if (%index < 0)
      return "";
   %ghost = ServerConnection.resolveGhostID(%index);
   if (!%ghost)
      return "";
   %text = %name @ ": " @ %ghost.getClassName() @ " at " @ %ghost.getTransform() @ " scale " @ %ghost.getScale();
   if (%ghost.isMethod("getDataBlock") && %ghost.getDataBlock())
      %text = %text @ " | " @ %ghost.getDataBlock().getName();
   return %text;
}

// Path knots stay on the server.
$serverOnly = "Knot0 Knot1";
$names = "Terrain MissionSky MissionSun Lake Crate Pickup Runner Gate Wind Spot Knot0 Knot1 Smoke Lamp Grass Hum";
function describeAll()
{
   %all = "";
   for (%i = 0; %i < getWordCount($names); %i++)
   {
      %line = describe(getWord($names, %i));
      if (%line $= "")
         return "";
      %all = %all @ %line @ "\n";
   }
   return %all;
}

// Ghosts arrive with the packets of the local pair: look again until every
// object is there (or give up after many tries).
function waitFor(%step, %tries)
{
   %view = describeAll();
   %waiting = %step $= "first" ? %view $= "" : %view !$= $before;
   if (%waiting && %tries < 400)
      return schedule(50, 0, waitFor, %step, %tries + 1);
   if (%step $= "first")
   {
      $before = %view;
      echo("before save:");
      echo(%view);
      echo("saved: " @ MissionGroup.save("out/m.mis"));
      MissionGroup.delete();
      exec("out/m.mis");
      echo("executed again: " @ isObject(MissionGroup) @ ", members " @ MissionGroup.getCount());
      schedule(50, 0, waitFor, "second", 0);
      return;
   }
   echo("ghosts equal after exec: " @ (%view $= $before));
   if (%view !$= $before)
      echo(%view);
   echo("--- test ends ---");
   quit();
}
waitFor("first", 0);
