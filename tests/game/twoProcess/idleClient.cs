// Client half of the idle test, over UDP: it draws the server's still
// player and idle AI player (a ghost is moved by its last move only while it
// is drawn) and, for 10 s of game time, compares where its ghosts stand with
// where the server holds them. While it watches, every frame moves the game
// on by 100 ms, so the game's clock runs far ahead of the real one.
$pref::Video::resolution = "480 360 32";
$pref::Video::fullScreen = false;
if (!createCanvas("Idle players"))
{
   echo("no display device");
   quit();
}
new GuiControlProfile(GuiDefaultProfile);
Canvas.setContent(new GameTSCtrl(View) { extent = "480 360"; });
setNetPort(0);

function GameConnection::onConnectionError(%this, %text)
{
   echo("connection error " @ %text);
   quit();
}

function clientCmdWatch(%still, %stillAt, %idle, %idleAt)
{
   $still = ServerConnection.resolveGhostID(%still);
   $idle = ServerConnection.resolveGhostID(%idle);
   $stillAt = %stillAt;
   $idleAt = %idleAt;
   $stillOff = 0;
   $idleOff = 0;
   $samples = 0;
   $timeAdvance = 100;
   $start = getSimTime();
   echo("watching " @ ($still != 0) @ " " @ ($idle != 0));
   sample();
}

// The largest distance seen, every 100 ms of game time.
function sample()
{
   %off = $still ? VectorDist($still.getPosition(), $stillAt) : 1000;
   if (%off > $stillOff)
      $stillOff = %off;
   %off = $idle ? VectorDist($idle.getPosition(), $idleAt) : 1000;
   if (%off > $idleOff)
      $idleOff = %off;
   $samples++;
   if (getSimTime() - $start < 10000)
      return schedule(100, 0, "sample");
   echo("samples " @ $samples);
   echo("still off " @ $stillOff);
   echo("idle off " @ $idleOff);
   // The connection ends once the server has answered: its report is in.
   commandToServer('Watched');
}

// Leaves from an event of its own, not from inside the command's delivery.
function clientCmdReported()
{
   schedule(0, 0, "leave");
}

function leave()
{
   ServerConnection.delete("done");
   schedule(300, 0, "quit");
}

new GameConnection(ServerConnection);
ServerConnection.connect("IP:127.0.0.1:" @ $Game::argv2);

exec("clientGivesUp.cs");
