// Step 13: a weapon. The runner carries a gun: a ShapeBaseImageData, its
// shape and a state machine, mounted on the runner's "mount0" node. The
// left mouse button presses the image's trigger through the move's
// trigger 0; the image's "Fire" state calls its script, which launches the
// projectile; the projectile's onCollision does the damage.
exec("05-projectile.cs");

// The gun's bolt: slower than step 5's, so that it flies more than the 7
// ticks after which the engine forgets the shooter (sourceObject reads 0).
datablock ProjectileData(BlasterBolt)
{
   // Drawn as a small gem, flying nose first.
   projectileShapeName = "art/scene/gem.dts";
   scale = "0.3 0.3 0.3";
   explosion = Burst;
   muzzleVelocity = 20;
   velInheritFactor = 0;
   isBallistic = false;
   lifetime = 3000;
   fadeDelay = 3000;
};

// The gun: art/scene/gun.dts (tools/makeDemoPlayer.cpp) has its grip at its
// origin, which sits on the runner's mount node, and a node "muzzlePoint" at
// the barrel's end, where the shots start.
datablock ShapeBaseImageData(BlasterImage)
{
   shapeFile = "art/scene/gun.dts";
   mountPoint = 0;                          // the shape's node "mount0"
   projectile = BlasterBolt;

   // The states: a new image starts in state 0. "Ready" waits for the
   // trigger; "Fire" calls onFire and holds for a quarter of a second, then
   // goes back to "Ready", which fires again at once while the trigger is
   // still down.
   stateName[0] = "Activate";
   stateTimeoutValue[0] = 0.5;
   stateTransitionOnTimeout[0] = "Ready";

   stateName[1] = "Ready";
   stateTransitionOnTriggerDown[1] = "Fire";

   stateName[2] = "Fire";
   stateFire[2] = true;
   stateScript[2] = "onFire";
   stateTimeoutValue[2] = 0.25;
   stateTransitionOnTimeout[2] = "Ready";
};

// Runs on the server as the image enters "Fire", with the carrier and the
// image's slot. The shot leaves the muzzle along the muzzle's direction,
// which for a player follows where its head looks.
function BlasterImage::onFire(%data, %obj, %slot)
{
   %shot = new Projectile()
   {
      dataBlock = %data.projectile;
      initialPosition = %obj.getMuzzlePoint(%slot);
      initialVelocity = VectorScale(%obj.getMuzzleVector(%slot), %data.projectile.muzzleVelocity);
      sourceObject = %obj.getId();
      sourceSlot = %slot;
      // The engine clears sourceObject once the shot has flown 7 ticks
      // (224 ms; from then on it can hit its shooter): a game that credits
      // the shooter keeps it in a field of its own.
      shooter = %obj.getId();
   };
   MissionCleanup.add(%shot);
   echo("onFire: " @ %obj.getName() @ " fired, sourceObject is the shooter: " @ (%shot.sourceObject == %obj.getId()));
}

function BlasterBolt::onCollision(%data, %shot, %hit, %fade, %position, %normal)
{
   if (!(%hit.getType() & $TypeMasks::ShapeBaseObjectType))
      return;
   echo("the bolt hit " @ %hit.getName() @ ", fired by " @ %shot.shooter.getName() @ "; sourceObject now reads " @ %shot.sourceObject);
   %hit.lastShooter = %shot.shooter;
   %hit.applyDamage(1);
}

// The runner carries the gun in slot 0 (slots 0 to 3).
Hero.mountImage(BlasterImage, 0);

// ---- the client's side ----------------------------------------------------

// Trigger 0 of the move presses the trigger of the image in slot 0: odd
// while the button is down. The button now pulls the trigger in place of
// step 5's fire (a button or key has one function in a map, and a function
// one button or key: binding pullTrigger to a key as well would take it off
// the button).
function pullTrigger(%val) { $mvTriggerCount0++; }
PlayKeys.bind(mouse, "button0", pullTrigger);

// ---- what this step shows ------------------------------------------------

function weaponShow()
{
   echo("--- test begins ---");
   echo("the left button calls " @ PlayKeys.getCommand(mouse, "button0"));
   echo("slot 0 holds " @ Hero.getMountedImage(0).getName());
   waitUntil("Hero.getImageState(0) $= \"Ready\"", weaponReady);
}

function weaponReady()
{
   echo("image state: " @ Hero.getImageState(0));
   press(mouse, "button0", 1);
   press(mouse, "button0", 0);
   waitUntil("Target.isDestroyed()", weaponHit);
}

function weaponHit()
{
   echo("target: " @ Target.getDamageState() @ ", last shooter " @ Target.lastShooter.getName());
   schedule(150, 0, weaponDone);
}

function weaponDone()
{
   savePicture("13-weapon");
   echo("--- test ends ---");
   quit();
}

if (startedAs("13-weapon.cs"))
   startGame(weaponShow);
