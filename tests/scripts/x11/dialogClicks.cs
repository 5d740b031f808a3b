// The guide's options dialog (docs/examples/12-dialog.cs) used in a real
// window on an X server: xdotool presses O, moves the pointer onto a row of
// the difficulty list and clicks it, then clicks Close, through the X
// server's test extension; the events come in through SDL, the platform
// layer and the canvas's hit test. The test runs in a copy of docs/examples
// and demo/art (tests/CMakeLists.txt) and prints what each click did.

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

function click(%point, %next)
{
   xdotool("search --sync --name \"^My first game$\" mousemove --sync --window %1 " @ %point @ " click 1", %next);
}

// ---- the steps ----------------------------------------------------------------------------

function focusAndOpen()
{
   xdotool("search --sync --name \"^My first game$\" windowfocus --sync key o", "waitForDialog");
}

function dialogOpen() { return OptionsDialog.isAwake() && Canvas.isCursorOn(); }

function waitForDialog()
{
   waitFor("dialogOpen", "clickHard", "O: the dialog did not open");
}

// The third of three rows.
function clickHard()
{
   report("O: the dialog is open, difficulty " @ $difficulty);
   click(pointIn(DifficultyList, 0.5, 5 / 6), "waitForHard");
}

function hardChosen() { return $difficulty $= "Hard"; }

function waitForHard()
{
   waitFor("hardChosen", "clickEasy", "the click on Hard did not select it");
}

function clickEasy()
{
   report("clicked Hard: difficulty " @ $difficulty @ ", selected row " @ DifficultyList.getSelectedId());
   click(pointIn(DifficultyList, 0.5, 1 / 6), "waitForEasy");
}

function easyChosen() { return $difficulty $= "Easy"; }

function waitForEasy()
{
   waitFor("easyChosen", "clickClose", "the click on Easy did not select it");
}

function clickClose()
{
   report("clicked Easy: difficulty " @ $difficulty @ ", selected row " @ DifficultyList.getSelectedId());
   click(pointIn(CloseButton, 0.5, 0.5), "waitForClose");
}

function dialogClosed() { return !OptionsDialog.isAwake() && !Canvas.isCursorOn(); }

function waitForClose()
{
   waitFor("dialogClosed", "done", "the click on Close did not close the dialog");
}

function done()
{
   report("clicked Close: the dialog is closed and the pointer off, difficulty " @ $difficulty);
   finish();
}

// ---- the run ------------------------------------------------------------------------------

exec("12-dialog.cs");
startGame(focusAndOpen);
