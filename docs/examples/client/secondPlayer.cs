// The second player's program for step 10: no world of its own, only a
// connection over UDP to the server of 10-network.cs, whose port it is
// given, in a folder with the same art:
//    KestrovaGames client/secondPlayer.cs 28000
// Its runner walks forward 2 units, then the program leaves the game. It
// has a window and a game view as in step 1; the keys of step 3 would
// steer the runner. A second program with a window on the same machine
// needs a runtime folder of its own (10-network.cs gives it one):
//    mkdir -m 700 second.run
//    XDG_RUNTIME_DIR=$PWD/second.run KestrovaGames client/secondPlayer.cs 28000

// Callbacks the engine makes that this program leaves empty: the window's
// mode changes, each data block and always-sent object received, the end.
function resetCanvas() {}
function onDataBlockObjectReceived(%index, %total) {}
function onGhostAlwaysStarted(%count) {}
function onGhostAlwaysObjectReceived() {}
function onExit() {}

$pref::Video::resolution = "480 360 32";
$pref::Video::fullScreen = false;
$pref::Net::PacketRateToClient = 32;
if (createCanvas("Second player"))
{
   new GuiControlProfile(GuiDefaultProfile) { fontType = "DejaVu Sans"; fontSize = 14; };
   new GameTSCtrl(View) { profile = GuiDefaultProfile; extent = "480 360"; };
   Canvas.setContent(View);
}
else
   echo("second player: no window, playing without one");

setNetPort(0);
new GameConnection(ServerConnection);
ServerConnection.connect("IP:127.0.0.1:" @ $Game::argv2);

function GameConnection::onConnectionError(%connection, %text)
{
   echo("connection error: " @ %text);
   quit();
}

function GameConnection::onConnectionDropped(%connection, %reason)
{
   echo("dropped: " @ %reason);
   quit();
}

// Waits for the control object, walks, leaves; gives up after 45 s.
function walk(%start, %from)
{
   // A connection that fails is deleted.
   if (!isObject(ServerConnection))
   {
      echo("could not connect");
      quit();
      return;
   }
   %runner = ServerConnection.getControlObject();
   if (%runner && %from $= "")
   {
      %from = %runner.getPosition();
      $mvForwardAction = 1;
   }
   if (%runner && VectorDist(%runner.getPosition(), %from) > 2.5 || getRealTime() - %start > 45000)
   {
      $mvForwardAction = 0;
      echo("walked from " @ %from @ " to " @ %runner.getPosition());
      // The last moves reach the server before the connection ends.
      schedule(1500, 0, leave);
      return;
   }
   schedule(50, 0, walk, %start, %from);
}

function leave()
{
   ServerConnection.delete("finished");
   quit();
}

walk(getRealTime(), "");
