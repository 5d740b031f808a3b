// Step 14: a bot opponent. An AIPlayer makes its own moves on the server: it
// walks between two points, turns to the runner and, while it sees it,
// holds its gun's trigger down. Its data block hears when it arrives and
// when the runner comes into and goes out of its sight.
exec("13-weapon.cs");

// The bot's own data block, a copy of the runner's that walks slower: its
// callbacks are the bot's alone.
datablock PlayerData(BotData : RunnerData) { maxForwardSpeed = 4; };

$botPoint[0] = "-14 32 0";
$botPoint[1] = "-10 38 0";

MissionGroup.add(new AIPlayer(Bot) { dataBlock = BotData; });
Bot.setTransform($botPoint[0] @ " 0 0 1 0");
Bot.mountImage(BlasterImage, 0);

// Once the game runs: it aims at the runner's chest (its position, the
// feet, and 1.2 up) and walks to the second point.
function startBot()
{
   Bot.setAimObject(Hero, "0 0 1.2");
   Bot.next = 1;
   Bot.setMoveDestination($botPoint[1]);
}

// Arrived (within its move tolerance, 0.25 by default, in x and y): the
// bot stops; the next point starts it again.
function BotData::onReachDestination(%data, %bot)
{
   echo("onReachDestination: " @ %bot.getName() @ " reached point " @ %bot.next);
   %bot.next = 1 - %bot.next;
   %bot.setMoveDestination($botPoint[%bot.next]);
}

// Nothing solid (terrain, buildings, static shapes) between its eye and the
// middle of the runner: it fires as long as that lasts. Both come only when
// the sight changes.
function BotData::onTargetEnterLOS(%data, %bot)
{
   echo("onTargetEnterLOS: " @ %bot.getName() @ " sees " @ %bot.getAimObject().getName());
   %bot.setImageTrigger(0, true);
}

function BotData::onTargetExitLOS(%data, %bot)
{
   %bot.setImageTrigger(0, false);
   echo("onTargetExitLOS: " @ %bot.getName() @ " lost sight, trigger " @ %bot.getImageTrigger(0));
}

// The bot tilts its head for a falling shot: up to the angle at which a
// projectile launched at getWeaponVel() and falling at 9.81 lands on its
// aim point (about 15 degrees above a point level with the muzzle). Its
// muzzle follows its head, so a straight bolt sent along getMuzzleVector
// flies over the runner: the bot's shots go from the muzzle straight to
// the aim point instead.
package BotAim
{
   function BlasterImage::onFire(%data, %obj, %slot)
   {
      if (%obj.getClassName() !$= "AIPlayer")
         return Parent::onFire(%data, %obj, %slot);
      %from = %obj.getMuzzlePoint(%slot);
      %line = VectorNormalize(VectorSub(%obj.getAimLocation(), %from));
      if ($botLob $= "")
         $botLob = mRadToDeg(mAsin(getWord(%obj.getMuzzleVector(%slot), 2)) - mAsin(getWord(%line, 2)));
      %shot = new Projectile()
      {
         dataBlock = %data.projectile;
         initialPosition = %from;
         initialVelocity = VectorScale(%line, %data.projectile.muzzleVelocity);
         sourceObject = %obj.getId();
         sourceSlot = %slot;
         shooter = %obj.getId();
      };
      MissionCleanup.add(%shot);
   }

   // The runner takes a tenth for each hit.
   function BlasterBolt::onCollision(%data, %shot, %hit, %fade, %position, %normal)
   {
      if (%hit == Hero.getId())
      {
         if (!$heroHit)
            echo("the bolt hit " @ %hit.getName() @ ", fired by " @ %shot.shooter.getName());
         $heroHit++;
         %hit.lastShooter = %shot.shooter;
         %hit.applyDamage(0.1);
         return;
      }
      Parent::onCollision(%data, %shot, %hit, %fade, %position, %normal);
   }
};
activatePackage(BotAim);

// ---- what this step shows ------------------------------------------------

function botShow()
{
   echo("--- test begins ---");
   startBot();
   echo("the bot: " @ Bot.getClassName() @ " aiming at " @ Bot.getAimObject().getName());
   waitUntil("$heroHit && Bot.next == 0", botHit);
}

function botHit()
{
   echo("the bot aims above the line to the hero by more than 10 degrees: " @ ($botLob > 10));
   echo("the hero's damage is above 0: " @ (Hero.getDamageLevel() > 0));
   savePicture("14-bot");
   // Behind the house: out of the bot's sight.
   Hero.setTransform("-18.6 56.6 0 0 0 1 0");
   waitUntil("!Bot.getImageTrigger(0)", botDone);
}

function botDone()
{
   echo("--- test ends ---");
   quit();
}

if (startedAs("14-bot.cs"))
   startGame(botShow);
