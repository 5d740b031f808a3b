// A group of a static shape and a GUI button saved to a file and executed
// again: the fields the classes inherit (a shape's place, a button's place,
// size and text) are written and come back.
new GuiControlProfile(GuiDefaultProfile);
datablock StaticShapeData(BoxData) { shapeFile = "world/box.dts"; };
new SimGroup(MG) {
   new StaticShape(SS) { dataBlock = BoxData; position = "1 2 3"; rotation = "0 0 1 45"; scale = "2 3 4"; };
   new GuiControl(Scr) { new GuiButtonCtrl(Btn) { position = "100 100"; extent = "120 30"; text = "Alpha"; }; };
};
echo("--- test begins ---");

function describe()
{
   echo("SS: " @ SS.getClassName() @ " at " @ SS.position @ " | rotation " @ SS.rotation @ " | scale " @ SS.scale @
        " | " @ SS.dataBlock);
   echo("Btn: " @ Btn.getClassName() @ " at " @ Btn.position @ " | extent " @ Btn.extent @ " | text " @ Btn.text @
        " | in " @ Btn.getGroup().getName());
}

describe();
echo("saved: " @ MG.save("out/m.cs"));

// The lines that carry the inherited fields, as written.
%file = new FileObject();
%file.openForRead("out/m.cs");
while (!%file.isEOF())
{
   %line = trim(%file.readLine());
   %name = firstWord(%line);
   if (%name $= "new" || %name $= "position" || %name $= "rotation" || %name $= "scale" || %name $= "extent" ||
       %name $= "text" || %name $= "dataBlock")
      echo("  " @ %line);
}
%file.close();
%file.delete();

MG.delete();
echo("gone: " @ isObject(SS) @ isObject(Btn));
exec("out/m.cs");
describe();
echo("--- test ends ---");
quit();
