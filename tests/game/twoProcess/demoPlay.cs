// Plays session.dem back (see demoRecord.cs), then a missing file.
function demoPlaybackComplete()
{
   echo("playback complete");
   %missing = new GameConnection();
   echo("missing plays " @ %missing.playDemo("nothing.dem"));
   echo("missing connection left " @ isObject(%missing));
   quit();
}

$Client::MissionFile = "";
$player = new GameConnection();
echo("plays " @ $player.playDemo("session.dem"));
echo("playing " @ $player.isDemoPlaying());
echo("mission " @ $Client::MissionFile);
echo("fields " @ $player.demoLevel @ " " @ $player.demoscore);
%block = 3;
echo("description " @ %block.getClassName());
