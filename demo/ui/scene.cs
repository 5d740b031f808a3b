// The demo's 3D scene, server and client in this one program: a landscape
// of grassy domes around a valley (a terrain generated at the first
// opening), a sky with one cloud layer, the sun, a lake in the hollow and a
// sign whose block turns (the cyclic sequence "Spin" of art/scene/sign.dts)
// and whose board shows a question of topics/quickSums.xml. The client
// connects locally and flies a free camera along a short path by its own
// moves, shown in a game view. Escape returns to the start screen.
//
// The question screen opens this scene after a right answer; main.cs runs
// this file after ui/questionScreen.cs. Without a display the run saves the
// view as screenshots/scene.png once the flight is over.

$Scene::shotFile = "screenshots/scene.png";
$Scene::terrainFile = "art/scene/hills";

// Where the flight starts and where it ends: "x y z" and the turn about the
// upright axis (radians, to the right when positive).
$Scene::startPos = "-16 -84 30";
$Scene::startYaw = 0;
$Scene::endPos = "-5 12 10";
$Scene::endYaw = 0.27;
// The flight in legs of "milliseconds forward up turn", the move actions
// held for the leg (turn: radians per move, to the left when positive).
$Scene::legs = 3;
$Scene::leg[0] = "1200 1 -0.3 0";
$Scene::leg[1] = "900 1 -0.2 -0.01";
$Scene::leg[2] = "600 0.5 0 0";

// ---- data blocks ------------------------------------------------------------------------

datablock StaticShapeData(SceneSignData)
{
   shapeFile = "art/scene/sign.dts";
   // The board turns to face the camera; the question is drawn on its own
   // page, which the white text colour leaves as it is.
   billboardName = true;
   textColor = "1 1 1 1";
   textFont = "DejaVu Sans";
   textFontSize = 14;
   // Large enough to read the question from where the runner stops.
   bitmapTextScale = 1.2;
   mathMLProfile = "MathMLGuiProfile";
};

datablock CameraData(SceneCameraData)
{
   cameraDefaultFov = 90;
};

// ---- the world --------------------------------------------------------------------------

function sceneBuild()
{
   if (isObject(SceneGroup))
      return;
   // Four grassy domes around a flat valley crossing at the origin.
   if (!isFile($Scene::terrainFile @ ".ter"))
      makeTestTerrain($Scene::terrainFile, "art/scene/grass");

   new SimGroup(SceneGroup)
   {
      new TerrainBlock(SceneTerrain)
      {
         terrainFile = $Scene::terrainFile @ ".ter";
         squareSize = 8;
      };
      // Six sides, the environment map, then the cloud layer.
      new Sky(SceneSky)
      {
         materialList = "art/scene/sky.dml";
         visibleDistance = 900;
         fogDistance = 600;
         fogColor = "0.69 0.81 0.93 1";
         cloudHeightPer[0] = 0.3;
         cloudSpeed1 = 0.0005;
         windVelocity = "1 0.5 0";
      };
      new Sun(SceneSun)
      {
         azimuth = 220;
         elevation = 45;
         color = "0.75 0.72 0.62 1";
         ambient = "0.35 0.35 0.38 1";
      };
      // The lake fills the low ground east of the valley, 4 units deep.
      new WaterBlock(SceneLake)
      {
         position = "12 -300 0";
         scale = "400 700 4";
         surfaceTexture = "art/scene/water";
         minAlpha = 1;
         maxAlpha = 1;
         waveMagnitude = 0;
         envMapIntensity = 0;
      };
      new StaticShape(SceneSign)
      {
         dataBlock = SceneSignData;
         position = "0 30 0";
      };
      new Camera(SceneCamera)
      {
         dataBlock = SceneCameraData;
      };
   };
   SceneSign.playThread(0, "Spin");
   sceneBuildStructures();
   sceneBuildActors();
}

// A new question of the demo's topic on the sign's board.
function sceneAsk()
{
   if (!questionLoadBank())
      return;
   %seed = ItemBank.getQuestionSeed($Question::topicId, "-1", 4);
   if (%seed $= "")
   {
      echo("Scene: no question could be drawn.");
      return;
   }
   SceneSign.setBitmapNameText("[ibcode] " @ %seed, 0);
   echo("Scene: the sign asks question " @ getWord(strreplace(%seed, "|", " "), 0) @ ".");
}

// Terrain, sky, sun and water reach the client first, as ghost-always
// objects; a loading screen would count them here.
function onGhostAlwaysStarted(%count)
{
}

