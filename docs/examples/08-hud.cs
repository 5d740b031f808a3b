// Step 8: a HUD. HUD controls are GUI controls inside the game view: they
// draw over the 3D picture and read the state of the client's control
// object (its damage, the shapes it sees). A text line shows the coins the
// server counts, sent to the client with commandToClient.
exec("06-item.cs");

new GuiControlProfile(HudTextProfile)
{
   fontType = "DejaVu Sans";
   fontSize = 18;
   fontColor = "255 240 120 255";
};

// The game clock, top left.
View.add(new GuiClockHud(Clock) { profile = HudTextProfile; position = "10 10"; extent = "70 22"; });
// The control object's health, a bar under the clock.
View.add(new GuiHealthBarHud(Health)
{
   profile = GuiDefaultProfile;
   position = "10 38";
   extent = "120 12";
   fillColor = "0 0 0 0.5";
   damageFillColor = "0.9 0.2 0.1 1";
});
// Names over the other players in view that have one (setShapeName): a
// second player's runner (step 11), never the control object's own name
// nor that of a shape that is no player.
View.add(new GuiShapeNameHud(Names)
{
   profile = HudTextProfile;
   position = "0 0";
   extent = "480 360";
   showFill = false;
   showFrame = false;
   textColor = "1 1 1 1";
});
// The coin count, top right.
View.add(new GuiTextCtrl(CoinText) { profile = HudTextProfile; position = "370 8"; extent = "100 24"; text = "Coins: 0"; });

// The server tells the client how many coins it holds.
package CoinHud
{
   function RunnerData::onCollision(%data, %player, %obj, %vector, %speed)
   {
      Parent::onCollision(%data, %player, %obj, %vector, %speed);
      commandToClient(%player.getControllingClient(), 'SetCoins', %player.coins);
   }
};
activatePackage(CoinHud);

function clientCmdSetCoins(%count)
{
   CoinText.setText("Coins: " @ %count);
}

// ---- what this step shows ------------------------------------------------

function hudShow()
{
   echo("--- test begins ---");
   echo("HUD controls in the view: " @ View.getCount());
   Hero.applyDamage(0.4);
   press(keyboard, "w", 1);
   waitUntil("CoinText.getValue() $= \"Coins: 1\"", hudCoin);
}

function hudCoin()
{
   press(keyboard, "w", 0);
   echo("the HUD shows \"" @ CoinText.getValue() @ "\", the hero's damage " @ Hero.getDamageLevel());
   waitUntil("Hero.getVelocity() $= \"0 0 0\"", hudDone);
}

function hudDone()
{
   savePicture("08-hud");
   echo("--- test ends ---");
   quit();
}

if (startedAs("08-hud.cs"))
   startGame(hudShow);
