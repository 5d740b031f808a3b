// Lights a small mission (a terrain, a sun and the demo's building) through
// a local client, so that the game writes its lighting cache file; run by
// fuzz/seeds.sh in a folder holding m/building.dif and its textures. Quits
// once the scene is lit.
$pref::Video::resolution = "640 480 32";
$pref::Video::fullScreen = false;
if (!createCanvas("Lighting seeds"))
{
   echo("no display device");
   quit();
}
if (!isFile("m/hills.ter"))
   makeTestTerrain("m/hills", "m/grass");
new TerrainBlock(Terrain) { terrainFile = "m/hills.ter"; squareSize = 8; };
new Sun(MissionSun) { azimuth = 30; elevation = 50; color = "0.75 0.72 0.62 1"; ambient = "0.3 0.3 0.3 1"; };
new InteriorInstance(House) { interiorFile = "m/building.dif"; position = "-12 40 -8"; rotation = "0 0 1 35"; };
datablock ShapeBaseData(EyeData) { cameraDefaultFov = 90; };
new ShapeBase(Eye) { dataBlock = EyeData; position = "0 0 6"; };

function GameConnection::onConnect(%client)
{
   %client.setControlObject(Eye);
   %client.activateGhosting();
}

function GameConnection::onGhostAlwaysObjectsReceived(%this)
{
   $Client::MissionFile = "m/seed.mis";
   lightScene("onLit", "forceAlways");
}

function onLit()
{
   echo("Lit.");
   quit();
}

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
