// Client half of the data-block download test: loads the server's data
// blocks, fetching the sound file it lacks, and reports what arrived.
setNetPort(0);
echo("sound here before: " @ isFile("sounds/beep.wav"));

function onDataBlockObjectReceived(%index, %total)
{
   echo("received " @ %index @ " of " @ %total);
}

// With "leave" the client leaves from the callback of the first piece of
// the file it fetches.
function onFileChunkReceived(%path, %received, %size)
{
   if ($Game::argv3 !$= "leave" || $left)
      return;
   $left = 1;
   echo("chunk " @ %received @ " of " @ %size);
   ServerConnection.delete("left while loading");
   echo("connection gone " @ !isObject(ServerConnection));
   schedule(300, 0, "quit");
}

function clientCmdFinish(%text, %word)
{
   echo("finish " @ detag(%text));
   echo("sound here after: " @ isFile("sounds/beep.wav"));
   // Names do not travel: the blocks hold the server's ids.
   %profile = 4;
   echo("profile " @ %profile.getClassName() @ " " @ %profile.filename);
   ServerConnection.delete("done");
   schedule(300, 0, "quit");
}

function GameConnection::onConnectionError(%this, %text)
{
   echo("connection error " @ %text);
   quit();
}

$connection = new GameConnection(ServerConnection);
$connection.connect("IP:127.0.0.1:" @ $Game::argv2);

exec("clientGivesUp.cs");
