// Step 5: a projectile that explodes on a target and destroys it. The left
// mouse button asks the server to fire; the server makes a Projectile at
// the player's eye, flying where the player looks. When it hits, its data
// block's onCollision runs (on the server), then the projectile explodes.
exec("03-player.cs");

// Sparks and a flash where the bolt bursts, and where the target breaks.
datablock ParticleData(SparkParticle)
{
   textureName = "art/scene/spark";
   lifetimeMS = 700;
   lifetimeVarianceMS = 200;
   dragCoefficient = 1.5;
   gravityCoefficient = 0.4;
   colors[0] = "1 0.9 0.5 1";
   colors[1] = "1 0.4 0.1 0";
   sizes[0] = 1.2;
   sizes[1] = 0.3;
   times[0] = 0;
   times[1] = 1;
};
datablock ParticleEmitterData(SparkEmitter)
{
   particles = "SparkParticle";
   ejectionPeriodMS = 10;
   ejectionVelocity = 6;
   velocityVariance = 2;
   thetaMin = 0;
   thetaMax = 80;
   lifetimeMS = 250;
};
datablock ExplosionData(Burst)
{
   particleEmitter = SparkEmitter;
   particleDensity = 40;
   particleRadius = 0.5;
   lifetimeMS = 800;
   lightStartRadius = 4;
   lightEndRadius = 0;
   lightStartColor = "1 0.7 0.3";
   lightEndColor = "0 0 0";
};

datablock ProjectileData(Bolt)
{
   explosion = Burst;
   muzzleVelocity = 40;
   // The bolt flies straight, whatever the runner's speed.
   velInheritFactor = 0;
   isBallistic = false;
   lifetime = 3000;
   fadeDelay = 3000;
};

// The target: a second sign (its shape collides: a box around post and
// block) that one hit destroys.
datablock StaticShapeData(TargetData)
{
   shapeFile = "art/scene/sign.dts";
   maxDamage = 1;
   destroyedLevel = 1;
   explosion = Burst;
   // Gone from view once destroyed.
   renderWhenDestroyed = false;
};

// In the runner's line of sight, 10 units ahead.
MissionGroup.add(new StaticShape(Target) { dataBlock = TargetData; position = "-3.33 21.64 0"; });

// ---- the server's side ----------------------------------------------------

// commandToServer('Fire') from a client calls serverCmdFire with its
// connection.
function serverCmdFire(%client)
{
   %player = %client.getControlObject();
   %shot = new Projectile()
   {
      dataBlock = Bolt;
      initialPosition = %player.getEyePoint();
      initialVelocity = VectorScale(%player.getEyeVector(), Bolt.muzzleVelocity);
      // The shooter, by its id (a name is refused): the shot cannot hit
      // it in its first 7 ticks, after which this field reads 0.
      sourceObject = %player.getId();
   };
   MissionCleanup.add(%shot);
   echo("fired from " @ %player.getName());
}

function Bolt::onCollision(%data, %shot, %hit, %fade, %position, %normal)
{
   echo("the bolt hit " @ %hit.getName());
   if (%hit.getType() & $TypeMasks::ShapeBaseObjectType)
      %hit.applyDamage(1);
}

// applyDamage only raises the damage level (up to maxDamage) and calls
// onDamage; the script decides what that level means.
function TargetData::onDamage(%data, %obj, %delta)
{
   echo("onDamage: damage " @ %obj.getDamageLevel() @ ", state " @ %obj.getDamageState());
   if (%obj.getDamageLevel() >= %data.destroyedLevel)
      %obj.setDamageState("Destroyed");
}

function TargetData::onDestroyed(%data, %obj, %lastState)
{
   echo("onDestroyed: " @ %obj.getName() @ " was " @ %lastState);
}

// Shots are not part of the mission: they go in a group of their own.
new SimGroup(MissionCleanup);

// ---- the client's side ----------------------------------------------------

function fire(%val)
{
   if (%val)
      commandToServer('Fire');
}
PlayKeys.bind(mouse, "button0", fire);

// ---- what this step shows ------------------------------------------------

function projectileShow()
{
   echo("--- test begins ---");
   echo("the left button calls " @ PlayKeys.getCommand(mouse, "button0"));
   echo("target: " @ Target.getDamageState());
   press(mouse, "button0", 1);
   press(mouse, "button0", 0);
   waitUntil("Target.isDestroyed()", projectileHit);
}

function projectileHit()
{
   echo("target: " @ Target.getDamageState() @ ", damage " @ Target.getDamageLevel());
   // The burst in the picture.
   schedule(150, 0, projectileDone);
}

function projectileDone()
{
   savePicture("05-projectile");
   echo("--- test ends ---");
   quit();
}

if (startedAs("05-projectile.cs"))
   startGame(projectileShow);
