// The client of step 16's dedicated server: a window, a game view and a
// connection over UDP to the server's port, in a folder with the same art:
//    KestrovaGames client/joinServer.cs 28000
// (with the server's address in place of 127.0.0.1 on another machine).
// Its runner walks forward until the server has seen it walk 2 units and
// tells it to leave; it then saves the step's picture and quits. The keys
// of step 3 would steer the runner.

// Callbacks the engine makes that this program leaves empty: the window's
// mode changes, each data block and always-sent object received, the end.
function resetCanvas() {}
function onDataBlockObjectReceived(%index, %total) {}
function onGhostAlwaysStarted(%count) {}
function onGhostAlwaysObjectReceived() {}
function onExit() {}

$pref::Video::resolution = "480 360 32";
$pref::Video::fullScreen = false;
if (!createCanvas("Joined"))
{
   echo("no display device");
   quit();
}
new GuiControlProfile(GuiDefaultProfile) { fontType = "DejaVu Sans"; fontSize = 14; };
new GameTSCtrl(View) { profile = GuiDefaultProfile; extent = "480 360"; };
Canvas.setContent(View);

setNetPort(0);                          // any free port for the client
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

// Walks forward once it controls its runner. Nothing here watches the
// clock: connecting, loading and walking take as long as they take.
function walk()
{
   // A connection that fails is deleted.
   if (!isObject(ServerConnection))
   {
      echo("could not connect");
      quit();
      return;
   }
   if (ServerConnection.getControlObject())
   {
      $mvForwardAction = 1;
      return;
   }
   schedule(50, 0, walk);
}

// The server's commandToClient(%client, 'Leave').
function clientCmdLeave()
{
   $mvForwardAction = 0;
   screenShot("screenshots/16-server.png", "PNG");
   ServerConnection.delete("finished");
   quit();
}

walk();
