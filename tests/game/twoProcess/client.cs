// The client half of the two-process connection test: connects to the
// server on 127.0.0.1 at the port given after the script name, leaves with
// "bye", is refused once, connects again and is dropped by the server.
setNetPort(0);
$step = 0;

function connectAs(%first)
{
   %connection = new GameConnection();
   %connection.setConnectArgs(%first, "beta");
   %connection.connect("IP:127.0.0.1:" @ $Game::argv2);
}

function GameConnection::onConnectionAccepted(%this)
{
   $step++;
   echo("accepted " @ $step);
   if ($step == 1)
      schedule(300, 0, "leaveAndAskAgain", %this);
}

// Leaves, then asks to come back under a name the server refuses: the
// second request follows the first connection's end, whatever the pace of
// either program.
function leaveAndAskAgain(%connection)
{
   %connection.delete("bye");
   connectAs("deny");
}

function GameConnection::onConnectRequestRejected(%this, %reason)
{
   echo("rejected " @ %reason);
   schedule(300, 0, "connectAs", "gamma");
}

function GameConnection::onConnectionDropped(%this, %reason)
{
   echo("dropped " @ %reason);
   schedule(300, 0, "quit");
}

function GameConnection::onConnectRequestTimedOut(%this)
{
   echo("timed out");
   quit();
}

function GameConnection::onConnectionTimedOut(%this)
{
   echo("client gave up: the server fell silent");
   quit();
}

connectAs("alpha");
