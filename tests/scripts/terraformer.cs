// The terrain generator from script in a program without a mission: values
// through registers, files, and the messages of everything that needs the
// terrain, the camera or a map control.
echo("--- test begins ---");
new Terraformer(TF);
TF.setTerrainInfo(8, 8, 100, 300, 0);
TF.fBm(2, 1, 0.5, "Very Low", 3);
echo("scale: " @ TF.scale(2, 3, 0, 1));
echo("smooth: " @ TF.smooth(3, 4, 0.5, 2));
echo("blend: " @ TF.blend(3, 4, 5, 0.5, "Min"));
echo("masks: " @ TF.maskHeight(3, 6, "0 1", false, 0) @ TF.maskSlope(3, 7, "0 1", true, 6) @ TF.mergeMasks("6 7", 8));
echo("erosion: " @ TF.erodeThermal(3, 9, 30, 50, 2) @ TF.erodeHydraulic(3, 10, 2, "0 1"));
echo("image: " @ TF.saveGreyscale(3, "tf.png") @ " " @ isFile("tf.png"));
echo("raw: " @ TF.saveHeightField(3, "out/tf.raw") @ " " @ isFile("out/tf.raw"));
echo("terrain: " @ TF.setTerrain(3));
echo("terrain data: " @ TF.terrainData(3));
TF.setTerrainInfo(256, 8, 100, 300, 0);
echo("terrain data: " @ TF.terrainData(3));
echo("terrain file: " @ TF.terrainFile(3, "none.ter"));
echo("materials: " @ TF.setMaterials(3, "a.dml"));
echo("camera: " @ TF.getCameraPosition());
TF.preview(NoMap, 3);
echo("seed: " @ (TF.generateSeed() > 0));
new GuiFilterCtrl(Curve);
Curve.setValue("0 0.5 1");
echo("curve: " @ Curve.getValue());
new GuiTerrPreviewCtrl(Map);
Map.setValue("1 2 3 4");
echo("map: " @ Map.getValue());
echo("--- test ends ---");
quit();
