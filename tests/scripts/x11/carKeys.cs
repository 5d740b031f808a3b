// The guide's car (docs/examples/07-car.cs) driven in a real window on an X
// server: xdotool presses W, A, D, S and Space through the X server's test
// extension, the window's events come in through SDL and the platform
// layer, and the step's action map turns them into the client's moves. The
// test runs in a copy of docs/examples and demo/art (tests/CMakeLists.txt)
// and prints what the car did at its end.

$pref::Video::displayDevice = "OpenGL";
$pref::Video::allowOpenGL = true;
$Test::xdotool = "/usr/bin/xdotool";
// Moves and ghosts travel in packets sent by the real clock: a step that
// has not come true after this many real milliseconds fails.
$Test::stepLimitMs = 60000;

exec("keySteps.cs");

// How far the car has gone along the way it faced at the step's start.
function along()
{
   return VectorDot(VectorSub(Car.getPosition(), $Test::start), $Test::forward);
}

// The car's heading, radians clockwise from north.
function heading()
{
   %forward = Car.getForwardVector();
   return mAtan(getWord(%forward, 0), getWord(%forward, 1));
}

function mark()
{
   $Test::start = Car.getPosition();
   $Test::forward = Car.getForwardVector();
   $Test::heading = heading();
}

// ---- the steps ----------------------------------------------------------------------------

// The car stands in the open valley west of the runner, facing west: the
// lake lies east, and nothing stands in the way for hundreds of units.
function placeCar()
{
   Car.setTransform("-20 0 0.5 0 0 1 -1.5708");
   waitFor("stopped", "focusAndHoldW", "the car did not settle where it was put");
}

// The window takes the keyboard focus, A goes down (the wheels turn left)
// and then W: the car drives forward, turning left. Kept slow, the run
// stays short.
function focusAndHoldW()
{
   report("the client drives the car");
   mark();
   xdotool("search --sync --name \"^My first game$\" windowfocus --sync keydown a", "holdW");
}

function holdW()
{
   xdotool("keydown w", "waitForDrive");
}

function droveForward() { return along() > 1; }

function waitForDrive()
{
   waitFor("droveForward", "waitForLeft", "W: the car did not drive forward");
}

function turnedLeft() { return heading() < $Test::heading - 0.3; }

function waitForLeft()
{
   report("W: the car drove forward");
   waitFor("turnedLeft", "holdD", "A: the car did not turn left");
}

// A comes up and D goes down: the car turns right.
function holdD()
{
   report("A: the car turned left");
   mark();
   xdotool("keyup a", "holdDown");
}

function holdDown()
{
   xdotool("keydown d", "waitForRight");
}

function turnedRight() { return heading() > $Test::heading + 0.3; }

function waitForRight()
{
   waitFor("turnedRight", "holdSpace", "D: the car did not turn right");
}

// D comes up and Space goes down with W still held: the brakes stop the car
// though the throttle is open (without them it would drive on). (Not named
// "brake": 07-car.cs, run after these are defined, binds Space to a
// function of that name and would replace this step, ending the run here.)
function holdSpace()
{
   report("D: the car turned right");
   xdotool("keyup d keydown space", "waitForStop");
}

function stopped() { return VectorLen(Car.getVelocity()) < 0.05; }

function waitForStop()
{
   waitFor("stopped", "holdS", "Space: the car did not stop with W held");
}

// Space and W come up and S goes down: the car backs up.
function holdS()
{
   report("Space: the car stopped with W held");
   mark();
   xdotool("keyup space keyup w keydown s", "waitForBack");
}

function backedUp() { return along() < -1; }

function waitForBack()
{
   waitFor("backedUp", "releaseS", "S: the car did not back up");
}

// S comes up: with the throttle let go the car rolls to a stop and stays.
function releaseS()
{
   report("S: the car backed up");
   xdotool("keyup s", "waitForPark");
}

function waitForPark()
{
   waitFor("stopped", "park", "S up: the car did not stop");
}

function park()
{
   $Test::parked = Car.getPosition();
   $Test::parkedAt = getSimTime();
   waitFor("parkedLong", "done", "never parked a second");
}

// A second of game time later it has not moved.
function parkedLong()
{
   if (VectorDist(Car.getPosition(), $Test::parked) > 0.02)
   {
      $Test::parked = Car.getPosition();
      $Test::parkedAt = getSimTime();
   }
   return getSimTime() - $Test::parkedAt > 1000;
}

function done()
{
   report("S up: the car is parked");
   finish();
}

// ---- the run ------------------------------------------------------------------------------

exec("07-car.cs");
startGame(placeCar);
