// The sky and the sun as a mission's server scripts see them: the sky names
// itself "Sky" and sets the program's wind; the weather methods check their
// argument counts; the sun's colours are clamped on the server. The material
// list is the world script's (skyAndSun.uses).
echo("--- test begins ---");
%sky = new Sky(MissionSky) {
   materialList = "world/sky.dml";
   fogVolume1 = "500 0 100";
   fogVolume2 = "0 0 0";
   windVelocity = "1 2 0";
};
echo("sky name: " @ %sky.getName() @ ", found by it: " @ (Sky.getId() == %sky.getId()));
echo("wind: " @ Sky.getWindVelocity());
Sky.setWindVelocity(0, 0, 0.5);
echo("wind after set: " @ Sky.getWindVelocity());
Sky.stormClouds(1);
Sky.stormFog(0.5, 10);
Sky.stormCloudsShow("true");
Sky.stormFogShow(0);
Sky.realFog(1, 1, 0.5, 0.01);
echo("preferences: " @ $pref::CloudsOn SPC $pref::NumCloudLayers SPC $pref::SkyOn);
%sun = new Sun(MissionSun) {
   azimuth = 400;
   color = "2 0.5 -1 1";
   ambient = "0.25 0.25 0.25 3";
};
echo("sun colour: " @ MissionSun.color @ " | ambient: " @ MissionSun.ambient @ " | azimuth kept: " @ MissionSun.azimuth);
%sky.delete();
%sun.delete();
echo("--- test ends ---");
quit();
