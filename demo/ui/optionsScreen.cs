// The options screen of the demo, opened by the start screen's Options
// button: a window (art/window) holding a tab book (art/tabs) of two pages
// whose rows stacks lay out. "Colours": a list box with colour swatches and a
// colour picker. "Settings" (added last, so the book shows it): a scrolling
// list of backdrop colours that recolours both screens, the player's name, a
// volume slider (art/slider) whose value a label shows and a drop-down menu
// (art/popup). Escape or the window's close button returns to the start
// screen.

$Options::shotFile = "screenshots/optionsScreen.png";

// ---- profiles -------------------------------------------------------------------------

new GuiControlProfile(DemoWindowProfile)
{
   bitmap = "art/window";
   hasBitmapArray = true;
   opaque = true;
   fillColor = "26 36 60";
   fontType = "DejaVu Sans";
   fontSize = 14;
   fontColor = "246 240 226";
   textOffset = "8 3";
   justify = "left";
};

new GuiControlProfile(DemoTabProfile)
{
   bitmap = "art/tabs";
   hasBitmapArray = true;
   fontType = "DejaVu Sans";
   fontSize = 14;
   fontColor = "246 240 226";
   justify = "center";
   fillColor = "84 124 186";
   fillColorHL = "66 96 146";
   fillColorNA = "40 52 80";
};

// Pages tile their profile's bitmap.
new GuiControlProfile(DemoPageProfile) { bitmap = "art/page"; opaque = true; fillColor = "34 46 74"; border = 0; };

new GuiControlProfile(DemoLabelProfile)
{
   modal = false;
   fontType = "DejaVu Sans";
   fontSize = 14;
   fontColor = "230 235 245";
};

// Rows of the backdrop list: name and colour numbers, the chosen row filled.
new GuiControlProfile(DemoListProfile)
{
   fontType = "DejaVu Sans";
   fontSize = 14;
   fontColor = "230 235 245";
   fontColorHL = "255 236 180";
   fontColorNA = "120 126 140";
   fontColorSEL = "255 255 255";
   fillColorHL = "60 100 160";
   mouseOverSelected = true;
   canKeyFocus = true;
   tab = true;
};

new GuiControlProfile(DemoFieldProfile)
{
   tab = true;
   canKeyFocus = true;
   opaque = true;
   fillColor = "12 18 32";
   fillColorHL = "60 100 160";
   border = 1;
   borderColor = "150 180 230";
   fontType = "DejaVu Sans";
   fontSize = 14;
   fontColor = "255 236 180";
   fontColorHL = "255 255 255";
   cursorColor = "255 236 180";
   textOffset = "4 3";
};

new GuiControlProfile(DemoSliderProfile)
{
   bitmap = "art/slider";
   hasBitmapArray = true;
   fontType = "DejaVu Sans";
   fontSize = 14;
   fontColor = "230 235 245";
   canKeyFocus = true;
};

// The drop-down: the closed control and its open list.
new GuiControlProfile(DemoPopUpProfile)
{
   bitmap = "art/popup";
   hasBitmapArray = true;
   opaque = true;
   border = 1;
   fillColor = "46 64 100";
   fillColorHL = "60 100 160";
   borderColor = "150 180 230";
   borderColorHL = "150 180 230";
   fontType = "DejaVu Sans";
   fontSize = 14;
   fontColor = "230 235 245";
   fontColorHL = "255 236 180";
   fontColorSEL = "255 255 255";
   mouseOverSelected = true;
   canKeyFocus = true;
   tab = true;
};

new GuiControlProfile(DemoSwatchListProfile)
{
   opaque = true;
   fillColor = "12 18 32";
   fillColorHL = "60 100 160";
   fontType = "DejaVu Sans";
   fontSize = 14;
   fontColor = "230 235 245";
   fontColorHL = "255 255 255";
   canKeyFocus = true;
};

new GuiControlProfile(DemoPickerProfile) { border = 1; borderColor = "150 180 230"; };

// Backdrop colours: the start screen's three first, then more.
$Options::backdropCount = 0;
function optionsAddBackdrop(%name, %colour)
{
   %i = $Options::backdropCount;
   $Options::backdropName[%i] = %name;
   $Options::backdropColour[%i] = %colour;
   $Options::backdropCount++;
}
optionsAddBackdrop("Night blue", "16 24 42");
optionsAddBackdrop("Deep teal", "18 46 40");
optionsAddBackdrop("Plum", "52 24 44");
optionsAddBackdrop("Slate", "36 44 56");
optionsAddBackdrop("Forest", "20 50 26");
optionsAddBackdrop("Moss", "44 56 24");
optionsAddBackdrop("Olive", "60 58 22");
optionsAddBackdrop("Rust", "76 34 18");
optionsAddBackdrop("Brick", "84 28 28");
optionsAddBackdrop("Wine", "66 16 34");
optionsAddBackdrop("Aubergine", "40 20 56");
optionsAddBackdrop("Indigo", "30 26 78");
optionsAddBackdrop("Navy", "12 28 72");
optionsAddBackdrop("Ocean", "14 48 86");
optionsAddBackdrop("Lagoon", "12 66 78");
optionsAddBackdrop("Pine", "14 60 50");
optionsAddBackdrop("Charcoal", "30 30 34");
optionsAddBackdrop("Graphite", "48 50 56");
optionsAddBackdrop("Cocoa", "58 40 30");
optionsAddBackdrop("Umber", "70 50 20");
optionsAddBackdrop("Ink", "8 10 18");
optionsAddBackdrop("Dusk", "56 40 72");
optionsAddBackdrop("Storm", "40 52 68");
optionsAddBackdrop("Midnight", "6 14 32");

