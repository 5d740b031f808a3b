// The second player's program for step 11: no world of its own, only a
// connection over UDP to the server of 11-network.cs, whose port it is
// given, in a folder with the same art:
//    KestrovaGames client/secondPlayer.cs 28000
// Its runner walks forward until the server has seen it walk 2 units,
// then the program leaves the game. It has a window and a game view as in
// step 1; the keys of step 3 would steer the runner. A second program with a window on the same machine
// needs a runtime folder of its own (11-network.cs gives it one):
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

// Walks forward once it controls its runner, until the server, which has
// seen the runner walk 2 units, tells it to leave. Nothing here watches the
// clock: on a busy machine connecting, loading and walking take as long as
// they take, and a server that goes away ends the program through
// onConnectionDropped.
function walk()
{
   // A connection that fails is deleted.
   if (!isObject(ServerConnection))
   {
      echo("could not connect");
      quit();
      return;
   }
   %runner = ServerConnection.getControlObject();
   if (%runner)
   {
      $walkedFrom = %runner.getPosition();
      $mvForwardAction = 1;
      return;
   }
   schedule(50, 0, walk);
}

// The server's commandToClient(%client, 'Leave').
function clientCmdLeave()
{
   $mvForwardAction = 0;
   echo("walked from " @ $walkedFrom @ " to " @ ServerConnection.getControlObject().getPosition());
   ServerConnection.delete("finished");
   quit();
}

walk();
