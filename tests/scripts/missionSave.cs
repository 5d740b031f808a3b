// A mission of every kind of mission object saved with MissionGroup.save
// and executed again: each object comes back of the same class, at the
// same place, turned and scaled the same and with the same data block.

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

new SimGroup(MissionGroup)
{
   new TerrainBlock(Terrain) { terrainFile = "world/hills.ter"; squareSize = 8; };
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
echo("--- test begins ---");

function describe(%name)
{
   if (!isObject(%name))
      return %name @ ": missing";
   if (%name.getClassName() $= "Sun")
      return %name @ ": Sun azimuth " @ %name.azimuth @ " elevation " @ %name.elevation @ " colour " @ %name.color;
   %text = %name @ ": " @ %name.getClassName() @ " at " @ %name.getTransform() @ " scale " @ %name.getScale();
   if (strstr(" " @ $withData @ " ", " " @ %name @ " ") >= 0)
      %text = %text @ " | " @ %name.getDataBlock().getName();
   return %text;
}

$withData = "Crate Pickup Runner Gate Spot Smoke Lamp";
$names = "Terrain MissionSun Lake Crate Pickup Runner Gate Wind Spot Knot0 Knot1 Smoke Lamp Grass Hum";
function describeAll()
{
   %all = "";
   for (%i = 0; %i < getWordCount($names); %i++)
      %all = %all @ describe(getWord($names, %i)) @ "\n";
   return %all;
}

%before = describeAll();
echo(%before);
echo("saved: " @ MissionGroup.save("out/m.mis"));
MissionGroup.delete();
echo("gone: " @ isObject(Crate) @ isObject(Track));
exec("out/m.mis");
echo("members again: " @ MissionGroup.getCount() @ ", knots on the path " @ Track.getCount());
%after = describeAll();
echo("equal after exec: " @ (%after $= %before));
if (%after !$= %before)
   echo(%after);
echo("--- test ends ---");
quit();
