// Objects whose data block's onNewDataBlock deletes them while `new` makes
// them, one row a class, on a server that a local client watches (a shot
// refused because too many fly, a block that drops a misconfigured object).
// Each object is gone as the script asked: `new` gives the gone id quietly,
// no part of the object is left in the scene, and the server's scoping for
// the client after the rows and the program's quit run on what is left. The
// projectile's row comes through the client's fire command, and so does a
// live shot whose client copy's trail emitter its block deletes.
datablock StaticShapeData(EyeData) { shapeFile = "world/box.dts"; };
datablock ItemData(DropItem) { shapeFile = "world/box.dts"; };
datablock StaticShapeData(DropShape) { shapeFile = "world/box.dts"; };
datablock TriggerData(DropTrigger) { tickPeriodMS = 100; };
datablock PlayerData(DropPlayer) { shapeFile = "world/box.dts"; };
datablock ProjectileData(DropBolt) { lightRadius = 3; };
datablock TurretData(DropTurret) { shapeFile = "world/box.dts"; };
datablock WheeledVehicleData(DropCar) { shapeFile = "world/box.dts"; mass = 50; };
datablock HoverVehicleData(DropHover) { shapeFile = "world/box.dts"; mass = 50; dragForce = 1; };
datablock FlyingVehicleData(DropPlane) { shapeFile = "world/box.dts"; mass = 50; };
datablock AdvancedCameraData(DropAdvancedCamera) { shapeFile = "world/box.dts"; };
datablock PathCameraData(DropPathCamera) { tag = 1; };
datablock MissionObjectiveData(DropObjective) { shapeFile = "world/box.dts"; };
datablock MissionMarkerData(DropMarker) { shapeFile = "world/box.dts"; };
datablock LightningData(DropLightning) { tag = 1; };
datablock WeatherLightningData(DropWeatherLightning) { tag = 1; };
datablock PrecipitationData(DropRain) { tag = 1; };
datablock DebrisData(Fireball) { tag = 1; };
datablock FireballAtmosphereData(DropFireballs) { fireball = Fireball; };
datablock fxLightData(DropLight) { tag = 1; };
datablock qkUniversalStaticLightData(DropStaticLight) { tag = 1; };
datablock ParticleData(Spark) { tag = 1; };
datablock ParticleEmitterData(Sparks) { particles = Spark; };
datablock ParticleEmitterNodeData(DropEmitterNode) { timeMultiple = 1; };
datablock ExplosionData(DropExplosion) { lifetimeMS = 100; };
datablock SplashData(DropSplash) { tag = 1; };
datablock DebrisData(DropDebris) { tag = 1; };
datablock SplineBeamData(DropBeam) { tag = 1; };
datablock ParticleEmitterData(DropSparks) { particles = Spark; };
datablock ProjectileData(SparkBolt) { particleEmitter = DropSparks; };
echo("--- test begins ---");

// Every row: its class, its block and the fields after the block. Rows
// of one block share its onNewDataBlock.
$row[0] = "Item DropItem";
$row[1] = "StaticShape DropShape";
$row[2] = "ScopeAlwaysShape DropShape";
$row[3] = "Trigger DropTrigger polyhedron = \"0 0 0 1 0 0 0 -1 0 0 0 1\";";
$row[4] = "Player DropPlayer";
$row[5] = "AIPlayer DropPlayer";
$row[6] = "Turret DropTurret";
$row[7] = "WheeledVehicle DropCar";
$row[8] = "AIWheeledVehicle DropCar";
$row[9] = "HoverVehicle DropHover";
$row[10] = "FlyingVehicle DropPlane";
$row[11] = "AdvancedCamera DropAdvancedCamera";
$row[12] = "PathCamera DropPathCamera";
$row[13] = "MissionObjective DropObjective";
$row[14] = "MissionMarker DropMarker";
$row[15] = "WayPoint DropMarker";
$row[16] = "SpawnSphere DropMarker";
$row[17] = "Lightning DropLightning";
$row[18] = "WeatherLightning DropWeatherLightning";
$row[19] = "Precipitation DropRain";
$row[20] = "FireballAtmosphere DropFireballs";
$row[21] = "fxLight DropLight";
$row[22] = "qkUniversalStaticLight DropStaticLight";
$row[23] = "ParticleEmitterNode DropEmitterNode emitter = Sparks;";
$row[24] = "Explosion DropExplosion";
$row[25] = "Splash DropSplash";
$row[26] = "Debris DropDebris";
$row[27] = "SplineBeam DropBeam";
$rows = 28;

