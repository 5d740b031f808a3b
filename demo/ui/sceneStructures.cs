// Structures of the demo's 3D scene (ui/scene.cs calls sceneBuildStructures
// at the end of sceneBuild): a stone house left of the sign, from
// art/scene/building.dif (tools/makeDemoBuilding.cpp), whose lamp above the
// east doorway glows and dims on its own, whose front wall is a mirror and
// whose door slides open and shut along a path.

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

// The door plays no sounds.
datablock PathedInteriorData(SceneDoorData)
{
   StartSound = "";
};

function sceneBuildStructures()
{
   SceneGroup.add(new InteriorInstance(SceneBuilding)
   {
      interiorFile = "art/scene/building.dif";
      position = $Scene::buildingPos;
      rotation = $Scene::buildingRot;
      scale = "1 1 1";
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
