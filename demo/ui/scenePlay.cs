// The runner of ui/sceneActors.cs under the player's keys and mouse, with a
// display: once the camera has landed the client controls the runner and
// the keys move it through the client's move (the $mv... variables):
//    W A S D        run forward, left, back, right
//    Space          jump
//    mouse          look about (turn and look up or down)
//    left button    fire a shot where the crosshair at the view's centre
//                   points; a shot that hits the sign makes it ask a new
//                   question
//    Escape         leave the scene (back to the start screen)
//    F11            the world editor (and back)
// The mouse is held in the window while the runner is played; Escape and
// F11 give it back. Without a display the runner runs its scripted path
// and nothing here changes what the off-screen run saves.

// Radians of turn per pixel of mouse movement.
$ScenePlay::lookPerPixel = 0.004;
$ScenePlay::helpText =
   "W A S D run   Space jump   mouse look   left button fire   Escape leave";
// How long a message stays on the screen (milliseconds).
$ScenePlay::messageMs = 2500;

// ---- data blocks ------------------------------------------------------------------------

// A glowing shot: sparks trail behind it, the explosion of the scene
// (ui/sceneActors.cs) goes off where it hits.
datablock ProjectileData(SceneShotData)
{
   projectileShapeName = "art/scene/gem.dts";
   scale = "0.5 0.5 0.5";
   particleEmitter = SceneSparkEmitter;
   explosion = SceneBoomData;
   muzzleVelocity = 40;
   lifetime = 3000;
   hasLight = true;
   lightRadius = 3;
   lightColor = "1 0.7 0.3";
};

new GuiControlProfile(ScenePlayTextProfile)
{
   modal = false;
   opaque = false;
   fontType = "DejaVu Sans";
   fontSize = 16;
   fontColor = "255 255 255";
   justify = "center";
};

// ---- keys and mouse ---------------------------------------------------------------

function scenePlayKeys()
{
   if (isObject(ScenePlayKeys))
      return;
   new ActionMap(ScenePlayKeys);
   ScenePlayKeys.bind(keyboard, "w", scenePlayForward);
   ScenePlayKeys.bind(keyboard, "s", scenePlayBackward);
   ScenePlayKeys.bind(keyboard, "a", scenePlayLeft);
   ScenePlayKeys.bind(keyboard, "d", scenePlayRight);
   ScenePlayKeys.bind(keyboard, "space", scenePlayJump);
   ScenePlayKeys.bind(mouse, "xaxis", scenePlayYaw);
   ScenePlayKeys.bind(mouse, "yaxis", scenePlayPitch);
   ScenePlayKeys.bind(mouse, "button0", scenePlayFire);
}

// A key's value is 1 while it is held and 0 when it is let go.
function scenePlayForward(%value)
{
   $mvForwardAction = %value;
}

function scenePlayBackward(%value)
{
   $mvBackwardAction = %value;
}

function scenePlayLeft(%value)
{
   $mvLeftAction = %value;
}

function scenePlayRight(%value)
{
   $mvRightAction = %value;
}

// Trigger 2 is the player's jump: an odd count holds it.
function scenePlayJump(%value)
{
   if (%value != ($mvTriggerCount2 % 2))
      $mvTriggerCount2++;
}

// Pixels the mouse moved: right turns right, down looks down.
function scenePlayYaw(%value)
{
   $mvYaw += %value * $ScenePlay::lookPerPixel;
}

function scenePlayPitch(%value)
{
   $mvPitch += %value * $ScenePlay::lookPerPixel;
}

function scenePlayFire(%value)
{
   if (%value)
      commandToServer('ScenePlayFire');
}


// ---- the server's side ------------------------------------------------------------------

// What the view's centre, where the crosshair is, can meet: the ground,
// buildings, shapes and players.
$ScenePlay::aimMask = $TypeMasks::TerrainObjectType | $TypeMasks::InteriorObjectType |
                      $TypeMasks::ShapeBaseObjectType | $TypeMasks::StaticTSObjectType;
// What stops the third-person camera as it backs away from the runner.
$ScenePlay::cameraMask = $TypeMasks::TerrainObjectType | $TypeMasks::InteriorObjectType |
                         $TypeMasks::StaticTSObjectType;
// The runner's "cam" node (tools/makeDemoPlayer.cpp): where its third-person
// camera hangs before it backs away along the view.
$ScenePlay::cameraNode = "6 0 10";
// How far the crosshair looks.
$ScenePlay::aimReach = 500;

// The camera the client looks through: the runner's eye in first person;
// in third person the "cam" node, backed away along the view by the data
// block's camera distance up to what stands behind it.
function scenePlayCameraPoint(%client, %runner)
{
   if (%client.isFirstPerson())
      return %runner.getEyePoint();
   %hang = MatrixMulPoint(%runner.getTransform(), $ScenePlay::cameraNode);
   %data = %runner.getDataBlock();
   %back = VectorAdd(%hang, VectorScale(%runner.getEyeVector(), %data.cameraMinDist - %data.cameraMaxDist));
   %hit = containerRayCast(%hang, %back, $ScenePlay::cameraMask, %runner);
   return %hit ? getWords(%hit, 1, 3) : %back;
}

