// A game whose RootGroup is emptied with clear() before it quits: the
// engine's own sets stay, the mission group, the client's connection and
// the referee stay registered with no group until the quit, which deletes
// them (the player's block sees the client, the terrain and the referee
// still there) and exits cleanly.
exec("clearedGame.cs");
echo("--- test begins ---");
function play()
{
   RootGroup.clear();
   echo("cleared: mission " @ isObject(MissionGroup) @ " in group " @ MissionGroup.getGroup() @
        ", connection " @ isObject(ServerConnection) @ " in group " @ ServerConnection.getGroup() @
        ", data blocks kept " @ (RunnerData.getGroup() == DataBlockGroup.getId()));
   quit();
}
