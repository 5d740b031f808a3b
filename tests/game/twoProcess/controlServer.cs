// Server half of the control-object test: after the data blocks, the
// client controls Eye, whose state checksum is 0 like that of a client
// without a control object; on the client's request it switches to Other.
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
   %this.check("eye", Eye);
}

// Asks the client once it has acknowledged the object's ghost (its id is -1
// until then), however long that takes.
function GameConnection::check(%this, %step, %object)
{
   if (%this.getGhostID(%object) < 0)
      return %this.schedule(100, "check", %step, %object);
   commandToClient(%this, 'Check', %step, %this.getGhostID(%object));
}

function serverCmdSwitch(%client)
{
   %client.setControlObject(Other);
   %client.check("other", Other);
}

function GameConnection::onDrop(%this, %reason)
{
   echo("onDrop " @ %reason);
   schedule(300, 0, "quit");
}
