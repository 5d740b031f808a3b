// Bad input says where it was given: a word in a numeric field, an object
// refused for its data block, a tyre or spring that is not one, a save to a
// path the game may not write. Each prints one line naming the script file
// and line.
echo("--- test begins ---");

// The same lines again when the file runs from its compiled form.
exec("fields.cs");
echo("--- again, from the compiled file ---");
exec("fields.cs");
echo("mass " @ WordTyre.mass @ ", lateralRelaxation " @ WordTyre.lateralRelaxation @ ", staticFriction " @ WordTyre.staticFriction);

echo("--- other field types ---");
new GuiControl(WordControl)
{
   visible = yes;
   extent = "10 x";
};
echo("visible " @ WordControl.visible @ ", extent " @ WordControl.extent);
new GuiControlProfile(WordProfile) { fontColor = "255 0 x"; };
echo("fontColor " @ WordProfile.fontColor);
datablock ProjectileData(WideLight) { lightRadius = 30; };
eval("WordControl.minExtent = \"8 eight\";");

echo("--- a store in a function names its own line ---");
datablock TriggerData(PlainTriggerData) { tickPeriodMS = 100; };
new Trigger(PlainTrigger) { dataBlock = PlainTriggerData; };
function moveTrigger(%trigger)
{
   %trigger.position = "1 2 x";
   %trigger.scale = "1 1 1";
}
moveTrigger(PlainTrigger);
echo("position " @ PlainTrigger.position);

echo("--- objects refused for their data block ---");
new Trigger(NoBlockTrigger) { polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1"; };
new Trigger(WrongBlockTrigger)
{
   dataBlock = WideLight;
};
echo("made: " @ isObject(NoBlockTrigger) @ isObject(WrongBlockTrigger));

echo("--- a tyre or spring that is not one, once for the four wheels ---");
datablock WheeledVehicleData(WordCarData) { shapeFile = "art/scene/car.dts"; mass = 100; };
function WordCarData::onAdd(%data, %car)
{
   for (%i = 0; %i < %car.getWheelCount(); %i++)
   {
      %car.setWheelTire(%i, NoSuchTyre);
      %car.setWheelSpring(%i, WordCarData);
   }
}
new WheeledVehicle(WordCar) { dataBlock = WordCarData; };
echo("wheels: " @ WordCar.getWheelCount());

echo("--- saves refused, with the rule that refused each ---");
new ScriptObject(Saved);
Saved.save("/tmp/badInput.cs");
Saved.save("../badInput.cs");
Saved.save("c:badInput.cs");
Saved.save("saves/");
Saved.save("art");
echo("--- test ends ---");
quit();
