// Sound starts when the script starts the driver; before that a sound says
// once why it is silent. The script leaves the driver running: the program
// stops it at exit, so no device is left open.
echo("--- test begins ---");
datablock AudioDescription(BeepDescription) { volume = 1; };
datablock AudioProfile(BeepProfile) { description = BeepDescription; filename = "beep.wav"; };
echo("before the driver: " @ alxPlay(BeepProfile));
echo("again: " @ alxPlay(BeepProfile));
echo("driver: " @ OpenALInitDriver());
echo("--- test ends ---");
quit();
