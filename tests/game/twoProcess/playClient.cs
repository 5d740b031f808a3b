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

exec("clientGivesUp.cs");
