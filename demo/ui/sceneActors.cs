// What stands and happens in the 3D scene of ui/scene.cs besides the
// landscape and the sign:
// - a runner (art/scene/runner.dts) that the client takes over once the
//   camera has landed: it runs a scripted path and jumps, seen through its
//   third-person camera, past a gem that turns beside the path;
// - a placed light with a flare beside the sign and a flare on the sun;
// - smoke rising right of the sign from a placed emitter node;
// - grass tufts scattered around the sign by a foliage replicator;
// - a light snowfall;
// - one explosion with flying shards by the sign while the runner runs.
// sceneBuild() calls sceneBuildActors() once the world stands. The picture
// of the headless run is saved once the runner has stopped, from the same
// place the camera landed at: the runner's camera starts high over its
// right side (the "cam" node of its shape, 6 right and 10 up) and backs
// away 19 units along the view.

// Where the runner starts and stops: "x y z" and the turn about the upright
// axis (radians, to the right when positive).
$SceneActors::runnerStart = "-10 15 0";
$SceneActors::runnerEnd = "-6.79 28.06 0";
$SceneActors::runnerYaw = 0.27;
// The run in legs of "milliseconds forward jump": the forward action held
// for the leg, and 1 to press jump at its start.
$SceneActors::legs = 3;
$SceneActors::leg[0] = "700 1 0";
$SceneActors::leg[1] = "900 1 1";
$SceneActors::leg[2] = "500 0.6 0";
// The picture follows this long after the runner stops.
$SceneActors::settleMs = 1500;

// ---- data blocks ------------------------------------------------------------------------

datablock PlayerData(SceneRunnerData)
{
   shapeFile = "art/scene/runner.dts";
   // The camera stops this far behind the "cam" node (19 units; the
   // nearest distance is taken off), far enough to show the runner whole.
   cameraMaxDist = 19.2;
   cameraMinDist = 0.2;
   cameraDefaultFov = 90;
   maxForwardSpeed = 7;
   jumpForce = 90;
   jumpDelay = 0;
   boundingBox = "1.2 1.2 2.5";
};

datablock ItemData(SceneGemData)
{
   shapeFile = "art/scene/gem.dts";
   category = "Demo";
};

// A warm lamp beside the sign: it lights what stands near it and shows a
// flare that keeps its size on screen between 10 and 40 units away.
datablock fxLightData(SceneLampData)
{
   LightOn = true;
   Radius = 3;
   Brightness = 0.8;
   Colour = "1 0.85 0.6 1";
   FlareOn = true;
   FlareTP = true;
   FlareBitmap = "art/scene/flare";
   FlareColour = "1 0.9 0.7 1";
   NearSize = 2;
   FarSize = 2;
   NearDistance = 10;
   FarDistance = 40;
   FadeTime = 0.1;
   BlendMode = 0;
};

// Snow: flakes from a 4 x 4 sheet, drifting down slowly around the camera.
datablock PrecipitationData(SceneSnowData)
{
   dropTexture = "art/scene/snow";
   dropSize = 0.4;
   useTrueBillboards = false;
};

// The explosion by the sign: a flash of light, sparks and a handful of
// shards that bounce twice and lie still until they fade.
datablock ParticleData(SceneSparkParticle)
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

datablock ParticleEmitterData(SceneSparkEmitter)
{
   particles = "SceneSparkParticle";
   ejectionPeriodMS = 10;
   ejectionVelocity = 6;
   velocityVariance = 2;
   thetaMin = 0;
   thetaMax = 80;
   lifetimeMS = 250;
};

datablock DebrisData(SceneShardData)
{
   texture = "art/scene/shard";
   render2D = true;
   lifetime = 1.6;
   lifetimeVariance = 0.3;
   velocity = 8;
   velocityVariance = 2;
   elasticity = 0.4;
   friction = 0.4;
   numBounces = 2;
   minSpinSpeed = -300;
   maxSpinSpeed = 300;
   staticOnMaxBounce = true;
   fade = true;
};

