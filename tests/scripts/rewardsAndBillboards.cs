// Signed header lines with the built-in key (no key setting in the test's
// environment), a billboard manifest handed over in a variable.
echo("--- test begins ---");
$RankServer::GameId = "42";
new RewardsInterface(RewardsScriptTest);
echo(RewardsScriptTest.addAuthHeader("X-A: 1\r\n", "GET", "/rewards/manifest"));
RewardsScriptTest.setAuthorization("player1", "pass1234XYZW");
echo(RewardsScriptTest.addAuthHeader("", "POST", "/rewards/buy", "g"));
RewardsScriptTest.delete();

new DynamicAdsInterface(AdsScriptTest);
echo("before: " @ AdsScriptTest.isValidBillboard("a.png") SPC AdsScriptTest.getBillboardCount());
$AdsManifest = "<dynamicads version=\"7\"><billboards>" @
   "<billboard world=\"Moon\" game=\"Orbit\">Posters/Space1.png</billboard></billboards>" @
   "<ads><ad slot=\"top\" link=\"http://example.test/\">Hello</ad></ads></dynamicads>";
echo("loaded: " @ AdsScriptTest.loadManifest("$AdsManifest"));
echo("version: " @ AdsScriptTest.getVersion());
echo("billboard: " @ AdsScriptTest.getBillboard("Moon", "Orbit"));
echo("swapped: [" @ AdsScriptTest.getBillboard("Orbit", "Moon") @ "]");
echo("valid: " @ AdsScriptTest.isValidBillboard("textures/posters/space1.png") SPC
   AdsScriptTest.isValidBillboard("textures/posters/space2.png"));
echo("ad: " @ AdsScriptTest.getAd("top") SPC AdsScriptTest.getAdLink("top"));
AdsScriptTest.delete();
echo("--- test ends ---");
quit();
