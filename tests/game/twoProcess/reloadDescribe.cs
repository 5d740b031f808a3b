// Shared by both halves of the mission-reload test: one line per object,
// its class, its place when it has one and the id of its data block (which
// the client's copy shares) when it has one.
$Reload::unplaced = " Sun MissionArea ";
$Reload::withData = " StaticShape Trigger ";

function describe(%object)
{
   %class = %object.getClassName();
   %text = %class;
   if (strstr($Reload::unplaced, " " @ %class @ " ") < 0)
   {
      %at = %object.getTransform();
      %text = %text @ " at " @ mFloatLength(getWord(%at, 0), 2) @ " " @ mFloatLength(getWord(%at, 1), 2) @ " " @
              mFloatLength(getWord(%at, 2), 2);
   }
   if (strstr($Reload::withData, " " @ %class @ " ") >= 0)
      %text = %text @ " | " @ %object.getDataBlock().getId();
   return %text;
}
