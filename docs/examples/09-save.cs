// Step 9: saving the mission and loading it again. MissionGroup.save writes
// every object of the group as the script that makes it; exec runs that
// script and the objects are back. Data blocks are not in the file: the
// game's scripts define them before the mission is loaded.
exec("04-trigger.cs");

function describeMission()
{
   %text = "";
   for (%i = 0; %i < MissionGroup.getCount(); %i++)
   {
      %obj = MissionGroup.getObject(%i);
      %text = %text @ %obj.getName() @ " " @ %obj.getClassName();
      // The sun is no object in space: it has no place.
      if (%obj.getClassName() !$= "Sun")
         %text = %text @ " at " @ %obj.getPosition() @ " scale " @ %obj.getScale();
      %text = %text @ "\n";
   }
   return %text;
}

echo("--- test begins ---");
%before = describeMission();
echo("saved: " @ MissionGroup.save("missions/myGame.mis"));
MissionGroup.delete();
echo("after delete: " @ isObject(MissionGroup) @ isObject(Hero) @ isObject(Gate));
exec("missions/myGame.mis");
echo("after exec: " @ MissionGroup.getCount() @ " objects, the same as before: " @ (describeMission() $= %before));
echo("hero: " @ Hero.getClassName() @ " of " @ Hero.getDataBlock().getName() @ ", gate: " @ Gate.polyhedron);
echo("--- test ends ---");

// The loaded mission plays as the one the scripts built: the runner walks
// into the gate again.
function saveShow()
{
   press(keyboard, "w", 1);
   waitUntil("$gatePassed", saveWalked);
}

function saveWalked()
{
   press(keyboard, "w", 0);
   waitUntil("Hero.getVelocity() $= \"0 0 0\"", saveDone);
}

function saveDone()
{
   savePicture("09-save");
   quit();
}

if (startedAs("09-save.cs"))
   startGame(saveShow);
