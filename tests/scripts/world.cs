// A 3D world from script, server and client in one program: a generated
// terrain, a sky with its material list, the sun, a water block, a box
// shape and an eye to look through. The client connects locally, takes the eye as its
// control object, shows it in a GameTSCtrl and saves a picture
// (screenshots/world.png). Textures, the sky's material list and the box's
// shape file are in world.files/world/.

// Every frame moves the game on by 100 ms, however long it takes to draw.
$timeAdvance = 100;
$pref::Net::PacketRateToClient = 32;
$pref::Video::resolution = "480 360 32";
$pref::Video::fullScreen = false;
if (!createCanvas("A world from script"))
{
   echo("no display device");
   quit();
}

// The ground: four grassy domes around a flat valley that runs north.
makeTestTerrain("world/hills", "world/grass");
new TerrainBlock(Terrain) { terrainFile = "world/hills.ter"; squareSize = 8; };

new Sky(MissionSky)
{
   materialList = "world/sky.dml";
   visibleDistance = 800;
   fogDistance = 500;
   fogColor = "0.6 0.7 0.9 1";
};
new Sun(MissionSun) { azimuth = 30; elevation = 50; color = "0.7 0.7 0.6 1"; ambient = "0.3 0.3 0.3 1"; };

// A lake east of the valley, its surface 5 units up.
new WaterBlock(Lake)
{
   position = "10 0 0";
   scale = "400 400 5";
   surfaceTexture = "world/water";
   minAlpha = 1;
   maxAlpha = 1;
   waveMagnitude = 0;
   envMapIntensity = 0;
};

// An orange box in the valley, 120 units north and a little west: a shape
// from world/box.dts (written by the tests' shape writer), 16 units a side.
new TSStatic(Crate) { shapeName = "world/box.dts"; position = "-20 120 -8"; scale = "8 8 8"; };

// The eye: 40 units over the valley, looking north.
datablock ShapeBaseData(EyeData) { cameraDefaultFov = 90; };
new ShapeBase(Eye) { dataBlock = EyeData; position = "0 0 40"; };

function GameConnection::onConnect(%client)
{
   %client.setControlObject(Eye);
   %client.activateGhosting();
}

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
new GuiControlProfile(GuiDefaultProfile);
Canvas.setContent(new GameTSCtrl(View) { extent = "480 360"; });
echo("--- test begins ---");

// Terrain, sky, sun and water reach the client first, as ghost-always
// objects; a loading screen would count them here.
function onGhostAlwaysStarted(%count)
{
   echo("loading " @ %count @ " objects");
}
function onGhostAlwaysObjectReceived() {}

// The client's copy of the eye: its ghost on the local connection.
function eyeGhost()
{
   return ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(Eye));
}

function report(%when)
{
   %eye = eyeGhost();
   echo(%when @ ": control object is the eye: " @ (%eye != 0 && ServerConnection.getControlObject() == %eye) @
        ", ghosts " @ ServerConnection.getCount() @ " for 6 server objects");
}

// Packets go out by the real clock, the game by the frames (and a frame
// with nothing to draw takes next to no time): wait for the eye up to 20
// real seconds rather than for a number of frames.
function waitForEye(%start)
{
   if (!ServerConnection.getControlObject() && getRealTime() - %start < 20000)
      return schedule(100, 0, waitForEye, %start);
   report("eye arrived");
   // This ShapeBase sends no position yet: its ghost is placed like Eye.
   if (eyeGhost())
      eyeGhost().setTransform(Eye.getTransform());
   schedule(5000, 0, finish);
}

function finish()
{
   report("5 s later");
   screenShot("screenshots/world.png", "PNG");
   echo("--- test ends ---");
   quit();
}

waitForEye(getRealTime());
