// The demo's house (art/scene/building.dif, copied from the demo) on flat
// ground (ground.map, a slab whose top is at z 0) and two of the demo's
// runners (art/scene/runner.dts) as AI players sent to the middle of the
// house: the one from the west runs into the west wall and stops in front
// of it; the one from the east runs in by the doorway and gets there.
// Game time moves on 32 ms a frame, however long a frame takes.
$timeAdvance = 32;

datablock PlayerData(HouseRunnerData)
{
   shapeFile = "art/scene/runner.dts";
   maxForwardSpeed = 7;
   boundingBox = "1.2 1.2 2.5";
};

function HouseRunnerData::onMoveStuck(%this, %runner)
{
   echo(%runner.getName() @ " is stuck");
}

function HouseRunnerData::onReachDestination(%this, %runner)
{
   echo(%runner.getName() @ " got there");
}

new InteriorMap(Ground) { File = "ground.map"; };
new InteriorInstance(House) { interiorFile = "art/scene/building.dif"; position = "0 0 0"; };
// The house: x -6..6, y -4..4, walls 0.3 thick, the doorway in the east
// wall at y -1.5..1.5.
new AIPlayer(FromWest) { dataBlock = HouseRunnerData; position = "-15 0 0"; };
new AIPlayer(FromEast) { dataBlock = HouseRunnerData; position = "15 0 0"; };
echo("--- test begins ---");
FromWest.setMoveDestination("0 0 0", false);
FromEast.setMoveDestination("0 0 0", false);

function isInside(%at)
{
   %x = getWord(%at, 0);
   %y = getWord(%at, 1);
   return %x > -5.7 && %x < 5.7 && %y > -3.7 && %y < 3.7;
}

function report()
{
   %west = FromWest.getPosition();
   %east = FromEast.getPosition();
   echo("from the west: stopped before the west wall " @ (getWord(%west, 0) < -6) @
        ", within 2 units of it " @ (getWord(%west, 0) > -8) @ ", inside " @ isInside(%west));
   echo("from the east: inside " @ isInside(%east) @ ", near the middle " @
        (VectorLen(getWords(%east, 0, 1)) < 1.5));
   echo("both on the ground " @ (mAbs(getWord(%west, 2)) < 0.1 && mAbs(getWord(%east, 2)) < 0.1));
   echo("--- test ends ---");
   quit();
}
schedule(8000, 0, report);
