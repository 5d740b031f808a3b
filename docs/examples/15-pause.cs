// Step 15: a pause. Escape opens a dialog with Resume and Quit, and the
// game stands still while it is open: the runner, the bot, its shots and
// every schedule. The game's time moves by $timeAdvance milliseconds a
// frame when that is not 0 (step 1 sets 32), and by the real time times
// $timeScale only when it is 0: setting $timeScale to 0 alone stops nothing
// under step 1's setting. The pause sets both to 0 and puts them back.
exec("14-bot.cs");

new GuiControlProfile(PauseBackProfile) { modal = true; };
new GuiControlProfile(PausePanelProfile)
{
   modal = true;
   opaque = true;
   fillColor = "30 34 48 230";
   border = 1;
   borderColor = "200 200 220 255";
   fontColor = "240 240 240 255";
   justify = "center";
};
new GuiControlProfile(PauseButtonProfile)
{
   modal = true;
   border = 1;
   fillColor = "60 66 90 255";
   fillColorHL = "230 190 60 255";
   borderColor = "200 200 220 255";
   borderColorHL = "255 255 255 255";
   fontColor = "240 240 240 255";
   fontColorHL = "20 20 20 255";
   justify = "center";
};

new GuiControl(PauseDialog)
{
   profile = PauseBackProfile;
   extent = "480 360";
   new GuiControl(PausePanel)
   {
      profile = PausePanelProfile;
      position = "170 100";
      extent = "140 130";
      new GuiTextCtrl() { profile = PausePanelProfile; position = "10 10"; extent = "120 20"; text = "Paused"; };
      new GuiButtonCtrl(ResumeButton) { profile = PauseButtonProfile; position = "30 46"; extent = "80 26"; text = "Resume"; command = "resumeGame();"; };
      new GuiButtonCtrl(QuitButton) { profile = PauseButtonProfile; position = "30 86"; extent = "80 26"; text = "Quit"; command = "quitGame();"; };
   };
};

new GuiCursor(ArrowCursor) { hotSpot = "0 0"; bitmapName = "art/arrow"; };
Canvas.setCursor(ArrowCursor);

// While paused the game's keys are off: the mouse's moves would pile up in
// $mvYaw and turn the runner at once on Resume. Escape resumes.
new ActionMap(PauseKeys);
PauseKeys.bind(keyboard, "escape", resumeKey);

function pauseGame(%val)
{
   if (!%val || PauseDialog.isAwake())
      return;
   $pausedAdvance = $timeAdvance;
   $pausedScale = $timeScale;
   $timeAdvance = 0;
   $timeScale = 0;
   PlayKeys.pop();
   PauseKeys.push();
   lockMouse(false);
   Canvas.cursorOn();
   Canvas.pushDialog(PauseDialog);
}

function resumeGame()
{
   Canvas.popDialog(PauseDialog);
   PauseKeys.pop();
   PlayKeys.push();
   $timeScale = $pausedScale;
   $timeAdvance = $pausedAdvance;
   Canvas.cursorOff();
   if (!isOffscreenDisplay())
      lockMouse(true);
}

function resumeKey(%val)
{
   if (%val)
      resumeGame();
}

function quitGame()
{
   quit();
}

// Escape pauses in place of step 3's leave; Quit leaves.
PlayKeys.bind(keyboard, "escape", pauseGame);

// ---- what this step shows ------------------------------------------------
// While paused nothing scheduled runs: the example waits a real second by
// running a program that sleeps (shellExecute); onExecuteDone comes when it
// ends, paused or not.

package PauseShow
{
   function onExecuteDone(%success, %exitCode)
   {
      call($afterSleep);
   }
};

function sleepThen(%then)
{
   $afterSleep = %then;
   if (!shellExecute("/bin/sleep", "1"))
      echo("could not run /bin/sleep");
}

// A count that a schedule raises every 100 ms of game time.
function countTicks()
{
   $ticks++;
   schedule(100, 0, countTicks);
}

// Where the game stands: the count, the runner and the bot.
function mark()
{
   $markTicks = $ticks;
   $markHero = Hero.getPosition();
   $markBot = Bot.getPosition();
}

function stoodStill()
{
   return $ticks == $markTicks && Hero.getPosition() $= $markHero && Bot.getPosition() $= $markBot;
}

function ranOn()
{
   return $ticks > $markTicks + 4 && Hero.getPosition() !$= $markHero && Bot.getPosition() !$= $markBot;
}

function pauseShow()
{
   echo("--- test begins ---");
   activatePackage(PauseShow);
   // The bot walks to its second point (without aiming: its sight and hits
   // would print at moments that vary).
   Bot.next = 1;
   Bot.setMoveDestination($botPoint[1]);
   countTicks();
   echo("escape calls " @ PlayKeys.getCommand(keyboard, "escape"));
   // Step 1's $timeAdvance = 32 with $timeScale = 0: the game runs on.
   $timeScale = 0;
   press(keyboard, "w", 1);
   mark();
   waitUntil("ranOn()", pauseScaleAlone);
}

function pauseScaleAlone()
{
   echo("$timeScale 0 under $timeAdvance 32: the game ran on: " @ ranOn());
   $timeScale = 1;
   pauseAndWait(pauseResumed);
}

// Escape, a real second, Resume.
function pauseAndWait(%then)
{
   $afterResume = %then;
   press(keyboard, "escape", 1);
   press(keyboard, "escape", 0);
   echo("paused: dialog " @ PauseDialog.isAwake() @ ", pointer " @ Canvas.isCursorOn() @
        ", $timeAdvance " @ $timeAdvance @ ", $timeScale " @ $timeScale);
   mark();
   sleepThen(pausedSecond);
}

function pausedSecond()
{
   echo("a real second later the game stood still: " @ stoodStill());
   ResumeButton.performClick();
   echo("resumed: dialog " @ PauseDialog.isAwake() @ ", $timeAdvance " @ $timeAdvance @ ", $timeScale " @ $timeScale);
   waitUntil("ranOn()", $afterResume);
}

function pauseResumed()
{
   echo("the game runs again: " @ ranOn());
   // The same on the real clock.
   $timeAdvance = 0;
   pauseAndWait(pauseResumedReal);
}

function pauseResumedReal()
{
   echo("the game runs again: " @ ranOn());
   press(keyboard, "w", 0);
   press(keyboard, "escape", 1);
   press(keyboard, "escape", 0);
   savePicture("15-pause");
   echo("--- test ends ---");
   QuitButton.performClick();
}

if (startedAs("15-pause.cs"))
   startGame(pauseShow);
