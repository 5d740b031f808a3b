// The client half of the two-process connection test: connects to the
// server on 127.0.0.1 at the port given after the script name, leaves with
// "bye", is refused once, connects again and is dropped by the server.
function giveUp()
{
   echo("client gave up");
   quit();
}
schedule(40000, 0, "giveUp");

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
      %this.schedule(300, "delete", "bye");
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

connectAs("alpha");
schedule(1500, 0, "connectAs", "deny");
