// The steps of a key test run in a real window: xdotool runs one command at
// a time through the X server's test extension, and each step waits for
// what it checks to come true before the next one runs. A test defines
// $Test::xdotool and $Test::stepLimitMs and execs this file.

function report(%line)
{
   $Test::lines = $Test::lines @ %line @ "\n";
}

function finish()
{
   echo("--- test begins ---");
   echo(trim($Test::lines));
   echo("--- test ends ---");
   quit();
}

// The program with its arguments; runs step %next once it has ended.
function xdotool(%arguments, %next)
{
   $Test::afterTool = %next;
   if (!shellExecute($Test::xdotool, %arguments))
   {
      report("could not run " @ $Test::xdotool @ " " @ %arguments);
      finish();
   }
}

function onExecuteDone(%ended, %exitCode)
{
   if (!%ended || %exitCode != 0)
   {
      report("xdotool did not end well: " @ %ended @ " " @ %exitCode);
      finish();
      return;
   }
   call($Test::afterTool);
}

// Calls %check until it answers true, then %next; a step that never comes
// true ends the test with %failure.
function waitFor(%check, %next, %failure)
{
   $Test::stepStart = getRealTime();
   $Test::check = %check;
   $Test::next = %next;
   $Test::failure = %failure;
   poll();
}

function poll()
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
   schedule(16, 0, "poll");
}
