// Start-up script of the bundled demo: opens the window, shows that scripts,
// objects and scheduled calls run, then quits.

function onExit()
{
   echo("Demo finished.");
}

// The display device calls this after every mode change.
function resetCanvas()
{
}

function DemoCounter::tick(%this)
{
   %this.count++;
   echo("Tick " @ %this.count @ " at " @ getSimTime() @ " ms");
   if (%this.count < 3)
      %this.schedule(100, "tick");
   else
      quit();
}

$pref::Video::displayDevice = "OpenGL";
$pref::Video::allowOpenGL = true;
$pref::Video::resolution = "800 600 32";
$pref::Video::fullScreen = false;

echo("Kestrova Games demo: the engine is running.");
if (createCanvas("Kestrova Games"))
   echo("Window open at " @ $pref::Video::resolution);
else
   echo("createCanvas failed: another instance is running or no display device.");

new ScriptObject(Counter) { class = DemoCounter; count = 0; };
Counter.schedule(100, "tick");