// One backdrop profile per colour; the first three are the start screen's.
function optionsMakeBackdropProfiles()
{
   for (%i = 3; %i < $Options::backdropCount; %i++)
   {
      %name = "DemoBackdropProfile" @ %i;
      %profile = new GuiControlProfile(%name)
      {
         opaque = true;
      };
      %profile.fillColor = $Options::backdropColour[%i];
   }
}
optionsMakeBackdropProfiles();

// ---- the options screen ---------------------------------------------------------------

new GuiControl(OptionsScreen)
{
   profile = DemoBackdropProfile0;
   horizSizing = "width";
   vertSizing = "height";
   position = "0 0";
   extent = "800 600";

   new GuiWindowCtrl(OptionsWindow)
   {
      profile = DemoWindowProfile;
      text = "Options";
      horizSizing = "center";
      vertSizing = "center";
      position = "120 60";
      extent = "560 480";
      canMove = true;
      canClose = true;
      canMinimize = false;
      canMaximize = false;
      resizeWidth = false;
      resizeHeight = false;
      closeCommand = "optionsClose();";

      new GuiTabBookCtrl(OptionsBook)
      {
         profile = DemoTabProfile;
         position = "10 30";
         extent = "540 440";
         TabPosition = "Top";
         TabHeight = 24;
         TabWidth = 120;

         new GuiTabPageCtrl(OptionsColourPage)
         {
            profile = DemoPageProfile;
            text = "Colours";

            new GuiStackControl(OptionsColourStack)
            {
               position = "14 10";
               extent = "510 380";
               padding = 6;

               new GuiTextCtrl()
               {
                  profile = DemoLabelProfile;
                  text = "Team colours";
                  extent = "510 20";
               };

               new GuiScrollCtrl()
               {
                  profile = DemoScrollProfile;
                  extent = "510 112";
                  hScrollBar = "alwaysOff";
                  vScrollBar = "dynamic";

                  new GuiListBoxCtrl(OptionsSwatches)
                  {
                     profile = DemoSwatchListProfile;
                     position = "1 1";
                     extent = "490 20";
                     AllowMultipleSelections = true;
                  };
               };

               new GuiTextCtrl()
               {
                  profile = DemoLabelProfile;
                  text = "Highlight colour";
                  extent = "510 20";
               };

               new GuiColorPickerCtrl(OptionsPicker)
               {
                  profile = DemoPickerProfile;
                  extent = "510 120";
                  DisplayMode = "BlendColor";
                  BaseColor = "0 0.5 1 1";
               };
            };
         };

         new GuiTabPageCtrl(OptionsGeneralPage)
         {
            profile = DemoPageProfile;
            text = "Settings";

            new GuiStackControl(OptionsGeneralStack)
            {
               position = "14 10";
               extent = "510 380";
               padding = 6;

               new GuiTextCtrl()
               {
                  profile = DemoLabelProfile;
                  text = "Backdrop: pick a colour for both screens";
                  extent = "510 20";
               };

               new GuiScrollCtrl(OptionsBackdropScroll)
               {
                  profile = DemoScrollProfile;
                  extent = "510 180";
                  hScrollBar = "alwaysOff";
                  vScrollBar = "dynamic";

                  new GuiTextListCtrl(OptionsBackdropList)
                  {
                     profile = DemoListProfile;
                     position = "1 1";
                     extent = "490 20";
                     columns = "0 220";
                     fitParentWidth = true;
                  };
               };

               new GuiControl()
               {
                  profile = DemoClearProfile;
                  extent = "510 30";

                  new GuiTextCtrl()
                  {
                     profile = DemoLabelProfile;
                     text = "Player name";
                     position = "0 5";
                     extent = "120 20";
                  };
                  new GuiTextEditCtrl(OptionsName)
                  {
                     profile = DemoFieldProfile;
                     position = "130 2";
                     extent = "240 26";
                     maxLength = 24;
                     escapeCommand = "optionsClose();";
                  };
               };

               new GuiControl()
               {
                  profile = DemoClearProfile;
                  extent = "510 30";

                  new GuiTextCtrl()
                  {
                     profile = DemoLabelProfile;
                     text = "Volume";
                     position = "0 5";
                     extent = "120 20";
                  };
                  new GuiSliderCtrl(OptionsVolume)
                  {
                     profile = DemoSliderProfile;
                     position = "130 5";
                     extent = "240 20";
                     range = "0 100";
                     value = 50;
                     altCommand = "optionsShowVolume();";
                  };
                  new GuiTextCtrl(OptionsVolumeValue)
                  {
                     profile = DemoLabelProfile;
                     text = "50";
                     position = "390 5";
                     extent = "80 20";
                  };
               };

               new GuiControl()
               {
                  profile = DemoClearProfile;
                  extent = "510 30";

                  new GuiTextCtrl()
                  {
                     profile = DemoLabelProfile;
                     text = "Difficulty";
                     position = "0 5";
                     extent = "120 20";
                  };
                  new GuiPopUpMenuCtrl(OptionsDifficulty)
                  {
                     profile = DemoPopUpProfile;
                     position = "130 2";
                     extent = "200 26";
                     escapeCommand = "optionsClose();";
                  };
               };
            };
         };
      };
   };
};

