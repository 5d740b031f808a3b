// The demo's 3D scene in a real window on an X server, played through the
// input layer: xdotool presses keys, moves the mouse and clicks on the X
// server (XTEST), the window's events come in through SDL and the platform
// layer, and the demo's action map (ui/scenePlay.cs) turns them into the
// client's moves. The test runs in a copy of demo/ (tests/CMakeLists.txt) in
// a small window, without the camera's flight, and prints what the runner
// did at its end.

$pref::Video::displayDevice = "OpenGL";
$pref::Video::allowOpenGL = true;
$pref::Video::resolution = "480 360 32";
$pref::Video::fullScreen = false;
$pref::Net::PacketRateToClient = 32;
$Test::xdotool = "/usr/bin/xdotool";
// Moves and ghosts travel in packets sent by the real clock: a step that
// has not come true after this many real milliseconds fails. Steps take a
// fraction of a second, and several seconds on a machine under heavy load
// (a command's round trip has been seen to take 10).
$Test::stepLimitMs = 60000;

function resetCanvas()
{
   if (isObject(Canvas))
      Canvas.repaint();
}

exec("keySteps.cs");

// ---- the steps ----------------------------------------------------------------------------


function runnerIsControlled()
{
   %control = ServerConnection.getControlObject();
   return $ScenePlay::playing && %control && %control.getClassName() $= "Player" &&
          SceneRunner.getState() $= "Move";
}

// The window takes the keyboard focus, then W goes down.
function focusAndHoldW()
{
   report("the runner is the player's");
   $Test::start = SceneRunner.getPosition();
   $Test::forward = SceneRunner.getForwardVector();
   xdotool("search --sync --name \"^Kestrova Games$\" windowfocus --sync keydown w", "waitForRun");
}

function ranForward()
{
   %moved = VectorSub(SceneRunner.getPosition(), $Test::start);
   return VectorDot(%moved, $Test::forward) > 2;
}

function waitForRun()
{
   waitFor("ranForward", "releaseW", "W: the runner did not run forward");
}

// W comes up and Space goes down and up: the runner jumps, lands and
// stands still.
function releaseW()
{
   %moved = VectorSub(SceneRunner.getPosition(), $Test::start);
   %sideways = VectorLen(VectorSub(%moved, VectorScale($Test::forward, VectorDot(%moved, $Test::forward))));
   report("W: the runner ran forward" @ (%sideways < 0.5 ? ", straight" : ", but sideways by " @ %sideways));
   $Test::groundZ = getWord(SceneRunner.getPosition(), 2);
   xdotool("keyup w key space", "waitForJump");
}

function rose()
{
   return getWord(SceneRunner.getPosition(), 2) > $Test::groundZ + 0.5;
}

function waitForJump()
{
   waitFor("rose", "waitForLanding", "Space: the runner did not jump");
}

function stoppedOnGround()
{
   return VectorLen(SceneRunner.getVelocity()) < 0.05;
}

function waitForLanding()
{
   report("Space: the runner jumped");
   waitFor("stoppedOnGround", "moveMouse", "W up: the runner did not stop");
}

// The mouse held in the window turns the runner: 50 pixels to the right.
function moveMouse()
{
   report("W up: the runner landed and stopped");
   $Test::facing = SceneRunner.getForwardVector();
   xdotool("mousemove_relative -- 50 0", "waitForTurn");
}

function turned()
{
   return VectorDot(SceneRunner.getForwardVector(), $Test::facing) < 0.99;
}

function waitForTurn()
{
   waitFor("turned", "aimAndFire", "mouse: the runner did not turn");
}

// Right of the old heading: the new one's cross product with it points down.
// Then the runner stands 10 units south of the sign and 6 west of it, so
// that its camera, which hangs from the "cam" node 6 units to its right and
// 10 up, looks north at the sign over its shoulder, and the mouse tilts the
// view down until the crosshair at the view's centre is on the sign.
function aimAndFire()
{
   %cross = getWord(VectorCross($Test::facing, SceneRunner.getForwardVector()), 2);
   report("mouse: the runner turned " @ (%cross < 0 ? "right" : "left"));
   SceneRunner.setTransform("-6 20 0 0 0 1 0");
   $Test::hits = 0;
   $Test::tilts = 0;
   waitFor("standsStill", "tiltToTheSign", "the runner did not settle before the sign");
}

function standsStill()
{
   return stoppedOnGround() && VectorDot(SceneRunner.getForwardVector(), "0 1 0") > 0.999;
}

// What a ray from the camera through the view's centre meets first.
function crosshairTarget()
{
   %client = ClientGroup.getObject(0);
   %from = scenePlayCameraPoint(%client, SceneRunner);
   %to = VectorAdd(%from, VectorScale(SceneRunner.getEyeVector(), $ScenePlay::aimReach));
   return firstWord(containerRayCast(%from, %to, $ScenePlay::aimMask, SceneRunner));
}

// The sign's collision box stands 6.5 high, 9 to 11 units past the "cam"
// node: the view's centre meets it between about 18 and 48 degrees down.
// One move of 148 pixels (0.59 radians at the demo's 0.004 a pixel) aims at
// its middle; should the pointer's acceleration make the view miss, smaller
// moves follow, down while the view's centre passes over the sign, up while
// it meets the ground short of it.
function tiltToTheSign()
{
   if (crosshairTarget() == SceneSign.getId())
   {
      report("mouse: the crosshair is on the sign");
      click();
      return;
   }
   if ($Test::tilts++ >= 12)
   {
      report("mouse: the crosshair never reached the sign");
      finish();
      return;
   }
   %aim = scenePlayAimPoint(ClientGroup.getObject(0), SceneRunner);
   $Test::down = getWord(%aim, 1) > 29;
   $Test::pitch = getWord(SceneRunner.getEyeVector(), 2);
   %pixels = $Test::tilts == 1 ? 148 : 12;
   xdotool("mousemove_relative -- 0 " @ ($Test::down ? %pixels : -%pixels), "waitForTilt");
}

function tilted()
{
   %change = getWord(SceneRunner.getEyeVector(), 2) - $Test::pitch;
   return $Test::down ? %change < -0.001 : %change > 0.001;
}

function waitForTilt()
{
   waitFor("tilted", "tiltToTheSign", "mouse: the view did not tilt");
}

function click()
{
   xdotool("click 1", "waitForHit");
}

package DemoKeysTest
{
   function SceneShotData::onCollision(%data, %shot, %hit, %fade, %position, %normal)
   {
      Parent::onCollision(%data, %shot, %hit, %fade, %position, %normal);
      if (%hit == SceneSign.getId())
         $Test::hits++;
   }
};

function hitSign()
{
   return $Test::hits > 0;
}

function waitForHit()
{
   waitFor("hitSign", "done", "left button: the shot missed the sign under the crosshair");
}

function done()
{
   report("left button: the sign is hit");
   finish();
}

// ---- the run ------------------------------------------------------------------------------

if (!createCanvas("Kestrova Games"))
{
   echo("createCanvas failed");
   quit();
}
exec("ui/startScreen.cs");
exec("ui/optionsScreen.cs");
exec("ui/questionScreen.cs");
exec("ui/scene.cs");
exec("ui/sceneStructures.cs");
exec("ui/editor.cs");
exec("ui/sceneActors.cs");
exec("ui/scenePlay.cs");
activatePackage(DemoKeysTest);
// No flight: the camera lands at once and the runner is the player's.
$Scene::legs = 0;
sceneOpen("");
waitFor("runnerIsControlled", "focusAndHoldW", "the client never controlled the runner");
