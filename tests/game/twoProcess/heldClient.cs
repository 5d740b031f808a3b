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

// A connection the server does not answer, lets fall silent or ends ends
// this program: it waits for the server's events, never for a span of time.
function GameConnection::onConnectRequestTimedOut(%this)
{
   echo("client gave up: no answer from the server");
   quit();
}

function GameConnection::onConnectionTimedOut(%this)
{
   echo("client gave up: the server fell silent");
   quit();
}

function GameConnection::onConnectionDropped(%this, %reason)
{
   echo("client gave up: dropped " @ %reason);
   quit();
}
