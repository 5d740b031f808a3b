// Step 10: a second player over UDP. The server opens a UDP port and
// accepts connections; every client that connects gets a runner of its
// own. Another program (on this machine or another) joins with
//    new GameConnection(ServerConnection);
//    ServerConnection.connect("IP:127.0.0.1:28000");
// (KestrovaGames runs one such client script per program: start a second
// program for the second player.) This script runs the server side and
// its own player over the local connection.
exec("03-player.cs");

// The server's port: the first free one from 28000 on.
for ($port = 28000; $port < 28100; $port++)
   if (setNetPort($port))
      break;
allowConnections(true);

// Each connecting client gets its own runner beside the hero.
function GameConnection::onConnect(%client)
{
   if (ClientGroup.getCount() == 1)
      %client.player = Hero;
   else
   {
      %client.player = new Player() { dataBlock = RunnerData; };
      MissionGroup.add(%client.player);
      %client.player.setTransform("-3 14 0 0 0 1 0.27");
   }
   %client.setControlObject(%client.player);
   %client.setFirstPerson(false);
   %client.activateGhosting();
   echo("client " @ ClientGroup.getCount() @ " joined and runs a " @ %client.player.getDataBlock().getName());
}

function GameConnection::onConnectionError(%client, %text)
{
   echo("connection error: " @ %text);
}

// ---- what this step shows ------------------------------------------------

function networkShow()
{
   echo("--- test begins ---");
   echo("the server listens on a UDP port: " @ ($port < 28100));
   echo("clients: " @ ClientGroup.getCount() @ ", the first controls the hero: " @
        (ClientGroup.getObject(0).getControlObject() == Hero.getId()));
   savePicture("10-network");
   echo("--- test ends ---");
   quit();
}

if ($Game::argv1 $= "10-network.cs")
   startGame(networkShow);
