// Step 10: the editors. They are GUI controls too: put one on the canvas
// over the running game and it edits the server's objects.
// - WorldEditor: selects, moves, turns and scales the mission's objects
//   (mouse: click, Shift+click, drag; Alt turns, Alt+Ctrl scales) with undo
//   and redo; what it changes is saved with MissionGroup.save.
// - TerrainEditor: raises, lowers, smooths and paints the terrain under a
//   brush; the terrain's TerrainBlock.save writes the .ter file.
// - Terraformer: makes height fields from generators and filters and
//   saves them (saveHeightField, saveGreyscale).
// - MissionAreaEditor: shows and sets the mission area.
// - GuiEditCtrl: lays out GUI controls; saveSelection writes them as script.
// - The shape viewer (ShowTSCtrl and the show... functions) shows a .dts
//   shape and plays its sequences.
exec("02-shapes.cs");

// The editors' mouse pointers (the demo's editor art), looked up by name.
new GuiCursor(DefaultCursor) { hotSpot = "0 0"; bitmapName = "art/arrow"; };
new GuiCursor(EditorArrowCursor) { hotSpot = "0 0"; bitmapName = "art/arrow"; };
new GuiCursor(EditorHandCursor) { hotSpot = "12 12"; bitmapName = "art/editor/hand"; };
new GuiCursor(EditorRotateCursor) { hotSpot = "12 12"; bitmapName = "art/editor/rotate"; };
new GuiCursor(EditorMoveCursor) { hotSpot = "12 12"; bitmapName = "art/editor/move"; };

new GuiControl(EditorScreen)
{
   profile = GuiDefaultProfile;
   extent = "480 360";
   new EditManager(Editors) { profile = GuiDefaultProfile; extent = "1 1"; };
   new WorldEditor(ObjectEditor)
   {
      profile = GuiDefaultProfile;
      extent = "480 360";
      // The handles drawn at each object (the demo's editor icons).
      defaultHandle = "art/editor/handleDefault";
      selectHandle = "art/editor/handleSelect";
      lockedHandle = "art/editor/handleLocked";
      gridSize = "4 4 4";
      planeDim = 60;
   };
};
new TerrainEditor(GroundEditor) { profile = GuiDefaultProfile; extent = "480 360"; };

// F11 switches between the game and the world editor.
function toggleEditor(%val)
{
   if (!%val)
      return;
   if (Canvas.getContent() == EditorScreen.getId())
      Canvas.setContent(View);
   else
   {
      Canvas.setContent(EditorScreen);
      ObjectEditor.setLayer(MissionGroup);
   }
}
new ActionMap(EditorKeys);
EditorKeys.bind(keyboard, "f11", toggleEditor);
EditorKeys.push();

// ---- what this step shows ------------------------------------------------

function editorsShow()
{
   echo("--- test begins ---");
   call(EditorKeys.getCommand(keyboard, "f11"), 1);
   echo("the world editor is open: " @ (Canvas.getContent() == EditorScreen.getId()));
   // What a click on the sign and a drag do, by script.
   ObjectEditor.selectObject(Sign);
   echo("selected " @ ObjectEditor.getSelectionSize() @ " object, mode " @ ObjectEditor.getMode());
   Sign.setTransform("2 30 0 1 0 0 0");
   echo("saved the mission: " @ MissionGroup.save("missions/edited.mis"));

   // The terrain editor works on the terrain: here it saves it under a new
   // name (its brush actions change the heights first).
   GroundEditor.attachTerrain(Terrain);
   echo("terrain editor actions: " @ (GroundEditor.getNumActions() > 0));
   echo("saved the terrain: " @ Terrain.save("art/scene/edited.ter"));
   waitUntil("onClient(Sign)", editorsDone);
}

function editorsDone()
{
   savePicture("10-editors");
   echo("--- test ends ---");
   quit();
}

if (startedAs("10-editors.cs"))
   startGame(editorsShow);
