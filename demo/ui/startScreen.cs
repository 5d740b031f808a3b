// The start screen of the demo: profiles, the control tree, the arrow cursor,
// the key bindings and what the keys do. main.cs opens the window, runs this
// file and calls demoStart.
//
// The three panels are radio buttons drawn from state bitmaps (art/panel_n,
// _h, _d) with a caption and an icon; the footer shows a line of text laid
// out into a bitmap. Keys: 1, 2 and 3 choose the panels (accelerators), Tab
// moves the keyboard focus between them, Ctrl+Q and Escape quit. Hovering a
// panel for a second shows its tooltip. Below the panels a scroll box shows
// a markup text with a link; clicking the link prints its target. Left of
// them a formula control shows a MathML formula.

$Demo::shotFile = "screenshots/startScreen.png";
$Demo::headlessRunMs = 3000;

// ---- profiles -------------------------------------------------------------------------

// Every profile below starts as a copy of this one, skin bitmap included.
// Plain controls draw fills and borders only; the skin (a bitmap array of
// normal, highlighted and inactive cells) is loaded with the profile for the
// controls that draw bitmaps.
new GuiControlProfile(GuiDefaultProfile)
{
   bitmap = "art/skin";
   tab = false;
   canKeyFocus = false;
   opaque = false;
   modal = true;
   fillColor = "32 44 70";
   fillColorHL = "52 70 104";
   fillColorNA = "40 40 48";
   border = 0;
   borderColor = "150 180 230";
   borderColorHL = "255 236 180";
   borderColorNA = "80 90 110";
   bevelColorHL = "130 170 230";
   bevelColorLL = "10 16 30";
   fontType = "DejaVu Sans";
   fontSize = 14;
   fontColor = "230 235 245";
};

new GuiControlProfile(DemoTooltipProfile)
{
   opaque = true;
   fillColor = "250 244 214";
   border = 1;
   borderColor = "70 60 40";
   fontColor = "28 24 16";
};

// Three backdrop colours; key 2 cycles through them.
new GuiControlProfile(DemoBackdropProfile0) { opaque = true; fillColor = "16 24 42"; };
new GuiControlProfile(DemoBackdropProfile1) { opaque = true; fillColor = "18 46 40"; };
new GuiControlProfile(DemoBackdropProfile2) { opaque = true; fillColor = "52 24 44"; };

// Raised bevel (border 4).
new GuiControlProfile(DemoBannerProfile)
{
   opaque = true;
   fillColor = "34 62 108";
   border = 4;
   bevelColorHL = "120 160 224";
   bevelColorLL = "8 14 28";
   borderColor = "22 40 74";
};

// Hit tests pass through to the title (modal) and its tooltip.
new GuiControlProfile(DemoClearProfile) { opaque = false; border = 0; };

new GuiControlProfile(DemoLogoProfile)
{
   modal = false;
   opaque = true;
   fillColor = "255 192 64";
   border = 1;
   borderColor = "120 70 10";
};

// Menu panels: Tab stops that can hold the keyboard focus, with a centred
// caption (light, golden under the mouse) over a soft shadow.
new GuiControlProfile(DemoPanelProfile)
{
   tab = true;
   canKeyFocus = true;
   opaque = false;
   border = 0;
   fontType = "DejaVu Sans";
   fontSize = 24;
   fontColor = "246 240 226";
   fontColorHL = "255 214 110";
   fontColorNA = "150 150 160";
   justify = "center";
   shadow = true;
};

// Icons and pips are not modal: hit tests pass on to their panel, whose
// tooltip then shows.
new GuiControlProfile(DemoIconProfile) { modal = false; opaque = false; border = 0; };
new GuiControlProfile(DemoPipProfile) { modal = false; opaque = true; fillColor = "236 240 250"; };

// Lowered bevel (border 3).
new GuiControlProfile(DemoFooterProfile)
{
   opaque = true;
   fillColor = "24 36 60";
   border = 3;
   bevelColorHL = "90 120 170";
   bevelColorLL = "6 10 20";
   borderColorNA = "10 16 30";
};

new GuiControlProfile(DemoScannerProfile) { modal = false; opaque = true; fillColor = "255 192 64"; };

// The footer's line of text.
new GuiControlProfile(DemoFooterTextProfile)
{
   modal = false;
   opaque = false;
   border = 0;
   fontType = "DejaVu Sans";
   fontSize = 14;
};

