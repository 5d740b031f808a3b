// Client half of the mission-reload test: lists its ghosts when the server
// asks, as "<phase> ghost ..." lines, and leaves after the second list.
function giveUp()
{
   echo("client gave up");
   quit();
}
schedule(40000, 0, "giveUp");

setNetPort(0);

exec("reloadDescribe.cs");

function clientCmdList(%phase)
{
   // The connection also holds the data blocks the server sent.
   for (%i = 0; %i < ServerConnection.getCount(); %i++)
   {
      %object = ServerConnection.getObject(%i);
      %class = %object.getClassName();
      if (strlen(%class) < 4 || getSubStr(%class, strlen(%class) - 4, 4) !$= "Data")
         echo(%phase @ " ghost " @ describe(%object));
   }
   commandToServer('Listed', %phase);
   // Not from within the connection's own packet.
   if (%phase $= "playing")
      schedule(0, 0, "leave");
}

function leave()
{
   ServerConnection.delete("done");
   schedule(300, 0, "quit");
}

function GameConnection::onConnectionError(%this, %text)
{
   echo("connection error " @ %text);
   quit();
}

new GameConnection(ServerConnection);
ServerConnection.connect("IP:127.0.0.1:" @ $Game::argv2);
