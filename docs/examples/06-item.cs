// Step 6: an item to pick up. An Item is a shape the player collides with;
// the player's data block hears of it in onCollision (on the server) and
// the script decides what picking up means: here a count, and the item
// goes away.
exec("03-player.cs");

datablock ItemData(CoinData)
{
   shapeFile = "art/scene/gem.dts";
};

// On the runner's way, 5 units ahead; static items float where they are
// put, rotate ones turn.
MissionGroup.add(new Item(Coin)
{
   dataBlock = CoinData;
   position = "-4.67 16.82 0.5";
   static = true;
   rotate = true;
});

function RunnerData::onCollision(%data, %player, %obj, %vector, %speed)
{
   if (%obj.getClassName() !$= "Item")
      return;
   %player.coins++;
   echo("picked up " @ %obj.getName() @ ", coins: " @ %player.coins);
   %obj.delete();
}

// ---- what this step shows ------------------------------------------------

function itemShow()
{
   echo("--- test begins ---");
   echo("coin here: " @ isObject(Coin));
   press(keyboard, "w", 1);
   waitUntil("!isObject(Coin)", itemTaken);
}

function itemTaken()
{
   press(keyboard, "w", 0);
   echo("coin here: " @ isObject(Coin) @ ", the hero holds " @ Hero.coins);
   waitUntil("Hero.getVelocity() $= \"0 0 0\"", itemDone);
}

function itemDone()
{
   savePicture("06-item");
   echo("--- test ends ---");
   quit();
}

if (startedAs("06-item.cs"))
   startGame(itemShow);
