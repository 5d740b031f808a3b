// Client half of the mission-reload test: once its ghosts are what the
// server listed, lists them as "<phase> ghost ..." lines, and leaves after
// the second list.
setNetPort(0);

exec("reloadDescribe.cs");

// The server's lines of a phase, in the order they came.
function clientCmdExpect(%phase, %line)
{
   $Reload::expected[%phase, $Reload::expectedCount[%phase] + 0] = %line;
   $Reload::expectedCount[%phase]++;
}

// The lines of the ghosts the client holds now (the connection also holds
// the data blocks the server sent), as $Reload::ghost0.. and their count.
function gatherGhosts()
{
   %count = 0;
   for (%i = 0; %i < ServerConnection.getCount(); %i++)
   {
      %object = ServerConnection.getObject(%i);
      %class = %object.getClassName();
      if (strlen(%class) < 4 || getSubStr(%class, strlen(%class) - 4, 4) !$= "Data")
      {
         $Reload::ghost[%count] = describe(%object);
         %count++;
      }
   }
   $Reload::ghostCount = %count;
}

function ghostLinesOf(%line)
{
   %found = 0;
   for (%i = 0; %i < $Reload::ghostCount; %i++)
      if ($Reload::ghost[%i] $= %line)
         %found++;
   return %found;
}

function expectedLinesOf(%phase, %line)
{
   %found = 0;
   for (%i = 0; %i < $Reload::expectedCount[%phase]; %i++)
      if ($Reload::expected[%phase, %i] $= %line)
         %found++;
   return %found;
}

// True once the ghosts are the server's lines, each as often.
function ghostsMatch(%phase)
{
   gatherGhosts();
   %count = $Reload::expectedCount[%phase];
   if ($Reload::ghostCount != %count)
      return false;
   for (%i = 0; %i < %count; %i++)
   {
      %line = $Reload::expected[%phase, %i];
      if (ghostLinesOf(%line) != expectedLinesOf(%phase, %line))
         return false;
   }
   return true;
}

// Ghosts come and go by packets: the list waits until they match.
function clientCmdList(%phase)
{
   listWhenReady(%phase);
}

function listWhenReady(%phase)
{
   if (!ghostsMatch(%phase))
   {
      schedule(32, 0, "listWhenReady", %phase);
      return;
   }
   for (%i = 0; %i < $Reload::ghostCount; %i++)
      echo(%phase @ " ghost " @ $Reload::ghost[%i]);
   commandToServer('Listed', %phase);
   // Not from within the connection's own packet.
   if (%phase $= "playing")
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