// The news box: a scroll control with the 37-piece bar skin (art/scroll) and
// a markup text in it.
new GuiControlProfile(DemoScrollProfile)
{
   opaque = true;
   fillColor = "20 28 48";
   fillColorHL = "90 110 150";
   fillColorNA = "30 38 60";
   border = 1;
   borderThickness = 1;
   borderColor = "150 180 230";
   borderColorHL = "255 236 180";
   bitmap = "art/scroll";
   hasBitmapArray = true;
};

new GuiControlProfile(DemoNewsProfile)
{
   fontType = "DejaVu Sans";
   fontSize = 14;
   fontColor = "230 235 245";
   fontColorHL = "255 255 255";
   fontColorLink = "255 200 90";
   fontColorLinkHL = "255 255 255";
   fillColorHL = "52 70 104";
};

// The formula box left of the panels: the formula's ink takes the control's
// modulation colour over this fill.
new GuiControlProfile(DemoFormulaProfile)
{
   modal = false;
   opaque = true;
   fillColor = "28 40 66";
   border = 1;
   borderColor = "150 180 230";
};

// The fonts of formulas (the IML pages look this profile up by name), per
// script level 0-2. Each math slot names its own face pattern, so that each
// gets its own glyph map over DejaVu Sans.
new MathMLProfile(MathMLGuiProfile)
{
   fontType0 = "DejaVu Serif"; fontSize0 = 22;
   fontType1 = "DejaVu Serif"; fontSize1 = 16;
   fontType2 = "DejaVu Serif"; fontSize2 = 12;
   fontItalicType0 = "DejaVu Serif:style=Italic"; fontItalicSize0 = 22;
   fontItalicType1 = "DejaVu Serif:style=Italic"; fontItalicSize1 = 16;
   fontItalicType2 = "DejaVu Serif:style=Italic"; fontItalicSize2 = 12;
   fontMath1Type0 = "DejaVu Sans:mathfont=1"; fontMath1Size0 = 22;
   fontMath1Type1 = "DejaVu Sans:mathfont=1"; fontMath1Size1 = 16;
   fontMath1Type2 = "DejaVu Sans:mathfont=1"; fontMath1Size2 = 12;
   fontMath2Type0 = "DejaVu Sans:mathfont=2"; fontMath2Size0 = 22;
   fontMath2Type1 = "DejaVu Sans:mathfont=2"; fontMath2Size1 = 16;
   fontMath2Type2 = "DejaVu Sans:mathfont=2"; fontMath2Size2 = 12;
   fontMath3Type0 = "DejaVu Sans:mathfont=3"; fontMath3Size0 = 22;
   fontMath3Type1 = "DejaVu Sans:mathfont=3"; fontMath3Size1 = 16;
   fontMath3Type2 = "DejaVu Sans:mathfont=3"; fontMath3Size2 = 12;
   fontMath4Type0 = "DejaVu Sans:mathfont=4"; fontMath4Size0 = 22;
   fontMath4Type1 = "DejaVu Sans:mathfont=4"; fontMath4Size1 = 16;
   fontMath4Type2 = "DejaVu Sans:mathfont=4"; fontMath4Size2 = 12;
   fontMath5Type0 = "DejaVu Sans:mathfont=5"; fontMath5Size0 = 22;
   fontMath5Type1 = "DejaVu Sans:mathfont=5"; fontMath5Size1 = 16;
   fontMath5Type2 = "DejaVu Sans:mathfont=5"; fontMath5Size2 = 12;
   fontMath6Type0 = "DejaVu Sans:mathfont=6"; fontMath6Size0 = 22;
   fontMath6Type1 = "DejaVu Sans:mathfont=6"; fontMath6Size1 = 16;
   fontMath6Type2 = "DejaVu Sans:mathfont=6"; fontMath6Size2 = 12;
};

new GuiCursor(DemoArrowCursor)
{
   hotSpot = "0 0";
   bitmapName = "art/arrow";
};

// ---- the start screen -----------------------------------------------------------------