datablock ExplosionData(SceneBoomData)
{
   particleEmitter = SceneSparkEmitter;
   particleDensity = 40;
   particleRadius = 0.5;
   debris = SceneShardData;
   debrisNum = 14;
   debrisNumVariance = 3;
   debrisThetaMin = 0;
   debrisThetaMax = 60;
   debrisVelocity = 8;
   debrisVelocityVariance = 2;
   lifetimeMS = 800;
   lightStartRadius = 4;
   lightEndRadius = 0;
   lightStartColor = "1 0.7 0.3";
   lightEndColor = "0 0 0";
};

// Smoke from a smouldering patch right of the sign: grey puffs that rise,
// swell and thin out.
datablock ParticleData(SceneSmokeParticle)
{
   textureName = "art/scene/flare";
   // Blended over what is behind, not added: grey, not glowing.
   useInvAlpha = true;
   lifetimeMS = 3200;
   lifetimeVarianceMS = 400;
   dragCoefficient = 0.6;
   gravityCoefficient = -0.15;
   windCoefficient = 0.3;
   spinRandomMin = -60;
   spinRandomMax = 60;
   colors[0] = "0.45 0.45 0.45 0.9";
   colors[1] = "0.6 0.6 0.6 0.6";
   colors[2] = "0.75 0.75 0.75 0";
   sizes[0] = 1.2;
   sizes[1] = 3;
   sizes[2] = 4.5;
   times[0] = 0;
   times[1] = 0.4;
   times[2] = 1;
};

datablock ParticleEmitterData(SceneSmokeEmitter)
{
   particles = "SceneSmokeParticle";
   ejectionPeriodMS = 80;
   periodVarianceMS = 20;
   ejectionVelocity = 1.2;
   velocityVariance = 0.3;
   thetaMin = 0;
   thetaMax = 15;
};

datablock ParticleEmitterNodeData(SceneSmokeNodeData)
{
   timeMultiple = 1;
};

// ---- the world --------------------------------------------------------------------------

function sceneBuildActors()
{
   if (isObject(SceneRunner))
      return;
   %runner = new Player(SceneRunner)
   {
      dataBlock = SceneRunnerData;
   };
   SceneGroup.add(%runner);
   SceneRunner.setTransform($SceneActors::runnerStart @ " 0 0 1 " @ $SceneActors::runnerYaw);

   %gem = new Item(SceneGem)
   {
      dataBlock = SceneGemData;
      static = true;
      rotate = true;
      position = "-4.3 32 0.4";
   };
   SceneGroup.add(%gem);

   %smoke = new ParticleEmitterNode(SceneSmoke)
   {
      dataBlock = SceneSmokeNodeData;
      emitter = SceneSmokeEmitter;
      velocity = 1;
      position = "13 40 0";
   };
   SceneGroup.add(%smoke);

   // The sun stands low in the view, left of the sign, so that its flare
   // shows; the flare follows the sun's light.
   SceneSun.azimuth = 346;
   SceneSun.elevation = 27;
   SceneSun.ambient = "0.5 0.5 0.52 1";
   %lamp = new fxLight(SceneLamp)
   {
      dataBlock = SceneLampData;
      position = "4.5 28.5 2.5";
   };
   SceneGroup.add(%lamp);
   %flare = new fxSunLight(SceneSunFlare)
   {
      LocalFlareBitmap = "art/scene/sunFlare";
      RemoteFlareBitmap = "art/scene/sunFlare";
      LockToRealSun = true;
      Colour = "1 0.95 0.85 1";
      Brightness = 1;
      FlareSize = 0.35;
      FadeTime = 0.2;
      BlendMode = 0;
   };
   SceneGroup.add(%flare);

   // Tufts of grass in a ring around the sign, the same on every run.
   %grass = new fxFoliageReplicator(SceneGrass)
   {
      position = "0 30 0";
      Seed = 1376312589;
      FoliageFile = "art/scene/tuft";
      FoliageCount = 260;
      FoliageRetries = 20;
      InnerRadiusX = 2;
      InnerRadiusY = 2;
      OuterRadiusX = 14;
      OuterRadiusY = 11;
      MinWidth = 0.5;
      MaxWidth = 0.9;
      MinHeight = 0.6;
      MaxHeight = 1.1;
      UseCulling = true;
      CullResolution = 8;
      ViewDistance = 60;
      SwayOn = true;
      SwayMagSide = 0.05;
      SwayMagFront = 0.03;
      AllowOnTerrain = true;
      AllowOnWater = false;
   };
   SceneGroup.add(%grass);

   // A light snowfall: a few hundred flakes.
   %snow = new Precipitation(SceneSnow)
   {
      dataBlock = SceneSnowData;
      numDrops = 400;
      boxWidth = 36;
      boxHeight = 24;
      minSpeed = 1.2;
      maxSpeed = 2.0;
      minMass = 0.5;
      maxMass = 1;
      useTurbulence = true;
      maxTurbulence = 0.5;
      turbulenceSpeed = 0.2;
      rotateWithCamVel = false;
      doCollision = false;
   };
   SceneGroup.add(%snow);
}

