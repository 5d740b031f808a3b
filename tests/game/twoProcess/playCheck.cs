// What a client reports when the server asks: the explosions its copy of
// the game made, whether its control object is the camera that follows its
// hero, and what its HUDs draw from: the terrain, the mission area and the
// links between the markers. $side names the client in the log.
//
// Each client also shows its HUDs from the start, off screen, as a game
// does: a crosshair control in the top left corner (it draws its sights at
// the screen's centre) and the mini-map in the bottom right corner, which
// wakes before the terrain's ghost arrives. The check saves the picture as
// <side>.png for the test to compare.
$pref::Video::resolution = "480 360 32";
$pref::Video::fullScreen = false;
if (createCanvas("Play HUDs"))
{
   new GuiControlProfile(GuiDefaultProfile);
   Canvas.setContent(new GuiControl(HudScreen)
   {
      extent = "480 360";
      new GuiCrossHairHud(Sights) { position = "10 10"; extent = "32 32"; bitmap = "play/cross";
                                    bitmapTurret = "play/turret"; };
      new GuiMapHud(MiniMap) { position = "370 250"; extent = "100 100"; DisplaySize = 100; };
   });
}
else
   echo("no display device");
function clientCmdCheck(%camera, %gate, %tower, %tries)
{
   // On a busy machine the explosion's ghost or the control object may
   // still be on its way: look again until they have come, however long
   // that takes (the test's limit ends a program that waits for ever).
   if (!ghostsOf("Explosion") || !ServerConnection.getControlObject())
   {
      schedule(250, 0, "clientCmdCheck", %camera, %gate, %tower, %tries + 1);
      return;
   }
   %explosions = ghostsOf("Explosion");
   %terrains = ghostsOf("TerrainBlock");
   %areas = ghostsOf("MissionArea");
   echo($side @ " explosions " @ %explosions);
   %control = ServerConnection.getControlObject();
   echo($side @ " control is camera " @ (%control != 0 && %control == ServerConnection.resolveGhostID(%camera)));
   echo($side @ " control class " @ (%control ? %control.getClassName() : "none"));
   %g = ServerConnection.resolveGhostID(%gate);
   %t = ServerConnection.resolveGhostID(%tower);
   echo($side @ " markers linked " @ (%g != 0 && %t != 0 && %g.getLink(0) == %t && %t.getLink(0) == %g));
   echo($side @ " terrain " @ %terrains @ " area " @ %areas);
   if (isObject(HudScreen))
   {
      Canvas.repaint();
      screenShot($side @ ".png", "PNG");
   }
   commandToServer('Checked');
   if ($side $= "remote")
      schedule(1000, 0, "leave");
}

// How many of the client's ghosts are of the class.
function ghostsOf(%class)
{
   %count = 0;
   for (%i = 0; %i < ServerConnection.getCount(); %i++)
      if (ServerConnection.getObject(%i).getClassName() $= %class)
         %count++;
   return %count;
}
