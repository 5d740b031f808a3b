// Messages a script's statement causes name the script's file and the
// statement's line, top-level statements included, and the word that is
// wrong: a call that finds nothing, a data block refused or brought into
// range, a data block field naming no block of its kind, a failed "new"
// added to a set, a sound that is no profile, a car whose wheels hold
// nothing up.
echo("--- test begins ---");
new SimGroup(ArenaGroup);

echo("--- an executed file, then its compiled form ---");
exec("arena.cs");
exec("arena.cs");

echo("--- calls ---");
noSuchFunction(1);
NoSuchObject.go();
strlen();
eval("noSuchEvalFunction();");
function callsInside()
{
   noSuchInnerFunction();
}
callsInside();

echo("--- data blocks ---");
datablock StaticShapeData(WordKit)
{
   mass = 0;
   drag = 100;
};
datablock ShapeBaseImageData(ArenaGun)
{
   shapeFile = "art/scene/car.dts";
   projectile = ArenaBoltt;
};
datablock ShapeBaseImageData(KitGun) { shapeFile = "art/scene/car.dts"; projectile = WordKit; };
datablock ShapeBaseImageData(GroupGun) { shapeFile = "art/scene/car.dts"; projectile = ArenaGroup; };
datablock ShapeBaseImageData(NumberGun) { projectile = 999999; };
echo("projectiles: '" @ ArenaGun.projectile @ "' '" @ KitGun.projectile @ "' '" @ GroupGun.projectile @ "'");

echo("--- objects made in a set ---");
new SimGroup(OuterGroup)
{
   new ScriptObject(InnerObject);
   new Trigger(InnerTrigger)
   {
      polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1";
   };
};
ArenaGroup.add(NoSuchMember);
ArenaGroup.remove(InnerObject);

echo("--- sounds ---");
alxPlay(NoSuchSound);
alxPlay(WordKit);
alxCreateSource(NoSuchDescription);

echo("--- a car whose wheels have no tyre or spring ---");
datablock WheeledVehicleData(BareCarData) { shapeFile = "art/scene/car.dts"; mass = 100; };
new WheeledVehicle(BareCar) { dataBlock = BareCarData; position = "0 0 10"; };
datablock WheeledVehicleTire(HalfTyre) { radius = 0.5; };
datablock WheeledVehicleSpring(HalfSpring) { length = 0.3; };
function HalfCarData::onAdd(%data, %car)
{
   %car.setWheelTire(0, HalfTyre);
   %car.setWheelSpring(0, HalfSpring);
   %car.setWheelTire(1, HalfTyre);
}
datablock WheeledVehicleData(HalfCarData) { shapeFile = "art/scene/car.dts"; mass = 100; };
new WheeledVehicle(HalfCar) { dataBlock = HalfCarData; position = "10 0 10"; };
function finish()
{
   echo("--- test ends ---");
   quit();
}
schedule(100, 0, finish);
