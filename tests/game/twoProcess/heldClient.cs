// Client half of the held-block test: tells which block its copy of the
// crate runs on, then leaves.
setNetPort(0);

function clientCmdLook(%ghost)
{
   %crate = ServerConnection.resolveGhostID(%ghost);
   %block = %crate.getDataBlock();
   echo("client crate block " @ %block @ " " @ %block.getClassName());
   // Not from within the connection's own packet.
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

exec("clientGivesUp.cs");
