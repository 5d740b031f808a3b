// The HUD controls' script side: the clock's base time, the debug view's
// line checks, the collision test's variables and the scoreboard's fields.
echo("--- test begins ---");
%clock = new GuiClockHud();
%clock.setTime(90);
echo("clock: " @ %clock.getTime());
echo("clock fields: " @ %clock.showFill @ " " @ %clock.textColor);
%view = new DebugView();
%view.addLine("0 0 0", "1 1 1", "1 0");
%view.addLine("0 0", "1 1 1", "1 0 0");
%view.setText(70, "ignored");
%view.clearText(70);
echo("collision box: " @ $Collision::boxSize @ " tests " @ $Collision::testPolytope @ $Collision::renderAlways);
%board = new GuiPlayerStatusHud();
echo("scoreboard: " @ %board.getSelectedId() @ " " @ %board.CellPadding @ " " @ %board.frameColor);
%bar = new GuiHealthBarHud();
echo("health bar: " @ %bar.pulseThreshold @ " " @ %bar.displayEnergy);
%names = new GuiShapeNameHud();
%names.showTeams("yes");
echo("names: " @ %names.distanceFade @ " " @ %names.verticalOffset);
%clock.delete();
%view.delete();
%board.delete();
%bar.delete();
%names.delete();
echo("--- test ends ---");
quit();
