// The splash shown before the start screen: a generated picture (art/splash)
// comes out of black, stays and goes back to black while a progress bar
// (art/progress, left end, middle and right end) fills by itself. When the
// fade is done, or at a click or a key, the start screen follows. main.cs
// runs this file after ui/startScreen.cs and calls splashStart.
//
// Without a display the run clicks through the splash at once, so the
// start screen's picture is the same as without it.

$Splash::fadeinMs = 800;
$Splash::waitMs = 1800;
$Splash::fadeoutMs = 800;
// Full at the end of the wait; the bar then stays full.
$Splash::fillPerSecond = 1000 / ($Splash::fadeinMs + $Splash::waitMs);
$Splash::headlessClickMs = 300;

// ---- profiles -------------------------------------------------------------------------

// Modal and focusable: the picture takes the clicks and the keys.
new GuiControlProfile(SplashProfile)
{
   opaque = false;
   border = 0;
   modal = true;
   canKeyFocus = true;
};

new GuiControlProfile(SplashTroughProfile)
{
   opaque = true;
   fillColor = "10 14 30";
   border = 1;
   borderColor = "150 180 230";
   modal = false;
};

new GuiControlProfile(SplashBarProfile)
{
   bitmap = "art/progress";
   hasBitmapArray = true;
   opaque = false;
   border = 0;
   modal = false;
};

new GuiControlProfile(SplashCaptionProfile)
{
   fontType = "DejaVu Sans";
   fontSize = 16;
   fontColor = "246 240 226";
   justify = "center";
   modal = false;
};

// ---- controls ---------------------------------------------------------------------------

new GuiFadeinBitmapCtrl(SplashScreen)
{
   profile = SplashProfile;
   horizSizing = "width";
   vertSizing = "height";
   position = "0 0";
   extent = "800 600";
   bitmap = "art/splash";
   fadeinTime = $Splash::fadeinMs;
   waitTime = $Splash::waitMs;
   fadeoutTime = $Splash::fadeoutMs;

   new GuiTextCtrl(SplashCaption)
   {
      profile = SplashCaptionProfile;
      horizSizing = "center";
      vertSizing = "top";
      position = "250 490";
      extent = "300 22";
      text = "Kestrova Games - loading";
   };

   new GuiControl(SplashTrough)
   {
      profile = SplashTroughProfile;
      horizSizing = "center";
      vertSizing = "top";
      position = "248 520";
      extent = "304 20";

      new GuiProgressCtrl(SplashBar)
      {
         profile = SplashBarProfile;
         position = "2 3";
         extent = "300 14";
      };
   };
};

// ---- behaviour ------------------------------------------------------------------------

// A click or a key on the picture.
function SplashScreen::click(%this)
{
   splashEnd("skipped");
}

// Every 100 ms until the splash is over: holds the bar once full (it would
// start again from empty) and moves on when the fade is done.
function splashPoll()
{
   if ($Splash::over)
      return;
   if (SplashBar.getValue() >= 1)
   {
      SplashBar.setAutoUpdate(false);
      SplashBar.setValue(1);
   }
   if (SplashScreen.done)
   {
      splashEnd("done");
      return;
   }
   $Splash::poll = schedule(100, 0, "splashPoll");
}

function splashEnd(%how)
{
   if ($Splash::over)
      return;
   $Splash::over = true;
   cancel($Splash::poll);
   echo("Splash " @ %how @ ": the start screen follows.");
   demoStart($Splash::headless);
}

// Shows the splash on the canvas; %headless: no display, so a scripted click
// ends it after a moment.
function splashStart(%headless)
{
   $Splash::headless = %headless;
   $Splash::over = false;
   SplashScreen.done = false;
   SplashBar.autoUpdateAmount = $Splash::fillPerSecond;
   SplashBar.setValue(0);
   SplashBar.setAutoUpdate(true);
   Canvas.setContent(SplashScreen);
   SplashScreen.makeFirstResponder(true);
   $Splash::poll = schedule(100, 0, "splashPoll");
   if (%headless)
      schedule($Splash::headlessClickMs, 0, "splashClickThrough");
   else
      echo("Splash: click or press a key to go on to the start screen.");
}

function splashClickThrough()
{
   SplashScreen.click();
}