function refuse(%data, %obj)
{
   $refused = $refused @ " " @ %data.getName();
   %obj.delete();
}
for (%r = 0; %r < $rows; %r++)
   eval("function " @ getWord($row[%r], 1) @ "::onNewDataBlock(%data, %obj) { refuse(%data, %obj); }");
function DropBolt::onNewDataBlock(%data, %obj) { refuse(%data, %obj); }

// What is near the eye in the server's scene, by class.
function sceneNear()
{
   %text = "";
   initContainerRadiusSearch("0 0 0", 50, -1);
   while ((%found = containerSearchNext()) != 0)
      %text = %text @ " " @ %found.getName();
   return %text;
}

// True once the client holds a ghost of the server's object.
function ghosted(%object)
{
   %index = LocalClientConnection.getGhostID(%object);
   return %index != -1 && isObject(ServerConnection.resolveGhostID(%index));
}

function GameConnection::onConnect(%client)
{
   %client.setControlObject(Eye);
   %client.activateGhosting();
}
function onGhostAlwaysStarted(%count) {}
function onGhostAlwaysObjectReceived() {}
function GameConnection::onGhostAlwaysObjectsReceived(%client)
{
   $ghosting = true;
}

// The client's copy of a live shot makes its trail's emitter, which this
// block deletes as it is made: the copy flies on without it.
function DropSparks::onNewDataBlock(%data, %obj)
{
   $sparksDropped++;
   %obj.delete();
}

function serverCmdFire(%client, %block)
{
   $refused = "";
   %shot = new Projectile() {
      dataBlock = %block;
      initialPosition = "0 3 1";
      initialVelocity = "0 1 0";
      sourceObject = %client.getControlObject();
      sourceSlot = 0;
   };
   echo("Projectile of " @ %block @ ": value " @ (%shot > 0) @ " live " @ isObject(%shot) @ " refused by" @ $refused);
   if (%block $= "SparkBolt")
      $liveShot = %shot;
   else
      new StaticShape(AfterFire) { dataBlock = EyeData; position = "0 -4 0"; };
}

function makeRows()
{
   for (%r = 0; %r < $rows; %r++)
   {
      $refused = "";
      %class = getWord($row[%r], 0);
      %fields = "dataBlock = " @ getWord($row[%r], 1) @ "; position = \"" @ %r @ " 2 0\"; " @ getWords($row[%r], 2);
      %id = eval("return new " @ %class @ "() { " @ %fields @ " };");
      echo(%class @ ": value " @ (%id > 0) @ " live " @ isObject(%id) @ " refused by" @ $refused);
   }
   new StaticShape(AfterRows) { dataBlock = EyeData; position = "0 -2 0"; };
}

// Packets go by the real clock: each step waits for what it needs up to 60
// real seconds.
function step(%n, %start)
{
   switch (%n)
   {
   case 0:
      %ready = $ghosting && ghosted(Eye);
   case 1:
      %ready = ghosted(AfterRows);
   case 2:
      %ready = isObject(AfterFire) && ghosted(AfterFire);
   case 3:
      %ready = isObject($liveShot) && ghosted($liveShot);
   }
   if (!%ready && getRealTime() - %start < 60000)
      return schedule(20, 0, step, %n, %start);
   switch (%n)
   {
   case 0:
      echo("client sees the eye: " @ %ready);
      makeRows();
   case 1:
      echo("scoped after the rows: " @ %ready @ "; near the eye:" @ sceneNear());
      commandToServer('Fire', "DropBolt");
   case 2:
      echo("scoped after the shot: " @ %ready @ "; near the eye:" @ sceneNear());
      commandToServer('Fire', "SparkBolt");
   case 3:
      echo("client sees the live shot: " @ %ready @ "; its trails deleted: " @ $sparksDropped);
      ServerConnection.delete();
      echo("--- test ends ---");
      quit();
      return;
   }
   schedule(20, 0, step, %n + 1, getRealTime());
}

new StaticShape(Eye) { dataBlock = EyeData; position = "0 0 0"; };
new GameConnection(ServerConnection);
ServerConnection.connectLocal();
step(0, getRealTime());
