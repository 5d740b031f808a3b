// Step 4: a trigger that calls a script. A trigger is an invisible box;
// its data block's onEnterTrigger, onLeaveTrigger and onTickTrigger run on
// the server when objects come in, go out, and every tickPeriodMS while
// something is inside.
exec("03-player.cs");

datablock TriggerData(GateData)
{
   tickPeriodMS = 100;
};

// The box's polyhedron is a corner and three edges, "x y z ax ay az bx by
// bz cx cy cz", in the trigger's own space, then scaled by its scale. The
// usual "0 0 0 1 0 0 0 -1 0 0 0 1" is a unit cube running east (+x), south
// (-y) and up from the trigger's position: with scale "8 4 5" and position
// "-8 22 -1" it covers x -8 to 0, y 18 to 22 and z -1 to 4, across the
// runner's way to the sign.
MissionGroup.add(new Trigger(Gate)
{
   dataBlock = GateData;
   position = "-8 22 -1";
   scale = "8 4 5";
   polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1";
});

function GateData::onEnterTrigger(%data, %trigger, %obj)
{
   echo("onEnterTrigger: " @ %obj.getName() @ " entered " @ %trigger.getName());
   $gatePassed = true;
}

function GateData::onLeaveTrigger(%data, %trigger, %obj)
{
   echo("onLeaveTrigger: " @ %obj.getName() @ " left " @ %trigger.getName());
}

// ---- what this step shows ------------------------------------------------

function triggerShow()
{
   echo("--- test begins ---");
   echo("the gate holds " @ Gate.getNumObjects() @ " objects");
   press(keyboard, "w", 1);
   waitUntil("$gatePassed", triggerEntered);
}

function triggerEntered()
{
   // Stop inside the gate.
   press(keyboard, "w", 0);
   waitUntil("Hero.getVelocity() $= \"0 0 0\"", triggerDone);
}

function triggerDone()
{
   echo("the gate holds " @ Gate.getNumObjects() @ " object: " @ Gate.getObject(0).getName());
   savePicture("04-trigger");
   echo("--- test ends ---");
   quit();
}

if (startedAs("04-trigger.cs"))
   startGame(triggerShow);
