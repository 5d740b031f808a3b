// Step 1: the mission. A window, then the world in one group: a terrain
// generated from the demo's grass texture, a sky, the sun, a lake and the
// demo's stone house. The program is server and client at once: the client
// connects locally and looks through a camera.
//
// Run it in a folder that holds this script and the demo's art folder:
//    KestrovaGames 01-mission.cs

// Callbacks the engine makes that this game leaves empty: the window's
// mode changes (createCanvas below makes the first), the client receiving
// the mission's always-sent objects, and a relight request when a building
// is moved in an editor. They come before what calls them.
function resetCanvas() {}
function onGhostAlwaysStarted(%count) {}
function onGhostAlwaysObjectReceived() {}
function onNeedRelight() {}
function onExit() {}

$pref::Video::resolution = "480 360 32";
$pref::Video::fullScreen = false;
// Each frame moves the game on by 32 ms (one tick), however long it takes
// to draw, so a slow machine draws every tick. Packets between client and
// server still go by the real clock: when the client gets its first ghosts
// and its control object, in game time, varies from run to run.
$timeAdvance = 32;
$pref::Net::PacketRateToClient = 32;
if (!createCanvas("My first game"))
{
   echo("no display device");
   quit();
}

// Four grassy domes around a flat valley; the file is made once.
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
   // A lake in the low ground east of the valley, its surface 4 units up.
   new WaterBlock(Lake)
   {
      position = "12 -300 0";
      scale = "400 700 4";
      surfaceTexture = "art/scene/water";
      minAlpha = 1;
      maxAlpha = 1;
      waveMagnitude = 0;
      envMapIntensity = 0;
   };
   // A building file: walls you can see and bump into.
   new InteriorInstance(House)
   {
      interiorFile = "art/scene/building.dif";
      position = "-14 50 0";
      rotation = "0 0 1 35";
   };
};

// What the client looks through until it gets a player.
datablock CameraData(Eye) { cameraDefaultFov = 90; };
new Camera(Overview) { dataBlock = Eye; };
Overview.setTransform("-6 0 16 1 0 0 -0.25");

// The server's side of a connection: what the client controls.
function GameConnection::onConnect(%client)
{
   %client.setControlObject(Overview);
   %client.activateGhosting();
}

// The profile every control falls back on, and every other profile starts
// from: its font is the one text takes where a profile names none.
new GuiControlProfile(GuiDefaultProfile) { fontType = "DejaVu Sans"; fontSize = 14; };
new GameTSCtrl(View) { profile = GuiDefaultProfile; extent = "480 360"; };
Canvas.setContent(View);

// Calls %then once the expression %test holds, checking it every 100 ms of
// game time. It gives up, and calls %then all the same, only once both 45
// seconds of game time and 45 real seconds have gone by: a busy machine
// draws fewer frames, so game time passes slowly; a fast one draws many,
// while moves and ghosts travel in packets that go out by the real clock.
function waitUntil(%test, %then, %start, %checks)
{
   if (%start $= "")
      %start = getRealTime();
   if (!eval("return " @ %test @ ";") && (%checks < 450 || getRealTime() - %start < 45000))
      return schedule(100, 0, waitUntil, %test, %then, %start, %checks + 1);
   call(%then);
}

// Starts the game once the world is built: the client connects to the
// server in this program and shows what its control object sees; %then is
// called once it controls that object. Objects made after this need the
// client to connect again to be seen (the later steps build first).
function startGame(%then)
{
   new GameConnection(ServerConnection);
   ServerConnection.connectLocal();
   waitUntil("ServerConnection.getControlObject()", %then);
}

// True once the client holds its copy (ghost) of the server's object.
function onClient(%object)
{
   return LocalClientConnection.getGhostID(%object) != -1;
}

// Saves what the window shows as screenshots/<name>.png.
function savePicture(%name)
{
   screenShot("screenshots/" @ %name @ ".png", "PNG");
   echo("picture saved: " @ isFile("screenshots/" @ %name @ ".png"));
}

// ---- what this step shows ------------------------------------------------

function missionShow()
{
   echo("--- test begins ---");
   echo("mission objects: " @ MissionGroup.getCount());
   for (%i = 0; %i < MissionGroup.getCount(); %i++)
      echo("  " @ MissionGroup.getObject(%i).getName() @ " (" @ MissionGroup.getObject(%i).getClassName() @ ")");
   echo("the client looks through the camera: " @ (ServerConnection.getControlObject() != 0));
   waitUntil("onClient(House)", missionDone);
}

function missionDone()
{
   savePicture("01-mission");
   echo("--- test ends ---");
   quit();
}

// Run by itself (not from a later step's exec), this step starts the game:
// the script named on the command line, under any path ("./01-mission.cs",
// "/home/me/my-game/01-mission.cs").
function startedAs(%script)
{
   return fileName($Game::argv1) $= %script;
}

if (startedAs("01-mission.cs"))
   startGame(missionShow);
