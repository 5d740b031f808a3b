// The guide's weapon, bot and pause (docs/examples/13-weapon.cs, 14-bot.cs
// and 15-pause.cs) used in a real window on an X server: xdotool clicks the
// left button (the gun's trigger) and the bot fires back, Escape opens the
// pause dialog, a click on Resume goes on, and after a second Escape a
// click on Quit calls quitGame. The events come in through SDL, the
// platform layer, the canvas and the action maps. The test runs in a copy
// of docs/examples and demo/art (tests/CMakeLists.txt).

$pref::Video::displayDevice = "OpenGL";
$pref::Video::allowOpenGL = true;
$Test::xdotool = "/usr/bin/xdotool";
$Test::stepLimitMs = 60000;

exec("keySteps.cs");

// "x y" in the window of the point %fraction across and down a control.
function pointIn(%control, %fx, %fy)
{
   %position = %control.getPosition();
   %extent = %control.getExtent();
   for (%parent = %control.getGroup(); isObject(%parent) && %parent != Canvas.getId(); %parent = %parent.getGroup())
      %position = VectorAdd(%position, %parent.getPosition());
   return mFloor(getWord(%position, 0) + getWord(%extent, 0) * %fx) SPC
          mFloor(getWord(%position, 1) + getWord(%extent, 1) * %fy);
}

function clickOn(%control, %next)
{
   xdotool("search --sync --name \"^My first game$\" mousemove --sync --window %1 " @ pointIn(%control, 0.5, 0.5) @
           " click 1", %next);
}

// While paused the game's schedules stand still, waitFor's among them: a
// step then waits by running xdotool's own sleep, whose end is heard
// whether the game runs or not.
function waitPaused(%check, %next, %failure)
{
   $Test::stepStart = getRealTime();
   $Test::check = %check;
   $Test::next = %next;
   $Test::failure = %failure;
   pollPaused();
}

function pollPaused()
{
   if (call($Test::check))
   {
      call($Test::next);
      return;
   }
   if (getRealTime() - $Test::stepStart > $Test::stepLimitMs)
   {
      report($Test::failure);
      finish();
      return;
   }
   xdotool("sleep 0.05", "pollPaused");
}

// ---- the steps ----------------------------------------------------------------------------

function focus()
{
   xdotool("search --sync --name \"^My first game$\" windowfocus --sync", "waitForGun");
}

function gunReady() { return Hero.getImageState(0) $= "Ready"; }

function waitForGun()
{
   waitFor("gunReady", "clickTrigger", "the gun never became ready");
}

function clickTrigger()
{
   xdotool("click 1", "waitForTarget");
}

function targetDestroyed() { return Target.isDestroyed(); }

function waitForTarget()
{
   waitFor("targetDestroyed", "startTheBot", "the click fired no shot that destroyed the target");
}

function startTheBot()
{
   report("click: the runner's gun destroyed the target, shot by " @ Target.lastShooter.getName());
   startBot();
   waitFor("heroWasHit", "pause", "the bot did not hit the runner");
}

function heroWasHit() { return $heroHit > 0; }

function pause()
{
   report("the bot saw the runner and hit it: damage " @ (Hero.getDamageLevel() > 0));
   xdotool("key Escape", "waitForPause");
}

function paused() { return PauseDialog.isAwake() && Canvas.isCursorOn(); }

function waitForPause()
{
   waitPaused("paused", "holdStill", "Escape: the pause dialog did not open");
}

function holdStill()
{
   report("Escape: paused, $timeAdvance " @ $timeAdvance @ ", $timeScale " @ $timeScale);
   mark();
   xdotool("sleep 1", "checkStill");
}

function checkStill()
{
   report("a second later the runner and the bot stood still: " @ stoodStill());
   clickOn(ResumeButton, "waitForResume");
}

function resumed() { return !PauseDialog.isAwake() && $timeAdvance == 32; }

function waitForResume()
{
   waitPaused("resumed", "runAgain", "the click on Resume did not resume");
}

function runAgain()
{
   report("clicked Resume: the dialog is closed, $timeAdvance " @ $timeAdvance);
   mark();
   waitFor("botWalked", "pauseAgain", "the game did not run again after Resume");
}

function botWalked() { return Bot.getPosition() !$= $markBot; }

function pauseAgain()
{
   report("the bot walks again");
   xdotool("key Escape", "waitForSecondPause");
}

function waitForSecondPause()
{
   waitPaused("paused", "clickQuit", "the second Escape did not pause");
}

function clickQuit()
{
   clickOn(QuitButton, "waitForQuit");
}

// Quit ends the program: here it only says so, and the test ends the
// program once xdotool has ended too.
package QuitReport
{
   function quitGame()
   {
      $Test::quitClicked = true;
   }
};

function quitClicked() { return $Test::quitClicked; }

function waitForQuit()
{
   waitPaused("quitClicked", "quitNow", "the click on Quit did not call quitGame");
}

function quitNow()
{
   report("clicked Quit: quitGame runs");
   finish();
}

// ---- the run ------------------------------------------------------------------------------

exec("15-pause.cs");
activatePackage(QuitReport);
startGame(focus);
