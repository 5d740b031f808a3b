// Step 12: a dialog you click. O opens an options dialog over the game: a
// list of difficulties and a Close button, clicked with the mouse. The
// canvas gives the mouse only to controls whose profile has `modal` set:
// every profile of a control to click sets it.
exec("03-player.cs");

// The whole window under the dialog: modal, so a click beside the panel
// stops here instead of reaching the game; not opaque, so the game shows.
new GuiControlProfile(DialogBackProfile) { modal = true; };
// The panel: a filled box with a border. Its text is drawn in fontColor.
new GuiControlProfile(DialogPanelProfile)
{
   modal = true;
   opaque = true;
   fillColor = "30 34 48 230";
   border = 1;
   borderColor = "200 200 220 255";
   fontColor = "240 240 240 255";
};
// The list's rows and the button: fontColorHL is the text of the selected
// row and of the button under the mouse, fillColorHL the selected row's
// box and the pressed button's.
new GuiControlProfile(DialogClickProfile)
{
   modal = true;
   border = 1;
   fillColor = "60 66 90 255";
   fillColorHL = "230 190 60 255";
   borderColor = "200 200 220 255";
   borderColorHL = "255 255 255 255";
   fontColor = "240 240 240 255";
   fontColorHL = "20 20 20 255";
   justify = "center";
};

new GuiControl(OptionsDialog)
{
   profile = DialogBackProfile;
   extent = "480 360";
   new GuiControl(OptionsPanel)
   {
      profile = DialogPanelProfile;
      position = "140 70";
      extent = "200 140";
      new GuiTextCtrl() { profile = DialogPanelProfile; position = "10 8"; extent = "180 20"; text = "Difficulty"; };
      new GuiTextListCtrl(DifficultyList) { profile = DialogClickProfile; position = "10 34"; extent = "180 60"; fitParentWidth = false; };
      new GuiButtonCtrl(CloseButton) { profile = DialogClickProfile; position = "60 104"; extent = "80 26"; text = "Close"; command = "closeOptions();"; };
   };
};
DifficultyList.addRow(1, "Easy");
DifficultyList.addRow(2, "Normal");
DifficultyList.addRow(3, "Hard");
DifficultyList.setSelectedById(2);
$difficulty = "Normal";

// A click on a row selects it and calls onSelect with its id and text.
function DifficultyList::onSelect(%this, %id, %text)
{
   $difficulty = %text;
   echo("difficulty: " @ %text);
}

// The pointer the canvas draws: a GuiCursor, its picture and the pixel of
// it that points. Without one the canvas marks the pointer with a small
// red square.
new GuiCursor(ArrowCursor) { hotSpot = "0 0"; bitmapName = "art/arrow"; };
Canvas.setCursor(ArrowCursor);

// The pointer comes back for the dialog and goes again when it closes.
function openOptions(%val)
{
   if (!%val || OptionsDialog.isAwake())
      return;
   lockMouse(false);
   Canvas.cursorOn();
   Canvas.pushDialog(OptionsDialog);
}

function closeOptions()
{
   Canvas.popDialog(OptionsDialog);
   Canvas.cursorOff();
   if (!isOffscreenDisplay())
      lockMouse(true);
   echo("options closed, difficulty " @ $difficulty);
}

PlayKeys.bind(keyboard, "o", openOptions);

// ---- what this step shows ------------------------------------------------

function dialogShow()
{
   echo("--- test begins ---");
   echo("o calls " @ PlayKeys.getCommand(keyboard, "o"));
   press(keyboard, "o", 1);
   press(keyboard, "o", 0);
   echo("the dialog is open: " @ OptionsDialog.isAwake() @ ", the pointer is on: " @ Canvas.isCursorOn());
   for (%i = 0; %i < DifficultyList.rowCount(); %i++)
      %rows = %rows @ (%i ? ", " : "") @ DifficultyList.getRowText(%i);
   echo("rows: " @ %rows @ "; selected: " @ DifficultyList.getRowTextById(DifficultyList.getSelectedId()));
   echo("profiles that take the mouse: " @ DialogBackProfile.modal @ DialogPanelProfile.modal @ DialogClickProfile.modal);
   waitUntil("onClient(Hero)", dialogDone);
}

function dialogDone()
{
   savePicture("12-dialog");
   echo("--- test ends ---");
   quit();
}

if (startedAs("12-dialog.cs"))
   startGame(dialogShow);
