// Step 10: a second player over UDP. The server opens a UDP port and
// accepts connections; every client that connects gets a runner of its
// own. The second player is a second program, started here with
// shellExecute; on another machine it would be started by hand:
//    KestrovaGames client/secondPlayer.cs 28000
exec("03-player.cs");

// The second program plays on the real clock; so does the server here,
// or its runner would not keep pace with that program's moves.
$timeAdvance = 0;

// The server's port: the first free one from 28000 on.
for ($port = 28000; $port < 28100; $port++)
   if (setNetPort($port))
      break;
allowConnections(true);

// The player in this program (its address is "local") keeps the hero; a
// client from another program first gets the data blocks (it has only the
// art), then a runner of its own.
function GameConnection::onConnect(%client)
{
   if (%client.getAddress() $= "local")
   {
      %client.player = Hero;
      %client.setControlObject(Hero);
      %client.setFirstPerson(false);
      %client.activateGhosting();
      return;
   }
   %client.transmitDataBlocks(1);
}

function GameConnection::onDataBlocksDone(%client, %sequence)
{
   %client.player = new Player(Second) { dataBlock = RunnerData; };
   MissionGroup.add(%client.player);
   %client.player.setTransform("-3 14 0 0 0 1 0.27");
   %client.setControlObject(%client.player);
   %client.activateGhosting();
   $secondStart = %client.player.getPosition();
   $joined = ClientGroup.getCount();
}

function GameConnection::onDrop(%client, %reason)
{
   if (%client.player == Second.getId())
      $secondLeft = %reason;
}

// ---- what this step shows ------------------------------------------------
// The second program prints to the same terminal: what this one checks is
// printed once that program has ended.

function networkShow()
{
   if (!shellExecute($Game::argv0, "client/secondPlayer.cs " @ $port))
      echo("could not start the second player");
}

// %exitCode is how the second program ended: 0 when it quit normally.
function onExecuteDone(%success, %exitCode)
{
   echo("--- test begins ---");
   echo("the second program ended with: " @ %exitCode);
   echo("the server listened on a UDP port: " @ ($port < 28100));
   echo("clients while the second played: " @ $joined);
   echo("the second runner moved: " @ (isObject(Second) && VectorDist(Second.getPosition(), $secondStart) > 2));
   echo("the second player left: " @ $secondLeft);
   echo("the first still controls the hero: " @ (LocalClientConnection.getControlObject() == Hero.getId()));
   waitUntil("onClient(Second)", networkDone);
}

function networkDone()
{
   savePicture("10-network");
   echo("--- test ends ---");
   quit();
}

if ($Game::argv1 $= "10-network.cs")
   startGame(networkShow);
