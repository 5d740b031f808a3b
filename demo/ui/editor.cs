// A bare world editor over the 3D scene of ui/scene.cs: F11 in the scene
// wakes it (and again returns to the scene). It shows the scene through the
// same camera with a box around each selected object, the axis gizmo, the
// reference plane and every object's handle and name.
//
// Without a display the demo selects the sign, saves the frame as
// screenshots/editor.png and goes on.

$Editor::shotFile = "screenshots/editor.png";

new GuiCursor(DefaultCursor) { hotSpot = "0 0"; bitmapName = "art/arrow"; };
new GuiCursor(EditorArrowCursor) { hotSpot = "0 0"; bitmapName = "art/arrow"; };
new GuiCursor(EditorHandCursor) { hotSpot = "12 12"; bitmapName = "art/editor/hand"; };
new GuiCursor(EditorRotateCursor) { hotSpot = "12 12"; bitmapName = "art/editor/rotate"; };
new GuiCursor(EditorMoveCursor) { hotSpot = "12 12"; bitmapName = "art/editor/move"; };

new GuiControl(EditorScreen)
{
   profile = GuiDefaultProfile;
   horizSizing = "width";
   vertSizing = "height";
   position = "0 0";
   extent = "800 600";

   new EditManager(EditorManager)
   {
      profile = GuiDefaultProfile;
      position = "0 0";
      extent = "1 1";
   };
   new WorldEditor(EditorWorld)
   {
      profile = GuiDefaultProfile;
      horizSizing = "width";
      vertSizing = "height";
      position = "0 0";
      extent = "800 600";
      defaultHandle = "art/editor/handleDefault";
      selectHandle = "art/editor/handleSelect";
      lockedHandle = "art/editor/handleLocked";
      gridSize = "4 4 4";
      planeDim = 60;
   };
};

function editorIsOpen()
{
   return Canvas.getContent() == EditorScreen.getId();
}

// F11 in the scene or the editor switches between them.
function editorToggle(%down)
{
   if (!%down)
      return;
   if (editorIsOpen())
   {
      Canvas.setContent(SceneView);
      echo("Editor closed.");
      return;
   }
   if (!sceneIsOpen())
      return;
   Canvas.setContent(EditorScreen);
   EditorWorld.setLayer(SceneGroup);
   echo("Editor opened.");
}

// ---- off-screen run ---------------------------------------------------------------

// Opens the editor on the scene, selects the sign, saves the picture and
// calls %next.
function editorTour(%next)
{
   $Editor::next = %next;
   if (!sceneIsOpen())
   {
      call(%next);
      return;
   }
   editorToggle(true);
   EditorWorld.selectObject(SceneSign);
   schedule(500, 0, "editorSave");
}

function editorSave()
{
   Canvas.repaint();
   screenShot($Editor::shotFile, "PNG");
   if (isFile($Editor::shotFile))
      echo("Saved the editor to " @ $Editor::shotFile @ ".");
   else
      echo("Could not save the editor to " @ $Editor::shotFile @ ".");
   call($Editor::next);
}