new GuiControl(StartScreen)
{
   profile = DemoBackdropProfile0;
   horizSizing = "width";
   vertSizing = "height";
   position = "0 0";
   extent = "800 600";

   new GuiControl(TitleBar)
   {
      profile = DemoBannerProfile;
      horizSizing = "width";
      vertSizing = "bottom";
      position = "0 0";
      extent = "800 96";

      // Filled with the title's blocks at start-up.
      new GuiControl(TitleLogo)
      {
         profile = DemoClearProfile;
         horizSizing = "center";
         vertSizing = "center";
         tooltipprofile = DemoTooltipProfile;
         tooltip = "Kestrova Games: start screen demo";
      };
   };

   new GuiBitmapButtonTextCtrl(PlayPanel)
   {
      profile = DemoPanelProfile;
      bitmap = "art/panel";
      text = "Play";
      buttonType = "RadioButton";
      groupNum = 1;
      horizSizing = "center";
      vertSizing = "center";
      position = "240 166";
      extent = "320 76";
      accelerator = "1";
      command = "demoChoose(1);";
      tooltipprofile = DemoTooltipProfile;
      tooltip = "Play (key 1)";
   };

   new GuiBitmapButtonTextCtrl(OptionsPanel)
   {
      profile = DemoPanelProfile;
      bitmap = "art/panel";
      text = "Options";
      buttonType = "RadioButton";
      groupNum = 1;
      horizSizing = "center";
      vertSizing = "center";
      position = "240 262";
      extent = "320 76";
      accelerator = "2";
      command = "demoChoose(2);";
      tooltipprofile = DemoTooltipProfile;
      tooltip = "Options (key 2): change the backdrop colour";
   };

   new GuiBitmapButtonTextCtrl(QuitPanel)
   {
      profile = DemoPanelProfile;
      bitmap = "art/panel";
      text = "Quit";
      buttonType = "RadioButton";
      groupNum = 1;
      horizSizing = "center";
      vertSizing = "center";
      position = "240 358";
      extent = "320 76";
      accelerator = "3";
      command = "demoChoose(3);";
      tooltipprofile = DemoTooltipProfile;
      tooltip = "Quit (key 3, Ctrl+Q or Escape)";
   };

   // Between the panels (to y 434) and the footer (from y 556).
   new GuiScrollCtrl(NewsScroll)
   {
      profile = DemoScrollProfile;
      horizSizing = "center";
      vertSizing = "center";
      position = "240 446";
      extent = "320 100";
      hScrollBar = "alwaysOff";
      vScrollBar = "dynamic";

      // The scroll control sets its height from the laid-out text.
      new GuiMLTextCtrl(NewsText)
      {
         profile = DemoNewsProfile;
         position = "1 1";
         extent = "302 20";
      };
   };

   // Left of the panels (from x 240), level with the Play panel.
   new GuiMathMLCtrl(FormulaBox)
   {
      profile = DemoFormulaProfile;
      MathMLProfile = "MathMLGuiProfile";
      position = "12 166";
      extent = "216 120";
      modColor = "1 1 1 1";
      tooltipprofile = DemoTooltipProfile;
      tooltip = "A MathML formula: a fraction, a radical and a superscript";
   };

   new GuiControl(Footer)
   {
      profile = DemoFooterProfile;
      horizSizing = "width";
      vertSizing = "top";
      position = "0 556";
      extent = "800 44";
      accelerator = "ctrl q";
      command = "demoQuit();";

      new GuiBitmapTextCtrl(FooterText)
      {
         profile = DemoFooterTextProfile;
         horizSizing = "width";
         position = "16 8";
         extent = "768 20";
         modColor = "0.78 0.85 0.96 1";
      };

      new GuiControl(Scanner)
      {
         profile = DemoScannerProfile;
         position = "12 34";
         extent = "80 4";
      };
   };
};

// Block letters of the title, 3 x 5 blocks each ("X" a block), one control
// per block.
$Demo::glyph["K"] = "X.X X.X XX. X.X X.X";
$Demo::glyph["E"] = "XXX X.. XX. X.. XXX";
$Demo::glyph["S"] = "XXX X.. XXX ..X XXX";
$Demo::glyph["T"] = "XXX .X. .X. .X. .X.";
$Demo::glyph["R"] = "XX. X.X XX. X.X X.X";
$Demo::glyph["O"] = "XXX X.X X.X X.X XXX";
$Demo::glyph["V"] = "X.X X.X X.X X.X .X.";
$Demo::glyph["A"] = ".X. X.X XXX X.X X.X";
$Demo::glyph["G"] = "XXX X.. X.X X.X XXX";
$Demo::glyph["M"] = "X.X XXX XXX X.X X.X";
$Demo::blockStep = 12;

