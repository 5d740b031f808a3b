// The second client of the play test, over UDP: it reports what it sees
// when the server asks (playCheck.cs) and leaves.
exec("playCheck.cs");
$side = "remote";
setNetPort(0);

function GameConnection::onConnectionError(%this, %text)
{
   echo("connection error " @ %text);
   quit();
}

function leave()
{
   ServerConnection.delete("done");
   schedule(300, 0, "quit");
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
