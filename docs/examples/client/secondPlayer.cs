// The second player's program for step 10: no world of its own, only a
// connection to the server of 10-network.cs, given its port:
//    KestrovaGames client/secondPlayer.cs 28000
setNetPort(0);
new GameConnection(ServerConnection);
ServerConnection.connect("IP:127.0.0.1:" @ $Game::argv2);

function GameConnection::onConnectionError(%connection, %text)
{
   echo("connection error: " @ %text);
   quit();
}
