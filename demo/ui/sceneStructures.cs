// Structures of the demo's 3D scene (ui/scene.cs calls sceneBuildStructures
// at the end of sceneBuild): a stone house left of the sign, from
// art/scene/building.dif (tools/makeDemoBuilding.cpp), whose lamp above the
// east doorway glows and dims on its own, whose front wall is a mirror,
// whose door slides open and shut along a path and which hums inside; a
// slate tower beside it from the hand-written art/scene/tower.map; and a
// chime that rings now and then outside.

$Scene::buildingPos = "-14 50 0";
// Turned 35 degrees to the right, so the camera's last view sees both the
// mirror and the door.
$Scene::buildingRot = "0 0 1 35";
// The door's path: closed, then 2.8 units north (of the building) inside
// the wall, turned with the building; 1.5 s each way. Without a display it
// opens once and stays open, so the saved picture is the same on every run.
$Scene::doorOpen = "1.606 2.294 0";
$Scene::doorTime = 1500;
// The scene lighting keeps its cache beside the scene's art.
$Scene::lightingName = "art/scene/scene.mis";

// The slate tower of art/scene/tower.map stands west of the house.
$Scene::towerPos = "-25 54 0";
// A chime rings now and then beside the tower, with gaps of 2 to 5 s.
$Scene::chimePos = "-22 48 2";

// Sounds, when the machine has a sound device: the house hums for a camera
// inside it (the ambient manager plays a building's profile by how deep the
// camera stands); the chime plays outside.
datablock AudioDescription(SceneHumDescription)
{
   volume = 0.6;
   isLooping = true;
   is3D = false;
   type = 1;
};

datablock AudioProfile(SceneHumProfile)
{
   filename = "art/scene/hum.wav";
   description = SceneHumDescription;
   preload = true;
};

// The door plays no sounds.
datablock PathedInteriorData(SceneDoorData)
{
   StartSound = "";
};

function sceneBuildStructures()
{
   // The sound layer starts once a run.
   if ($Scene::sound $= "")
      $Scene::sound = OpenALInitDriver();
   if (!$Scene::sound)
      echo("Scene: no sound device, the scene is silent.");
   SceneGroup.add(new InteriorInstance(SceneBuilding)
   {
      interiorFile = "art/scene/building.dif";
      position = $Scene::buildingPos;
      rotation = $Scene::buildingRot;
      scale = "1 1 1";
   });
   if ($Scene::sound)
      SceneBuilding.audioProfile = SceneHumProfile;
   SceneGroup.add(new InteriorMap(SceneTower)
   {
      File = "art/scene/tower.map";
      position = $Scene::towerPos;
      rotation = "0 0 1 20";
      scale = "1 1 1";
   });
   if (!$Scene::sound)
      return;
   SceneGroup.add(new AudioEmitter(SceneChime)
   {
      position = $Scene::chimePos;
      fileName = "art/scene/chime.wav";
      volume = 0.7;
      is3D = true;
      ReferenceDistance = 8;
      maxDistance = 80;
      isLooping = true;
      loopCount = -1;
      minLoopGap = 2000;
      maxLoopGap = 5000;
   });
}

// The client holds every object placed so far (the building among them):
// the door follows now that the client can be sent its path, and the
// client lights the scene, which puts the building's light maps on the card.
function GameConnection::onGhostAlwaysObjectsReceived(%client)
{
   sceneBuildDoor();
   %client.transmitPaths();
   $Client::MissionFile = $Scene::lightingName;
   lightScene("", "");
}

// The scene is lit once, when the client has it; nothing moves the house.
function onNeedRelight()
{
}

// The door as the building's moving part: a group with the part's path
// (its markers placed through the building) and the part itself.
function sceneBuildDoor()
{
   if (isObject(SceneDoor))
      return;
   if (!isObject(MissionGroup))
      SceneGroup.add(new SimGroup(MissionGroup));
   %open = VectorAdd($Scene::buildingPos, $Scene::doorOpen);
   MissionGroup.add(new SimGroup(SceneDoorGroup)
   {
      new Path(SceneDoorPath)
      {
         isLooping = true;
         new Marker()
         {
            position = $Scene::buildingPos;
            seqNum = 0;
            msToNext = $Scene::doorTime;
            smoothingType = "Linear";
         };
         new Marker()
         {
            position = %open;
            seqNum = 1;
            msToNext = $Scene::doorTime;
            smoothingType = "Linear";
         };
      };
   });
   // Paths are indexed over the mission group; the door finds its path in
   // its own group.
   pathOnMissionLoadDone();
   SceneDoorGroup.add(new PathedInterior(SceneDoor)
   {
      dataBlock = SceneDoorData;
      interiorResource = "art/scene/building.dif";
      interiorIndex = 0;
      basePosition = $Scene::buildingPos;
      baseRotation = $Scene::buildingRot;
      baseScale = "1 1 1";
   });
   SceneDoor.setPathPosition(0);
   SceneDoor.setTargetPosition($Scene::headless ? $Scene::doorTime : -1);
}
