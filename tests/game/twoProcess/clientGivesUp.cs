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
