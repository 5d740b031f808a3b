// One row of the server-value bounds table in a running program: a server
// with its own client (connectLocal) and a window drawing the client's view
// sends one effect with a huge count, size or rate. The row is the first
// argument. Once the state is reached the program prints "--- state
// reached ---" and keeps running until it is told to quit
// (serverValueBounds.sh reads its memory and sends SIGTERM).
$row = $Game::argv2;
$pref::Video::resolution = "640 480 32";
$pref::Video::fullScreen = false;
if (!createCanvas("Bounds " @ $row))
{
   echo("no display device");
   quit();
}

makeTestTerrain("bounds/hills", "bounds/grass");
new TerrainBlock(Terrain) { terrainFile = "bounds/hills.ter"; squareSize = 8; };
datablock ShapeBaseData(EyeData) { cameraDefaultFov = 90; };
// The eye of the narrow-box storm: far from the origin, where a step of
// 0.00001 no longer changes a float.
new ShapeBase(Eye) { dataBlock = EyeData; position = "1000 0 40"; };

datablock PrecipitationData(BoundsRain) { splashMS = 100; };
$longName = "";
for ($i = 0; $i < 1000; $i++)
   $longName = $longName @ "a";
datablock PrecipitationData(LongNameRain) { splashMS = 100; dropTexture = $longName; };
datablock ParticleData(BoundsBit) { lifetimeMS = 32736; };
datablock ParticleEmitterData(BoundsSpray) { particles = "BoundsBit"; ejectionPeriodMS = 1; periodVarianceMS = 0; };
datablock ParticleEmitterNodeData(BoundsSprayNode) { timeMultiple = 1; };
datablock SplashData(BoundsWide) { lifetimeMS = 100000; ringLifetime = 1; numSegments = 100000000; };
datablock SplashData(BoundsRapid) { lifetimeMS = 100000; ringLifetime = 100; ejectionFreq = 1e30; };
datablock LightningData(BoundsBolt) { strikeTextures[0] = ""; };
datablock WeatherLightningData(BoundsFlash) { strikeTextures[5] = ""; };

function GameConnection::onConnect(%client)
{
   %client.setControlObject(Eye);
   %client.activateGhosting();
}

function makeRow()
{
   switch$ ($row)
   {
   case "drops":
      new Precipitation(Rain) { dataBlock = BoundsRain; numDrops = 2000000000; doCollision = false; };
   case "dropPercentage":
      new Precipitation(Rain) { dataBlock = BoundsRain; numDrops = 5000; doCollision = false; };
      Rain.setPercentange(1e30);
   case "dropBox":
      new Precipitation(Rain) { dataBlock = BoundsRain; numDrops = 100; boxWidth = 0.00001;
                                boxHeight = 0.00001; };
   case "foliageItems":
      new fxFoliageReplicator(Grass) { FoliageFile = "bounds/grass.png"; FoliageCount = 2000000000;
                                       OuterRadiusX = 64; OuterRadiusY = 64; position = "1000 0 0"; };
   case "foliageRetries":
      new fxFoliageReplicator(Grass) { FoliageFile = "bounds/grass.png"; position = "900000 0 0";
                                       FoliageCount = 3; FoliageRetries = 2000000000; };
   case "foliageCells":
      new fxFoliageReplicator(Grass) { FoliageFile = "bounds/grass.png"; FoliageCount = 200;
                                       OuterRadiusX = 200000; OuterRadiusY = 200000; CullResolution = 8;
                                       FixSizeToMax = true; MaxWidth = 1e9; MaxHeight = 1e9; };
   case "splashSegments":
      new Splash(Wide) { dataBlock = BoundsWide; position = "1000 10 40"; };
   case "splashEjections":
      new Splash(Rapid) { dataBlock = BoundsRapid; position = "1000 10 40"; };
   case "particles":
      new ParticleEmitterNode(Spray) { dataBlock = BoundsSprayNode; emitter = BoundsSpray;
                                       position = "1000 10 40"; };
   case "lightningStrikes":
      new Lightning(Storm) { dataBlock = BoundsBolt; strikesPerMinute = 2000000000; position = "1000 0 0";
                             scale = "256 256 300"; };
      for (%i = 0; %i < 200; %i++)
         Storm.strikeRandomPoint();
   case "weatherStrikes":
      new WeatherLightning(Weather) { dataBlock = BoundsFlash; strikesPerMinute = 2000000000;
                                      position = "1000 0 0"; scale = "256 256 300"; };
   case "strings":
      new Precipitation(Rain) { dataBlock = LongNameRain; numDrops = 100; doCollision = false; };
   default:
      echo("unknown row " @ $row);
      quit();
      return;
   }
   schedule(3000, 0, "reached");
}

function reached()
{
   echo("--- state reached --- ghosts " @ ServerConnection.getCount());
}

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
new GuiControlProfile(GuiDefaultProfile);
Canvas.setContent(new GameTSCtrl(View) { extent = "320 240"; });
schedule(500, 0, "makeRow");