function demoBuildTitle(%text)
{
   %step = $Demo::blockStep;
   %column = 0;
   %count = 0;
   for (%i = 0; %i < strlen(%text); %i++)
   {
      %letter = getSubStr(%text, %i, 1);
      if (%letter $= " ")
      {
         %column += 2;
         continue;
      }
      %glyph = $Demo::glyph[%letter];
      for (%r = 0; %r < 5; %r++)
      {
         %row = getWord(%glyph, %r);
         for (%c = 0; %c < 3; %c++)
         {
            if (getSubStr(%row, %c, 1) !$= "X")
               continue;
            %x = (%column + %c) * %step;
            %y = %r * %step;
            %block = new GuiControl()
            {
               profile = DemoLogoProfile;
               position = %x SPC %y;
               extent = (%step - 2) SPC (%step - 2);
            };
            %block.column = %column + %c;
            TitleLogo.add(%block);
            %count++;
         }
      }
      %column += 4;
   }
   TitleLogo.resize(0, 0, (%column - 1) * %step, 5 * %step);
   // Centred in the title bar; the centre sizing mode keeps it there.
   %barExtent = TitleBar.getExtent();
   %logoExtent = TitleLogo.getExtent();
   TitleLogo.resize((getWord(%barExtent, 0) - getWord(%logoExtent, 0)) / 2,
                    (getWord(%barExtent, 1) - getWord(%logoExtent, 1)) / 2,
                    getWord(%logoExtent, 0), getWord(%logoExtent, 1));
   return %count;
}

// A bitmap icon on the left and one pip per key number on the right.
function demoDecoratePanel(%panel, %iconBitmap, %key)
{
   %icon = new GuiBitmapCtrl()
   {
      profile = DemoIconProfile;
      bitmap = %iconBitmap;
      position = "14 14";
      extent = "48 48";
   };
   %panel.add(%icon);
   %panel.icon = %icon;
   for (%i = 0; %i < %key; %i++)
   {
      %pip = new GuiControl()
      {
         profile = DemoPipProfile;
         horizSizing = "left";
         position = (290 - %i * 18) SPC 33;
         extent = "10 10";
      };
      %panel.add(%pip);
   }
   %panel.setActive(true);
}

function demoBuild()
{
   %blocks = demoBuildTitle("KESTROVA GAMES");
   demoDecoratePanel(PlayPanel, "art/iconPlay", 1);
   demoDecoratePanel(OptionsPanel, "art/iconOptions", 2);
   demoDecoratePanel(QuitPanel, "art/iconQuit", 3);
   Footer.setActive(true);
   NewsText.setText("<lmargin:4><color:ffd060>News<color:e6ebf5> from the start screen.<br>" @
      "<bitmap:art/iconNews> Press 1 to play, 2 for options, 3 to quit.<br>" @
      "<a:news>Read the news</a> (the link prints its target).<br>" @
      "Tab moves the focus between the panels.<br>" @
      "Hover a panel to see its tooltip.<br>" @
      "Options changes the colour of the backdrop.<br>" @
      "Ctrl+Q or Escape fades the screen out and quits.<br>" @
      "The wheel or the bar scrolls this box.");
   FooterText.setBitmapText("Click a button or press 1-3; Tab moves the focus; Escape or Ctrl+Q quits.");
   // The quadratic formula: a fraction over a radical with a superscript.
   $Demo::formula = "<math display=\"block\"><mi>x</mi><mo>=</mo><mfrac><mrow><mo>-</mo>" @
      "<mi>b</mi><mo>&#x00B1;</mo><msqrt><msup><mi>b</mi><mn>2</mn></msup><mo>-</mo><mn>4</mn>" @
      "<mi>a</mi><mi>c</mi></msqrt></mrow><mrow><mn>2</mn><mi>a</mi></mrow></mfrac></math>";
   FormulaBox.setFormula($Demo::formula, false);
   $Demo::backdrop = 0;
   $Demo::quitting = false;
   echo("Start screen: " @ %blocks @ " title blocks, 3 panels, keys 1-3, Tab, Ctrl+Q, Escape.");
}

// The formula control lets its picture go when it sleeps (another screen
// took the canvas): it draws the formula again each time it wakes.
function FormulaBox::onWake(%this)
{
   if ($Demo::formula !$= "")
      %this.setFormula($Demo::formula, false);
}

// The title blocks fade in one column after the other.
function demoFadeInTitle()
{
   %count = TitleLogo.getCount();
   for (%i = 0; %i < %count; %i++)
   {
      %block = TitleLogo.getObject(%i);
      %block.setAlpha(0);
      %block.animateAlpha(1, 100 + %block.column * 25, 300);
   }
}

