// The server half of the two-process connection test: takes connections on
// the port given after the script name, refuses a client that asks with
// "deny", drops its second client with a reason, and quits after that drop.
setNetPort($Game::argv2);
allowConnections(true);
echo("--- server ready ---");

function GameConnection::onConnectRequest(%this, %address, %first, %second)
{
   echo("request " @ %first @ " " @ %second);
   if (%first $= "deny")
      return "Go away";
   return "";
}

function GameConnection::onConnect(%this, %first, %second)
{
   $clients++;
   echo("onConnect " @ %first @ " " @ %second);
   if ($clients == 2)
      %this.schedule(500, "delete", "kicked by the server");
}

function GameConnection::onDrop(%this, %reason)
{
   echo("onDrop " @ %reason);
   if ($clients == 2)
      schedule(300, 0, "quit");
}
