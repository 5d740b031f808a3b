// A server that kicks the client that asked, from that client's command, and
// a client that leaves from a command of its server: each connection is
// deleted inside the callback its own packet started, over a local pair in
// the running program. The program lives on and each end is an ordinary one.
echo("--- test begins ---");

function GameConnection::onConnect(%this)
{
   echo("server: connect");
}

function GameConnection::onConnectionAccepted(%this)
{
   echo("client: accepted");
}

function GameConnection::onDrop(%this, %reason)
{
   echo("server: drop " @ %reason);
   // A second delete of a connection already going does nothing.
   %this.delete("again");
}

function serverCmdKickMe(%client)
{
   echo("server: kicks " @ (%client == LocalClientConnection.getId()));
   %client.delete("kicked");
   echo("server: client gone " @ !isObject(%client));
}

function clientCmdLeave()
{
   echo("client: leaves");
   ServerConnection.delete("bye");
   echo("client: connection gone " @ !isObject(ServerConnection));
}

function step(%n)
{
   switch (%n)
   {
   case 0:
      new GameConnection(ServerConnection);
      echo("connect: \"" @ ServerConnection.connectLocal() @ "\"");
      commandToServer('KickMe');
   case 1:
      echo("after the kick: " @ isObject(LocalClientConnection));
      ServerConnection.delete();
      new GameConnection(ServerConnection);
      echo("connect: \"" @ ServerConnection.connectLocal() @ "\"");
      commandToClient(LocalClientConnection, 'Leave');
   case 2:
      echo("after leaving: " @ isObject(ServerConnection));
      LocalClientConnection.delete("done");
      echo("--- test ends ---");
      quit();
      return;
   }
   schedule(500, 0, "step", %n + 1);
}
step(0);