// The footer light slides from one end to the other and back.
function demoSweep()
{
   %right = getWord(Footer.getExtent(), 0) - 92;
   %x = getWord(Scanner.getPosition(), 0) < %right / 2 ? %right : 12;
   Scanner.animatePosition(%x, 34, 0, 0, 0.4);
   $Demo::sweep = schedule(2200, 0, "demoSweep");
}

function NewsText::onURL(%this, %target)
{
   echo("NewsText link: " @ %target);
}

function demoPulse(%control)
{
   %control.setAlpha(0.2);
   %control.animateAlpha(1, 0, 500);
}

function demoChoose(%key)
{
   if ($Demo::quitting)
      return;
   // The panels are one radio group: a click turns the others off already;
   // a call from script sets all three the same way.
   PlayPanel.setValue(%key == 1);
   OptionsPanel.setValue(%key == 2);
   QuitPanel.setValue(%key == 3);
   switch (%key)
   {
      case 1:
         %panel = PlayPanel;
         // A shimmer runs through the title, column after column. Fades
         // step by fractions, so they run at any frame rate.
         %count = TitleLogo.getCount();
         for (%i = 0; %i < %count; %i++)
         {
            %block = TitleLogo.getObject(%i);
            %block.setAlpha(0.25);
            %block.animateAlpha(1, %block.column * 20, 400);
         }
         echo("Play chosen.");
         // ui/questionScreen.cs, after the shimmer; off screen the run
         // opens it once the start screen's picture is saved.
         $Demo::playChosen = true;
         if (!$Demo::headless)
            schedule(600, 0, "questionOpen");
      case 2:
         %panel = OptionsPanel;
         // ui/optionsScreen.cs: its list picks the backdrop.
         echo("Options chosen.");
         optionsOpen();
      case 3:
         %panel = QuitPanel;
         echo("Quit chosen.");
   }
   demoPulse(%panel.icon);
   if (%key == 3)
      demoQuit();
}

// Fades the screen out, then ends the program.
function demoQuit()
{
   if ($Demo::quitting)
      return;
   $Demo::quitting = true;
   cancel($Demo::sweep);
   StartScreen.animateAlpha(0, 0, 400);
   schedule(450, 0, "quit");
}

function demoClick(%panel)
{
   %panel.performClick();
}

function demoEscape(%down)
{
   if (%down)
      demoQuit();
}

// ---- off-screen run ---------------------------------------------------------------

function demoSaveAndQuit()
{
   screenShot($Demo::shotFile, "PNG");
   if (isFile($Demo::shotFile))
      echo("Saved the last frame of the start screen to " @ $Demo::shotFile @ " (in the demo folder).");
   else
      echo("Could not save the start screen to " @ $Demo::shotFile @ ".");
   echo("Frames per second: " @ $fps::real);
   if ($Demo::playChosen)
      questionTour("demoSceneAndQuit");
   else
      quit();
}

// After the question screen: the 3D scene of ui/scene.cs, its editor of
// ui/editor.cs, then the end.
function demoSceneAndQuit()
{
   sceneTour("demoEditorAndQuit");
}

function demoEditorAndQuit()
{
   editorTour("quit");
}

// ---- start ------------------------------------------------------------------------

// Shows the start screen on the canvas. %headless: there is no display, so
// the demo points the cursor at a panel, clicks "Play" by script, saves the
// last frame after a few seconds and quits.
function demoStart(%headless)
{
   $Demo::headless = %headless;
   demoBuild();

   if (!isObject(DemoKeys))
   {
      new ActionMap(DemoKeys);
      DemoKeys.bind(keyboard, "escape", demoEscape);
   }
   DemoKeys.push();

   Canvas.setCursor(DemoArrowCursor);
   // Off screen the options screen is toured and saved first; the tour then
   // shows the start screen.
   if (%headless)
      optionsTour("demoShowStart");
   else
      demoShowStart(false);
}

function demoShowStart(%headless)
{
   // Over the options panel, so that its tooltip shows in the off-screen
   // picture; with a display the mouse moves it.
   if (%headless)
      Canvas.setCursorPos("452 318");
   Canvas.setContent(StartScreen);
   demoFadeInTitle();
   demoSweep();

   if (%headless)
   {
      echo("No display: drawing off screen for " @ $Demo::headlessRunMs / 1000 @ " seconds.");
      schedule(700, 0, "demoClick", PlayPanel);
      schedule($Demo::headlessRunMs, 0, "demoSaveAndQuit");
   }
   else
      echo("Window open at " @ $pref::Video::resolution @ ". Press Escape or Ctrl+Q to quit.");
}
