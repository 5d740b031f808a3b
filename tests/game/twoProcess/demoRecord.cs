// Records a local session to session.dem for demoPlay.cs to play back.
datablock AudioDescription(RecordedDescription)
{
   volume = 0.25;
};

$Client::MissionFile = "missions/recorded.mis";
$connection = new GameConnection();
echo("connect " @ $connection.connectLocal());
$connection.demoLevel = 7;
$connection.DEMOscore = 42;
$connection.startRecording("session.dem");
echo("recording " @ $connection.isDemoRecording());

function finish()
{
   $connection.stopRecording();
   echo("recording " @ $connection.isDemoRecording());
   quit();
}
schedule(1500, 0, "finish");