// ---- the run ----------------------------------------------------------------------------

// After the camera's flight the client controls the runner.
package SceneActors
{
   // The flight starts once the client has the world: its grass is
   // scattered then.
   function sceneFly(%leg)
   {
      if (%leg == 0)
         StartFoliageReplication();
      Parent::sceneFly(%leg);
   }

   function sceneLand()
   {
      Parent::sceneLand();
      // The picture waits for the runner.
      cancel($Scene::shot);
      sceneRunnerStart();
   }

   function sceneStopMoves()
   {
      Parent::sceneStopMoves();
      cancel($SceneActors::running);
   }

   // Closing the scene gives the client its camera back and the runner
   // goes back to its start, ready for the next visit.
   function sceneClose()
   {
      if (!sceneIsOpen())
         return;
      Parent::sceneClose();
      cancel($SceneActors::boom);
      if (ClientGroup.getCount() > 0 && isObject(SceneCamera))
         ClientGroup.getObject(0).setControlObject(SceneCamera);
      if (isObject(SceneRunner))
         SceneRunner.setTransform($SceneActors::runnerStart @ " 0 0 1 " @ $SceneActors::runnerYaw);
   }
};
activatePackage(SceneActors);

function sceneRunnerStart()
{
   if (ClientGroup.getCount() == 0 || !isObject(SceneRunner))
      return;
   %client = ClientGroup.getObject(0);
   %client.setFirstPerson(false);
   %client.setControlObject(SceneRunner);
   echo("Scene: the client runs the runner.");
   sceneRun(0);
   // Behind the sign, while the runner is on its way.
   $SceneActors::boom = schedule(300, 0, "sceneExplode");
}

function sceneRun(%leg)
{
   if (!sceneIsOpen())
      return;
   if (%leg >= $SceneActors::legs)
   {
      sceneRunnerStop();
      return;
   }
   %plan = $SceneActors::leg[%leg];
   $mvForwardAction = getWord(%plan, 1);
   // A press and a release of the jump trigger.
   if (getWord(%plan, 2))
   {
      $mvTriggerCount2++;
      schedule(100, 0, "sceneJumpRelease");
      echo("Scene: the runner jumps.");
   }
   $SceneActors::running = schedule(getWord(%plan, 0), 0, "sceneRun", %leg + 1);
}

function sceneExplode()
{
   if (!sceneIsOpen())
      return;
   SpawnExplosion(SceneBoomData, "-1.5 36 0.5");
   echo("Scene: an explosion goes off by the sign.");
}

function sceneJumpRelease()
{
   if ($mvTriggerCount2 % 2)
      $mvTriggerCount2++;
}

// The runner stops at the same place on every run: the server puts it
// there once the moves stop.
function sceneRunnerStop()
{
   sceneStopMoves();
   sceneJumpRelease();
   SceneRunner.setVelocity("0 0 0");
   SceneRunner.setTransform($SceneActors::runnerEnd @ " 0 0 1 " @ $SceneActors::runnerYaw);
   echo("Scene: the runner stopped at " @ SceneRunner.getPosition() @ ".");
   if ($Scene::headless)
      $Scene::shot = schedule($SceneActors::settleMs, 0, "sceneSave");
}
