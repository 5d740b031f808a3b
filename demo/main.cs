// Start-up script of the bundled demo: opens the window and shows the start
// screen of ui/startScreen.cs (bitmap buttons with captions and icons laid
// out with sizing modes, a footer line of text, the project's arrow cursor,
// tooltips and a MathML formula). A right answer on the question screen
// that Play opens leads to the 3D scene of ui/scene.cs, where the keys and
// the mouse steer the runner (ui/scenePlay.cs).
//
// Without a display the window is drawn off screen: the demo then runs for a
// few seconds, saves the last frame as a picture and quits.

function onExit()
{
   echo("Demo finished.");
}

// The display device calls this after every mode change.
function resetCanvas()
{
   if (isObject(Canvas))
      Canvas.repaint();
}

$pref::Video::displayDevice = "OpenGL";
$pref::Video::allowOpenGL = true;
$pref::Video::resolution = "800 600 32";
$pref::Video::fullScreen = false;

echo("Kestrova Games demo: the engine is running.");
if (createCanvas("Kestrova Games"))
{
   exec("ui/startScreen.cs");
   exec("ui/optionsScreen.cs");
   exec("ui/questionScreen.cs");
   exec("ui/scene.cs");
   exec("ui/sceneStructures.cs");
   exec("ui/editor.cs");
   exec("ui/sceneActors.cs");
   exec("ui/scenePlay.cs");
   // The splash comes first and starts the start screen when it ends.
   exec("ui/splashScreen.cs");
   splashStart(isOffscreenDisplay());
}
else
{
   echo("createCanvas failed: another instance is running or no display device.");
   quit();
}
