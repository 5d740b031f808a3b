// Server half of the data-block download test: its data blocks name a sound
// file only this side has; once the client has loaded them all it is told
// to finish.
datablock AudioDescription(TransferDescription)
{
   volume = 0.5;
};

datablock AudioProfile(TransferSound)
{
   filename = "sounds/beep.wav";
   description = TransferDescription;
};

// With "broken" a third block names a file no side has.
if ($Game::argv3 $= "broken")
{
   datablock AudioProfile(MissingSound)
   {
      filename = "sounds/none.wav";
      description = TransferDescription;
   };
}

setNetPort($Game::argv2);
allowConnections(true);
echo("--- server ready ---");

function GameConnection::onConnect(%this)
{
   %this.transmitDataBlocks(7);
}

function GameConnection::onDataBlocksDone(%this, %sequence)
{
   echo("data blocks done " @ %sequence);
   commandToClient(%this, 'Finish', 'all %1 loaded', "blocks");
}

function GameConnection::onDrop(%this, %reason)
{
   echo("onDrop " @ %reason);
   schedule(300, 0, "quit");
}
