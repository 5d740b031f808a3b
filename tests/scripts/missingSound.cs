// A sound whose file is not there says so once, naming the file and the
// script line that asked for it; the handle stays 0.
echo("--- test begins ---");
datablock AudioDescription(GoneLoop) { volume = 1; isLooping = true; };
datablock AudioDescription(GoneOnce) { volume = 1; };
datablock AudioProfile(GoneProfile) { description = GoneLoop; filename = "gone.wav"; };
echo("driver: " @ OpenALInitDriver());
datablock AudioProfile(GonePreloaded) { description = GoneOnce; filename = "gonePreloaded.wav"; preload = true; };
echo("play: " @ alxPlay(GoneProfile));
echo("again: " @ alxPlay(GoneProfile));
echo("source: " @ alxCreateSource(GoneOnce, "gone.ogg"));
echo("outside: " @ alxCreateSource(GoneOnce, "../gone.wav"));
echo("--- test ends ---");
quit();
