// Server half of the held-block test: the crate's block is deleted while the
// crate stands on it and a new block of the same name is declared; the
// client that joins afterwards is sent the old block and ghosts the crate
// on it.
datablock StaticShapeData(BoxData)
{
   shapeFile = "world/box.dts";
};
new StaticShape(Crate) { dataBlock = BoxData; position = "0 10 40"; };
Crate.setScopeAlways();
$oldBlock = Crate.getDataBlock();
BoxData.delete();
datablock StaticShapeData(BoxData)
{
   shapeFile = "world/box.dts";
   mass = 9;
};
echo("server old block " @ $oldBlock @ " found " @ isObject($oldBlock) @ " new block " @
     (BoxData.getId() != $oldBlock) @ " crate block " @ Crate.getDataBlock());

setNetPort($Game::argv2);
allowConnections(true);
echo("--- server ready ---");

function GameConnection::onConnect(%this)
{
   %this.transmitDataBlocks(1);
}

function GameConnection::onDataBlocksDone(%this, %sequence)
{
   %this.activateGhosting();
   %this.check();
}

function GameConnection::check(%this)
{
   if (%this.getGhostID(Crate) == -1)
   {
      %this.schedule(32, "check");
      return;
   }
   commandToClient(%this, 'Look', %this.getGhostID(Crate));
}

function GameConnection::onDrop(%this, %reason)
{
   echo("onDrop " @ %reason);
   schedule(300, 0, "quit");
}
