// Step 7, a race: two computer cars (AIWheeledVehicle) drive themselves
// round four checkpoint triggers to the finish. Each is the guide's car
// with the same data blocks; a script gives it the next checkpoint each time
// it drives into the one it is due at.
exec("07-car.cs");

// A checkpoint is a trigger, a box 24 units square and 8 high, across the
// course. Each car drives its own lane through it, 8 units either side of
// its middle, so the two never have to pass through each other.
datablock TriggerData(CheckpointData)
{
   tickPeriodMS = 100;
};

// The course lies on the valley floor south-west of the car and runs south,
// west, north, then east to the finish, turning right at each checkpoint.
// %red and %blue are the points each car drives at: Red keeps to the left of
// the way (the outside of the turns), Blue to the right.
function addCheckpoint(%index, %centre, %red, %blue)
{
   %checkpoint = new Trigger("Checkpoint" @ %index)
   {
      dataBlock = CheckpointData;
      // The box runs east and south from its position (step 4).
      position = VectorAdd(%centre, "-12 12 -2");
      scale = "24 24 8";
      polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1";
   };
   %checkpoint.index = %index;
   %checkpoint.red = %red;
   %checkpoint.blue = %blue;
   MissionGroup.add(%checkpoint);
}
addCheckpoint(1, "-40 -90 0", "-32 -90 0", "-48 -90 0");
addCheckpoint(2, "-100 -90 0", "-100 -98 0", "-100 -82 0");
addCheckpoint(3, "-100 -40 0", "-108 -40 0", "-92 -40 0");
addCheckpoint(4, "-40 -40 0", "-40 -32 0", "-40 -48 0");
$checkpoints = 4;

// The two cars on the start line, facing south. CarData::onAdd (step 7)
// fits their tyres and springs; the server drives them, not a client.
MissionGroup.add(new AIWheeledVehicle(Red) { dataBlock = CarData; position = "-32 -24 1"; rotation = "0 0 1 180"; });
MissionGroup.add(new AIWheeledVehicle(Blue) { dataBlock = CarData; position = "-48 -24 1"; rotation = "0 0 1 180"; });
Red.lane = "red";
Blue.lane = "blue";

// Sends a car to the checkpoint it is due at.
function driveToNext(%car)
{
   %checkpoint = "Checkpoint" @ %car.next;
   %point = %car.lane $= "red" ? %checkpoint.red : %checkpoint.blue;
   // Slow-down off: the car drives through the checkpoint at speed.
   %car.setMoveDestination(%point, false);
}

function startRace()
{
   for (%i = 0; %i < 2; %i++)
   {
      %car = %i ? Blue : Red;
      %car.next = 1;
      %car.log = "";
      driveToNext(%car);
   }
   $finished = 0;
}

// A car that enters the checkpoint it is due at goes on to the next one.
// Past the finish it drives on in its lane to a point 20 units beyond the
// line and stops driving there: a car that arrives lets go of the throttle
// and rolls on to a stop, keeping its steering.
function CheckpointData::onEnterTrigger(%data, %trigger, %obj)
{
   if (%obj.getClassName() !$= "AIWheeledVehicle" || %obj.next != %trigger.index)
      return;
   %passed = %trigger.index < $checkpoints ? "checkpoint " @ %trigger.index : "finish";
   %obj.log = %obj.log @ (%obj.log $= "" ? "" : ", ") @ %passed;
   %obj.next++;
   if (%obj.next <= $checkpoints)
      driveToNext(%obj);
   else
   {
      %point = %obj.lane $= "red" ? %trigger.red : %trigger.blue;
      %obj.setMoveDestination(VectorAdd(%point, "20 0 0"));
   }
}

// The car's own callbacks: it reached the point it was sent to (past the
// finish: it is done; a checkpoint's point: it drives on once the trigger
// sees it), or it cannot get on.
function CarData::onReachDestination(%data, %car)
{
   if (%car.next > $checkpoints)
      $finished++;
}
function CarData::onMoveStuck(%data, %car)
{
   echo(%car.getName() @ " is stuck by checkpoint " @ %car.next);
}

// ---- what this step shows ------------------------------------------------

function raceShow()
{
   echo("--- test begins ---");
   echo("cars on the start line: " @ Red.getClassName() @ " " @ Blue.getClassName());
   $closest = 1000;
   startRace();
   raceWatch();
   waitUntil("$finished == 2", raceDone);
}

// The nearest the two cars come, checked every 100 ms.
function raceWatch()
{
   %apart = VectorDist(Red.getPosition(), Blue.getPosition());
   if (%apart < $closest)
      $closest = %apart;
   if ($finished < 2)
      schedule(100, 0, raceWatch);
}

function raceDone()
{
   echo("Red: " @ Red.log);
   echo("Blue: " @ Blue.log);
   echo("both finished: " @ ($finished == 2));
   echo("never nearer each other than 5 units: " @ ($closest > 5));
   // Past their last points they roll on to a stop.
   waitUntil("VectorLen(Red.getVelocity()) < 0.05 && VectorLen(Blue.getVelocity()) < 0.05", raceParked);
}

// The client looks at the two parked cars through the camera of step 1,
// from the south.
function raceParked()
{
   echo("both parked: " @ (VectorLen(Red.getVelocity()) < 0.05 && VectorLen(Blue.getVelocity()) < 0.05));
   Overview.setTransform("-8 -80 9 1 0 0 -0.2");
   LocalClientConnection.setControlObject(Overview);
   waitUntil("ServerConnection.getControlObject().getClassName() $= \"Camera\"", racePicture);
}

function racePicture()
{
   savePicture("07-race");
   echo("--- test ends ---");
   quit();
}

if (startedAs("07-race.cs"))
   startGame(raceShow);
