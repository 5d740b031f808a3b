// Step 3: a player under the keyboard. The runner's shape,
// art/scene/runner.dts, is written by tools/makeDemoPlayer.cpp: a figure
// with a "cam" node its third-person camera hangs from. The client controls
// the player instead of the camera; an action map turns keys and the mouse
// into moves, which the client sends to the server every tick.
exec("02-shapes.cs");

datablock PlayerData(RunnerData)
{
   shapeFile = "art/scene/runner.dts";
   boundingBox = "1.2 1.2 2.5";
   maxForwardSpeed = 7;
   jumpForce = 90;
   jumpDelay = 0;
   // The third-person camera hangs from the shape's "cam" node, 6 units
   // right of the runner and 10 up, and backs this far away along the view.
   cameraMaxDist = 19.2;
   cameraMinDist = 0.2;
   cameraDefaultFov = 90;
};

MissionGroup.add(new Player(Hero) { dataBlock = RunnerData; });
// Facing north (+y), standing on the valley floor.
Hero.setTransform("-6 12 0 0 0 1 0.27");

// The client controls the player and sees it from behind.
function GameConnection::onConnect(%client)
{
   %client.setControlObject(Hero);
   %client.setFirstPerson(false);
   %client.activateGhosting();
}

// ---- the keys --------------------------------------------------------------
// Each bound function gets 1 when its key goes down and 0 when it comes up
// (the mouse's axes give how far it moved). The $mv variables are the move
// the client sends every tick.
function moveForward(%val) { $mvForwardAction = %val; }
function moveBackward(%val) { $mvBackwardAction = %val; }
function moveLeft(%val) { $mvLeftAction = %val; }
function moveRight(%val) { $mvRightAction = %val; }
// Trigger 2 jumps: odd while the key is down.
function jump(%val) { $mvTriggerCount2++; }
// The mouse turns the player (yaw) and tilts its head (pitch), in radians.
function turn(%val) { $mvYaw += %val * 0.01; }
function look(%val) { $mvPitch += %val * 0.01; }
// Tab switches between first and third person.
function toggleView(%val)
{
   if (%val)
      ServerConnection.setFirstPerson(!ServerConnection.isFirstPerson());
}

new ActionMap(PlayKeys);
PlayKeys.bind(keyboard, "w", moveForward);
PlayKeys.bind(keyboard, "s", moveBackward);
PlayKeys.bind(keyboard, "a", moveLeft);
PlayKeys.bind(keyboard, "d", moveRight);
PlayKeys.bind(keyboard, "space", jump);
PlayKeys.bind(mouse, "xaxis", turn);
PlayKeys.bind(mouse, "yaxis", look);
PlayKeys.bind(keyboard, "tab", toggleView);
PlayKeys.push();

// The mouse turns the view only while the window holds it: the pointer is
// hidden and kept in the window, and its moves go to the axes bound above.
// Escape gives it back and leaves.
function leave(%val)
{
   if (!%val)
      return;
   lockMouse(false);
   Canvas.cursorOn();
   quit();
}
PlayKeys.bind(keyboard, "escape", leave);
// Drawn off screen (no display, as in the examples' test) there is no mouse
// to hold.
if (!isOffscreenDisplay())
{
   Canvas.cursorOff();
   lockMouse(true);
}

// ---- what this step shows ------------------------------------------------
// The keys are pressed by calling what they are bound to.

function press(%device, %action, %value)
{
   call(PlayKeys.getCommand(%device, %action), %value);
}

function playerShow()
{
   echo("--- test begins ---");
   echo("w calls " @ PlayKeys.getCommand(keyboard, "w") @ ", space calls " @ PlayKeys.getCommand(keyboard, "space"));
   echo("the client controls the hero: " @ (ServerConnection.getControlObject() != 0));
   $start = Hero.getPosition();
   press(keyboard, "w", 1);
   waitUntil("VectorDist(Hero.getPosition(), $start) > 4", playerWalked);
}

function playerWalked()
{
   press(keyboard, "w", 0);
   echo("walked more than 4 units: " @ (VectorDist(Hero.getPosition(), $start) > 4));
   $ground = getWord(Hero.getPosition(), 2);
   press(keyboard, "space", 1);
   press(keyboard, "space", 0);
   waitUntil("getWord(Hero.getPosition(), 2) > $ground + 0.5", playerJumped);
}

function playerJumped()
{
   echo("jumped, z rose by more than 0.5: " @ (getWord(Hero.getPosition(), 2) > $ground + 0.5));
   // Turned 0.1 radians to the right by the mouse.
   $yaw = getWord(Hero.getTransform(), 6) * getWord(Hero.getTransform(), 5);
   press(mouse, "xaxis", 10);
   waitUntil("getWord(Hero.getTransform(), 6) * getWord(Hero.getTransform(), 5) > $yaw + 0.05", playerTurned);
}

function playerTurned()
{
   echo("turned by the mouse: " @ (getWord(Hero.getTransform(), 6) * getWord(Hero.getTransform(), 5) > $yaw + 0.05));
   echo("third person: " @ !ServerConnection.isFirstPerson());
   // The view glides to the eye over a moment; isFirstPerson is true once
   // it is there.
   press(keyboard, "tab", 1);
   press(keyboard, "tab", 0);
   waitUntil("ServerConnection.isFirstPerson()", playerFirstPerson);
}

function playerFirstPerson()
{
   echo("first person after Tab: " @ ServerConnection.isFirstPerson());
   press(keyboard, "tab", 1);
   press(keyboard, "tab", 0);
   waitUntil("!ServerConnection.isFirstPerson() && Hero.getVelocity() $= \"0 0 0\"", playerDone);
}

function playerDone()
{
   savePicture("03-player");
   echo("--- test ends ---");
   quit();
}

if (startedAs("03-player.cs"))
   startGame(playerShow);
