// Server half of the control-object test: after the data blocks, the
// client controls Eye, whose state checksum is 0 like that of a client
// without a control object; on the client's request it switches to Other.
function giveUp()
{
   echo("server gave up");
   quit();
}
schedule(40000, 0, "giveUp");

datablock ShapeBaseData(EyeData)
{
   cameraDefaultFov = 90;
};
new ShapeBase(Eye) { dataBlock = EyeData; };
new ShapeBase(Other) { dataBlock = EyeData; };

setNetPort($Game::argv2);
allowConnections(true);
echo("--- server ready ---");

function GameConnection::onConnect(%this)
{
   %this.transmitDataBlocks(1);
}

function GameConnection::onDataBlocksDone(%this, %sequence)
{
   %this.setControlObject(Eye);
   %this.activateGhosting();
   %this.schedule(1000, "check", "eye", Eye);
}

function GameConnection::check(%this, %step, %object)
{
   commandToClient(%this, 'Check', %step, %this.getGhostID(%object));
}

function serverCmdSwitch(%client)
{
   %client.setControlObject(Other);
   %client.schedule(1000, "check", "other", Other);
}

function GameConnection::onDrop(%this, %reason)
{
   echo("onDrop " @ %reason);
   schedule(300, 0, "quit");
}