function onGhostAlwaysObjectReceived()
{
}

function GameConnection::onConnect(%client)
{
   %client.setControlObject(SceneCamera);
   %client.activateGhosting();
}

// ---- the view ---------------------------------------------------------------------------

new GameTSCtrl(SceneView)
{
   profile = GuiDefaultProfile;
   horizSizing = "width";
   vertSizing = "height";
   position = "0 0";
   extent = "800 600";

   // The game clock in the top left corner, green on a dark field.
   new GuiClockHud(SceneClock)
   {
      profile = GuiDefaultProfile;
      position = "10 10";
      extent = "80 24";
   };
};

function sceneIsOpen()
{
   return Canvas.getContent() == SceneView.getId();
}

// Opens the scene; %next is called once the flight is over (no display:
// after the picture is saved).
function sceneOpen(%next)
{
   if (sceneIsOpen())
      return;
   $Scene::next = %next;
   sceneBuild();
   sceneAsk();
   SceneCamera.setTransform($Scene::startPos @ " 0 0 1 " @ $Scene::startYaw);
   if (!isObject(ServerConnection))
   {
      new GameConnection(ServerConnection);
      ServerConnection.connectLocal();
   }
   if (!isObject(SceneKeys))
   {
      new ActionMap(SceneKeys);
      SceneKeys.bind(keyboard, "escape", sceneEscape);
      SceneKeys.bind(keyboard, "f11", editorToggle);
   }
   SceneKeys.push();
   Canvas.setContent(SceneView);
   echo("Scene opened.");
   sceneWaitForCamera(0);
}

// The flight starts once the client controls its copy of the camera.
function sceneWaitForCamera(%tries)
{
   if (!sceneIsOpen())
      return;
   if (!ServerConnection.getControlObject())
   {
      if (%tries < 200)
         $Scene::wait = schedule(50, 0, "sceneWaitForCamera", %tries + 1);
      else
         echo("Scene: the camera never reached the client.");
      return;
   }
   echo("Scene: the client flies the camera.");
   sceneFly(0);
}

// Each leg sets the client's move for a while.
function sceneFly(%leg)
{
   if (!sceneIsOpen())
      return;
   if (%leg >= $Scene::legs)
   {
      sceneLand();
      return;
   }
   %plan = $Scene::leg[%leg];
   $mvForwardAction = getWord(%plan, 1);
   $mvUpAction = getWord(%plan, 2) > 0 ? getWord(%plan, 2) : 0;
   $mvDownAction = getWord(%plan, 2) < 0 ? -getWord(%plan, 2) : 0;
   $mvYawLeftSpeed = getWord(%plan, 3);
   $Scene::flying = schedule(getWord(%plan, 0), 0, "sceneFly", %leg + 1);
}

// The end of the path is the same on every run: the server places the
// camera there once the moves stop.
function sceneLand()
{
   sceneStopMoves();
   SceneCamera.setTransform($Scene::endPos @ " 0 0 1 " @ $Scene::endYaw);
   echo("Scene: the camera landed at " @ SceneCamera.getPosition() @ ".");
   if ($Scene::headless)
      $Scene::shot = schedule(1500, 0, "sceneSave");
}

function sceneStopMoves()
{
   cancel($Scene::flying);
   $mvForwardAction = 0;
   $mvUpAction = 0;
   $mvDownAction = 0;
   $mvYawLeftSpeed = 0;
}

function sceneSave()
{
   Canvas.repaint();
   screenShot($Scene::shotFile, "PNG");
   if (isFile($Scene::shotFile))
      echo("Saved the 3D scene to " @ $Scene::shotFile @ ".");
   else
      echo("Could not save the 3D scene to " @ $Scene::shotFile @ ".");
   call($Scene::next);
}

function sceneClose()
{
   if (!sceneIsOpen())
      return;
   sceneStopMoves();
   cancel($Scene::wait);
   cancel($Scene::shot);
   SceneKeys.pop();
   Canvas.setContent(StartScreen);
   echo("Scene closed.");
}

function sceneEscape(%down)
{
   if (%down)
      sceneClose();
}

// ---- off-screen run ---------------------------------------------------------------

// Opens the scene, flies the path, saves the picture and calls %next.
function sceneTour(%next)
{
   $Scene::headless = true;
   sceneOpen(%next);
   if (!sceneIsOpen())
      call(%next);
}
