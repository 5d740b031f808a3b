// A game whose mission group is emptied with clear() before it quits: the
// terrain and the player stay registered with no group until the quit,
// which deletes them (the player's block sees the client, the terrain and
// the referee still there) and exits cleanly.
exec("clearedGame.cs");
echo("--- test begins ---");
function play()
{
   MissionGroup.clear();
   echo("cleared: members " @ MissionGroup.getCount() @ ", terrain " @ isObject(Terrain) @ " in group " @
        Terrain.getGroup() @ ", player " @ isObject(Runner) @ " in group " @ Runner.getGroup());
   quit();
}
