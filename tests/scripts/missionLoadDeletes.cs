// Missions whose objects delete a sibling or the mission group while the
// mission file runs, and a client whose load callbacks delete mission
// objects on the server while the ghost-always objects come in. Each load
// goes on with what is left and the program quits normally.
datablock StaticShapeData(BoxData) { shapeFile = "world/box.dts"; };
datablock StaticShapeData(SpoilerData) { shapeFile = "world/box.dts"; };
echo("--- test begins ---");

function SpoilerData::onAdd(%data, %shape)
{
   echo("load: " @ %shape.getName() @ " deletes " @ %shape.spoils);
   %shape.spoils.delete();
}

function alive(%names)
{
   %text = "";
   for (%i = 0; %i < getWordCount(%names); %i++)
      %text = %text @ " " @ getWord(%names, %i) @ ":" @ isObject(getWord(%names, %i));
   return %text;
}

echo("sibling mission: " @ exec("sibling.mis"));
echo("after it:" @ alive("MissionGroup MissionSun Crate Spoiler Crate2") @ " members " @ MissionGroup.getCount());
echo("group mission: " @ exec("group.mis") @ " ran to its end: " @ $afterGroup);
echo("after it:" @ alive("DoomedGroup Crate3 Spoiler2 Crate4 Inner Crate5"));
pathOnMissionLoadDone();
MissionGroup.delete();

// The client's load: the first ghost-always object's callback deletes a
// mission object, the list's end deletes the mission group.
function GameConnection::onConnect(%client)
{
   %client.activateGhosting();
}
function onGhostAlwaysStarted(%count)
{
   echo("client: loading starts");
}
function onGhostAlwaysObjectReceived()
{
   if ($received++ == 1)
   {
      echo("client: first object deletes Note and Area");
      Note.delete();
      Area.delete();
   }
}
function GameConnection::onGhostAlwaysObjectsReceived(%client)
{
   echo("client: loaded, deletes the mission group");
   MissionGroup.delete();
   pathOnMissionLoadDone();
   $loaded = true;
}

echo("client mission: " @ exec("client.mis"));
new GameConnection(ServerConnection);
ServerConnection.connectLocal();

// Packets go by the real clock: wait for the load up to 20 real seconds.
function waitForLoad(%start)
{
   if (!$loaded && getRealTime() - %start < 20000)
      return schedule(50, 0, waitForLoad, %start);
   echo("loaded: " @ ($loaded == true) @ alive("MissionGroup MissionSun Area Note") @ " objects received " @ $received);
   ServerConnection.delete();
   echo("--- test ends ---");
   quit();
}
waitForLoad(getRealTime());
