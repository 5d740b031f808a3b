// Objects deleted by the script from the onAdd of the `new` that makes
// them: a script object, a control (itself, its dialog from a child's
// onAdd, a sibling) and a static shape from its data block's onAdd. Each
// `new` goes on as if the delete had come right after it: its value is the
// gone object's id, nothing is left in a group, the children of a group
// deleted meanwhile go with it, and the program runs on and quits.
new GuiControlProfile(GuiDefaultProfile);
datablock StaticShapeData(DropData) { shapeFile = "world/box.dts"; };
datablock StaticShapeData(KeepData) { shapeFile = "world/box.dts"; };
echo("--- test begins ---");

// Each row's callbacks print to $log.
function note(%text)
{
   $log = $log @ " " @ %text;
}

function deleteWhatOnAddNames(%this)
{
   note("add:" @ %this.getName());
   if (%this.deletes !$= "")
      %this.deletes.delete();
}
function ScriptObject::onAdd(%this) { deleteWhatOnAddNames(%this); }
function ScriptObject::onRemove(%this) { note("remove:" @ %this.getName()); }
function GuiControl::onAdd(%this) { deleteWhatOnAddNames(%this); }
function GuiControl::onRemove(%this) { note("remove:" @ %this.getName()); }
function DropData::onAdd(%data, %shape)
{
   note("add:" @ %shape.getName());
   %shape.delete();
}
function DropData::onRemove(%data, %shape) { note("remove:" @ %shape.getName()); }
function KeepData::onAdd(%data, %shape)
{
   note("add:" @ %shape.getName());
   if (%shape.deletes !$= "")
      %shape.deletes.delete();
}

// Every row: its `new` statement, then the names that must be gone and
// those that must live.
$row[0] = "new ScriptObject(S0) { deletes = \"S0\"; };";
$gone[0] = "S0";
$row[1] = "new SimGroup(Box1) { new ScriptObject(S1a); new ScriptObject(S1b) { deletes = \"S1b\"; }; new ScriptObject(S1c); };";
$gone[1] = "S1b";
$kept[1] = "Box1 S1a S1c";
$row[2] = "new SimGroup(Box2) { new ScriptObject(S2a); new ScriptObject(S2b) { deletes = \"S2a\"; }; };";
$gone[2] = "S2a";
$kept[2] = "Box2 S2b";
$row[3] = "new GuiControl(G3) { deletes = \"G3\"; new GuiControl(G3a); };";
$gone[3] = "G3 G3a";
$row[4] = "new GuiControl(G4) { new GuiControl(G4a) { deletes = \"G4\"; new GuiControl(G4b); }; new GuiControl(G4c); };";
$gone[4] = "G4 G4a G4b G4c";
$row[5] = "new GuiControl(G5) { new GuiControl(G5a); new GuiControl(G5b) { deletes = \"G5b\"; new GuiControl(G5c); }; new GuiControl(G5d); };";
$gone[5] = "G5b G5c";
$kept[5] = "G5 G5a G5d";
$row[6] = "new StaticShape(Sh6) { dataBlock = DropData; };";
$gone[6] = "Sh6";
$row[7] = "new SimGroup(Box7) { new StaticShape(Sh7a) { dataBlock = KeepData; }; new StaticShape(Sh7b) { dataBlock = KeepData; deletes = \"Box7\"; }; new ScriptObject(S7); };";
$gone[7] = "Box7 Sh7a Sh7b S7";
$rows = 8;

function namesAre(%names, %alive)
{
   %wrong = "";
   for (%i = 0; %i < getWordCount(%names); %i++)
   {
      %name = getWord(%names, %i);
      if (isObject(%name) != %alive)
         %wrong = %wrong @ " " @ %name;
   }
   return %wrong;
}

%rootCount = RootGroup.getCount();
for (%r = 0; %r < $rows; %r++)
{
   $log = "";
   %id = eval("return " @ $row[%r]);
   %text = "row " @ %r @ ":" @ $log @ " | value " @ (%id > 0) @ " live " @ isObject(%id);
   %text = %text @ " | wrong gone:" @ namesAre($gone[%r], false) @ " wrong kept:" @ namesAre($kept[%r], true);
   echo(%text);
   if (isObject(%id))
      %id.delete();
}
echo("root group as before: " @ (RootGroup.getCount() == %rootCount));
echo("--- test ends ---");
quit();
