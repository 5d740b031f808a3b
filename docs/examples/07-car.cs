// Step 7: a car to drive. A WheeledVehicle is a rigid body with a hull
// that collides and wheels on springs: its shape, art/scene/car.dts, is
// written by tools/makeDemoCar.cpp (a body, a cabin, a collision box and
// the hub nodes "hub0".."hub3" the wheels hang from), and its tyre,
// art/scene/tyre.dts, beside it. The client controls the car instead of
// the runner: W and S drive forward and back, A and D and the mouse steer,
// Space brakes.
exec("03-player.cs");

// The tyre: its radius comes from the shape (0.45); how it grips.
datablock WheeledVehicleTire(CarTyre)
{
   shapeFile = "art/scene/tyre.dts";
   staticFriction = 1;
   kineticFriction = 0.8;
   lateralForce = 6000;
   lateralDamping = 400;
   lateralRelaxation = 1;
   longitudinalForce = 6000;
   longitudinalDamping = 400;
};

// The spring each wheel hangs on, below its hub.
datablock WheeledVehicleSpring(CarSpring)
{
   length = 0.4;
   force = 3000;
   damping = 600;
   antiSwayForce = 300;
};

datablock WheeledVehicleData(CarData)
{
   shapeFile = "art/scene/car.dts";
   mass = 100;
   massBox = "2 4.2 1.2";      // the body's size: how hard it is to tip and turn
   massCenter = "0 0 0.5";     // low in the body
   integration = 4;            // physics steps a tick
   bodyFriction = 0.6;
   bodyRestitution = 0.1;
   minImpactSpeed = 5;
   maxSteeringAngle = 0.5;     // radians
   engineTorque = 4000;
   maxWheelSpeed = 30;         // units a second at the tyre's edge
   brakeTorque = 2000;
   engineBrake = 600;          // slows the wheels when the throttle is let go
   drag = 0.1;
   // The chase camera hangs from the shape's "cam" node, over the roof, and
   // backs this far away along the view.
   cameraMaxDist = 8;
   cameraMinDist = 0;
   cameraDefaultFov = 90;
};

// A new car gets a tyre and a spring on each of its wheels (the hubs its
// shape has).
function CarData::onAdd(%data, %car)
{
   for (%i = 0; %i < %car.getWheelCount(); %i++)
   {
      %car.setWheelTire(%i, CarTyre);
      %car.setWheelSpring(%i, CarSpring);
   }
}

// On the valley floor east of the runner, facing north (+y); the lake
// begins 10 units further east (at x = 16: water snaps to 8-unit squares).
MissionGroup.add(new WheeledVehicle(Car) { dataBlock = CarData; position = "6 2 1"; });

// The client drives the car and sees it from behind.
function GameConnection::onConnect(%client)
{
   %client.setControlObject(Car);
   %client.setFirstPerson(false);
   %client.activateGhosting();
}

// ---- the keys --------------------------------------------------------------
// W and S are step 3's: the move's forward action is the car's throttle
// (backward drives it back). The move's sideways action does nothing to a
// car: A and D turn the steering wheel instead, by the move's yaw, which
// the car adds to its steering (up to maxSteeringAngle) and keeps: A turns
// it left while held and back when let go, D the same to the right. The
// mouse (step 3's turn) steers the same way. Trigger 2 (Space, step 3's
// jump) holds the brakes.
function steerLeft(%val) { $mvYaw += %val ? -0.4 : 0.4; }
function steerRight(%val) { $mvYaw += %val ? 0.4 : -0.4; }
function brake(%val) { $mvTriggerCount2++; }
PlayKeys.bind(keyboard, "a", steerLeft);
PlayKeys.bind(keyboard, "d", steerRight);
PlayKeys.bind(keyboard, "space", brake);

// ---- what this step shows ------------------------------------------------

// The car's heading, in radians clockwise from north.
function carHeading()
{
   %forward = Car.getForwardVector();
   return mAtan(getWord(%forward, 0), getWord(%forward, 1));
}

function carShow()
{
   echo("--- test begins ---");
   echo("the client drives the car: " @ (ServerConnection.getControlObject() != 0));
   echo("wheels: " @ Car.getWheelCount());
   $start = Car.getPosition();
   press(keyboard, "w", 1);
   waitUntil("VectorDist(Car.getPosition(), $start) > 10", carDrove);
}

function carDrove()
{
   %moved = VectorSub(Car.getPosition(), $start);
   echo("W: drove more than 10 units north: " @ (getWord(%moved, 1) > 9));
   $heading = carHeading();
   press(keyboard, "a", 1);
   waitUntil("carHeading() < $heading - 0.5", carTurned);
}

// Space with W still held: the brakes stop the car though the throttle is
// open (a braking car's engine does not drive its wheels).
function carTurned()
{
   echo("A: turned left: " @ (carHeading() < $heading - 0.5));
   press(keyboard, "a", 0);
   press(keyboard, "space", 1);
   waitUntil("VectorLen(Car.getVelocity()) < 0.05", carStopped);
}

function carStopped()
{
   echo("Space: stopped with W held: " @ (VectorLen(Car.getVelocity()) < 0.05));
   press(keyboard, "space", 0);
   press(keyboard, "w", 0);
   // Parked: a second later it has not moved.
   $parked = Car.getPosition();
   schedule(1000, 0, carParked);
}

function carParked()
{
   %height = getWord(Car.getPosition(), 2) - getTerrainHeight(Car.getPosition());
   echo("parked, on its wheels: " @ (VectorDist(Car.getPosition(), $parked) < 0.05 && %height > 0 && %height < 1));
   waitUntil("onClient(Car)", carDone);
}

function carDone()
{
   savePicture("07-car");
   echo("--- test ends ---");
   quit();
}

if (startedAs("07-car.cs"))
   startGame(carShow);