// ---- behaviour ---------------------------------------------------------------------

function optionsBuild()
{
   OptionsBackdropList.clear();
   for (%i = 0; %i < $Options::backdropCount; %i++)
      OptionsBackdropList.addRow(%i, $Options::backdropName[%i] TAB $Options::backdropColour[%i]);
   OptionsBackdropList.setSelectedRow(0);

   OptionsDifficulty.clear();
   OptionsDifficulty.add("Easy", 1);
   OptionsDifficulty.add("Normal", 2);
   OptionsDifficulty.add("Hard", 3);
   OptionsDifficulty.add("Nightmare", 4);
   OptionsDifficulty.setSelected(2);

   OptionsSwatches.clearItems();
   OptionsSwatches.addItem("Red team", "", "0.85 0.2 0.2");
   OptionsSwatches.addItem("Blue team", "", "0.2 0.45 0.9");
   OptionsSwatches.addItem("Green team", "", "0.2 0.75 0.3");
   OptionsSwatches.addItem("Gold team", "", "0.95 0.75 0.2");
   OptionsSwatches.addItem("Spectators");

   OptionsName.setText("Player");
   OptionsVolume.setValue(50);
}

function OptionsBackdropList::onSelect(%this, %id, %text)
{
   %profile = "DemoBackdropProfile" @ %id;
   if (!isObject(%profile))
      return;
   $Demo::backdrop = %id;
   StartScreen.setProfile(%profile);
   OptionsScreen.setProfile(%profile);
   echo("Options: backdrop " @ getField(%text, 0) @ ".");
}

function optionsShowVolume()
{
   OptionsVolumeValue.setText(mFloatLength(OptionsVolume.getValue(), 0));
}

function OptionsDifficulty::onSelect(%this, %id, %text)
{
   echo("Options: difficulty " @ %text @ ".");
}

function optionsIsOpen()
{
   return Canvas.getContent() == OptionsScreen.getId();
}

function optionsOpen()
{
   if (optionsIsOpen())
      return;
   if (!isObject(OptionsKeys))
   {
      new ActionMap(OptionsKeys);
      OptionsKeys.bind(keyboard, "escape", optionsEscape);
   }
   OptionsKeys.push();
   OptionsScreen.setProfile("DemoBackdropProfile" @ $Demo::backdrop);
   Canvas.setContent(OptionsScreen);
   OptionsBackdropList.makeFirstResponder(true);
   echo("Options screen opened.");
}

function optionsClose()
{
   if (!optionsIsOpen())
      return;
   OptionsDifficulty.forceClose();
   OptionsKeys.pop();
   Canvas.setContent(StartScreen);
   echo("Options screen closed.");
}

function optionsEscape(%down)
{
   if (%down)
      optionsClose();
}

optionsBuild();

// ---- off-screen run ---------------------------------------------------------------

// Opens the screen, picks a backdrop row, types a name, moves the slider,
// saves the picture, puts the first backdrop back (the start-screen picture
// keeps its colours) and returns; then calls %next.
function optionsTour(%next)
{
   $Options::tourNext = %next;
   optionsOpen();
   Canvas.setCursorPos("520 420");
   OptionsBackdropList.setSelectedRow(5);
   $Options::typed = "Ada Lovelace";
   OptionsName.setText("");
   OptionsName.makeFirstResponder(true);
   for (%i = 1; %i <= strlen($Options::typed); %i++)
      schedule(200 + %i * 40, 0, "optionsTypeTo", %i);
   schedule(900, 0, "optionsSlideTo", 35);
   schedule(1000, 0, "optionsSlideTo", 70);
   schedule(1300, 0, "optionsTourSave");
}

function optionsTypeTo(%count)
{
   OptionsName.setText(getSubStr($Options::typed, 0, %count));
   OptionsName.setCursorPos(%count);
}

function optionsSlideTo(%value)
{
   OptionsVolume.setValue(%value);
}

function optionsTourSave()
{
   // Under load no frame may have been drawn since the last step: draw one.
   Canvas.repaint();
   screenShot($Options::shotFile, "PNG");
   if (isFile($Options::shotFile))
      echo("Saved the options screen to " @ $Options::shotFile @ ".");
   else
      echo("Could not save the options screen to " @ $Options::shotFile @ ".");
   OptionsBackdropList.setSelectedRow(0);
   optionsClose();
   if ($Options::tourNext !$= "")
      call($Options::tourNext, true);
}
