// A screenshot of an off-screen window holds only what the canvas drew: a
// red page with a blue panel, 481 pixels wide so that a row of the picture
// is not a whole number of 4-byte words. Run under memcheck as well, where
// no byte of the file may come from memory nothing wrote.
$pref::Video::resolution = "481 361 32";
$pref::Video::fullScreen = false;
function resetCanvas() {}
function onExit() {}
if (!createCanvas("Shot"))
{
   echo("no display device");
   quit();
}
echo("--- test begins ---");
new GuiControlProfile(ShotPageProfile) { opaque = true; fillColor = "200 40 40"; fontType = "DejaVu Sans"; fontSize = 14; };
new GuiControlProfile(ShotPanelProfile) { opaque = true; fillColor = "30 60 220"; fontType = "DejaVu Sans"; fontSize = 14; };
new GuiControl(ShotPage)
{
   profile = ShotPageProfile;
   extent = "481 361";
   new GuiControl() { profile = ShotPanelProfile; position = "100 80"; extent = "120 90"; };
};
Canvas.setContent(ShotPage);
screenShot("shots/page.png", "PNG");
echo("saved: " @ isFile("shots/page.png"));
echo("--- test ends ---");
quit();
