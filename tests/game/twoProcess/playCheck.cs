// What a client reports when the server asks: the explosions its copy of
// the game made, whether its control object is the camera that follows its
// hero, and what its HUDs draw from: the terrain, the mission area and the
// links between the markers. $side names the client in the log.
function clientCmdCheck(%camera, %gate, %tower)
{
   %explosions = 0;
   %terrains = 0;
   %areas = 0;
   for (%i = 0; %i < ServerConnection.getCount(); %i++)
   {
      %class = ServerConnection.getObject(%i).getClassName();
      if (%class $= "Explosion")
         %explosions++;
      else if (%class $= "TerrainBlock")
         %terrains++;
      else if (%class $= "MissionArea")
         %areas++;
   }
   echo($side @ " explosions " @ %explosions);
   %control = ServerConnection.getControlObject();
   echo($side @ " control is camera " @ (%control != 0 && %control == ServerConnection.resolveGhostID(%camera)));
   echo($side @ " control class " @ (%control ? %control.getClassName() : "none"));
   %g = ServerConnection.resolveGhostID(%gate);
   %t = ServerConnection.resolveGhostID(%tower);
   echo($side @ " markers linked " @ (%g != 0 && %t != 0 && %g.getLink(0) == %t && %t.getLink(0) == %g));
   echo($side @ " terrain " @ %terrains @ " area " @ %areas);
   commandToServer('Checked');
   if ($side $= "remote")
      schedule(1000, 0, "leave");
}
