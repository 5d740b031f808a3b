// Step 11: a second player over UDP. The server opens a UDP port and
// accepts connections; every client that connects gets a runner of its
// own. The second player is a second program, started here with
// shellExecute; by hand (on this machine with a runtime folder of its own,
// see startSecondPlayer below), or on another machine, with the server's
// port:
//    KestrovaGames client/secondPlayer.cs 28000
exec("03-player.cs");

// The second program sends its moves by the real clock, and the server runs
// a client's moves only as fast as its own ticks come, dropping those beyond
// that. With $timeAdvance a server whose frames take longer than 32 ms runs
// behind the real clock and would drop some of them: this one runs on the
// real clock too.
$timeAdvance = 0;

// The server's port: the one named after the script on the command line
// (KestrovaGames 11-network.cs 28005), else the first free one from 28000
// on. Each port that is taken prints "Unable to initialize UDP - error 5"
// (the socket could not be bound) before the next is tried.
$listening = false;
if ($Game::argc > 2)
{
   $port = $Game::argv2;
   $listening = setNetPort($port);
}
for ($next = 28000; !$listening && $next < 28100; $next++)
{
   $port = $next;
   $listening = setNetPort($port);
}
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
   watchSecond(%client);
}

// Once the second runner has walked 2 units here on the server, its program
// is told to leave (clientCmdLeave in client/secondPlayer.cs). Its moves
// come when they come: this waits on the runner, not on the clock.
function watchSecond(%client)
{
   if (!isObject(%client) || !isObject(Second))
      return;
   if (VectorDist(Second.getPosition(), $secondStart) > 2)
      commandToClient(%client, 'Leave');
   else
      schedule(100, 0, watchSecond, %client);
}

// Runs for every client that leaves, the local one too when the program
// quits (its runner may be gone by then).
function GameConnection::onDrop(%client, %reason)
{
   if (%client.getAddress() !$= "local")
      $secondLeft = %reason;
}

// ---- what this step shows ------------------------------------------------
// The second program prints to the same terminal: what this one checks is
// printed once that program has ended.

// The second program gets a runtime folder of its own, secondPlayer.run: a
// program with a window takes the user's single-instance lock in its
// runtime folder, and this program holds the lock in the usual one.
function startSecondPlayer()
{
   %runtime = "secondPlayer.run";
   %note = new FileObject();
   %made = %note.openForWrite(%runtime @ "/README");
   if (%made)
      %note.writeLine("The runtime folder of client/secondPlayer.cs when 11-network.cs starts it.");
   %note.close();
   %note.delete();
   return %made && shellExecute("/usr/bin/env", "XDG_RUNTIME_DIR=" @ %runtime @ " " @ $Game::argv0 @
                                " client/secondPlayer.cs " @ $port);
}

function networkShow()
{
   if (!startSecondPlayer())
      echo("could not start the second player");
}

// %exitCode is how the second program ended: 0 when it quit normally.
function onExecuteDone(%success, %exitCode)
{
   echo("--- test begins ---");
   echo("the second program ended with: " @ %exitCode);
   echo("the server listened on a UDP port: " @ $listening);
   echo("clients while the second played: " @ $joined);
   echo("the second runner moved: " @ (isObject(Second) && VectorDist(Second.getPosition(), $secondStart) > 2));
   echo("the second player left: " @ $secondLeft);
   echo("the first still controls the hero: " @ (LocalClientConnection.getControlObject() == Hero.getId()));
   waitUntil("onClient(Second)", networkDone);
}

function networkDone()
{
   savePicture("11-network");
   echo("--- test ends ---");
   quit();
}

if (startedAs("11-network.cs"))
   startGame(networkShow);