// Where the crosshair points: the first thing a ray from the camera through
// the view's centre meets, or the end of its reach.
function scenePlayAimPoint(%client, %runner)
{
   %from = scenePlayCameraPoint(%client, %runner);
   %to = VectorAdd(%from, VectorScale(%runner.getEyeVector(), $ScenePlay::aimReach));
   %hit = containerRayCast(%from, %to, $ScenePlay::aimMask, %runner);
   return %hit ? getWords(%hit, 1, 3) : %to;
}

// A shot from the runner's eye toward where the crosshair points; a point
// the runner has behind it (the camera sees ground between itself and the
// runner) leaves the shot to fly along the view.
function serverCmdScenePlayFire(%client)
{
   %runner = %client.getControlObject();
   if (%runner != SceneRunner.getId())
      return;
   %eye = %runner.getEyePoint();
   %view = %runner.getEyeVector();
   %aim = VectorSub(scenePlayAimPoint(%client, %runner), %eye);
   if (VectorDot(%aim, %view) > 0.5)
      %view = VectorNormalize(%aim);
   %shot = new Projectile()
   {
      dataBlock = SceneShotData;
      initialPosition = VectorAdd(%eye, VectorScale(%view, 0.5));
      initialVelocity = VectorScale(%view, SceneShotData.muzzleVelocity);
      sourceObject = %runner.getId();
      sourceSlot = 0;
   };
   SceneGroup.add(%shot);
   echo("Scene: the runner fires.");
}

function SceneShotData::onCollision(%data, %shot, %hit, %fade, %position, %normal)
{
   if (%hit != SceneSign.getId())
      return;
   echo("Scene: the sign is hit.");
   sceneAsk();
   scenePlayMessage("Hit! The sign asks a new question.");
}

// ---- play -------------------------------------------------------------------------------

function scenePlayMessage(%text)
{
   if (!isObject(ScenePlayMessage))
      return;
   cancel($ScenePlay::messageClear);
   ScenePlayMessage.setText(%text);
   $ScenePlay::messageClear = schedule($ScenePlay::messageMs, 0, "scenePlayMessage", "");
}

// A line of centred text across the view, %y from its top.
function scenePlayAddText(%name, %y)
{
   %text = new GuiTextCtrl(%name)
   {
      profile = ScenePlayTextProfile;
      horizSizing = "width";
      vertSizing = "top";
      position = "0 " @ %y;
      extent = "800 22";
   };
   SceneView.add(%text);
}

// The client controls the runner: the keys are pushed, the cursor is off
// and the mouse is held in the window, so that it turns the view.
function scenePlayStart()
{
   if (!sceneIsOpen() || !isObject(SceneRunner))
      return;
   scenePlayKeys();
   if (!isObject(ScenePlayHelp))
   {
      scenePlayAddText("ScenePlayHelp", 570);
      scenePlayAddText("ScenePlayMessage", 544);
      scenePlayAddCrosshair();
   }
   ScenePlayCrosshair.setVisible(true);
   ScenePlayHelp.setText($ScenePlay::helpText);
   $ScenePlay::playing = true;
   scenePlayGrab(true);
   echo("Scene: the runner is yours.");
}

function scenePlayGrab(%on)
{
   if (%on)
   {
      ScenePlayKeys.push();
      Canvas.cursorOff();
   }
   else
   {
      ScenePlayKeys.pop();
      Canvas.cursorOn();
   }
   lockMouse(%on);
}

// The crosshair at the view's centre, where a shot goes.
function scenePlayAddCrosshair()
{
   %size = 24;
   %view = SceneView.getExtent();
   %cross = new GuiBitmapCtrl(ScenePlayCrosshair)
   {
      profile = ScenePlayTextProfile;
      horizSizing = "center";
      vertSizing = "center";
      position = (getWord(%view, 0) - %size) / 2 SPC (getWord(%view, 1) - %size) / 2;
      extent = %size SPC %size;
      bitmap = "art/crosshair";
   };
   SceneView.add(%cross);
}

function scenePlayStop()
{
   if (!$ScenePlay::playing)
      return;
   $ScenePlay::playing = false;
   if (isObject(ScenePlayCrosshair))
      ScenePlayCrosshair.setVisible(false);
   scenePlayGrab(false);
   scenePlayMessage("");
}

package ScenePlay
{
   // With a display the runner is the player's instead of running its path.
   function sceneRun(%leg)
   {
      if ($Scene::headless)
         Parent::sceneRun(%leg);
      else if (%leg == 0)
         scenePlayStart();
   }

   function sceneStopMoves()
   {
      Parent::sceneStopMoves();
      $mvBackwardAction = 0;
      $mvLeftAction = 0;
      $mvRightAction = 0;
      $mvYaw = 0;
      $mvPitch = 0;
   }

   function sceneClose()
   {
      if (sceneIsOpen())
         scenePlayStop();
      Parent::sceneClose();
   }

   // The editor takes the mouse and the keys while it is open.
   function editorToggle(%down)
   {
      %playing = $ScenePlay::playing;
      if (%down && %playing && sceneIsOpen())
      {
         sceneStopMoves();
         scenePlayGrab(false);
      }
      Parent::editorToggle(%down);
      if (%down && %playing && sceneIsOpen())
         scenePlayGrab(true);
   }
};
activatePackage(ScenePlay);
